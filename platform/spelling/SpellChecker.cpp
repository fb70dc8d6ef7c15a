// Spell checking over Hunspell.
#include "platform/spelling/SpellChecker.h"
#include "platform/files/SaveFile.h"

#include <hunspell/hunspell.hxx>
#include <iconv.h>
#include <cerrno>
#include <stdexcept>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace fxn::spelling {

namespace {

// Converts between UTF-8 and one dictionary's 8-bit encoding; UTF-8 dictionaries need none.
class Codec {
public:
    // iconv_open takes the target encoding first, so FTo turns UTF-8 into the dictionary's
    // encoding and FFrom turns it back. An empty name counts as UTF-8 and opens no descriptor.
    explicit Codec(const std::string& anEncoding) {
        std::string name = anEncoding;
        if (name == "microsoft-cp1251") name = "CP1251";
        FUtf8 = name.empty() || name == "UTF-8" || name == "utf-8";
        if (FUtf8) return;
        FTo = iconv_open(name.c_str(), "UTF-8");
        FFrom = iconv_open("UTF-8", name.c_str());
        if (FTo == reinterpret_cast<iconv_t>(-1) || FFrom == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("unknown dictionary encoding " + anEncoding);
    }
    // The value -1 is both iconv's failure result and the fields' initial value, so a UTF-8 codec
    // closes nothing.
    ~Codec() {
        if (FTo != reinterpret_cast<iconv_t>(-1)) iconv_close(FTo);
        if (FFrom != reinterpret_cast<iconv_t>(-1)) iconv_close(FFrom);
    }
    // A copy would share the descriptors, and both destructors would close them.
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    // False when the text has a character the encoding cannot hold.
    bool Encode(const QString& aText, std::string& anOut) const {
        if (FUtf8) {
            // Written into the caller's buffer: a word costs no allocation of its own.
            QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
            // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four
            // for its two units. A word of 5 units therefore gets 15 bytes, and the second resize
            // cuts the buffer to what was written.
            anOut.resize(static_cast<std::size_t>(aText.size()) * 3);
            const char* end = utf8.appendToBuffer(anOut.data(), aText);
            anOut.resize(static_cast<std::size_t>(end - anOut.data()));
            return true;
        }
        return Convert(FTo, aText.toUtf8().toStdString(), anOut);
    }
    // Gives a null string when the text is not valid in the dictionary's encoding; SuggestWords
    // drops such results.
    QString Decode(const std::string& aText) const {
        if (FUtf8) return QString::fromStdString(aText);
        std::string out;
        if (!Convert(FFrom, aText, out)) return QString();
        return QString::fromStdString(out);
    }

private:
    // Converts the whole input in one call. On failure anOut holds no usable text, so callers must
    // look at the result first. The descriptor keeps state between calls, so one Codec must not
    // convert on two threads at once.
    static bool Convert(iconv_t aCd, const std::string& anIn, std::string& anOut) {
        // Puts the descriptor back into its initial state, so that an earlier conversion that
        // stopped midway cannot affect this one.
        iconv(aCd, nullptr, nullptr, nullptr, nullptr);
        // Four bytes per input byte plus four spare leave room for the growth from an 8-bit
        // encoding to UTF-8. For "cat" the buffer is 16 bytes; a one-to-one conversion leaves 13
        // unused, and the last resize keeps 3.
        anOut.assign(anIn.size() * 4 + 4, '\0');
        char* in = const_cast<char*>(anIn.data());
        std::size_t inLeft = anIn.size();
        char* out = anOut.data();
        std::size_t outLeft = anOut.size();
        if (iconv(aCd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return false;
        anOut.resize(anOut.size() - outLeft);
        return true;
    }

    bool FUtf8 = true;
    iconv_t FTo = reinterpret_cast<iconv_t>(-1);
    iconv_t FFrom = reinterpret_cast<iconv_t>(-1);
};

bool IsReadableFile(const QString& aPath) {
    const QFileInfo info(aPath);
    return info.isFile() && info.isReadable();
}

// A word of the user list: not empty, no blank or control character.
bool IsValidUserWord(const QString& aWord) {
    // The length is counted in UTF-16 units. Refusing blanks also keeps line breaks out, which the
    // file of one word per line depends on.
    if (aWord.isEmpty() || aWord.size() > SpellChecker::kMaxWordLength) return false;
    for (QChar c : aWord)
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    return true;
}

// The verdict cache is dropped rather than grown past this many words.
constexpr qsizetype kMaxCachedVerdicts = 200000;

}  // namespace

// One entry of FDictionaries, either a language dictionary or a user word list. A user list has no
// Aff, Engine or Text; its words live in FUserWords and are added to the engines of the language
// entries. UserWordsJoined records whether this entry's engine holds them at present.
struct SpellChecker::Dictionary {
    std::uint32_t Language = 0;
    bool User = false;
    bool Enabled = false;
    bool Tried = false;  // loading was attempted
    bool UserWordsJoined = false;
    QString Aff;
    QString Dic;
    std::unique_ptr<Hunspell> Engine;
    std::unique_ptr<Codec> Text;
    QString WordChars;
};

SpellChecker::SpellChecker() = default;
SpellChecker::~SpellChecker() = default;

// Checks the index before the cast to an unsigned type, so a negative index throws instead of
// turning into a huge position.
SpellChecker::Dictionary& SpellChecker::At(int anIndex) {
    if (anIndex < 0 || anIndex >= Count()) throw std::out_of_range("dictionary index");
    return *FDictionaries[static_cast<std::size_t>(anIndex)];
}
const SpellChecker::Dictionary& SpellChecker::At(int anIndex) const {
    if (anIndex < 0 || anIndex >= Count()) throw std::out_of_range("dictionary index");
    return *FDictionaries[static_cast<std::size_t>(anIndex)];
}

// The first user list in the order of adding, or null when there is none.
const SpellChecker::Dictionary* SpellChecker::UserDictionary() const {
    for (const auto& d : FDictionaries)
        if (d->User) return d.get();
    return nullptr;
}

void SpellChecker::Report(const QString& aText) const {
    if (OnError) OnError(aText);
}

// The entry starts disabled and its files are not touched until SetEnabled first turns it on. The
// result is its index, which moves down by one when an earlier entry is deleted.
int SpellChecker::AddDictionary(std::uint32_t aLanguage, const QString& anAffFile,
                                const QString& aDicFile) {
    auto d = std::make_unique<Dictionary>();
    d->Language = aLanguage;
    d->Aff = anAffFile;
    d->Dic = aDicFile;
    FDictionaries.push_back(std::move(d));
    return Count() - 1;
}

// ReadUserWords replaces FUserWords, and JoinUserWords removes exactly the words listed there, so
// the old words have to leave the engines first. SetEnabled returns at once when anEnabled is
// false, hence the separate SyncUserWords at the end.
int SpellChecker::AddUserDictionary(const QString& aFile, bool anEnabled) {
    auto d = std::make_unique<Dictionary>();
    d->User = true;
    d->Dic = aFile;
    FDictionaries.push_back(std::move(d));
    // The words joined so far leave the loaded dictionaries before the list is read anew.
    for (auto& other : FDictionaries) JoinUserWords(*other, false);
    ReadUserWords(aFile);
    SetEnabled(Count() - 1, anEnabled);
    SyncUserWords();
    return Count() - 1;
}

std::uint32_t SpellChecker::Language(int anIndex) const {
    return At(anIndex).Language;
}
bool SpellChecker::IsUserDictionary(int anIndex) const {
    return At(anIndex).User;
}
bool SpellChecker::Enabled(int anIndex) const {
    return At(anIndex).Enabled;
}
bool SpellChecker::Loaded(int anIndex) const {
    const Dictionary& d = At(anIndex);
    // A user list has no engine, so being enabled is enough for it. A language dictionary whose
    // files failed to load stays enabled but answers false here.
    return d.Enabled && (d.User || d.Engine);
}
QString SpellChecker::AffFile(int anIndex) const {
    return At(anIndex).Aff;
}
QString SpellChecker::DicFile(int anIndex) const {
    return At(anIndex).Dic;
}

void SpellChecker::Load(Dictionary& aDictionary) {
    // Set before anything can fail, so a dictionary that can't be loaded is reported once and not
    // tried again each time it is enabled.
    aDictionary.Tried = true;
    if (!IsReadableFile(aDictionary.Aff) || !IsReadableFile(aDictionary.Dic)) {
        Report(QStringLiteral("The dictionary files \"%1\" and \"%2\" can't be read")
                   .arg(aDictionary.Aff, aDictionary.Dic));
        return;
    }
    try {
        // Engine and codec are built in locals and handed over once both exist. If either throws,
        // Engine stays null, and the lookups pass over the dictionary.
        auto engine = std::make_unique<Hunspell>(QFile::encodeName(aDictionary.Aff).constData(),
                                                 QFile::encodeName(aDictionary.Dic).constData());
        auto codec = std::make_unique<Codec>(engine->get_dict_encoding());
        aDictionary.WordChars = codec->Decode(engine->get_wordchars_cpp());
        aDictionary.Engine = std::move(engine);
        aDictionary.Text = std::move(codec);
    } catch (const std::exception& e) {
        Report(QStringLiteral("The dictionary \"%1\" can't be loaded: %2")
                   .arg(aDictionary.Dic, QString::fromUtf8(e.what())));
    }
}

// Adds the user's words to one loaded dictionary, or takes them out again.
void SpellChecker::JoinUserWords(Dictionary& aDictionary, bool aJoin) {
    // Does nothing when the engine is already in the wanted state, so SyncUserWords can be called
    // after any change without adding words twice.
    if (!aDictionary.Engine || aDictionary.UserWordsJoined == aJoin) return;
    std::string encoded;
    for (const QString& w : FUserWords) {
        // A word this encoding cannot hold is skipped on joining and on removal alike, so both
        // passes handle the same words.
        if (!aDictionary.Text->Encode(w, encoded)) continue;
        if (aJoin)
            aDictionary.Engine->add(encoded);
        else
            aDictionary.Engine->remove(encoded);
    }
    aDictionary.UserWordsJoined = aJoin;
}

void SpellChecker::SetEnabled(int anIndex, bool aValue) {
    Dictionary& d = At(anIndex);
    if (d.Enabled == aValue) return;
    d.Enabled = aValue;
    // The engine is kept when the dictionary is disabled, so enabling it again does not read the
    // files a second time.
    if (aValue && !d.User && !d.Tried) Load(d);
    SyncUserWords();
    ActiveSetChanged();
}

// The user's words belong to every enabled language dictionary while the user list is enabled.
void SpellChecker::SyncUserWords() {
    const Dictionary* user = UserDictionary();
    const bool join = user && user->Enabled;
    for (auto& d : FDictionaries)
        if (!d->User) JoinUserWords(*d, join && d->Enabled);
}

void SpellChecker::Delete(int anIndex) {
    // Called for its range check alone: erase with a bad index would be undefined behaviour.
    At(anIndex);
    FDictionaries.erase(FDictionaries.begin() + anIndex);
    // If the user list was the one deleted, this takes its words out of the remaining engines.
    // FUserWords must still hold them at this point.
    SyncUserWords();
    ActiveSetChanged();
}

void SpellChecker::Clear() {
    // The engines go with their entries, so no words need to be taken out first. The ignored words
    // stay.
    FDictionaries.clear();
    ActiveSetChanged();
}

// Must follow a change of the enabled or loaded dictionaries, since cached verdicts and FWordChars
// both depend on them. FWordChars becomes the union without repeats: "-." and ".1" give "-.1".
void SpellChecker::ActiveSetChanged() {
    FVerdicts.clear();
    FWordChars.clear();
    for (const auto& d : FDictionaries) {
        if (!d->Enabled || !d->Engine) continue;
        for (QChar c : d->WordChars)
            if (!FWordChars.contains(c)) FWordChars += c;
    }
}

// A word is right as soon as one active dictionary accepts it or it is on the ignore list.
// Verdicts are cached under the exact spelling, so whatever changes the answer has to clear
// FVerdicts.
bool SpellChecker::IsMisspelled(const QString& aWord) {
    if (aWord.isEmpty()) return false;
    // Counts calls with a non-empty word, including those answered from the cache.
    ++FLookups;
    const auto cached = FVerdicts.constFind(aWord);
    if (cached != FVerdicts.constEnd()) return cached.value();
    bool anyLoaded = false;
    bool accepted = FIgnored.contains(aWord);
    // One buffer for every word looked up.
    static thread_local std::string encoded;
    for (const auto& d : FDictionaries) {
        if (accepted) break;
        if (!d->Enabled || !d->Engine) continue;
        anyLoaded = true;
        // A word that can't be encoded cannot be accepted by this dictionary, but another one may
        // still accept it.
        if (d->Text->Encode(aWord, encoded) && d->Engine->spell(encoded)) accepted = true;
    }
    // With no dictionary loaded nothing is marked, rather than every word.
    const bool misspelled = anyLoaded && !accepted;
    if (FVerdicts.size() >= kMaxCachedVerdicts) FVerdicts.clear();
    // Room for the words of a topic at once, rather than growing step by step.
    if (FVerdicts.capacity() < 4096) FVerdicts.reserve(4096);
    // A copy of its own: the word may lend its characters (QString::fromRawData).
    FVerdicts.insert(QString(aWord.constData(), aWord.size()), misspelled);
    return misspelled;
}

// Suggestions come in the order of the dictionaries, and one offered by several appears once, at
// its first place.
QStringList SpellChecker::SuggestWords(const QString& aWord) {
    QStringList result;
    std::string encoded;
    for (const auto& d : FDictionaries) {
        if (!d->Enabled || !d->Engine || !d->Text->Encode(aWord, encoded)) continue;
        for (const std::string& s : d->Engine->suggest(encoded)) {
            const QString text = d->Text->Decode(s);
            if (!text.isEmpty() && !result.contains(text)) result << text;
        }
    }
    return result;
}

bool SpellChecker::AddWordToUserDictionary(const QString& aWord) {
    if (!IsValidUserWord(aWord)) return false;
    const Dictionary* user = UserDictionary();
    if (!user) return false;
    // A word already listed counts as success, and the file is not written again.
    if (FUserWordSet.contains(aWord)) return true;
    QStringList words = FUserWords;
    words << aWord;
    // The file is saved before anything in memory changes, so a failed save leaves the list and
    // the engines as they were.
    if (!WriteUserWords(words)) return false;
    FUserWords = words;
    FUserWordSet.insert(aWord);
    if (user->Enabled) {
        std::string encoded;
        // Dictionaries without the user's words are passed over; they get this one from FUserWords
        // when SyncUserWords next joins them.
        for (auto& d : FDictionaries)
            if (d->Engine && d->UserWordsJoined && d->Text->Encode(aWord, encoded))
                d->Engine->add(encoded);
    }
    FVerdicts.clear();
    return true;
}

void SpellChecker::IgnoreWord(const QString& aWord) {
    if (aWord.isEmpty()) return;
    FIgnored.insert(aWord);
    // The word may have been cached as misspelled, and the cache is consulted before the ignore
    // list.
    FVerdicts.clear();
}

void SpellChecker::ClearIgnoreList() {
    FIgnored.clear();
    FVerdicts.clear();
}

QString SpellChecker::ActiveWordChars() const {
    return FWordChars;
}

// Letters and marks count in any script; marks are included so that a letter followed by a
// combining accent is not split. Other characters, digits among them, count when an active
// dictionary lists them.
bool SpellChecker::IsWordChar(char32_t aChar) const {
    switch (QChar::category(aChar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return true;
        default:
            break;
    }
    // FWordChars is searched by single UTF-16 units, so a character beyond the first plane can
    // qualify by its category alone.
    if (aChar > 0xFFFF) return false;
    return FWordChars.contains(QChar(static_cast<char16_t>(aChar)));
}

// Reports each word as UTF-16 positions with the end exclusive. With FApostropheInWord set, "a
// don't" gives (0,1) and (2,7); without it, (0,1), (2,5) and (6,7).
void SpellChecker::ForEachWord(
    QStringView aText, const std::function<void(qsizetype aStart, qsizetype anEnd)>& aWord) const {
    const qsizetype n = aText.size();
    // The code point at a position and its width in UTF-16 units.
    auto at = [&aText, n](qsizetype i, int& aWidth) -> char32_t {
        const QChar c = aText[i];
        // A surrogate without its partner is returned as it is with width 1; it is no word
        // character and so ends a word.
        if (c.isHighSurrogate() && i + 1 < n && aText[i + 1].isLowSurrogate()) {
            aWidth = 2;
            return QChar::surrogateToUcs4(c, aText[i + 1]);
        }
        aWidth = 1;
        return c.unicode();
    };
    auto wordAt = [&](qsizetype i) {
        // Needed because the apostrophe test looks one character ahead, which may lie past the end
        // of the text.
        if (i >= n) return false;
        int w = 0;
        const char32_t c = at(i, w);
        // With the setting off an apostrophe splits words even if a dictionary lists it among its
        // word characters.
        if (IsApostrophe(c) && !FApostropheInWord) return false;
        return IsWordChar(c);
    };
    qsizetype i = 0;
    while (i < n) {
        // One blank-separated token at a time.
        while (i < n && aText[i].isSpace()) ++i;
        qsizetype tokenEnd = i;
        while (tokenEnd < n && !aText[tokenEnd].isSpace()) ++tokenEnd;
        const QStringView token = aText.mid(i, tokenEnd - i);
        // A token that looks like a link or a mail address is skipped whole, including any words
        // joined to it by punctuation.
        if (token.contains(u"://") || token.contains(u'@')) {
            i = tokenEnd;
            continue;
        }
        qsizetype start = -1;
        while (i < tokenEnd) {
            int w = 0;
            const char32_t c = at(i, w);
            if (wordAt(i)) {
                if (start < 0) start = i;
                i += w;
                continue;
            }
            // An apostrophe between two word characters belongs to the word.
            if (start >= 0 && FApostropheInWord && IsApostrophe(c) && wordAt(i + w)) {
                i += w;
                continue;
            }
            if (start >= 0) aWord(start, i);
            start = -1;
            i += w;
        }
        // A word that runs up to the end of the token has no following character to close it, so
        // it is reported here.
        if (start >= 0) aWord(start, i);
    }
}

// Both containers are emptied first, so a missing file means an empty list, which is not reported
// as an error. FUserWords keeps the file's order and FUserWordSet answers membership; the two must
// hold the same words.
void SpellChecker::ReadUserWords(const QString& aFile) {
    FUserWords.clear();
    FUserWordSet.clear();
    QFile file(aFile);
    if (!file.exists()) return;
    if (file.size() > kMaxUserFileBytes || !file.open(QIODevice::ReadOnly)) {
        Report(QStringLiteral("The user dictionary \"%1\" can't be read").arg(aFile));
        return;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // A carriage return counts as a blank, so without this IsValidUserWord would refuse each
        // line of a file with CRLF endings.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Also drops the empty piece that split leaves after the final line break.
        if (!IsValidUserWord(line) || FUserWordSet.contains(line)) continue;
        FUserWords << line;
        FUserWordSet.insert(line);
    }
}

// Rewrites the whole file through a temporary file renamed over it.
bool SpellChecker::WriteUserWords(const QStringList& aWords) const {
    // The caller must have made sure that a user list exists, as AddWordToUserDictionary does; the
    // pointer is used unchecked.
    const Dictionary* user = UserDictionary();
    QSaveFile file(user->Dic);
    if (!file.open(QIODevice::WriteOnly)) {
        Report(QStringLiteral("The user dictionary \"%1\" can't be written: %2")
                   .arg(user->Dic, file.errorString()));
        return false;
    }
    // The results of write are not looked at because QSaveFile remembers a failed write and
    // refuses to commit after it.
    for (const QString& w : aWords) file.write(w.toUtf8() + '\n');
    if (QString error; !files::CommitSaveFile(file, &error)) {
        Report(QStringLiteral("The user dictionary \"%1\" can't be written: %2")
                   .arg(user->Dic, error));
        return false;
    }
    return true;
}

}  // namespace fxn::spelling

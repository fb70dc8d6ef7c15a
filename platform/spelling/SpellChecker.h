// Spell checking over Hunspell: an ordered list of language dictionaries and one user word list,
// an ignore list, a per-word verdict cache and the word rules of the active set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace fxn::spelling {

// The checker of one process. Dictionaries keep their place in the list; language dictionaries
// are added disabled and load (on the calling thread) when first enabled. A dictionary whose
// files cannot be read is never handed to Hunspell, which would then call every word
// misspelled: it stays enabled but checks nothing. Not thread-safe: one thread uses it.
class SpellChecker {
public:
    SpellChecker();
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Appends a language dictionary, disabled; answers its index.
    int AddDictionary(std::uint32_t aLanguage, const QString& anAffFile, const QString& aDicFile);
    // Appends the user word list (language 0): a UTF-8 file of one word per line, read now (a
    // missing file is an empty list) and rewritten by AddWordToUserDictionary. Answers its index.
    int AddUserDictionary(const QString& aFile, bool anEnabled);

    int Count() const { return static_cast<int>(FDictionaries.size()); }
    std::uint32_t Language(int anIndex) const;
    bool IsUserDictionary(int anIndex) const;
    bool Enabled(int anIndex) const;
    // Enabling a language dictionary loads it when it is not loaded yet.
    void SetEnabled(int anIndex, bool aValue);
    // Whether the dictionary is enabled and checks words (its files could be read).
    bool Loaded(int anIndex) const;
    QString AffFile(int anIndex) const;
    QString DicFile(int anIndex) const;
    // Removes one dictionary (the later ones move up) or all of them.
    void Delete(int anIndex);
    void Clear();

    // False when no loaded language dictionary exists, when the word is on the ignore list or
    // when one loaded dictionary accepts it (the user's words join every loaded dictionary while
    // the user word list is enabled). The word may borrow its characters (QString::fromRawData):
    // the verdict cache keeps a copy.
    bool IsMisspelled(const QString& aWord);
    // The words IsMisspelled was asked about (cached verdicts included).
    std::uint64_t Lookups() const { return FLookups; }
    // The suggestions of every loaded dictionary in list order, each once.
    QStringList SuggestWords(const QString& aWord);
    // Adds a word to the user word list and its file. Refused (false) for an empty word, one
    // holding a blank or control character, or when there is no user word list or the file
    // cannot be written (the list is then unchanged).
    bool AddWordToUserDictionary(const QString& aWord);
    // The user's words, in file order.
    const QStringList& UserWords() const { return FUserWords; }
    // The ignore list: words that pass until the list is cleared.
    void IgnoreWord(const QString& aWord);
    void ClearIgnoreList();

    bool CheckAsYouType() const { return FCheckAsYouType; }
    void SetCheckAsYouType(bool aValue) { FCheckAsYouType = aValue; }

    // The extra word characters of the loaded dictionaries (their WORDCHARS), each once.
    QString ActiveWordChars() const;
    // A letter, a mark or an extra word character of the active set.
    bool IsWordChar(char32_t aChar) const;
    // Whether an apostrophe (U+0027, U+0092, U+2019) between word characters joins them.
    bool ApostropheInWord() const { return FApostropheInWord; }
    void SetApostropheInWord(bool aValue) { FApostropheInWord = aValue; }
    static bool IsApostrophe(char32_t aChar) {
        return aChar == 0x27 || aChar == 0x92 || aChar == 0x2019;
    }

    // Hands over every word of a run of text (one paragraph's text, or one cell's) as UTF-16
    // offsets [start, end): runs of word characters, joined by an apostrophe between two of them
    // while ApostropheInWord holds; a blank-separated token holding "://" or "@" (an address)
    // gives no word.
    void ForEachWord(QStringView aText,
                     const std::function<void(qsizetype aStart, qsizetype anEnd)>& aWord) const;

    // Told why a dictionary could not be loaded or the user list not read or written.
    std::function<void(const QString&)> OnError;

    // Words of the user list longer than this, and files larger than kMaxUserFileBytes, are not
    // read.
    static constexpr int kMaxWordLength = 200;
    static constexpr qint64 kMaxUserFileBytes = 16 * 1024 * 1024;

private:
    struct Dictionary;

    void Load(Dictionary& aDictionary);
    void JoinUserWords(Dictionary& aDictionary, bool aJoin);
    void SyncUserWords();
    void ActiveSetChanged();
    void ReadUserWords(const QString& aFile);
    bool WriteUserWords(const QStringList& aWords) const;
    Dictionary& At(int anIndex);
    const Dictionary& At(int anIndex) const;
    const Dictionary* UserDictionary() const;
    void Report(const QString& aText) const;

    std::vector<std::unique_ptr<Dictionary>> FDictionaries;
    QStringList FUserWords;
    QSet<QString> FUserWordSet;
    QSet<QString> FIgnored;
    QHash<QString, bool> FVerdicts;
    QString FWordChars;
    bool FCheckAsYouType = true;
    bool FApostropheInWord = true;
    std::uint64_t FLookups = 0;
};

}  // namespace fxn::spelling

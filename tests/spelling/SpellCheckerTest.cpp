// The spell checker over tiny hand-made dictionaries and Debian's en_US.
#include <gtest/gtest.h>

#include <ostream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "platform/spelling/SpellChecker.h"

using fxn::spelling::SpellChecker;

// Readable lists in failure messages.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

// The path carries no extension, because the tests append ".aff" and ".dic" themselves while the
// hunspell command takes the bare base after -d.
const QString kDebianEnUs = QStringLiteral("/usr/share/hunspell/en_US");

// A dictionary of a few words: "<dir>/<name>.aff" and ".dic".
QString MakeDictionary(const QTemporaryDir& aDir, const QString& aName, const QByteArray& anAff,
                       const QByteArray& aWords) {
    // The returned base has no extension either; Add() and the tests that build file names append
    // the one they need.
    const QString base = aDir.filePath(aName);
    fxn::test::writeFile(base + ".aff", anAff);
    // The words are split at single spaces, so an entry cannot hold one. "hello world house mouse"
    // gives a .dic file of "4", then the four words on their own lines; Hunspell expects that
    // count on the first line.
    const QList<QByteArray> words = aWords.split(' ');
    fxn::test::writeFile(base + ".dic",
                         QByteArray::number(words.size()) + '\n' + words.join('\n') + '\n');
    return base;
}

// GoogleTest builds a new fixture for each test, so the folder, the checker and the collected
// errors start fresh and no test sees another's user words or ignore list.
class SpellCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can rely on the
        // folder being there.
        ASSERT_TRUE(dir.isValid());
        // This dictionary declares the digits as word characters and the other one declares none,
        // which lets tests tell whose rules are in force. The .aff and .dic files exist from here
        // on, but nothing is added to the checker yet.
        english = MakeDictionary(dir, "tiny",
                                 "SET UTF-8\nTRY esiarntolcdugmphbyfvkwzx\n"
                                 "WORDCHARS 0123456789\n",
                                 "hello world house mouse");
        other = MakeDictionary(dir, "other", "SET UTF-8\nTRY esiarntolcdugmphbyfvkwzx\n",
                               "hello haus maus");
        checker.OnError = [this](const QString& t) { errors << t; };
    }
    // The result is the handle that SetEnabled, Enabled, Loaded and Delete take. A dictionary
    // added this way starts disabled, so the tests must enable it before it judges words.
    int Add(const QString& aBase, std::uint32_t aLanguage = 1033) {
        return checker.AddDictionary(aLanguage, aBase + ".aff", aBase + ".dic");
    }

    QTemporaryDir dir;
    QString english, other;
    SpellChecker checker;
    QStringList errors;
};

// A user list alone gives no basis for calling a word wrong: it is enabled here from the start,
// yet "helo" passes until the language dictionary is enabled too.
TEST_F(SpellCheckerTest, NothingIsMisspelledWithoutALoadedLanguageDictionary) {
    const int d = Add(english);
    checker.AddUserDictionary(dir.filePath("custom.dic"), true);
    EXPECT_FALSE(checker.IsMisspelled("helo")) << "added but disabled";
    checker.SetEnabled(d, true);
    EXPECT_TRUE(checker.IsMisspelled("helo"));
    EXPECT_FALSE(checker.IsMisspelled("hello"));
    // "helo" was just judged misspelled, so a verdict kept from before the switch would show up in
    // the next check.
    checker.SetEnabled(d, false);
    EXPECT_FALSE(checker.IsMisspelled("helo")) << "verdict cache emptied on a change";
}

// Enabled and loaded are separate states: the dictionary stays enabled after its .dic file is gone
// but never becomes loaded. The checker then behaves as if it had no dictionary, and even "qqqq"
// passes.
TEST_F(SpellCheckerTest, UnreadableFilesAreNeverHandedToHunspell) {
    QFile::remove(english + ".dic");
    const int d = Add(english);
    checker.SetEnabled(d, true);
    EXPECT_TRUE(checker.Enabled(d));
    EXPECT_FALSE(checker.Loaded(d));
    EXPECT_FALSE(checker.IsMisspelled("hello"));
    EXPECT_FALSE(checker.IsMisspelled("qqqq"));
    // The queries above must not report the broken dictionary again; one failure gives one
    // message.
    EXPECT_EQ(errors.size(), 1);
    // Beside a loaded dictionary the broken one changes nothing.
    checker.SetEnabled(Add(other), true);
    EXPECT_TRUE(checker.IsMisspelled("qqqq"));
    EXPECT_FALSE(checker.IsMisspelled("haus"));
}

// "haus" stands in the second dictionary alone and "world" in the first alone, so both must be
// consulted. "worlf" is in neither and fails.
TEST_F(SpellCheckerTest, AWordPassesWhenAnyLoadedDictionaryAcceptsIt) {
    checker.SetEnabled(Add(english), true);
    checker.SetEnabled(Add(other, 1031), true);
    for (const char* w : {"hello", "world", "haus"}) EXPECT_FALSE(checker.IsMisspelled(w)) << w;
    EXPECT_TRUE(checker.IsMisspelled("worlf"));
}

// "hello" is in both dictionaries and close to "hallo", so both can offer it and the merge must
// keep one. "mause" is one letter from "mouse" and from "maus"; "mouse" leads because its
// dictionary was added first.
TEST_F(SpellCheckerTest, SuggestionsAreMergedInListOrderWithoutDuplicates) {
    checker.SetEnabled(Add(english), true);
    checker.SetEnabled(Add(other, 1031), true);
    const QStringList s = checker.SuggestWords("hallo");
    EXPECT_EQ(s.count("hello"), 1) << s.join(',').toStdString();
    EXPECT_EQ(checker.SuggestWords("mause").first(), "mouse") << "first dictionary first";
    // A set drops repeats, so equal sizes prove that no suggestion occurs twice.
    EXPECT_EQ(s.size(), QSet<QString>(s.begin(), s.end()).size());
}

TEST_F(SpellCheckerTest, AnEightBitDictionaryIsCheckedInItsEncoding) {
    // In ISO 8859-1 the byte E9 is é and EF is ï. Each escape ends where the next character is no
    // hexadecimal digit, here a space and a "v".
    const QString base =
        MakeDictionary(dir, "latin", "SET ISO8859-1\nTRY eéaic\n", QByteArray("caf\xe9 na\xefve"));
    checker.SetEnabled(Add(base, 1036), true);
    EXPECT_FALSE(checker.IsMisspelled(QString::fromUtf8("café")));
    EXPECT_FALSE(checker.IsMisspelled(QString::fromUtf8("naïve")));
    EXPECT_TRUE(checker.IsMisspelled("cafe"));
    // The euro sign has no code in ISO 8859-1, so the word cannot be put to the dictionary
    // faithfully and must count as misspelled.
    EXPECT_TRUE(checker.IsMisspelled(QString::fromUtf8("caf€"))) << "not in the encoding";
    EXPECT_TRUE(checker.SuggestWords("cafe").contains(QString::fromUtf8("café")));
    // The user's words join it in its encoding too.
    checker.AddUserDictionary(dir.filePath("custom.dic"), true);
    ASSERT_TRUE(checker.AddWordToUserDictionary(QString::fromUtf8("crème")));
    EXPECT_FALSE(checker.IsMisspelled(QString::fromUtf8("crème")));
}

// The steps build on each other: the file content checked further down is the outcome of one
// accepted word, one repeat and five refusals.
TEST_F(SpellCheckerTest, UserWordsJoinLoadedDictionariesAndSurviveInTheirFile) {
    const QString file = dir.filePath("custom.dic");
    const int d = Add(english);
    const int user = checker.AddUserDictionary(file, true);
    checker.SetEnabled(d, true);
    EXPECT_TRUE(checker.IsMisspelled("Folionix"));
    ASSERT_TRUE(checker.AddWordToUserDictionary("Folionix"));
    EXPECT_FALSE(checker.IsMisspelled("Folionix"));
    // Hunspell accepts a capitalised entry in all capitals but not in small letters, so "FOLIONIX"
    // passes and "folionix" does not.
    EXPECT_FALSE(checker.IsMisspelled("FOLIONIX")) << "case variants as Hunspell has them";
    EXPECT_TRUE(checker.IsMisspelled("folionix"));
    EXPECT_TRUE(checker.AddWordToUserDictionary("Folionix")) << "twice is kept once";

    // The file holds one word a line, so a line break would turn one entry into two. Empty text,
    // spaces, tabs and control characters such as the bell are refused as well.
    struct Refused {
        const char* word;
    } refused[] = {{""}, {"two words"}, {"tab\there"}, {"line\nbreak"}, {"bell\a"}};
    for (const Refused& r : refused)
        EXPECT_FALSE(checker.AddWordToUserDictionary(QString::fromUtf8(r.word))) << r.word;

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the whole content shows that the repeat added no second line and that the refused
    // words left no trace.
    EXPECT_EQ(f.readAll(), QByteArray("Folionix\n"));
    f.close();

    // Disabled, the user's words no longer pass.
    checker.SetEnabled(user, false);
    EXPECT_TRUE(checker.IsMisspelled("Folionix"));

    // A new checker reads them back, also when enabled before the language dictionary loads.
    SpellChecker again;
    // The order matters: the user list is read while no language dictionary is loaded, so its
    // words have to be passed on when one loads later.
    again.AddUserDictionary(file, true);
    again.SetEnabled(again.AddDictionary(1033, english + ".aff", english + ".dic"), true);
    EXPECT_FALSE(again.IsMisspelled("Folionix"));
    EXPECT_EQ(again.UserWords(), QStringList{"Folionix"});
}

TEST_F(SpellCheckerTest, AnUnwritableUserFileLeavesTheListUnchanged) {
    checker.SetEnabled(Add(english), true);
    // The folder "missing" does not exist, so the file cannot be created. The word must then stay
    // out of memory too, or it would pass now and be gone in the next session.
    checker.AddUserDictionary(dir.filePath("missing/custom.dic"), true);
    EXPECT_FALSE(checker.AddWordToUserDictionary("Folionix"));
    EXPECT_TRUE(checker.UserWords().isEmpty());
    EXPECT_TRUE(checker.IsMisspelled("Folionix"));
}

TEST_F(SpellCheckerTest, TheIgnoreListPassesWordsUntilCleared) {
    checker.SetEnabled(Add(english), true);
    EXPECT_TRUE(checker.IsMisspelled("helo"));
    checker.IgnoreWord("helo");
    EXPECT_FALSE(checker.IsMisspelled("helo"));
    // The verdict must follow the list both ways: the word was judged before it was ignored and
    // again while ignored, and neither answer may outlive the change.
    checker.ClearIgnoreList();
    EXPECT_TRUE(checker.IsMisspelled("helo"));
}

TEST_F(SpellCheckerTest, WordCharactersFollowTheLoadedDictionaries) {
    const int d = Add(english);
    EXPECT_FALSE(checker.IsWordChar('5'));
    checker.SetEnabled(d, true);
    EXPECT_EQ(checker.ActiveWordChars(), "0123456789");
    EXPECT_TRUE(checker.IsWordChar('5'));
    // Letters and the combining acute accent count without being listed in WORDCHARS. The accent
    // must, or a word written in decomposed form would break apart at it.
    for (char32_t c : {U'a', U'É', U'\u0301', U'ж'}) EXPECT_TRUE(checker.IsWordChar(c));
    // Hyphen and apostrophe are no word characters by themselves; whether an apostrophe joins two
    // parts is decided separately, through SetApostropheInWord.
    for (char32_t c : {U' ', U'-', U'\'', U'@', U'.'}) EXPECT_FALSE(checker.IsWordChar(c));
    checker.SetEnabled(d, false);
    EXPECT_TRUE(checker.ActiveWordChars().isEmpty());
    EXPECT_TRUE(SpellChecker::IsApostrophe(0x2019));
}

TEST_F(SpellCheckerTest, DeletingTheUserListTakesItsWordsOut) {
    checker.SetEnabled(Add(english), true);
    const int user = checker.AddUserDictionary(dir.filePath("custom.dic"), true);
    ASSERT_TRUE(checker.AddWordToUserDictionary("Folionix"));
    // Deleting leaves the language dictionary as the one entry. The word must also leave that
    // loaded dictionary, which had taken it in, and later additions fail for want of a list.
    checker.Delete(user);
    EXPECT_EQ(checker.Count(), 1);
    EXPECT_TRUE(checker.IsMisspelled("Folionix"));
    EXPECT_FALSE(checker.AddWordToUserDictionary("Other")) << "no user list";
}

// What `hunspell -l -d en_US` reports, word by word.
TEST(SpellCheckerDebian, EnglishAsHunspellHasIt) {
    ASSERT_TRUE(QFileInfo::exists(kDebianEnUs + ".dic")) << "hunspell-en-us is not installed";
    SpellChecker checker;
    checker.SetEnabled(checker.AddDictionary(1033, kDebianEnUs + ".aff", kDebianEnUs + ".dic"),
                       true);
    // "abc123" is wrong although "42" is right, so digits are judged as part of the word and not
    // skipped. "don't" is tried with the straight and the typographic apostrophe, which must give
    // the same verdict.
    struct Case {
        const char* word;
        bool misspelled;
    } cases[] = {{"teh", true},    {"wrld", true},    {"world", false},
                 {"don't", false}, {"abc123", true},  {"42", false},
                 {"Hello", false}, {"recieve", true}, {"don’t", false}};
    for (const Case& c : cases)
        EXPECT_EQ(checker.IsMisspelled(QString::fromUtf8(c.word)), c.misspelled) << c.word;
    EXPECT_TRUE(checker.ActiveWordChars().contains('7'));
    EXPECT_TRUE(checker.SuggestWords("teh").contains("the"));
}

}  // namespace

namespace {

QStringList WordsOf(const SpellChecker& aChecker, const QString& aText) {
    QStringList words;
    // The callback gets a start and an exclusive end in UTF-16 units of the text, hence the length
    // e - s.
    aChecker.ForEachWord(aText, [&](qsizetype s, qsizetype e) { words << aText.mid(s, e - s); });
    return words;
}

TEST_F(SpellCheckerTest, WordsFollowTheRulesOfTheActiveSet) {
    const int d = Add(english);  // its extra word characters are the digits
    // With digits inactive "abc123 42" yields just "abc", as "42" has no word character left. Web
    // and mail addresses are passed over whole. A doubled apostrophe separates, and U+1D400 counts
    // as a letter though it takes two UTF-16 units, while the emoji splits "a" from "b".
    struct Case {
        const char* text;
        bool digitsActive;
        bool apostropheJoins;
        QStringList words;
    } cases[] = {
        {"rock'n'roll and don\u2019t", true, true, {"rock'n'roll", "and", "don\u2019t"}},
        {"l'homme", true, false, {"l", "homme"}},
        {"l\u2019homme l\u0092ami", true, false, {"l", "homme", "l", "ami"}},
        {"'quoted' foo''bar x'", true, true, {"quoted", "foo", "bar", "x"}},
        {"well-known, (teh) wrld.", true, true, {"well", "known", "teh", "wrld"}},
        {"see https://x.org/a now", true, true, {"see", "now"}},
        {"mail ann@x.org, ok", true, true, {"mail", "ok"}},
        {"abc123 42", true, true, {"abc123", "42"}},
        {"abc123 42", false, true, {"abc"}},
        {"caf\u0065\u0301 \u00e9t\u00e9", true, true, {"caf\u0065\u0301", "\u00e9t\u00e9"}},
        {"a\U0001F600b \U0001D400x", true, true, {"a", "b", "\U0001D400x"}},
        {"", true, true, {}},
        {"  \t ", true, true, {}},
    };
    // The rows share one checker, so each sets both switches before it reads the words.
    for (const Case& c : cases) {
        checker.SetEnabled(d, c.digitsActive);
        checker.SetApostropheInWord(c.apostropheJoins);
        EXPECT_EQ(WordsOf(checker, QString::fromUtf8(c.text)), c.words) << c.text;
    }
}

}  // namespace

namespace {

// Our words and verdicts against the command-line checker over the same text.
TEST(SpellCheckerDebian, MisspelledWordsAreThoseHunspellListsForPlainText) {
    ASSERT_TRUE(QFileInfo::exists(kDebianEnUs + ".dic")) << "hunspell-en-us is not installed";
    const QString text = QString::fromUtf8(
        "Teh quick brwn fox don't jump. Rock'n'roll is well-known; see http://teh.org/wrld or\n"
        "mail teh@wrld.org. abc123 and 42 and x2y, caf\u00e9 dogs\u2019 \u2019tis recieve\n"
        "(wrld) \"teh\" re-enter e-mail, the teh THE wrld's 3rd 1st\n");
    QTemporaryDir dir;
    const QString file = dir.filePath("text.txt");
    fxn::test::writeFile(file, text.toUtf8());
    QProcess hunspell;
    hunspell.start("hunspell", {"-l", "-i", "utf-8", "-d", kDebianEnUs, file});
    // This also comes back false when the program could not be started, which is why the message
    // speaks of a missing command.
    ASSERT_TRUE(hunspell.waitForFinished(60000)) << "the hunspell command is not installed";
    QStringList expected = QString::fromUtf8(hunspell.readAllStandardOutput())
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    SpellChecker checker;
    checker.SetEnabled(checker.AddDictionary(1033, kDebianEnUs + ".aff", kDebianEnUs + ".dic"),
                       true);
    QStringList ours;
    // Offsets from ForEachWord refer to the text passed in, so the word is cut from the same line
    // and not from the whole text.
    for (const QString& line : text.split(QLatin1Char('\n')))
        checker.ForEachWord(line, [&](qsizetype s, qsizetype e) {
            const QString word = line.mid(s, e - s);
            if (checker.IsMisspelled(word)) ours << word;
        });
    // Sorting drops the order of appearance but keeps repeats, so a word misspelled twice must be
    // reported twice by both sides.
    expected.sort();
    ours.sort();
    EXPECT_EQ(ours, expected);
}

}  // namespace

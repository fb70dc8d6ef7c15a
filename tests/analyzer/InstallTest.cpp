// Installing dictionary extension packages: the spelling node's files land in the user folder
// with an ".info"; broken and hostile packages are refused with their message and leave nothing
// behind.
#include "Fixture.h"

#include "../zip/ZipTestFixtures.h"
#include "core/base/Fxn.Services.Files.h"

namespace fxn::test {
namespace {

// Leaves the root and two nodes open, so the text is only well formed as head, then any number of
// XcuNode results, then tail. It begins with a UTF-8 byte order mark, which the reader has to
// accept.
const QByteArray kXcuHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:component-data xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" oor:name=\"Linguistic\" "
    "oor:package=\"org.openoffice.Office\">\n"
    " <node oor:name=\"ServiceManager\">\n"
    "  <node oor:name=\"Dictionaries\">\n";
const QByteArray kXcuTail = "  </node>\n </node>\n</oor:component-data>\n";

// Builds one dictionary entry. The values go in unescaped, so they must already be valid XML text.
// Starting from a QByteArray makes each plus a joining of text; two bare literals could not be
// added.
QByteArray XcuNode(const char* aName, const char* aLocations, const char* aFormat,
                   const char* aLocales) {
    return QByteArray("   <node oor:name=\"") + aName +
           "\" oor:op=\"fuse\">\n"
           "    <prop oor:name=\"Locations\" oor:type=\"oor:string-list\"><value>" +
           aLocations +
           "</value></prop>\n"
           "    <prop oor:name=\"Format\" oor:type=\"xs:string\"><value>" +
           aFormat +
           "</value></prop>\n"
           "    <prop oor:name=\"Locales\" oor:type=\"oor:string-list\"><value>" +
           aLocales + "</value></prop>\n   </node>\n";
}

// A complete file with one spelling node. The default locales de-DE and de-AT are the ones
// expected later as ids 1031 and 3079.
QByteArray SpellingXcu(const char* aLocales = "de-DE de-AT") {
    return kXcuHead +
           XcuNode("HunSpellDic_de", "%origin%/de_DE.aff %origin%/de_DE.dic", "DICT_SPELL",
                   aLocales) +
           kXcuTail;
}

class Install : public DictionariesFixture {
protected:
    // The base set-up comes first because it creates the empty folders that Start then has read.
    // Each test therefore begins with a running manager and no user dictionary.
    void SetUp() override {
        DictionariesFixture::SetUp();
        Start();
        volatileFolder =
            container::ServiceLocator::global().resolve<IFxnServiceFiles>().TempPath_GetVolatile(
                QString());
    }
    // Packs the files (name, content) with zip into aPackage.
    QString Pack(const char* aPackage, const std::vector<std::pair<QString, QByteArray>>& aFiles) {
        // The counter gives every call its own source folder, src-1, src-2 and so on, so files of
        // an earlier package can't slip into a later one.
        const QString source = work.filePath(QStringLiteral("src-%1").arg(++packs));
        for (const auto& [name, bytes] : aFiles) writeFile(source + "/" + name, bytes);
        const QString target = work.filePath(QString::fromLatin1(aPackage));
        // The zip program adds to an archive that already exists, so an old one of the same name
        // would keep its entries.
        QFile::remove(target);
        QProcess zip;
        zip.setWorkingDirectory(source);
        // Packing "." from inside the source folder keeps the entry names relative to the package
        // root, where dictionaries.xcu has to be.
        zip.start("zip", {"-q", "-r", target, "."});
        EXPECT_TRUE(zip.waitForFinished(60000));
        EXPECT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
        return target;
    }
    // The file name is part of the test data: the installed files take its base name, so
    // "dict-de.oxt" gives dict-de.aff, dict-de.dic and dict-de.info.
    QString GermanPackage(const char* aPackage = "dict-de.oxt") {
        return Pack(aPackage, {{"dictionaries.xcu", SpellingXcu()},
                               {"de_DE.aff", "SET UTF-8\n"},
                               {"de_DE.dic", "2\nHaus\nMaus\n"},
                               {"description.xml", "<description/>"}});
    }
    // What an installation left in the volatile folder. An empty list means its private unpacking
    // folder is gone.
    QStringList LeftInVolatile() {
        return QDir(volatileFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QString volatileFolder;
    // Number of packages made so far in this test, used only to name the source folders.
    int packs = 0;
};

// One pair of files serves both locales: the ".info" lists 1031 and 3079, and the manager shows an
// entry for each. The package is then installed again over itself while 3079 is active.
TEST_F(Install, APackageWithTwoLocalesGivesTwoDictionaries) {
    const QString package = GermanPackage();
    ASSERT_TRUE(Dictionaries().InstallOOoDictionay(package));
    EXPECT_EQ(filesBelow(userFolder), (QStringList{"dict-de.aff", "dict-de.dic", "dict-de.info"}));
    EXPECT_EQ(readFile(userFolder + "dict-de.dic"), "2\nHaus\nMaus\n");
    EXPECT_TRUE(readFile(userFolder + "dict-de.info").contains("locale=1031,3079"));
    TFxnDictionaryInfoArray list = Dictionaries().GetDictionariesList();
    ASSERT_EQ(list.size(), 2u);
    // Sorted by name, Austria stands before Germany although its id 3079 is the higher one.
    EXPECT_EQ(list[0].name, "German (Austria)");
    EXPECT_EQ(list[1].name, "German (Germany)");
    EXPECT_EQ(list[1].dictionaryfile, userFolder + "dict-de.dic");
    EXPECT_TRUE(LeftInVolatile().isEmpty()) << "the private folder is removed";
    EXPECT_TRUE(Dictionaries().EnableDictionary(3079, true));
    EXPECT_FALSE(Checker().IsMisspelled("Haus"));
    // The affix file has no rules, so only the listed forms are known and "Hause" is not derived
    // from "Haus".
    EXPECT_TRUE(Checker().IsMisspelled("Hause"));

    // Twice: the same files, the same list, other keys of the ".info" kept.
    writeFile(userFolder + "dict-de.info",
              readFile(userFolder + "dict-de.info") + "author=Someone\n");
    ASSERT_TRUE(Dictionaries().InstallOOoDictionay(package));
    EXPECT_EQ(filesBelow(userFolder), (QStringList{"dict-de.aff", "dict-de.dic", "dict-de.info"}));
    EXPECT_EQ(Dictionaries().GetDictionariesList().size(), 2u);
    // The author line was added by hand after the first install; the second one must update the
    // ".info" and not write it from scratch.
    EXPECT_EQ(Dictionaries().GetDictionaryInfo(1031).author, "Someone");
    EXPECT_EQ(ActiveIds(), QStringList{"3079"}) << "an install keeps the active set";
}

// Three nodes, of which only the one with the format DICT_SPELL counts. Its README.txt is not
// installed although the node names it, and the files from the folder "dict" land directly in the
// user folder under the package's name. The placeholder %origin% is written in several cases,
// which must make no difference.
TEST_F(Install, OnlyTheSpellingNodesFilesAreInstalled) {
    const QByteArray xcu =
        kXcuHead + XcuNode("HyphDic_de", "%origin%/hyph_de.dic", "DICT_HYPH", "de-DE") +
        XcuNode("ThesDic_de", "%ORIGIN%/th_de.dat %origin%/th_de.idx", "DICT_THES", "de-DE") +
        XcuNode("HunSpellDic_de", "%Origin%/dict/de.aff %origin%/dict/de.dic %origin%/README.txt",
                "DICT_SPELL", "de-DE") +
        kXcuTail;
    const QString package = Pack("de.oxt", {{"dictionaries.xcu", xcu},
                                            {"hyph_de.dic", "hyph"},
                                            {"th_de.dat", "th"},
                                            {"th_de.idx", "th"},
                                            {"dict/de.aff", "SET UTF-8\n"},
                                            {"dict/de.dic", "1\nHaus\n"},
                                            {"README.txt", "read me"}});
    ASSERT_TRUE(Dictionaries().InstallOOoDictionay(package));
    EXPECT_EQ(filesBelow(userFolder), (QStringList{"de.aff", "de.dic", "de.info"}));
    EXPECT_EQ(readFile(userFolder + "de.dic"), "1\nHaus\n");
}

// The same manager refuses one package after another. After each case the user folder and the
// volatile folder must be empty, so no case can hide behind leftovers of the one before.
TEST_F(Install, BrokenPackagesGiveTheirMessageAndChangeNothing) {
    const QString invalid = QStringLiteral(
        "The specified dictionary couldn't be loaded: error while loading the dictionaries.xcu "
        "file.");
    // An absolute path to a file that does exist, created on the next line, so the refusal can't
    // be put down to a missing file.
    const QByteArray outside = path("outside.dic").toUtf8();
    writeFile(path("outside.dic"), "1\nSecret\n");
    // A message between asterisks is only searched for: "*couldn't be installed*" needs the text
    // "couldn't be installed" somewhere in the notification. Others must match exactly, and an
    // empty one means that no notification may appear. The entities in the document type case
    // expand to just 6 times 10 characters, so it is not a matter of size.
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> files;
        QString message;  // empty: false without a message
    } cases[] = {
        {"no xcu",
         {{"de_DE.dic", "1\nHaus\n"}},
         "The specified dictionary is invalid. The dictionaries.xcu file does not exist."},
        {"bad XML", {{"dictionaries.xcu", "<component-data><node>"}}, invalid},
        {"a document type",
         {{"dictionaries.xcu",
           "<!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
           "<component-data>&b;</component-data>"}},
         invalid},
        {"no child node",
         {{"dictionaries.xcu",
           "<oor:component-data xmlns:oor=\"x\"><node oor:name=\"a\"/>"
           "</oor:component-data>"}},
         "The specified dictionary couldn't be loaded: the dictionaries.xcu file structure is "
         "invalid."},
        {"no spelling node",
         {{"dictionaries.xcu",
           kXcuHead + XcuNode("H", "%origin%/h.dic", "DICT_HYPH", "de-DE") + kXcuTail}},
         ""},
        {"unknown locales",
         {{"dictionaries.xcu", SpellingXcu("xx-YY qq")}, {"de_DE.aff", ""}, {"de_DE.dic", ""}},
         "The locales specified by this dictionary are invalid or unknown: \"xx-YY qq\"."},
        {"a location outside the package",
         {{"dictionaries.xcu",
           kXcuHead + XcuNode("S", outside.constData(), "DICT_SPELL", "de-DE") + kXcuTail}},
         "*couldn't be installed*"},
        {"a location that is missing",
         {{"dictionaries.xcu", SpellingXcu()}, {"de_DE.aff", ""}},
         "*couldn't be installed*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, LastNotification would return the message of the previous case, and the
        // case that expects none would fail.
        Notifications()->Clear();
        const QString package = Pack("broken.oxt", c.files);
        EXPECT_FALSE(Dictionaries().InstallOOoDictionay(package));
        // Drops the asterisk at each end before searching.
        if (c.message.startsWith('*'))
            EXPECT_TRUE(LastNotification().contains(c.message.mid(1).chopped(1)))
                << LastNotification().toStdString();
        else
            EXPECT_EQ(LastNotification(), c.message);
        EXPECT_TRUE(filesBelow(userFolder).isEmpty())
            << filesBelow(userFolder).join(',').toStdString();
        EXPECT_TRUE(LeftInVolatile().isEmpty());
    }
    // No package of this name was made. The previous notification is not cleared, but its text
    // differs from the one expected here.
    EXPECT_FALSE(Dictionaries().InstallOOoDictionay(path("none.oxt")));
    EXPECT_EQ(LastNotification(),
              "The specified dictionary can't be found. Please make sure the dictionary file "
              "exists and is readable.");
}

// Packages made to reach outside the private folder or to exhaust the machine.
TEST_F(Install, HostilePackagesAreRefusedAndLeaveNothingBehind) {
    // Every package carries a valid description, so the refusal has to come from the entries added
    // to it.
    const QByteArray xcu = SpellingXcu();
    std::vector<TestZipEntry> many{{"dictionaries.xcu", xcu}};
    // Together with dictionaries.xcu this makes 20,001 entries, all the added ones empty, so it is
    // their number that counts and not their size.
    for (int i = 0; i < 20000; ++i) many.push_back({QStringLiteral("f/%1").arg(i), ""});
    // The third field of an entry is its file mode. For the link, S_IFLNK marks the type and the
    // content is the path it points to, four folders up.
    struct Case {
        const char* what;
        std::vector<TestZipEntry> entries;
    } cases[] = {
        {"a parent part", {{"dictionaries.xcu", xcu}, {"../x", "escaped"}}},
        {"an absolute entry", {{"dictionaries.xcu", xcu}, {work.filePath("abs").toUtf8(), "abs"}}},
        {"a link", {{"dictionaries.xcu", xcu}, {"de_DE.dic", "../../../../x", S_IFLNK | 0777}}},
        {"20,000 entries", many},
    };
    // All four cases must already fail while unpacking, so they share this message and never reach
    // the one about the description file.
    const QString extractError = QStringLiteral(
        "The specified dictionary file couldn't be extracted. Please make sure to specify a valid "
        "OpenOffice.org dictionary file.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notifications()->Clear();
        const QString package = path("hostile.oxt");
        // MakeTestZip takes names and modes as given, which lets the test write entries such as
        // "../x".
        ASSERT_TRUE(MakeTestZip(package, c.entries));
        EXPECT_FALSE(Dictionaries().InstallOOoDictionay(package));
        EXPECT_EQ(LastNotification(), extractError);
        EXPECT_TRUE(LeftInVolatile().isEmpty());
        // The absolute entry aims at "abs" in this same folder, so finding only the package proves
        // that it was not written.
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{"hostile.oxt"});
        // The name "x" is the one used by the entry with the parent part.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(volatileFolder).dir().filePath("x")));
        EXPECT_TRUE(filesBelow(userFolder).isEmpty());
    }
}

// The unpacked size of 300 * 1024 * 1024 is 314,572,800 bytes, while the package itself must stay
// below 2 MiB. Looking at the package's file size is therefore not enough; the limit has to hold
// for the bytes written while unpacking.
TEST_F(Install, AnInflationBombIsStoppedAtTheByteCap) {
    // 300 MiB of zeros deflate to a few hundred KiB.
    const QString package = path("bomb.oxt");
    ASSERT_TRUE(MakeTestZip(package, {{"dictionaries.xcu", SpellingXcu()},
                                      {"de_DE.dic", QByteArray(300 * 1024 * 1024, '\0')}}));
    ASSERT_LT(QFileInfo(package).size(), 2 * 1024 * 1024);
    EXPECT_FALSE(Dictionaries().InstallOOoDictionay(package));
    EXPECT_TRUE(LastNotification().contains("couldn't be extracted"));
    // The part unpacked before the stop must be removed as well.
    EXPECT_TRUE(LeftInVolatile().isEmpty());
}

// Installing over an existing dictionary is all or nothing. New files are first staged under names
// ending in ".part"; if one of them fails, the installed three stay as they were and the staged
// ones are removed.
TEST_F(Install, AFailedCopyKeepsTheInstalledDictionaryWhole) {
    ASSERT_TRUE(Dictionaries().InstallOOoDictionay(GermanPackage()));
    // The contents before the attempt, to be compared byte for byte afterwards. The newer package
    // has a different affix file, word list and locale, so each replaced file would show.
    const QByteArray aff = readFile(userFolder + "dict-de.aff");
    const QByteArray info = readFile(userFolder + "dict-de.info");
    // A newer package whose second file cannot be staged: a folder holds its temporary name.
    const QString newer = Pack("dict-de.oxt", {{"dictionaries.xcu", SpellingXcu("de-CH")},
                                               {"de_DE.aff", "SET UTF-8\nTRY x\n"},
                                               {"de_DE.dic", "1\nNeu\n"}});
    // The folder contains another one, so it isn't empty and can't be removed or replaced like a
    // plain leftover file.
    ASSERT_TRUE(QDir().mkpath(userFolder + "dict-de.dic.part/blocked"));
    EXPECT_FALSE(Dictionaries().InstallOOoDictionay(newer));
    EXPECT_TRUE(LastNotification().contains("couldn't be installed"));
    EXPECT_EQ(readFile(userFolder + "dict-de.aff"), aff);
    EXPECT_EQ(readFile(userFolder + "dict-de.dic"), "2\nHaus\nMaus\n");
    EXPECT_EQ(readFile(userFolder + "dict-de.info"), info);
    // The affix file's staged copy must not stay behind. Its name was free, unlike the blocked one
    // of the word list.
    EXPECT_FALSE(QFileInfo::exists(userFolder + "dict-de.aff.part"));
    // Still German for Germany and Austria. Had the new ".info" been taken, the list would hold
    // the single locale de-CH.
    EXPECT_EQ(Dictionaries().GetDictionariesList().size(), 2u);
}

}  // namespace
}  // namespace fxn::test

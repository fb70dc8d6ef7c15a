// The CHM importer over a project compiled with chmcmd: the built-in decompiler, the system one
// and the decompiled project itself give the same topic tree, keywords, pictures and links; an
// entry chmlib cannot unpack goes to the outside tool; help contexts from hand-made "#STRINGS"
// and "#IVB" files; files that are no compiled help or that reach outside their folder fail to
// decompile and write nothing outside.
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include "Fixture.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "import/u_Cli_ChmArchive.h"
#include "import/u_Cli_ImporterChm.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// The first object stands before the list and must give no topic. Child and Grand nest by lists
// that follow their parent's object. Intro again names the page of Intro a second time, Grand
// carries a fragment, and Web points to an address instead of a page.
const QByteArray kToc =
    "<html><body>\n"
    "<object type=\"text/site properties\"><param name=\"Window Styles\" value=\"0\"></object>\n"
    "<ul>\n"
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Intro\">"
    "<param name=\"Local\" value=\"intro.htm\"></object>\n"
    "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Child\">"
    "<param name=\"Local\" value=\"sub/child.htm\"></object>\n"
    "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Grand\">"
    "<param name=\"Local\" value=\"sub/grand.htm#top\"></object></ul></ul>\n"
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Other\">"
    "<param name=\"Local\" value=\"other.htm\"></object>\n"
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Intro again\">"
    "<param name=\"Local\" value=\"intro.htm\"></object>\n"
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Web\">"
    "<param name=\"Local\" value=\"http://example.com/\"></object>\n"
    "</ul></body></html>\n";

// alpha has two Local values in one object, so one keyword ends up with two topics. gamma names a
// page the project lacks and is expected to stay as a keyword without topics.
const QByteArray kIndex =
    "<html><body><ul>\n"
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"alpha\">"
    "<param name=\"Local\" value=\"intro.htm\"><param name=\"Local\" value=\"other.htm#Part\">"
    "</object>\n"
    "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"beta\">"
    "<param name=\"Local\" value=\"sub/child.htm\"></object></ul>\n"
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"gamma\">"
    "<param name=\"Local\" value=\"missing.htm\"></object>\n"
    "</ul></body></html>\n";

// The links cover one case each: an anchor in the same page, another page with an anchor, a page
// in a subfolder, a path whose letter case differs from the real "sub/grand.htm", a page that does
// not exist, and a web address with a comma in it.
const QByteArray kIntro =
    "<html><body><p><a name=\"Section\"></a>intro</p><p><img src=\"pic.png\" alt=\"p\"></p>"
    "<p><a href=\"#Section\">self</a> <a href=\"other.htm#Part\">other</a> "
    "<a href=\"sub/child.htm\">child</a> <a href=\"SUB/Grand.htm\">grand</a> "
    "<a href=\"nowhere.htm\">none</a> <a href=\"http://x.org/a,b\">web</a></p></body></html>";

// Encodes a small blue picture in memory. The buffer writes straight into the byte array, so the
// array is declared first and outlives it.
QByteArray png() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// The help project's source folder, compiled into "help.chm" beside it.
void makeProject(const QString& aFolder, const QByteArray& aExtraFiles = {}) {
    // The extra lines land at the end of the [FILES] section, which therefore has to stay the last
    // one. Each extra line must bring its own line end, and its path counts from the project
    // folder.
    writeFile(aFolder + "/help.hhp",
              "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\nIndex file=index.hhk\n"
              "Default topic=intro.htm\nTitle=Fixture\n\n[FILES]\nintro.htm\nother.htm\n"
              "sub/child.htm\nsub/grand.htm\npic.png\n" +
                  aExtraFiles);
    writeFile(aFolder + "/toc.hhc", kToc);
    writeFile(aFolder + "/index.hhk", kIndex);
    writeFile(aFolder + "/intro.htm", kIntro);
    writeFile(aFolder + "/other.htm",
              "<html><body><p><a name=\"Part\"></a>other</p></body></html>");
    writeFile(aFolder + "/sub/child.htm", "<html><body><p>child</p></body></html>");
    writeFile(aFolder + "/sub/grand.htm", "<html><body><p>grand</p></body></html>");
    writeFile(aFolder + "/pic.png", png());
}

bool compile(const QString& aFolder) {
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.start(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")});
    return p.waitForFinished(60000) && p.exitCode() == 0 &&
           QFileInfo::exists(aFolder + "/help.chm");
}

// The settings come from the global service locator and so are shared by the tests of this
// process: a value set through this reference stays until something sets it again.
IFxnCliOptionsSettings& Settings() {
    return container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
}

}  // namespace

// Tests that need a project to import into use this fixture; those that only parse sitemap text
// are plain tests of ChmSitemap.
class Chm : public ImportFixture {
protected:
    void TearDown() override {
        Settings().SetChmDecompilerUseSystem(false);
        ImportFixture::TearDown();
    }
    // Imports as the dialog does: the trees, then topics and keywords.
    bool run(const QString& aFile, const QString& anOutput = {}) {
        TFxnImporterChm importer(aFile);
        importer.SetOutputPath(anOutput);
        // A failed import returns before anything is added to the project, which is why tests can
        // expect an empty tree after it. importerWarnings then still holds the list of the run
        // before.
        if (!importer.Import()) return false;
        // Topics go in before the keywords, since the keywords refer to them.
        importer.AddTocToProject(Topics().GetProjectTopic());
        importer.AddKeywordsToProject(connection->Keywords().GetProjectKeyword());
        // Copied out because the importer ends with this method.
        importerWarnings = importer.Warnings;
        return true;
    }
    QStringList importerWarnings;  // the last run's
};

// The help is compiled once, before the loop, because chmcmd is itself found through PATH and one
// of the cases replaces that. Every case then has to meet the same expectations, whichever way the
// pages were unpacked.
TEST_F(Chm, EachToolAndTheProjectItselfImportTheSameProject) {
    makeProject(path("src"));
    ASSERT_TRUE(compile(path("src")));
    struct Case {
        const char* name;
        QString file;
        bool systemTool;
        bool hideChmls;  // no chmls on the search path
    } cases[] = {
        {"built-in", path("src/help.chm"), false, false},
        {"system decompiler", path("src/help.chm"), true, false},
        {"built-in without chmls", path("src/help.chm"), false, true},
        {"decompiled project", path("src/help.hhp"), false, false},
    };
    // Topics and keywords are deleted at the start of a case, but pictures are not, so the picture
    // count checked after the loop adds up over the imports.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.systemTool || c.hideChmls) && !QFileInfo::exists("/usr/bin/extract_chmLib"))
            continue;
        Topics().DeleteAllTopics();
        connection->Keywords().DeleteAllKeywords();
        Settings().SetChmDecompilerUseSystem(c.systemTool);
        // Messages left by an earlier case would otherwise fail the check below that this import
        // reported nothing.
        Notifications()->Clear();
        const QByteArray searchPath = qgetenv("PATH");
        // Nothing in this test creates that folder, so a search for chmls through PATH finds no
        // program.
        if (c.hideChmls) qputenv("PATH", path("nothing").toUtf8());
        // The result is kept and asserted only after PATH is back. A failing ASSERT leaves the
        // test at once, and the changed PATH would stay for the tests that follow in the same
        // process.
        const bool imported = run(c.file);
        qputenv("PATH", searchPath);
        ASSERT_TRUE(imported);
        EXPECT_TRUE(NotificationTexts().isEmpty()) << NotificationTexts().join('\n').toStdString();
        // tree() shows two blanks per level: Grand is the child of Child, which is the child of
        // Intro.
        EXPECT_EQ(tree(),
                  (QStringList{"Intro", "  Child", "    Grand", "Other", "Intro again", "Web"}));
        const QString intro = topicByCaption("Intro"), other = topicByCaption("Other");
        const QString child = topicByCaption("Child"), grand = topicByCaption("Grand");
        // An entry whose Local is a web address becomes a topic of kind 2 that keeps the address,
        // not a topic with page content.
        EXPECT_EQ(Topics().GetTopicKind(topicByCaption("Web")), 2);
        EXPECT_EQ(Topics().GetTopicUrlLink(topicByCaption("Web")), "http://example.com/");
        // The page map keeps the first entry of a page: keywords of intro.htm go to Intro;
        // the second entry naming the whole page again is empty.
        EXPECT_EQ(keywords(), (QStringList{"alpha: Intro,Other", "alpha/beta: Child", "gamma: "}));
        const Content c = content(intro);
        // A record has the target topic, then the anchor, with commas between. "SUB/Grand.htm"
        // still reaches Grand although its letter case differs, the address holding a comma is put
        // in quotes so that it stays one field, and the link to nowhere.htm leaves no record.
        EXPECT_EQ(c.links,
                  (QStringList{"topiclink," + intro + ",Section,", "topiclink," + other + ",Part,",
                               "topiclink," + child + ",,", "topiclink," + grand + ",,",
                               "urltopic,\"http://x.org/a,b\","}));
        EXPECT_EQ(c.anchors, QStringList{"Section"});
        EXPECT_EQ(c.pictures, 1);
        // The contents entry asks for "sub/grand.htm#top", but the page has no such anchor. The
        // topic must get the whole page all the same.
        EXPECT_EQ(content(grand).text, "grand");
        EXPECT_EQ(content(topicByCaption("Intro again")).text, "");
        // A link to a page nowhere in the help keeps its text without the link.
        EXPECT_TRUE(c.text.contains("none"));
    }
    // Each page is read once and its picture stored once per import: four imports.
    EXPECT_EQ(pictures().size(), 4);
}

// Starts from a good file, uses its own directory to find the tables that steer the unpacking, and
// overwrites one of them per case. Each damaged copy must fail with one readable message, leave
// the project empty and start no outside tool.
TEST_F(Chm, WhatTheLibraryCannotUnpackFailsWithItsReasonAndNoOutsideToolRuns) {
    makeProject(path("src"));
    ASSERT_TRUE(compile(path("src")));
    const QByteArray good = readFile(path("src/help.chm"));
    QList<TFxnChmEntry> entries;
    QString reason;
    ASSERT_TRUE(TFxnChmArchive::ParseDirectory(good, entries, reason));
    // The eight bytes at 0x58 give the file offset at which the content begins. The start of a
    // directory entry counts from there, so an entry's place in the file is this value plus its
    // nStart.
    const qsizetype data = qsizetype(qFromLittleEndian<quint64>(good.constData() + 0x58));
    // Gives the file offset and the length of one of the compressed section's own files. A name
    // that is not found gives -1 and a length of 0, which the length checks below stop for the two
    // tables.
    auto place = [&](const QByteArray& aName) {
        for (const TFxnChmEntry& e : entries)
            if (e.sName == "::DataSpace/Storage/MSCompressed/" + aName)
                return std::pair{data + qsizetype(e.nStart), qsizetype(e.nLength)};
        return std::pair{qsizetype(-1), qsizetype(0)};
    };
    // Overwrites bytes in place with as many new ones, so the file keeps its size and the other
    // offsets stay right. A negative position returns the good file unchanged, and the loop
    // refuses such a case.
    auto patched = [&](qsizetype anAt, const QByteArray& aBytes) {
        QByteArray b = good;
        if (anAt >= 0) b.replace(anAt, aBytes.size(), aBytes);
        return b;
    };
    const auto [content, contentLength] = place("Content");
    const auto [control, controlLength] = place("ControlData");
    const auto [resets, resetsLength] =
        place("Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable");
    // The last change to this table writes 4 bytes at offset 20, so it must have at least 24
    // (0x18) bytes. A shorter one would let the change spill into whatever follows it.
    ASSERT_GE(controlLength, 0x18);
    // The block length takes 8 bytes from 0x20, so the table has to reach 0x28.
    ASSERT_GE(resetsLength, 0x28);
    // The settings chmlib would trust: a window it cannot make crashed it, a block length or a
    // reset count of zero divided by zero.
    const qsizetype resetsEntry = good.indexOf("/InstanceData/ResetTable") + 24;
    // The numbers changed here are little-endian: the window bytes 00 04 00 00 read as 1024. The
    // last case changes the single byte right after the table's name in the directory, which says
    // in which section the table is stored; 1 means the compressed one, so the table would be
    // needed to unpack itself.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"compressed bytes overwritten", patched(content, QByteArray(contentLength, '\xff'))},
        {"no reset interval", patched(control + 12, QByteArray(4, '\0'))},
        {"resets after no block", patched(control + 20, QByteArray(4, '\0'))},
        {"a window past the decoder's", patched(control + 16, QByteArray::fromHex("00040000"))},
        {"blocks of no length", patched(resets + 0x20, QByteArray(8, '\0'))},
        {"its own data stored compressed", patched(resetsEntry, "\x01")},
    };
    // The file cut short, as a download that stopped.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The size is multiplied before it is divided; 95 / 100 on its own would be 0 in whole
    // numbers. A file of 10000 bytes keeps its first 9500.
    all.push_back({"cut to 95 %", good.left(good.size() * 95 / 100)});
    all.push_back({"cut to half", good.left(good.size() / 2)});
    // A stand-in chmls leaves a mark: no outside tool may run on the file.
    writeFile(path("tools/chmls"), "#!/bin/sh\ntouch '" + path("ran").toUtf8() + "'\n");
    // Without the right to execute, a search through PATH would pass the script over, and its
    // missing mark would prove nothing. The shell also has to read it.
    QFile(path("tools/chmls")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray searchPath = qgetenv("PATH");
    // The folder goes in front so that this chmls is found before an installed one. The old path
    // stays behind it because the script itself needs touch.
    qputenv("PATH", path("tools").toUtf8() + ':' + searchPath);
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        // Makes sure the damage really took place: an unchanged file would import well and say
        // nothing about the case.
        ASSERT_NE(c.bytes, good);
        Topics().DeleteAllTopics();
        connection->Keywords().DeleteAllKeywords();
        Notifications()->Clear();
        const QString out = path("out/" + QString::fromUtf8(c.name));
        writeFile(path("broken.chm"), c.bytes);
        EXPECT_FALSE(run(path("broken.chm"), out));
        // One message the author can read: what failed and why, no tool's output.
        const QStringList messages = NotificationTexts();
        // An ASSERT, not an EXPECT, since the lines below read the first message and must not run
        // on an empty list.
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].startsWith("Error importing CHM file - "))
            << messages[0].toStdString();
        // The message has a heading, a line break and then the reason. This takes everything after
        // the first line break, so a heading without a reason fails.
        EXPECT_GT(messages[0].section("\r\n", 1).size(), 0) << messages[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("ran")));
        EXPECT_TRUE(tree().isEmpty());
    }
    qputenv("PATH", searchPath);
}

// Imports the project file directly, without compiling, so both tables are read as plain files of
// the project folder. An "#IVB" pair leads from a context number to an offset in "#STRINGS", where
// the page's name stands.
TEST_F(Chm, HelpContextsComeFromTheStringAndIvbFiles) {
    makeProject(path("proj"));
    // Strings at offsets 0 (""), 1 ("intro.htm") and 11 ("other.htm"); the last lacks its zero.
    writeFile(path("proj/#STRINGS"), QByteArray("\0intro.htm\0other.htm\0sub/child.htm", 35));
    // The pairs begin after the first four bytes of the file.
    QByteArray ivb(4, '\0');
    // A pair takes 8 bytes: the context number, then the string offset, both as little-endian
    // 32-bit numbers. 100 leads to offset 1, "intro.htm", and 200 to offset 11, "other.htm". The
    // offset 99 of 300 lies past the end of the 35-byte string file, so that pair must be passed
    // over without failing the import.
    for (auto [context, offset] : {std::pair{100, 1}, {200, 11}, {300, 99}}) {
        char pair[8];
        qToLittleEndian<qint32>(context, pair);
        qToLittleEndian<qint32>(offset, pair + 4);
        ivb.append(pair, 8);
    }
    writeFile(path("proj/#IVB"), ivb);
    ASSERT_TRUE(run(path("proj/help.hhp")));
    EXPECT_EQ(Topics().GetTopicHelpContext(topicByCaption("Intro")), 100);
    EXPECT_EQ(Topics().GetTopicHelpContext(topicByCaption("Other")), 200);
    // The second entry of a page and the entries without a number get fresh contexts.
    const int again = Topics().GetTopicHelpContext(topicByCaption("Intro again"));
    EXPECT_NE(again, 100);
    EXPECT_NE(Topics().GetTopicHelpContext(topicByCaption("Child")), again);
}

TEST_F(Chm, FilesThatAreNoHelpOrReachOutsideFailAndWriteNothingOutside) {
    // chmcmd stores the [FILES] line "../outside.htm" as "/../outside.htm".
    makeProject(path("evil/src"), "../outside.htm\n");
    // The file has to exist for chmcmd to take it in. It lies in "evil", the parent of the project
    // folder, which is where the "../" of its line leads.
    writeFile(path("evil/outside.htm"), "<p>outside</p>");
    ASSERT_TRUE(compile(path("evil/src")));
    // The same name among enough pages for a directory of several chunks: it lands in the
    // first chunk, which chmlib's own enumeration skips in chmcmd's files.
    QByteArray pages = "../outside.htm\n";
    // The long names make the directory grow past one chunk. The pages are written into the
    // project folder before makeProject writes the project file that lists them.
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("a-page-with-a-longer-name-%1.htm").arg(i);
        writeFile(path("evil big/src/") + name, "<p>" + name.toUtf8() + "</p>");
        pages += name.toUtf8() + '\n';
    }
    makeProject(path("evil big/src"), pages);
    writeFile(path("evil big/outside.htm"), "<p>outside</p>");
    ASSERT_TRUE(compile(path("evil big/src")));
    // Has the right extension but no help inside, so the name alone must not be enough to get
    // through.
    writeFile(path("fake.chm"), "just text, renamed");
    for (const QString& file :
         {path("evil/src/help.chm"), path("evil big/src/help.chm"), path("fake.chm")})
        for (bool systemTool : {false, true}) {
            SCOPED_TRACE(file.toStdString() + (systemTool ? " system" : " chmls"));
            Settings().SetChmDecompilerUseSystem(systemTool);
            Notifications()->Clear();
            // The output folder lies two levels below "out", as "out/0/x" or "out/1/x". A page
            // written to "../outside.htm" from there would land in "out/0" or "out/1", where the
            // search below "out" still finds it.
            const QString out = path("out/" + QString::number(systemTool) + "/x");
            EXPECT_FALSE(run(file, out));
            const QStringList messages = NotificationTexts();
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(
                "Error importing CHM file - Can't decompile the CHM file\r\n"));
            // No file at all may be left, neither beside the output folder nor in it: the import
            // has to give up before it writes the harmless pages of the same help.
            EXPECT_TRUE(filesBelow(path("out")).isEmpty())
                << filesBelow(path("out")).join(',').toStdString();
        }
    EXPECT_TRUE(tree().isEmpty());
}

// The first case names a file that does not exist. The second is a project whose contents and
// index files are gone although it still names both; only the contents file is reported.
TEST_F(Chm, MissingFilesAndSitemaps) {
    makeProject(path("bare"));
    QFile::remove(path("bare/toc.hhc"));
    QFile::remove(path("bare/index.hhk"));
    struct Case {
        QString file;
        bool result;
        QStringList messages;
    } cases[] = {
        {path("none.chm"), false, {"Error importing file - Input file doesn't exist"}},
        {path("bare/help.hhp"),
         false,
         {"Error importing CHM file - Table of contents file doesn't exist"}},
    };
    for (const Case& c : cases) {
        Notifications()->Clear();
        // Built here and not through run(), because the tree inside the importer is checked as
        // well: a failed import must leave it empty.
        TFxnImporterChm importer(c.file);
        EXPECT_EQ(importer.Import(), c.result) << c.file.toStdString();
        EXPECT_EQ(NotificationTexts(), c.messages);
        EXPECT_EQ(importer.TocTree().Count(), 0);
    }
}

// Calls the parser on bare text, without a project. The cases mix quoted, single-quoted and
// unquoted values and several spellings of "Name", which all have to be read alike.
TEST(ChmSitemap, ParsesNestingAndIgnoresWhatComesBeforeTheFirstList) {
    struct Case {
        const char* name;
        QByteArray html;
        bool result;
        QStringList entries;  // depth-indented "name=page"
    } cases[] = {
        {"no list", "<object><param name=Name value=A></object>", false, {}},
        {"nested and back",
         "<object><param name=name value=Header></object><ul><li><object><param name=NAME "
         "value=A><param name=local value='a.htm#x'></object><ul><li><object><param name=Name "
         "value=B></object><ul><li><object><param name=Name value=C></object></ul></ul><li><object>"
         "<param name=Name value=D></object></ul>",
         true,
         {"A=a.htm", " B=", "  C=", "D="}},
        {"stray closing lists",
         "<ul></ul></ul><li><object><param name=Name value=A></object></ul><object><param "
         "name=Name value=B></object>",
         true,
         {"A=", "B="}},
    };
    // The Header object before the first list is dropped, and "a.htm#x" is kept as the page
    // "a.htm". In the last case the lists are closed more often than opened, yet A and B must both
    // come out at the top level, so the depth may not fall below zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChmTree tree;
        EXPECT_EQ(TFxnImporterChm::ParseSitemap(c.html, false, tree), c.result);
        QStringList entries;
        // Walk() gives the entries in the order of the text. Depth is 0 at the top, so "  C=" with
        // its two blanks is an entry two levels down that has no page.
        for (auto* n : tree.Walk())
            entries << QString(n->Depth, u' ') + n->Item.sName + u'=' + n->Item.sUrl;
        EXPECT_EQ(entries, c.entries);
    }
}

// Opens 200000 lists, each inside the one before, and closes none. Every entry must be kept, so
// those past the cap are placed at a level it allows instead of being dropped, and nothing may
// depend on a closing tag.
TEST(ChmSitemap, DeepNestingStaysWithinTheDepthCapAndLinearTime) {
    QByteArray html = "<ul>";
    for (int i = 0; i < 200000; ++i) html += "<ul><li><object><param name=Name value=x></object>";
    TChmTree tree;
    ASSERT_TRUE(TFxnImporterChm::ParseSitemap(html, false, tree));
    EXPECT_EQ(tree.Count(), 200000);
    int deepest = 0;
    for (auto* n : tree.Walk()) deepest = std::max(deepest, n->Depth);
    EXPECT_LT(deepest, TChmTree::kMaxDepth);
}

// A round trip: the program makes the sample project, builds its compiled help, and the importer
// reads that back. It is skipped when the variables do not lead to an executable and a source
// folder.
TEST_F(Chm, TheSamplesCompiledHelpImportsBackWithItsTreeAndIndex) {
    const QString fxn7 = qEnvironmentVariable("FXN_BIN_DIR") + "/fxn7";
    const QString root = qEnvironmentVariable("FXN_SOURCE_DIR");
    if (!QFileInfo(fxn7).isExecutable() || root.isEmpty())
        GTEST_SKIP() << "no program to build with";
    // As the main job makes it: the sources beside the project, then the build.
    ASSERT_TRUE(QDir().mkpath(path("sample/sources")));
    // Takes the files of the folder itself, not those of subfolders. QFile::copy does not
    // overwrite, so a name already there fails the test.
    for (const QString& f : QDir(root + "/samples/project").entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(root + "/samples/project/" + f, path("sample/sources/") + f));
    // Runs the program with the sample folder as its working directory, so that relative paths
    // lead there. A run of more than two minutes or an exit code other than 0 counts as failed.
    auto runFxn7 = [&](const QStringList& anArgs) {
        QProcess p;
        p.setWorkingDirectory(path("sample"));
        p.start(fxn7, anArgs);
        return p.waitForFinished(120000) && p.exitCode() == 0;
    };
    // The order matters: the script has to leave sample.fxn for the build, and the build has to
    // leave the compiled help for the import.
    ASSERT_TRUE(
        runFxn7({"-silent", "script", "-file=" + root + "/samples/scripts/make-sample.pas"}));
    ASSERT_TRUE(runFxn7({path("sample/sample.fxn"), "-silent", "build"}));
    ASSERT_TRUE(run(path("sample/output/chm/sample.chm")));
    // the release notes are built without a contents entry, and linked: they come after the tree
    EXPECT_EQ(tree(),
              (QStringList{"Welcome", "Getting started", "  Everyday use", "  Pictures",
                           "Reference", "  Keywords", "  Folionix on the web", "Release notes"}));
    // The index names each keyword, then the title and page of each of its topics.
    EXPECT_EQ(keywords(),
              (QStringList{"builds: Everyday use", "pictures: Pictures",
                           "projects: Getting started", "search: Everyday use,Keywords"}));
    // The tree and the index could be right without any page having been read, so the text of one
    // page is checked too.
    EXPECT_FALSE(content(topicByCaption("Everyday use")).text.isEmpty());
}

// An index entry: the keyword's name first, then a name and a page per topic.
TEST(ChmSitemap, IndexEntriesKeepTheKeywordAndEveryPage) {
    TChmTree tree;
    ASSERT_TRUE(TFxnImporterChm::ParseSitemap(
        "<ul><li><object><param name=Name value=search><param name=Name value='Everyday use'>"
        "<param name=Local value=usage.html><param name=Name value=Keywords>"
        "<param name=Local value='keywords.html#top'></object></ul>",
        true, tree));
    // Has to stop the test on an empty tree, because taking the first element of an empty list is
    // undefined.
    ASSERT_EQ(tree.Count(), 1);
    // The list that Walk() returns is gone after this line, but it holds pointers only. The entry
    // belongs to the tree, so the reference stays good as long as the tree does.
    const TChmTOCItem& item = tree.Walk().front()->Item;
    // With the index flag set the first Name is the keyword. "Everyday use" and "Keywords" name
    // its topics and must not replace it.
    EXPECT_EQ(item.sName, "search");
    // One entry per Local, in the order of the text and without the fragment of the second.
    EXPECT_EQ(item.aUrlList, (QStringList{"usage.html", "keywords.html"}));
}

namespace {

// Makes one entry without closing its item. A list put right after it holds its children. The name
// and page go in as they are, so neither may contain a double quote.
QByteArray sitemapEntry(const QByteArray& aName, const QByteArray& aLocal) {
    return "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"" + aName +
           "\"><param name=\"Local\" value=\"" + aLocal + "\"></object>\n";
}

// A help project of the given pages, contents and index, compiled into "help.chm".
bool compileHelp(const QString& aFolder, const std::vector<std::pair<QString, QByteArray>>& aPages,
                 const QByteArray& aToc, const QByteArray& anIndex) {
    // Gathers the [FILES] lines while the pages are written, so the project lists exactly the
    // pages it is given.
    QByteArray files;
    for (const auto& [name, bytes] : aPages) {
        writeFile(aFolder + u'/' + name, bytes);
        files += name.toUtf8() + '\n';
    }
    writeFile(aFolder + "/help.hhp",
              "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\nIndex file=index.hhk\n"
              "Title=Split\n\n[FILES]\n" +
                  files);
    // The outer list is added here, so callers pass entries and inner lists only.
    writeFile(aFolder + "/toc.hhc", "<html><body><ul>\n" + aToc + "</ul></body></html>\n");
    writeFile(aFolder + "/index.hhk", "<html><body><ul>\n" + anIndex + "</ul></body></html>\n");
    return compile(aFolder);
}

}  // namespace

// Index captions come through as written: captions that differ in letter case only are two
// keywords, a caption repeated under another parent is its own keyword there, and only the same
// caption under the same parent is one keyword holding the topics of both entries.
TEST_F(Chm, IndexCaptionsAreKeptAsWritten) {
    const std::vector<std::pair<QString, QByteArray>> pages = {
        {"a.html", "<html><body><h1>A</h1><p>a</p></body></html>"},
        {"b.html", "<html><body><h1>B</h1><p>b</p></body></html>"}};
    const QByteArray toc = sitemapEntry("A", "a.html") + sitemapEntry("B", "b.html");
    // The expected keywords stand in sorted order, not in that of the index: "open" is written
    // before "close" but comes after it. In the last two "raw" entries of one parent the topics
    // join to "A,B", while "Raw" beside them stays apart.
    struct Case {
        const char* name;
        QByteArray index;
        QStringList keywords;
    } cases[] = {
        {"options differing in case",
         sitemapEntry("-b", "a.html") + sitemapEntry("-B", "b.html"),
         {"-b: A", "-B: B"}},
        {"names differing in case",
         sitemapEntry("typing.Final", "a.html") + sitemapEntry("typing.final", "b.html"),
         {"typing.Final: A", "typing.final: B"}},
        {"a true duplicate",
         sitemapEntry("dup", "a.html") + sitemapEntry("dup", "b.html"),
         {"dup: A,B"}},
        {"one child caption under two parents",
         sitemapEntry("open", "a.html") + "<ul>" + sitemapEntry("files", "a.html") + "</ul>" +
             sitemapEntry("close", "b.html") + "<ul>" + sitemapEntry("files", "b.html") + "</ul>",
         {"close: B", "close/files: B", "open: A", "open/files: A"}},
        {"children differing in case",
         sitemapEntry("mode", "a.html") + "<ul>" + sitemapEntry("Raw", "a.html") +
             sitemapEntry("raw", "b.html") + sitemapEntry("raw", "a.html") + "</ul>",
         {"mode: A", "mode/Raw: A", "mode/raw: A,B"}},
        {"a number kept",
         sitemapEntry("step 2", "a.html") + sitemapEntry("step", "b.html"),
         {"step: B", "step 2: A"}},
    };
    // The counter hides the fixture's method of the same name inside this test, hence the this->
    // in the call below.
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Topics().DeleteAllTopics();
        connection->Keywords().DeleteAllKeywords();
        // A new folder per case, so a help.chm of an earlier case cannot pass for the result of a
        // compile that made none.
        const QString folder = path(QStringLiteral("captions%1").arg(run++));
        ASSERT_TRUE(compileHelp(folder, pages, toc, c.index));
        ASSERT_TRUE(this->run(folder + "/help.chm"));
        EXPECT_EQ(keywords(), c.keywords);
    }
}

TEST_F(Chm, EntriesNamingPartsOfAPageShareItOnceAtTheirAnchors) {
    // The anchors stand in the order s1, deep, s2, with text before the first, and s2 sits inside
    // a table cell. Two links name an anchor in another letter case or one that does not exist,
    // and one names a missing page.
    const QByteArray page =
        "<html><body><p>top text</p><p><a href=\"#s2\">to two</a> "
        "<a href=\"ch.html#S1\">to one</a> <a href=\"#nothere\">lost</a> "
        "<a href=\"gone.html\">gone</a></p>"
        "<h2><a name=\"s1\"></a>One</h2><p>one text<a name=\"deep\"></a> more</p>"
        "<table><tr><td><a name=\"s2\"></a>two cell</td></tr></table><p>two text</p>"
        "</body></html>";
    // The contents name Second before First, the reverse of the page, then s1 a second time and an
    // anchor the page lacks. "deep" appears only in a link and a keyword, so no topic starts
    // there.
    ASSERT_TRUE(compileHelp(
        path("split"),
        {{"ch.html", page}, {"other.html", "<p><a href=\"ch.html#deep\">in</a></p>"}},
        sitemapEntry("Chapter", "ch.html") + "<ul>" + sitemapEntry("Second", "ch.html#s2") +
            sitemapEntry("First", "ch.html#s1") + sitemapEntry("Again", "ch.html#s1") +
            sitemapEntry("Missing", "ch.html#none") + "</ul>" + sitemapEntry("Other", "other.html"),
        sitemapEntry("deep word", "ch.html#deep") + sitemapEntry("two word", "ch.html#S2") +
            sitemapEntry("page word", "ch.html")));
    TFxnImporterChm importer(path("split/help.chm"));
    ASSERT_TRUE(importer.Import());
    importer.AddTocToProject(Topics().GetProjectTopic());
    importer.AddKeywordsToProject(connection->Keywords().GetProjectKeyword());
    // The tree keeps the order of the contents even though the page is divided in its own order.
    // Entries that get no text still become topics.
    EXPECT_EQ(tree(),
              (QStringList{"Chapter", "  Second", "  First", "  Again", "  Missing", "Other"}));
    const QString chapter = topicByCaption("Chapter"), first = topicByCaption("First"),
                  second = topicByCaption("Second");
    // Page order, not entry order: each topic from its anchor to the next one's; every word once.
    struct Share {
        // A topic and the text runs it must hold. An empty list is stricter: that topic must have
        // no text at all.
        QString topic;
        QStringList holds;
    } shares[] = {{chapter, {"top text", "to two", "lost"}},
                  {first, {"One", "one text", " more"}},
                  {second, {"two text"}},
                  {topicByCaption("Again"), {}},
                  {topicByCaption("Missing"), {}}};
    QStringList all;
    for (const Share& sh : shares) {
        // content() puts a bar between text runs. Empty parts are skipped so that a topic without
        // text gives an empty list, not one empty string.
        const QStringList texts = content(sh.topic).text.split(u'|', Qt::SkipEmptyParts);
        for (const QString& w : sh.holds) EXPECT_TRUE(texts.contains(w)) << w.toStdString();
        if (sh.holds.isEmpty()) EXPECT_TRUE(texts.isEmpty());
        all += texts;
    }
    // Counted over all five topics together: 0 would mean text lost at a cut, 2 that neighbouring
    // topics both took it.
    for (const char* w : {"top text", "One", "one text", "two text"})
        EXPECT_EQ(all.count(w), 1) << w;
    // "#s2" leads to the topic that took that part, and "ch.html#S1" finds s1 and is written as
    // the page spells it. "#nothere" falls back to the topic at the start of the page, without an
    // anchor. The link to gone.html is dropped.
    EXPECT_EQ(content(chapter).links,
              (QStringList{"topiclink," + second + ",s2,", "topiclink," + first + ",s1,",
                           "topiclink," + chapter + ",,"}));
    // The anchor "deep" lies after s1 and before s2, so it went into First, and a link from
    // another page has to follow it there.
    EXPECT_EQ(content(topicByCaption("Other")).links, QStringList{"topiclink," + first + ",deep,"});
    // Keywords are led the same way as links: by the topic that holds the anchor, also when its
    // letter case differs, as in "#S2".
    EXPECT_EQ(keywords(),
              (QStringList{"deep word: First", "page word: Chapter", "two word: Second"}));
    EXPECT_EQ(importer.Warnings.size(), 4) << importer.Warnings.join('\n').toStdString();
}

// Links lead somewhere: a page of the help no contents entry names is imported after the tree
// (in link order, also when only such a page links it, each once), a link climbing to a parent
// folder resolves from its page's folder, one to a file outside the help keeps its text, and
// anchors keep their letter case ("Final" and "final" are two), a fragment in another case only
// reaching the anchor as its page writes it.
TEST_F(Chm, LinkedPagesComeAfterTheTreeAndAnchorsKeepTheirCase) {
    // The page lies in "sub", so "../api.html" means the api.html at the top of the help, while
    // "../../outside.html" climbs out of it. notes.txt is inside the help but is no page.
    const QByteArray guide =
        "<html><body><p><a href=\"../glossary.html#Term\">term</a> "
        "<a href=\"../api.html#Final\">Final</a> <a href=\"../api.html#final\">final</a> "
        "<a href=\"../API.HTML#FINAL\">FINAL</a> <a href=\"../../outside.html\">outside</a> "
        "<a href=\"../glossary.html\">again</a> <a href=\"notes.txt\">notes</a></p>"
        "</body></html>";
    ASSERT_TRUE(compileHelp(
        path("links"),
        {{"sub/guide.html", guide},
         {"sub/notes.txt", "plain"},
         {"api.html",
          "<html><body><p><a id=\"Final\"></a>Class Final</p><p><a id=\"final\"></a>"
          "function final</p></body></html>"},
         {"glossary.html",
          "<html><head><title>Glossary</title></head><body><p><a name=\"Term\"></a>A term. "
          "<a href=\"copyright.html\">Copyright</a></p></body></html>"},
         {"copyright.html", "<html><body><p>All rights kept.</p></body></html>"}},
        sitemapEntry("Guide", "sub/guide.html") + sitemapEntry("API", "api.html"),
        sitemapEntry("term", "glossary.html#Term")));
    // Puts a real file where the climbing link leads from the project folder. It must not be
    // imported just because it exists on disk.
    writeFile(path("outside.html"), "<p>not part of the help</p>");
    ASSERT_TRUE(run(path("links/help.chm")));
    EXPECT_EQ(tree(), (QStringList{"Guide", "API", "Glossary", "copyright"}));
    const QString api = topicByCaption("API"), glossary = topicByCaption("Glossary");
    // "#FINAL" fits neither anchor exactly and goes to "Final", the first in the page. The last
    // record is the second link to the glossary, which leads to the same topic and adds no new
    // one. The links to outside.html and notes.txt leave no record.
    EXPECT_EQ(content(topicByCaption("Guide")).links,
              (QStringList{"topiclink," + glossary + ",Term,", "topiclink," + api + ",Final,",
                           "topiclink," + api + ",final,", "topiclink," + api + ",Final,",
                           "topiclink," + glossary + ",,"}));
    EXPECT_TRUE(content(topicByCaption("Guide")).text.contains("outside"));
    EXPECT_EQ(content(api).anchors, (QStringList{"Final", "final"}));
    EXPECT_EQ(content(glossary).links,
              QStringList{"topiclink," + topicByCaption("copyright") + ",,"});
    EXPECT_EQ(content(topicByCaption("copyright")).text, "All rights kept.");
    // No contents entry names glossary.html, so the keyword can find its topic only because links
    // brought the page in.
    EXPECT_EQ(keywords(), QStringList{"term: Glossary"});
    EXPECT_TRUE(importerWarnings.filter("2 pages that only links name").size() == 1)
        << importerWarnings.join('\n').toStdString();
}

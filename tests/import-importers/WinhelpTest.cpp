// The WinHelp importer with a stand-in decompiler (a script in the outside-tools folder that
// copies a hand-written decompiled project into its working folder): project options, topics with
// help ids, contexts and keywords, pictures, jumps and contents; and the failures.
#include <QFile>
#include <QImage>

#include "Fixture.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.Projects.h"
#include "import/u_Cli_ImporterWinhelp.h"

using namespace fxn;
using namespace fxn::test;

namespace {

QByteArray bmp() {
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "BMP");
    return bytes;
}

// Three topics divided by \page, with footnotes for id (#), title ($) and keywords (K). The second
// has no id, the logo is named twice in different case, and one jump target carries a leading %
// and a trailing >win around the id.
const QByteArray kTopics =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n"
    "#{\\footnote # idh_intro}${\\footnote $ Introduction}K{\\footnote K Printing,options;Paper}\n"
    "\\pard Introduction title\\par\n"
    "Intro body {\\uldb See second}{\\v idh_second}\\par\n"
    "\\{bmc logo.bmp\\} and \\{bml LOGO.BMP\\}\\par\n"
    "\\page\n"
    "${\\footnote $ Second topic}\n"
    "\\pard Second title\\par\n"
    "Second body {\\uldb back}{\\v %idh_intro>win}\\par\n"
    "\\page\n"
    "#{\\footnote # idh_second}${\\footnote $ Third}K{\\footnote K Paper}\n"
    "\\pard Third title\\par\n"
    "last text\\par}\n";

}  // namespace

class Winhelp : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        tool = TFxnImporterWinhelp::DecompilerPath();
        source = path("decompiled");
    }
    void TearDown() override {
        // The importer chooses this path, so the file is removed by its name. Removing a file that
        // is not there only returns false, so tests without a tool pass too.
        QFile::remove(tool);
        ImportFixture::TearDown();
    }
    void installTool(const QByteArray& aScript) {
        writeFile(tool, aScript);
        // Without the owner's execute bit the script could not be started as a program.
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void installCopyingTool() {
        // The "/." copies what is in the folder, not the folder itself, and the quotes keep blanks
        // in the path together.
        installTool("#!/bin/sh\ncp -R '" + QFile::encodeName(source) + "'/. .\n");
    }
    QString tool, source;
};

TEST_F(Winhelp, DecompiledProjectBecomesTopicsKeywordsPicturesAndLinks) {
    // The second options section differs only in case and repeats TITLE; the first value must win.
    writeFile(source + "/help.hpj",
              "[OPTIONS]\nTITLE=Old Help\nCOPYRIGHT=(c) Someone\n[Options]\nTITLE=ignored\n"
              "[FILES]\ntopics.rtf\n[MAP]\nidh_intro 10\nidh_second  20\n");
    writeFile(source + "/topics.rtf", kTopics);
    writeFile(source + "/logo.bmp", bmp());
    // Only the existence of this file counts, as the script never reads it.
    writeFile(path("help.hlp"), "compiled");
    installCopyingTool();
    TFxnImporterWinhelp importer(path("help.hlp"));
    ASSERT_TRUE(importer.Import()) << NotificationTexts().join('\n').toStdString();
    EXPECT_EQ(connection->Projects().GetProjectTitle(), "Old Help");
    EXPECT_EQ(connection->Projects().GetProjectCopyright(), "(c) Someone");
    EXPECT_EQ(tree(), (QStringList{"Introduction", "Second topic", "Third"}));
    const QString intro = topicByCaption("Introduction"), second = topicByCaption("Second topic"),
                  third = topicByCaption("Third");
    EXPECT_EQ(Topics().GetTopicHelpId(intro), "idh_intro");
    EXPECT_EQ(Topics().GetTopicHelpContext(intro), 10);
    // Two blanks in the map line give no number.
    EXPECT_EQ(Topics().GetTopicHelpId(third), "idh_second");
    EXPECT_NE(Topics().GetTopicHelpContext(third), 20);
    // A topic without "#" gets a generated id of 32 characters.
    EXPECT_EQ(Topics().GetTopicHelpId(second).size(), 32);
    // A semicolon parts keywords and a comma parts levels, so "Printing,options" makes a parent
    // without topics and a child. "Paper" occurs in two topics and becomes one keyword with both.
    EXPECT_EQ(keywords(), (QStringList{"Paper: Introduction,Third",
                                       "Printing: ", "Printing/options: Introduction"}));
    EXPECT_EQ(pictures(), QStringList{"logo"});
    const Content c = content(intro);
    // The jump points forward to a topic that comes later in the file, so it can only be resolved
    // once that topic's id is known.
    EXPECT_EQ(c.links, QStringList{"topiclink," + third});
    EXPECT_EQ(c.pictures, 2);
    EXPECT_EQ(content(second).links, QStringList{"topiclink," + intro});
    EXPECT_TRUE(content(third).text.endsWith("last text")) << content(third).text.toStdString();
}

TEST_F(Winhelp, IndexSeparatorsComeFromTheProject) {
    // With ":" as the separator the comma is ordinary text, so "Print:ers,x" gives "Print" and
    // below it "ers,x". The project file is found although its name differs from help.hlp, and it
    // lists no topic files.
    writeFile(source + "/x.hpj", "[OPTIONS]\nINDEX_SEPARATORS=\":\"\n");
    writeFile(source + "/help.rtf",
              "{\\rtf1\\ansi #{\\footnote # a}${\\footnote $ A}K{\\footnote K Print:ers,x}\n"
              "\\pard A title\\par body\\par}");
    writeFile(path("help.hlp"), "compiled");
    installCopyingTool();
    TFxnImporterWinhelp importer(path("help.hlp"));
    ASSERT_TRUE(importer.Import());
    EXPECT_EQ(keywords(), (QStringList{"Print: ", "Print/ers,x: A"}));
}

TEST_F(Winhelp, Failures) {
    const QString decompile = "Error importing HLP file - Can't decompile the HLP file\r\n";
    // The script of the first case succeeds, so its failure comes from the missing input. In the
    // last case the tool's output follows the message, without the line end that echo adds.
    struct Case {
        const char* name;
        QByteArray script;  // empty: no tool
        const char* file;
        QStringList messages;
    } cases[] = {
        {"missing file",
         "#!/bin/sh\nexit 0\n",
         "none.hlp",
         {"Error importing file - Input file doesn't exist"}},
        {"no decompiler", "", "help.hlp", {decompile}},
        {"decompiler fails",
         "#!/bin/sh\necho broken file\nexit 3\n",
         "help.hlp",
         {decompile + "broken file"}},
    };
    writeFile(path("help.hlp"), "compiled");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(tool);
        if (!c.script.isEmpty()) installTool(c.script);
        // The whole list is compared, so messages of the case before must go.
        Notifications()->Clear();
        TFxnImporterWinhelp importer(path(c.file));
        EXPECT_FALSE(importer.Import());
        EXPECT_EQ(NotificationTexts(), c.messages);
    }
    // The cases share one project; none of the failed imports may leave a topic in it.
    EXPECT_TRUE(tree().isEmpty());
}

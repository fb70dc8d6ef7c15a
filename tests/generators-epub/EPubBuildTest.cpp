// E-book builds on a real project through the server library: the shipped template's book passes
// the e-book checker with a cover and special characters, the package holds "mimetype" first and
// stored and only what the build wrote, the intermediate files go, the HTML export writes XHTML
// for the pages, and the Kindle generator is started with the expected arguments.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Fxn7Command.h"
#include "TestFiles.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "core/Fxn.Types.Uri.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "generators/u_Fxn_GeneratorEPub.h"
#include "generators/u_Fxn_GeneratorHtml.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "platform/container/Container.h"
#include "platform/zip/ZipArchive.h"
#include "templates/u_Cli_Templates.h"

using namespace fxn;

// GoogleTest finds PrintTo by the namespace of the argument's type, so the overloads have to be in
// Qt's namespace. The macros expand to nothing unless Qt was built with a namespace of its own.
QT_BEGIN_NAMESPACE
// Texts and lists in the failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Without this overload GoogleTest would print the list as a general container, in its own format.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}
QT_END_NAMESPACE

namespace {

using test::filesBelow;
using test::readFile;
using test::writeFile;

struct ToolRun {
    // Stays at -1 for a tool that crashed, so a crash cannot pass for exit code 0.
    int exitCode = -1;
    QString out;
};

ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess p;
    // Error output is merged into the normal output, so that a failed check shows the tool's
    // complaints whichever channel they went to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The limit is two minutes, enough for starting a Java program on a slow machine.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// The checker is a jar that the "epubcheck" command links to.
ToolRun epubcheck(const QString& book) {
    // The command found on the path is a link; resolving it gives the jar itself, which is what
    // "java -jar" needs.
    const QString jar =
        QFileInfo(QStandardPaths::findExecutable(QStringLiteral("epubcheck"))).canonicalFilePath();
    return runTool(QStringLiteral("java"), {QStringLiteral("-jar"), jar, book});
}

// Names in the order in which the archive lists them. The tests depend on that order to see that
// "mimetype" comes first.
QStringList entries(const QString& book) {
    QStringList names;
    zip::Archive archive(book);
    for (int i = 0; i < archive.Count(); ++i) names << archive.At(i).Name;
    return names;
}

QByteArray entry(const QString& book, const QString& name) {
    zip::Archive archive(book);
    for (int i = 0; i < archive.Count(); ++i)
        if (archive.At(i).Name == name) return archive.Read(i);
    // A name that is not in the book reads as empty bytes, the same as an empty entry.
    return {};
}

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fixed answers for the Kindle run.
struct Mobi : TFxnGeneratorMobi {
    // Set by the test after the generator is made. Together with `langId` it takes the place of
    // whatever tool and language the machine has.
    QString program;
    int langId = 9;
    QString GetKindleGenPath() override { return program; }
    int GetActiveLangId() override { return langId; }
};

class EPubBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetTemplatesUserPath(
            root + "templates/");
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(connection->Projects().NewProject(root + "project/guide.fxn").isEmpty());
        // One build serves the whole test: setting() writes its values and generator() makes it
        // the current build, so both have to use this id.
        build = connection->Builds().CreateBuild();
        // The shipped templates, as the build copies them beside the program, among the user's.
        for (const char* kind : {"epub", "mobi"})
            CopyDirectoryTree(
                qEnvironmentVariable("FXN_BIN_DIR") + "/Templates/" + kind + "/default",
                shippedTemplate(kind));
        TFxnTemplates::Global()->UpdateTemplateList();
    }
    void TearDown() override {
        // The exporter is a static setting shared by the generators of this process. One test
        // installs its own, which would otherwise stay in force for the tests after it.
        TFxnGeneratorBaseScriptHtml::SetContentExporter({});
        connection->Projects().CloseProject();
        connection.reset();
    }
    template <class Generator = TFxnGeneratorEPub>
    std::unique_ptr<Generator> generator() {
        FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
        auto g = std::make_unique<Generator>();
        // The settings are stored per build, so without the current id the generator would not see
        // what setting() has written.
        g->GeneratorInfo().SetCurrentBuildId(build);
        g->OnLog = [this](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
            // The type is put in front as a number: "3 " begins a warning, "4 " an error and "5 "
            // a volatile line. The tests filter on these prefixes.
            lines << QString::number(t) + u' ' + s;
        };
        return g;
    }
    void setting(const char* id, const QString& value) {
        connection->BuildsMeta().SetItemMetaStringValue(build, id, value);
    }
    QString topic(const QString& caption, const QString& helpId, const QString& text) {
        const QString id = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(id, caption);
        connection->Topics().SetTopicHelpId(id, helpId);
        // The text goes through a temporary editor, in the order create, fill, store as topic
        // content, destroy. The content has to be stored while the editor still exists.
        TFxnEditor& f = TFxnEditor::Instance();
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        // The document is written with plain style indexes, 0 for text and paragraph, so style
        // templates are switched off before anything is added.
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        d.AddText(text, 0, 0);
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, id);
        f.DestroyTemporaryEditor(e);
        return id;
    }
    // A picture library item stored in the project.
    QString picture(const QString& caption, const QString& extension, const QByteArray& bytes) {
        const QString id = connection->LibraryItems().CreateItem();
        connection->LibraryItems().SetItemKind(id, 1);
        connection->LibraryItems().SetItemSource(id, 1);
        connection->LibraryItems().SetItemCaption(id, caption);
        connection->LibraryItems().SetItemExtension(id, extension);
        connection->LibraryItems().SetItemContentFromBytes(id, bytes);
        return id;
    }
    // A template of our own: the mimetype, one file of the topic's HTML, and a page per topic.
    QString smallTemplate(bool withMimetype = true) {
        const QString t = root + "templates/epub/small/";
        writeFile(t + "template.info", "[config]\nname=Small\nextension=epub\n");
        // The script chooses the file for each page by setting CurrentFile before it prints. It
        // writes "mimetype" after the pages on purpose: the packer must put it first in the book
        // whatever the order of writing.
        QByteArray script =
            "<%\n"
            "var topics := FxnTopicsEx.GetTopicListGenerated(False, False);\n"
            "for var i := 0 to High(topics) do begin\n"
            "  FxnGeneratorInfo.CurrentFile := 'OEBPS/' + topics[i].HelpId + '.xhtml';\n"
            "  Print(FxnTopics.GetTopicContentAsHtml(topics[i].Id));\n"
            "end;\n";
        // Left out by the test of a failed package, since a book cannot be packed without this
        // file.
        if (withMimetype)
            script +=
                "FxnGeneratorInfo.CurrentFile := 'mimetype';\nPrint('application/epub+zip');\n";
        writeFile(t + "book.pas.txt", script + "%>");
        TFxnTemplates::Global()->UpdateTemplateList();
        return t;
    }
    QString shippedTemplate(const char* kind) { return root + "templates/" + kind + "/shipped/"; }
    QString log() const { return lines.join(u'\n'); }
    QStringList of(TFxnGeneratorLogType t) const {
        // The pattern is tied to the start of the line and ends in a blank, so a digit within the
        // message does not match.
        return lines.filter(QRegularExpression(QStringLiteral("^%1 ").arg(int(t))));
    }

    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QString out = root + "out/";
    std::unique_ptr<TmodDataConnection> connection;
    QString build;
    QStringList lines;
};

}  // namespace

TEST_F(EPubBuild, TheShippedTemplateMakesABookTheCheckerAccepts) {
    // Checked at the start, so that a machine without the checker gives a clear failure here and
    // not a puzzling one from Java further down.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("epubcheck")).isEmpty());
    // The title holds characters that XML reserves. It ends up in the book's own files, and the
    // checker would reject them unescaped.
    connection->Projects().SetProjectTitle("Guide & <Notes>");
    const QString first =
        topic("Welcome", "welcome",
              QStringLiteral("Costs\u00a0nothing \u00a9 2026 \u2014 a < b & c > d, \"quoted\""));
    topic("Second step", "second", QStringLiteral("More text."));
    setting("CoverPicture", picture("Cover", "png", png(60, 80)));
    // With an id of its own the book does not fall back to the project title, which would log a
    // warning.
    setting("BookId", "urn:uuid:6f1f3b1e-5d7a-4f7e-9d5e-0a1b2c3d4e5f");
    auto g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.epub", shippedTemplate("epub"))) << log().toStdString();
    EXPECT_TRUE(of(ltError).isEmpty()) << log().toStdString();

    const ToolRun check = epubcheck(out + "guide.epub");
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("No errors or warnings detected")) << check.out.toStdString();

    // The package: "mimetype" first, stored, without extra field; the pages are deflated.
    const ToolRun info =
        runTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), out + "guide.epub"});
    const qsizetype at = info.out.indexOf("Central directory entry #1:");
    ASSERT_GE(at, 0) << info.out.toStdString();
    // Cuts the verbose listing down to the first entry, because the three patterns below would
    // also match the text of later entries.
    const QString firstEntry =
        info.out.mid(at, info.out.indexOf("Central directory entry #2:") - at);
    EXPECT_TRUE(firstEntry.contains(QRegularExpression("\\n\\s*mimetype\\n")))
        << firstEntry.toStdString();
    EXPECT_TRUE(firstEntry.contains(QRegularExpression("compression method:\\s+none \\(stored\\)")))
        << firstEntry.toStdString();
    EXPECT_TRUE(firstEntry.contains(QRegularExpression("length of extra field:\\s+0 bytes")))
        << firstEntry.toStdString();
    EXPECT_EQ(entries(out + "guide.epub").first(), "mimetype");
    const ToolRun list =
        runTool(QStringLiteral("zipinfo"), {out + "guide.epub", "OEBPS/welcome.xhtml"});
    // The short listing of zipinfo shows the method as "def" and a letter for the level of
    // deflation; a stored entry would show "stor" instead.
    EXPECT_TRUE(list.out.contains(QRegularExpression(" def[NXFS] "))) << list.out.toStdString();

    // The page holds the non-breaking space as a character; the cover and its copy are JPEGs.
    const QString page = QString::fromUtf8(entry(out + "guide.epub", "OEBPS/welcome.xhtml"));
    EXPECT_TRUE(page.contains(QStringLiteral("Costs\u00a0nothing"))) << page.toStdString();
    EXPECT_FALSE(page.contains("&nbsp;"));
    // FF D8 are the first two bytes of a JPEG file. The picture was supplied as PNG, so this
    // proves a conversion and not just a new name.
    EXPECT_TRUE(entry(out + "guide.epub", "OEBPS/_cover.jpg").startsWith("\xFF\xD8"));
    EXPECT_TRUE(entry(out + "guide.epub", "OEBPS/lib/Cover.jpg").startsWith("\xFF\xD8"));
    EXPECT_FALSE(entries(out + "guide.epub").contains("OEBPS/lib/Cover.png"));
    // Only the book is left.
    EXPECT_EQ(filesBelow(out), QStringList{"guide.epub"}) << log().toStdString();
    EXPECT_FALSE(of(ltVolatile).filter(QRegularExpression("^5 Progress: \\d+%$")).isEmpty());
    Q_UNUSED(first);
}

// Right-to-left text, an anchor whose name holds blanks (as older projects and Word documents
// name them) and the links to it, one a web link written as the topic's web page: the checker
// forbids the style sheet's "direction" and ids with blanks, and the page link must lead to the
// book's page.
TEST_F(EPubBuild, RightToLeftTextAndAnchorsWithBlanksPassTheChecker) {
    // Both topics are created before either gets its final text, because the link written into the
    // second one needs the id of the first.
    const QString welcome = connection->Topics().CreateTopic();
    connection->Topics().SetTopicCaption(welcome, "Welcome");
    connection->Topics().SetTopicHelpId(welcome, "welcome");
    const QString second = topic("Second", "second", "More.");
    TFxnEditor& f = TFxnEditor::Instance();
    // Stores content built by `fill` as the topic's content. It replaces what the topic held
    // before, so the "More." given to the second topic is gone afterwards.
    const auto write = [&](const QString& aTopic, const auto& fill) {
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        fill(d, *d.GetRVStyle());
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, aTopic);
        f.DestroyTemporaryEditor(e);
    };
    write(welcome, [](TRVDocument& d, TRVStyle& s) {
        TParaInfo rtl;
        rtl.BiDiMode = rvbdRightToLeft;
        s.ParaStyles.push_back(rtl);
        // The new paragraph style was added at the end of the list, so its index is the size less
        // one. The plain text below uses paragraph style 0 and stays left to right.
        TCustomRVItemInfo& text =
            d.AddText(QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), 0, int(s.ParaStyles.size()) - 1);
        text.Checkpoint = std::make_unique<TRVCPInfo>();
        text.Checkpoint->Name = QStringLiteral("banner Copy 1");
        d.AddText(QStringLiteral("Left to right."), 0, 0);
    });
    write(second, [&](TRVDocument& d, TRVStyle& s) {
        TFontInfo link;
        // Marks the text style as a link. Text in this style carries its target in the item's tag,
        // as set further down.
        link.Jump = true;
        s.TextStyles.push_back(link);
        const int linkStyle = int(s.TextStyles.size()) - 1;
        TFxnHyperlinkInfo web;
        web.Kind = TFxnHyperlinkKind::hlkInternetMail;
        // The blanks of the anchor's name are written as %20 here, as in a web address, while the
        // topic link below uses the plain name. Both have to lead to the same id.
        web.Param1 = QStringLiteral("welcome.html#banner%20Copy%201");
        TFxnHyperlinkInfo toTopic;
        toTopic.Kind = TFxnHyperlinkKind::hlkTopic;
        toTopic.Param1 = welcome;
        toTopic.Param2 = QStringLiteral("banner Copy 1");
        d.AddText(QStringLiteral("See "), 0, 0);
        d.AddText(QStringLiteral("the page"), linkStyle, 0).Tag =
            TFxnEditorHelper::SetHyperlinkInfoToString(web);
        // Keeps the text in the paragraph of the item before it; otherwise it would start a new
        // one.
        d.AddText(QStringLiteral(" and "), 0, 0).SetSameAsPrev(true);
        d.AddText(QStringLiteral("the topic"), linkStyle, 0).Tag =
            TFxnEditorHelper::SetHyperlinkInfoToString(toTopic);
    });
    setting("BookId", "urn:uuid:6f1f3b1e-5d7a-4f7e-9d5e-0a1b2c3d4e5f");
    auto g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.epub", shippedTemplate("epub"))) << log().toStdString();
    const ToolRun check = epubcheck(out + "guide.epub");
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("No errors or warnings detected")) << check.out.toStdString();

    const QString page = QString::fromUtf8(entry(out + "guide.epub", "OEBPS/welcome.xhtml"));
    EXPECT_TRUE(page.contains("dir=\"rtl\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("id=\"banner_Copy_1\"")) << page.toStdString();
    for (const QString& name : entries(out + "guide.epub"))
        if (name.endsWith(".css"))
            EXPECT_FALSE(entry(out + "guide.epub", name).contains("direction"))
                << name.toStdString();
    const QString links = QString::fromUtf8(entry(out + "guide.epub", "OEBPS/second.xhtml"));
    // Two matches mean that both links were mapped: the web link lost its ".html" for the book's
    // ".xhtml", and the blanks in both became the underscores of the anchor's id.
    EXPECT_EQ(links.count("href=\"welcome.xhtml#banner_Copy_1\""), 2) << links.toStdString();
}

TEST_F(EPubBuild, OnlyWhatTheBuildWroteIsPacked) {
    topic("Welcome", "welcome", "Hello");
    // An earlier book, a stray file and a stale page of an earlier run.
    writeFile(out + "old.epub", "PK old");
    writeFile(out + "notes.txt", "mine");
    writeFile(out + "OEBPS/stale.xhtml", "<p>old</p>");
    struct Case {
        const char* keep;
        QStringList left;
    };
    // In both cases the three files from before stay on disk and out of the book. The setting
    // decides only about the files written by this build: with "1" the page and "mimetype" remain
    // beside the book.
    const Case cases[] = {
        {"0", {"OEBPS/stale.xhtml", "book.epub", "notes.txt", "old.epub"}},
        {"1",
         {"OEBPS/stale.xhtml", "OEBPS/welcome.xhtml", "book.epub", "mimetype", "notes.txt",
          "old.epub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        setting("KeepTemporaryFiles", c.keep);
        auto g = generator();
        ASSERT_TRUE(g->Compile(out + "book.epub", smallTemplate())) << log().toStdString();
        EXPECT_EQ(entries(out + "book.epub"), (QStringList{"mimetype", "OEBPS/welcome.xhtml"}));
        EXPECT_EQ(filesBelow(out), c.left);
        // Puts the folder back to its state before the build, so the cases do not depend on their
        // order. Removing a file that is not there just returns false.
        QFile::remove(out + "mimetype");
        QFile::remove(out + "OEBPS/welcome.xhtml");
    }
}

// A page left as a link to a file outside the output folder is neither written through nor
// packed: the build fails before the book is made.
TEST_F(EPubBuild, ALinkLeavingTheOutputFolderIsNotPacked) {
    topic("Welcome", "welcome", "Hello");
    writeFile(root + "secret.txt", "not for the book");
    QDir().mkpath(out + "OEBPS");
    // The link has the name of the page the build is about to write, so writing without a check
    // would overwrite the file it points to.
    ASSERT_TRUE(QFile::link(root + "secret.txt", out + "OEBPS/welcome.xhtml"));
    auto g = generator();
    EXPECT_FALSE(g->Compile(out + "book.epub", smallTemplate()));
    EXPECT_FALSE(of(ltError).filter("lies outside the output folder").isEmpty())
        << log().toStdString();
    EXPECT_FALSE(QFile::exists(out + "book.epub"));
    // Read after the failed build to show that the target was not written through the link.
    EXPECT_EQ(readFile(root + "secret.txt"), "not for the book");
}

// The book is packed under a temporary name and renamed over the old one; what a killed build
// left under that name (its own temporary file and the zip library's) goes with the next build,
// other files beside the book stay.
TEST_F(EPubBuild, TheNextBuildRemovesTheTemporaryFilesOfAKilledOne) {
    topic("Welcome", "welcome", "Hello");
    // The first name is the book's with a dot in front and ".fxn-part" behind; the second adds a
    // random ending, so the clean-up has to match by prefix and not by the exact name.
    const QStringList left = {".book.epub.fxn-part", ".book.epub.fxn-part.Ab12Cd"};
    for (const QString& name : left) writeFile(out + name, "PK\x03\x04 cut short");
    // Starts with the book's name but lacks the leading dot and the ".fxn-part", so the clean-up
    // must not touch it.
    writeFile(out + "book.epub.backup", "the author's own");
    writeFile(out + "book.epub", "the old book");
    auto g = generator();
    ASSERT_TRUE(g->Compile(out + "book.epub", smallTemplate())) << log().toStdString();
    EXPECT_EQ(filesBelow(out), (QStringList{"book.epub", "book.epub.backup"}));
    // Reading the entries shows that the new book took the old one's place, as "the old book" is
    // no archive.
    EXPECT_EQ(entries(out + "book.epub"), (QStringList{"mimetype", "OEBPS/welcome.xhtml"}));
}

TEST_F(EPubBuild, AFailedPackageFailsTheBuildAndStillDeletesTheIntermediateFiles) {
    topic("Welcome", "welcome", "Hello");
    auto g = generator();
    // Without "mimetype" the pages are still written and the failure comes when they are packed,
    // which is the step this test is after.
    EXPECT_FALSE(g->Compile(out + "book.epub", smallTemplate(false)));
    EXPECT_FALSE(of(ltError).filter("An error occurred while saving the file: \"").isEmpty())
        << log().toStdString();
    // The empty list covers the pages as well as the temporary package and the book itself.
    EXPECT_EQ(filesBelow(out), QStringList{}) << log().toStdString();
}

// The export for the pages: an anchor's name becomes its id, the non-breaking space a character,
// presentational attributes style, for the e-book kinds only; an HTML site built after keeps
// them as written. (Links to a topic's web page are mapped when the topic is written.)
TEST_F(EPubBuild, TheExportWritesXhtmlForTheBookOnly) {
    const QString id = topic("Welcome", "welcome", "Hello");
    TFxnGeneratorBaseScriptHtml::SetContentExporter(
        [id](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent& content) {
            // The two separator lines carry the topic's id with "-CS" and "-CE" and enclose the
            // content. They are missing from both expected results, so the generator cuts them
            // off.
            content.Html = "<br class=\"_FxnHtmlSepar\" id=\"" + id +
                           "-CS\"/><a NAME=\"here\" title=\"a&nbsp;b\">x</a>a&nbsp;b&amp;c&copy;"
                           "<table width=\"100%\" border=\"1\" cellpadding=\"2\" "
                           "cellspacing=\"0\"><tr valign=\"top\"><td width=\"50\" "
                           "bgcolor=\"#FFFFFF\" style=\"color:red\">c</td></tr></table>"
                           "<img src=\"a.png\" width=\"10\" border=\"0\" align=\"left\"/>"
                           "<a href=\"welcome.html#top\">w</a><a href=\"other.html\">o</a>"
                           "<br class=\"_FxnHtmlSepar\" id=\"" +
                           id + "-CE\"/>";
            return true;
        });
    const QString t = root + "templates/html/plain/";
    writeFile(t + "template.info", "[config]\nname=Plain\nextension=html\n");
    writeFile(t + "page.pas.html",
              "<% FxnGeneratorInfo.CurrentFile := 'OEBPS/page.html'; "
              "Print(FxnTopics.GetTopicContentAsHtml(FxnTopicsEx.GetTopicListGenerated(False, "
              "False)[0].Id)); %>");
    writeFile(root + "templates/epub/plain/template.info",
              "[config]\nname=Plain\nextension=epub\n");
    // Both kinds run the same template text, so a difference between the two results can only come
    // from the generator.
    writeFile(root + "templates/epub/plain/page.pas.html", readFile(t + "page.pas.html"));
    TFxnTemplates::Global()->UpdateTemplateList();
    // The page is read from disk after the build, so it must not be deleted with the other
    // intermediate files.
    setting("KeepTemporaryFiles", "1");
    struct Case {
        const char* kind;
        QString expected;
    };
    // For the book, width="50" becomes "width:50px" and stands before the existing "color:red",
    // cellspacing="0" becomes "border-spacing:0px", and align="left" becomes "float:left". The
    // width of the picture stays an attribute, and "&copy;" stays an entity. For the site the
    // changes are small: NAME in lower case and a blank before "/>".
    const Case cases[] = {
        {"epub", QStringLiteral("<a id=\"here\" title=\"a\u00a0b\">x</a>a\u00a0b&amp;c&copy;"
                                "<table border=\"1\" style=\"width:100%;border-spacing:0px\">"
                                "<tr style=\"vertical-align:top\"><td style=\"width:50px;"
                                "background-color:#FFFFFF;color:red\">c</td></tr></table>"
                                "<img src=\"a.png\" width=\"10\" style=\"float:left\" />"
                                "<a href=\"welcome.html#top\">w</a><a href=\"other.html\">o</a>")},
        {"html", QStringLiteral("<a name=\"here\" title=\"a&nbsp;b\">x</a>a&nbsp;b&amp;c&copy;"
                                "<table width=\"100%\" border=\"1\" cellpadding=\"2\" "
                                "cellspacing=\"0\"><tr valign=\"top\"><td width=\"50\" "
                                "bgcolor=\"#FFFFFF\" style=\"color:red\">c</td></tr></table>"
                                "<img src=\"a.png\" width=\"10\" border=\"0\" "
                                "align=\"left\" /><a href=\"welcome.html#top\">w</a>"
                                "<a href=\"other.html\">o</a>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<TFxnGeneratorBase> g =
            QLatin1String(c.kind) == "epub"
                ? std::unique_ptr<TFxnGeneratorBase>(generator<TFxnGeneratorEPub>())
                : std::unique_ptr<TFxnGeneratorBase>(generator<TFxnGeneratorHtml>());
        // The result is not checked: this template prints no "mimetype", so the e-book cannot be
        // packed. The page was written before that and is all this test needs.
        g->Compile(out + c.kind + "/book." + c.kind, root + "templates/" + c.kind + "/plain/");
        EXPECT_EQ(QString::fromUtf8(readFile(out + c.kind + "/OEBPS/page.html")), c.expected)
            << log().toStdString();
    }
}

TEST_F(EPubBuild, CoverAndBookIdProblemsAreWarnings) {
    topic("Welcome", "welcome", "Hello");
    struct Case {
        const char* name;
        QString cover;
        const char* warning;
    };
    // The second case is an existing library item whose bytes are no image, the third an id
    // without an item. Both end in the same warning.
    const Case cases[] = {
        {"no cover", QString(), "3 No cover picture has been set"},
        {"not a picture", picture("Broken", "png", "not a picture"),
         "3 An error occurred while trying to convert the cover picture to JPEG"},
        {"no such item", QStringLiteral("0123456789ABCDEF0123456789ABCDEF"),
         "3 An error occurred while trying to convert the cover picture to JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is collected over the whole test, so without this a warning from an earlier case
        // would satisfy a later one.
        lines.clear();
        setting("CoverPicture", c.cover);
        auto g = generator();
        EXPECT_TRUE(g->Compile(out + "book.epub", smallTemplate())) << log().toStdString();
        EXPECT_FALSE(lines.filter(c.warning).isEmpty()) << log().toStdString();
        // No case sets a book id, so this warning is expected beside the one about the cover in
        // all three.
        EXPECT_FALSE(
            lines.filter("3 Unique book ID hasn't been defined. Using project title instead.")
                .isEmpty());
        EXPECT_EQ(entries(out + "book.epub"), (QStringList{"mimetype", "OEBPS/welcome.xhtml"}));
    }
}

TEST(EPubCover, TheLibraryCopyIsAJpegWithASafeName) {
    struct Case {
        const char* caption;
        const char* extension;
        const char* expected;
    };
    // A JPEG extension is recognised in any case and kept as written, so "JPEG" stays while "png"
    // and "gif" become "jpg". Slashes and colons turn into underscores. A caption of ".." gets its
    // first dot replaced, which gives "_." and then ".jpg".
    const Case cases[] = {
        {"Cover", "png", "Cover.jpg"}, {"Cover", "JPEG", "Cover.JPEG"},
        {"Cover", "jpg", "Cover.jpg"}, {"../a/b:c", "gif", ".._a_b_c.jpg"},
        {"..", "png", "_..jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFxnGeneratorEPub::CoverCopyName(c.caption, c.extension), c.expected)
            << c.caption;
}

TEST_F(EPubBuild, TheKindleGeneratorRunsOnThePackageDocument) {
    topic("Welcome", "welcome", "Hello");
    const QString t = root + "templates/mobi/small/";
    writeFile(t + "template.info", "[config]\nname=Small\nextension=mobi\n");
    writeFile(t + "content.pas.opf", "<package/>");
    TFxnTemplates::Global()->UpdateTemplateList();
    // A stand-in that records its arguments and working folder, prints and exits as told.
    const QString tool = root + "kindle/kindlegen";
    // The script writes its working folder with ">" and the arguments with ">>", so every run
    // starts a fresh record. The exit code comes from a file beside it, which the test rewrites
    // for each case.
    writeFile(tool,
              "#!/bin/sh\n"
              "pwd > \"$0.args\"\nfor a in \"$@\"; do echo \"$a\" >> \"$0.args\"; done\n"
              "echo \"generator says $EXIT_WITH\"\nexit $(cat \"$0.exit\")\n");
    // The file has to be executable, or the generator could not start it.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        int langId;
        QString compression;
        int exitCode;
        bool ok;
        QStringList tail;
    };
    // The language is taken from the low ten bits of the id: 0x0407 is 0x0400 + 7 and gives "de"
    // like the plain 7. Exit code 1 still counts as success, 2 does not. The compression is
    // recognised by its wording, in German too, and an empty setting gives the standard "-c1".
    const Case cases[] = {
        {7, "Keine Komprimierung", 0, true, {"-c0", "-locale", "de"}},
        {0x0407, "No compression", 1, true, {"-c0", "-locale", "de"}},
        {12, "Compression Kindle huffdic", 0, true, {"-c2", "-locale", "fr"}},
        {10, "Standard compression", 0, true, {"-c1", "-locale", "es"}},
        {9, QString(), 2, false, {"-c1", "-locale", "en"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression.toStdString() + " " + std::to_string(c.exitCode));
        lines.clear();
        writeFile(tool + ".exit", QByteArray::number(c.exitCode));
        setting("MobiCompressionLvl", c.compression);
        auto g = generator<Mobi>();
        g->program = tool;
        g->langId = c.langId;
        EXPECT_EQ(g->Compile(out + "guide.mobi", t), c.ok) << log().toStdString();
        const QStringList args =
            QString::fromUtf8(readFile(tool + ".args")).split('\n', Qt::SkipEmptyParts);
        // The first line is the working folder, which is the tool's own and not the output folder.
        // The source is passed as a full path, while "-o" gets a bare file name. canonicalPath()
        // resolves links in the temporary folder's path, as the shell may report it that way.
        EXPECT_EQ(args, (QStringList{QDir(root + "kindle").canonicalPath(), out + "content.opf",
                                     "-o", "guide.mobi"} +
                         c.tail));
        // What the tool prints is logged as information after a success and as an error after a
        // failure, so its message gets the attention it needs.
        EXPECT_FALSE(lines.filter(QStringLiteral("%1 generator says").arg(c.ok ? ltInfo : ltError))
                         .isEmpty())
            << log().toStdString();
        // the package document goes with the other intermediate files
        EXPECT_FALSE(QFile::exists(out + "content.opf"));
    }
}

TEST_F(EPubBuild, AKindleBuildWithoutTheGeneratorFails) {
    topic("Welcome", "welcome", "Hello");
    auto g = generator<Mobi>();
    g->program = root + "none";
    EXPECT_FALSE(g->Compile(out + "guide.mobi", shippedTemplate("mobi")));
    EXPECT_FALSE(of(ltError)
                     .filter("4 The required Amazon Kindle Generator hasn't been found on this "
                             "system.")
                     .isEmpty())
        << log().toStdString();
    // The check on the output folder shows that the pages written for the missing tool are not
    // left behind.
    EXPECT_EQ(filesBelow(out), QStringList{}) << log().toStdString();
}

TEST_F(EPubBuild, BothKindsJoinTheKindTableWithTheirSettings) {
    struct Case {
        const char* kind;
        bool isKindle;
    };
    // The spelling differs from the "epub" and "mobi" used elsewhere, to show that the lookup
    // ignores case.
    for (const Case& c : {Case{"ePub", false}, Case{"MOBI", true}}) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<TFxnGeneratorBase> g =
            TFxnGeneratorBase::GetGeneratorClassFromBuildKind(c.kind)();
        // Passes for both kinds, since the Kindle generator is derived from the e-book one. The
        // next line tells the two apart.
        ASSERT_NE(dynamic_cast<TFxnGeneratorEPub*>(g.get()), nullptr);
        EXPECT_EQ(dynamic_cast<TFxnGeneratorMobi*>(g.get()) != nullptr, c.isKindle);
        EXPECT_EQ(g->Family(), gfEPub);
        std::map<QString, TFxnTemplateVariableInfo> settings;
        for (const TFxnTemplateVariableInfo& v :
             TFxnTemplatesEx::Global()
                 ->GetTemplateInfoFromPath(shippedTemplate(c.isKindle ? "mobi" : "epub"))
                 .variables)
            settings[v.id] = v;
        // A setting missing from the template would be added here as an empty entry, and the
        // comparison would then fail.
        EXPECT_EQ(settings["NormalStyleExport"].default_, "0");
        EXPECT_EQ(settings["FontSizeAsPercent"].default_, "1");
        EXPECT_EQ(settings["CoverPicture"].kind, "libpicture");
        EXPECT_EQ(settings.count("BookId"), 1u);
        EXPECT_EQ(settings.count("KeepTemporaryFiles"), 1u);
        // Counted before any access with [], because that would create the entry and make the
        // count 1 for the e-book as well.
        EXPECT_EQ(settings.count("MobiCompressionLvl"), c.isKindle ? 1u : 0u);
        if (c.isKindle) {
            EXPECT_EQ(settings["MobiCompressionLvl"].values,
                      "No compression|Standard compression|Kindle huffdic compression");
            EXPECT_EQ(settings["MobiCompressionLvl"].default_, "Standard compression");
        }
    }
}

namespace {

// Adds nothing to its base; it gives these tests a suite name of their own.
struct KindleCommand : Fxn7Command {};

// Without the Kindle generator the build logs its error and fails; the next build still runs, and
// the command fails.
TEST_F(KindleCommand, AKindleBuildWithoutTheGeneratorFailsAndTheNextBuildRuns) {
    const QString project = NewProjectFile(QStringLiteral("books.fxn"));
    const QString book = dir.filePath(QStringLiteral("kindle/guide.mobi"));
    const QString markdown = dir.filePath(QStringLiteral("md/guide.md"));
    // "-only" is given twice to select two builds. Each "-output" names its build before the colon
    // and the file after it, so both write into the temporary folder.
    const RunResult r = Start({project, QStringLiteral("-s"), QStringLiteral("build"),
                               QStringLiteral("-only=Build mobi documentation"),
                               QStringLiteral("-only=Build markdown documentation"),
                               QStringLiteral("-output=Build mobi documentation:") + book,
                               QStringLiteral("-output=Build markdown documentation:") + markdown});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    const qsizetype missing =
        r.out.indexOf(QStringLiteral("The required Amazon Kindle Generator hasn't been found"));
    const qsizetype error =
        r.out.indexOf(QStringLiteral("[X] An error occurred while generating the documentation."));
    const qsizetype next = r.out.indexOf(QStringLiteral("Generation successful: ") + markdown);
    EXPECT_GE(missing, 0) << r.out.toStdString();
    // The positions in the output show the order: the missing tool first, then the failure of that
    // build, then the success of the next. As `missing` is at least 0, this also proves that the
    // error text was found.
    EXPECT_GT(error, missing) << r.out.toStdString();
    EXPECT_GT(next, error) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(book));
    // The failed command must give up its lock on the project, or the next one could not open it.
    EXPECT_TRUE(LockIsFree(project));
}

}  // namespace

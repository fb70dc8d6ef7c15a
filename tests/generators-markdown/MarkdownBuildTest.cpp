// Markdown builds on a real project through the server library: the generator comes from the
// kind table, every generated topic is converted on its own, and a small template writes one
// file per topic from the data access; the files are rendered with cmark-gfm.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "TestFiles.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "generators/u_Fxn_GeneratorMarkdown.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "platform/container/Container.h"
#include "data/Fxn.Data.Domain.h"
#include "templates/u_Cli_ScriptBuildContent.h"
#include "templates/u_Cli_Templates.h"

using namespace fxn;

namespace {

using test::filesBelow;
using test::readFile;
using test::writeFile;

// One file per generated topic, named after its help id; the index lists the links.
const char* const kTemplate =
    "<%\n"
    "var topics := FxnTopicsEx.GetTopicListGenerated(False, False);\n"
    "for var i := 0 to High(topics) do begin\n"
    "  FxnGeneratorInfo.CurrentFile := FxnTopics.GetTopicHelpId(topics[i].Id) + '.md';\n"
    "  Print(FxnTopics.GetTopicContentAsMarkdown(LowerCase(topics[i].Id)));\n"
    "end;\n"
    "%>";

// The HTML cmark-gfm renders; with unsafe, the HTML of the Markdown passes as it stands (as in
// renderers that allow it).
std::string cmark(const QByteArray& markdown, bool unsafe = false) {
    // Extensions are named one by one because cmark-gfm leaves tables and footnotes off by
    // default; without them that syntax would render as plain text.
    QProcess p;
    QStringList args = {QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"),
                        QStringLiteral("footnotes")};
    if (unsafe) args << QStringLiteral("--unsafe");
    p.start(QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")), args);
    p.write(markdown);
    // With no file argument cmark-gfm reads its input to the end, so the channel has to be closed.
    // Otherwise it would wait for more text until the 30 seconds ran out.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // Trimming removes the newline that ends the rendered HTML, so expected strings stop at the
    // last closing tag.
    return p.readAllStandardOutput().trimmed().toStdString();
}

// Gives each test a fresh project, one small template and one Markdown build in a temporary
// folder. A test creates topics, fills them with content(), then takes a generator and compiles
// into out. Build settings have to be in place before Compile, and the member build has to hold
// the wanted id before generator() is called.
class MarkdownBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A missing renderer stops the test here, rather than showing up later as empty HTML in
        // every comparison.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty());
        // The settings object comes from the global service locator and outlives a single test, so
        // every SetUp points it at its own temporary folder again.
        container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetTemplatesUserPath(
            root + "templates/");
        writeFile(templ + "template.info", "[config]\nname=Mine\nextension=md\n");
        writeFile(templ + "topics.pas.md", kTemplate);
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        // An empty result counts as a failed creation; nothing below could work without an open
        // project.
        ASSERT_FALSE(connection->Projects().NewProject(root + "project/guide.fxn").isEmpty());
        // One counter item serves the whole project. content() places references to it, and its
        // format "Figure {n}" comes out as "Figure 1" for the first number.
        counter = connection->LibraryItems().CreateItem();
        connection->LibraryItems().SetItemKind(counter, 11);
        connection->LibraryItems().SetItemCaption(counter, "Figure");
        connection->LibraryItemsMeta().SetItemMetaStringValue(counter, "fmtempty", "Figure {n}");
        // This is only the default build: generator() reads the member when called, so a test may
        // assign another id first.
        build = connection->Builds().CreateBuild();
        // The template list is refreshed last, when the template's files are on disk and the user
        // path is set.
        TFxnTemplates::Global()->UpdateTemplateList();
    }
    void TearDown() override {
        // The project is closed while its connection still exists. The temporary folder is a
        // member and is removed only after TearDown, so the project's files are still there at
        // this point.
        connection->Projects().CloseProject();
        connection.reset();
    }
    // The help id decides the file name in the small template: "intro" becomes intro.md. The
    // returned id, not the help id, is what content() and topic links take.
    QString topic(const QString& caption, const QString& helpId) {
        const QString id = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(id, caption);
        connection->Topics().SetTopicHelpId(id, helpId);
        return id;
    }
    // The topic's content: a heading, a paragraph, optionally a link to another topic and a
    // counter placeholder.
    void content(const QString& aTopicId, const QString& aHeading, const QString& aText,
                 const QString& aLinkTo = {}, bool withCounter = false) {
        TFxnEditor& f = TFxnEditor::Instance();
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        TRVStyle& s = *d.GetRVStyle();
        // The heading gets a paragraph style of its own, appended to the list, so style 0 stays an
        // ordinary paragraph for the text after it. Outline level 1 is what turns into a level one
        // Markdown heading.
        TParaInfo heading;
        heading.OutlineLevel = 1;
        s.ParaStyles.push_back(heading);
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        // The last two arguments are the indexes of the text style and the paragraph style. The
        // style just appended is the last one, so with three styles in the list its index is 2.
        d.AddText(aHeading, 0, int(s.ParaStyles.size()) - 1);
        d.AddText(aText, 0, 0);
        if (!aLinkTo.isEmpty()) {
            TFontInfo link;
            // Jump marks the text style as a link; the address itself is kept in the item's tag.
            link.Jump = true;
            s.TextStyles.push_back(link);
            TFxnHyperlinkInfo info;
            info.Kind = TFxnHyperlinkKind::hlkTopic;
            info.Param1 = aLinkTo;
            TCustomRVItemInfo& item =
                d.AddText(QStringLiteral(" see"), int(s.TextStyles.size()) - 1, 0);
            // Keeps the link in the paragraph of the preceding text. Without it the link would
            // start a paragraph of its own, and the rendered text would not be one p element.
            item.SetSameAsPrev(true);
            item.Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
        }
        // The counter is inserted at the caret, so the caret has to stand behind the last text
        // first.
        f.MoveCarretToEnd(e);
        if (withCounter) {
            auto item = std::make_unique<TFxnRVItemLibCounter>(&d, QString(), 0);
            item->SetLibItemId(counter);
            // Derived from the topic id, so the references placed in different topics have
            // different internal ids. A second counter in the same topic would need another
            // suffix.
            item->SetIdInternal(aTopicId + "-n");
            e->InsertItem(std::move(item));
        }
        // The content has to be stored before the temporary editor is destroyed, since the
        // document belongs to that editor.
        f.SetAsTopicContent(e, aTopicId);
        f.DestroyTemporaryEditor(e);
    }
    std::unique_ptr<TFxnGeneratorBase> generator() {
        auto make = TFxnGeneratorBase::GetGeneratorClassFromBuildKind(QStringLiteral("Markdown"));
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(bool(make));
        std::unique_ptr<TFxnGeneratorBase> g = make();
        g->GeneratorInfo().SetCurrentBuildId(build);
        // The callback writes to the fixture's lines, so the generator must not outlive the
        // fixture; the tests hold it in a local variable. Each entry is the numeric log type, a
        // space and the message. Entries of several runs in one test add up.
        g->OnLog = [this](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
            lines << QString::number(t) + u' ' + s;
        };
        return g;
    }
    QString log() const { return lines.join(u'\n'); }

    QTemporaryDir dir;
    // Members are initialised in the order they are declared: dir, root, then the paths built from
    // root. Moving root above dir, or templ or out above root, would read an object that is not
    // yet constructed.
    QString root = dir.path() + u'/';
    QString templ = root + "templates/markdown/mine/";
    QString out = root + "build/out/";
    std::unique_ptr<TmodDataConnection> connection;
    QString counter, build;
    QStringList lines;
};

}  // namespace

TEST_F(MarkdownBuild, EveryGeneratedTopicIsWrittenAsMarkdownThatRendersItsContent) {
    const QString intro = topic("Introduction", "intro");
    const QString hidden = topic("Notes", "notes");
    const QString never = topic("Draft", "draft");
    connection->Topics().SetTopicVisibility(hidden, 1);
    connection->Topics().SetTopicVisibility(never, 2);
    // The link leads to the hidden topic on purpose: its target must resolve to notes.md although
    // the topic is hidden.
    content(intro, "Welcome", "Read this first.", hidden);
    content(hidden, "Notes", "A < b & c");
    content(never, "Draft", "Not yet");
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    // The template sets CurrentFile before its first Print, so nothing is written under the name
    // guide.md and the file list holds topics only.
    ASSERT_TRUE(g->Compile(out + "guide.md", templ)) << log().toStdString();
    auto* md = dynamic_cast<TFxnGeneratorMarkdown*>(g.get());
    ASSERT_NE(md, nullptr);

    // the hidden topic is generated, the topic never generated is not
    EXPECT_EQ(filesBelow(out), (QStringList{"intro.md", "notes.md"}));
    const QByteArray introMd = readFile(out + "intro.md");
    EXPECT_TRUE(introMd.startsWith("# Welcome")) << introMd.toStdString();
    // The blank before "see" is part of the link's text, so it appears inside the a element.
    EXPECT_EQ(cmark(introMd),
              "<h1>Welcome</h1>\n<p>Read this first.<a href=\"notes.md\"> see</a></p>");
    EXPECT_EQ(cmark(readFile(out + "notes.md")), "<h1>Notes</h1>\n<p>A &lt; b &amp; c</p>");
    EXPECT_TRUE(log().contains("Preparing topics...")) << log().toStdString();
    // the prepared texts are gone after the run
    EXPECT_EQ(md->GetMarkdownContentForTopic(intro), QString());
    // The script function takes no generator, so it is checked apart from the generator's own
    // lookup, while the generator still exists. A null and an empty QString compare equal, so
    // either result passes.
    EXPECT_EQ(FxnScriptTopicContentAsMarkdown(intro), QString());
}

// Both topics refer to the same library counter. If numbering ran on through the build, one of the
// files would hold "Figure 2"; checking both files makes the order of generation irrelevant.
TEST_F(MarkdownBuild, CountersStartAgainInEveryTopic) {
    const QString a = topic("A", "a");
    const QString b = topic("B", "b");
    content(a, "A", "Text", {}, true);
    content(b, "B", "Text", {}, true);
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.md", templ)) << log().toStdString();
    for (const char* file : {"a.md", "b.md"}) {
        const QByteArray md = readFile(out + file);
        EXPECT_TRUE(md.contains("Figure 1")) << file << ": " << md.toStdString();
        EXPECT_FALSE(md.contains("Figure 2")) << file << ": " << md.toStdString();
    }
}

TEST_F(MarkdownBuild, TheThreeSettingsShapeTheWritersOutput) {
    struct Case {
        const char* name;
        QStringList meta;  // key, value pairs of the build's template settings
        QString expected;
    };
    // The wrapping case depends on these word lengths. At width 20, "one two three four" has 18
    // characters and " five" would make 23, so the line breaks there. "five six seven eight" has
    // exactly 20 and still fits, which shows that the limit itself is allowed.
    const QString text = "one two three four five six seven eight nine ten";
    // the writer's compact form leaves out the closing hashes and shortens the underline
    const Case cases[] = {
        {"defaults: compact, hash marks, no wrapping", {}, "# Title\r\n\r\n" + text},
        {"underlined headings", {"UseSetextStyleHeading", "1"}, "Title\r\n=\r\n\r\n" + text},
        {"wrapped at the line width",
         {"LineWidth", "20"},
         "# Title\r\n\r\none two three four\r\nfive six seven eight\r\nnine ten"},
        {"a width that is no number does not wrap",
         {"LineWidth", "wide"},
         "# Title\r\n\r\n" + text},
        {"not compact", {"CompactMarkdownStyle", "0"}, "# Title #\r\n\r\n" + text},
    };
    const QString id = topic("T", "t");
    content(id, "Title", text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new build for each case keeps the settings of the previous case from carrying over. It
        // replaces the fixture's build, so it must come before generator().
        build = connection->Builds().CreateBuild();
        // Steps through key and value pairs. An empty list gives 0 + 1 < 0, so the loop is skipped
        // and the build keeps its defaults; a key without a value would be ignored.
        for (qsizetype i = 0; i + 1 < c.meta.size(); i += 2)
            connection->BuildsMeta().SetItemMetaStringValue(build, c.meta[i], c.meta[i + 1]);
        std::unique_ptr<TFxnGeneratorBase> g = generator();
        ASSERT_TRUE(g->Compile(out + "guide.md", templ)) << log().toStdString();
        // Every case writes the same t.md, so it is read before the next run replaces it. Trimming
        // removes line ends only at the edges of the file; those inside stay CRLF, as the expected
        // strings spell them.
        EXPECT_EQ(readFile(out + "t.md").trimmed().toStdString(), c.expected.toStdString());
    }
}

TEST_F(MarkdownBuild, TheShippedTemplateWritesTheIndexUnderTheOutputNameAndEscapesCaptions) {
    const QString shipped =
        qEnvironmentVariable("FXN_SOURCE_DIR") + "/system/Templates/markdown/default/";
    // The caption holds brackets and an asterisk, which have a meaning in Markdown, and must still
    // read the same in the contents and in the page's heading.
    const QString group = topic("Part [1] *", "group");
    const QString child = topic("Child", "child");
    connection->Topics().SetTopicKind(group, 1);
    // Makes the child a level below the group, which the contents must show as a nested list.
    connection->Topics().MoveTopic(child, group, ftamAddChild);
    content(child, "Body", "Text");
    connection->Projects().SetProjectTitle("Guide");
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    // Unlike the fixture's small template, this one does use the output name: guide.md receives
    // the contents.
    ASSERT_TRUE(g->Compile(out + "guide.md", shipped)) << log().toStdString();
    EXPECT_EQ(filesBelow(out), (QStringList{"child.md", "group.md", "guide.md"}));
    // The rendered HTML is compared rather than the Markdown, so any way of escaping passes as
    // long as the reader sees the caption as typed.
    EXPECT_EQ(cmark(readFile(out + "guide.md")),
              "<h1>Guide</h1>\n<ul>\n<li><a href=\"group.md\">Part [1] *</a>\n<ul>\n"
              "<li><a href=\"child.md\">Child</a></li>\n</ul>\n</li>\n</ul>");
    // the empty topic lists its children under its escaped title, then the project's footer
    EXPECT_EQ(cmark(readFile(out + "group.md")),
              "<h1>Part [1] *</h1>\n<ul>\n<li><a href=\"child.md\">Child</a></li>\n</ul>\n"
              "<p>Copyright \xC2\xA9 &lt;Dates&gt; by &lt;Authors&gt;. All Rights Reserved.</p>");
}

// Link topics whose addresses would end their link in the contents: rendered with HTML allowed,
// the contents hold nothing but the list of links, each leading to its whole address.
TEST_F(MarkdownBuild, ALinkTopicsAddressStaysOneLinkDestinationInTheContents) {
    const QString shipped =
        qEnvironmentVariable("FXN_SOURCE_DIR") + "/system/Templates/markdown/default/";
    const QString ran = "<img src=x onerror=alert(1)>";
    // Each address carries something that matters to a link destination: a quote, a closing
    // parenthesis, a line break, a backslash before an angle bracket, and a bare tag. In the
    // fourth, putting a backslash before the bracket alone would give two backslashes and a
    // bracket. Markdown reads that as one literal backslash followed by a bracket that ends the
    // destination.
    const QStringList addresses = {
        "https://example.org/a\"" + ran, "https://example.org/b)" + ran,
        "https://example.org/c\n" + ran, "https://example.org/d\\><script>alert(1)</script>",
        "<script>alert(1)</script>",
    };
    for (int i = 0; i < addresses.size(); ++i) {
        // These topics have no help id and no content; only their caption and address reach the
        // contents.
        const QString id = topic(QStringLiteral("Address %1").arg(i + 1), {});
        connection->Topics().SetTopicKind(id, 2);
        connection->Topics().SetTopicUrlLink(id, addresses[i]);
    }
    connection->Projects().SetProjectTitle("Guide");
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.md", shipped)) << log().toStdString();
    // HTML has to pass through here. In the default mode cmark-gfm would drop raw tags, and a tag
    // that escaped from an address would go unnoticed.
    const QString html = QString::fromStdString(cmark(readFile(out + "guide.md"), true));
    QStringList tags, targets;
    // Matches opening tags only, since a closing tag has a slash where the name must begin.
    // Brackets written as entities do not match, so escaped text is not counted.
    const QRegularExpression tag(QStringLiteral("<([A-Za-z][A-Za-z0-9]*)([^>]*)>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        tags << m.captured(1).toLower();
        const auto href =
            QRegularExpression(QStringLiteral("^ href=\"([^\"]*)\"$")).match(m.captured(2));
        if (m.captured(1) == u"a") {
            EXPECT_TRUE(href.hasMatch()) << m.captured(0).toStdString();
            // Quotes, line breaks and the like stand percent-encoded in the href; a quote, for
            // example, is %22. Decoding gives back the address as it was entered, ready for the
            // comparison below.
            targets << QUrl::fromPercentEncoding(href.captured(1).toUtf8());
        }
    }
    // Reduces the tags to a sorted set, so the expected names are in alphabetical order. A tag
    // coming out of an address, such as img or script, would be an extra entry.
    tags.removeDuplicates();
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"a", "h1", "li", "ul"})) << html.toStdString();
    // Compares count and order too: a link that was split, lost or moved fails as well as a
    // changed address.
    EXPECT_EQ(targets, addresses) << html.toStdString();
}

// A picture inside a link (a hot picture) is written to the library folder like a plain one,
// and keeps its link around the file's location.
TEST_F(MarkdownBuild, ALinkedPictureIsWrittenWithItsLink) {
    const QString intro = topic("Introduction", "intro");
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    // The buffer writes straight into png, which is then used for the library item, the picture in
    // the document and the final comparison.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    TFxnLibraryItems& library = connection->LibraryItems();
    const QString picture = library.CreateItem();
    library.SetItemKind(picture, 1);
    library.SetItemSource(picture, 1);
    library.SetItemCaption(picture, "banner");
    library.SetItemExtension(picture, "png");
    library.SetItemContentFromBytes(picture, png);
    TFxnEditor& f = TFxnEditor::Instance();
    TRVEditor* e = f.CreateTemporaryEditor();
    TRVDocument& d = e->Document();
    d.Clear();
    d.AddText("Before", 0, 0);
    auto hot = std::make_unique<TRVHotGraphicItemInfo>(&d);
    // The item's text holds the library id, which ties the picture in the document to the library
    // item; the image data is set separately.
    hot->ItemText = picture;
    hot->Image = TRVGraphicObject::FromData(png);
    TFxnHyperlinkInfo info;
    // Despite its name, this kind carries ordinary web addresses as well.
    info.Kind = TFxnHyperlinkKind::hlkInternetMail;
    info.Param1 = "https://example.org/";
    hot->Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
    // Ownership passes to the document, so the tag and the image have to be set before this line.
    d.AddItem(std::move(hot), 0);
    f.SetAsTopicContent(e, intro);
    f.DestroyTemporaryEditor(e);
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.md", templ)) << log().toStdString();
    // The list is kept in a variable because the iterator found next points into it.
    const QStringList files = filesBelow(out);
    // Searching by extension leaves the picture's file name to the generator. The name found is
    // used below both to read the file and to check the image's source.
    const auto written = std::find_if(files.begin(), files.end(),
                                      [](const QString& n) { return n.endsWith(".png"); });
    ASSERT_NE(written, files.end()) << files.join(' ').toStdString();
    // The bytes must be identical: the picture is written as stored, not encoded again.
    EXPECT_EQ(readFile(out + *written), png);
    const QString html = QString::fromStdString(cmark(readFile(out + "intro.md")));
    // The expected text ends after the file name, so the image's alternative text is left open.
    EXPECT_TRUE(html.contains("<a href=\"https://example.org/\"><img src=\"" + *written))
        << html.toStdString();
}

// A web link written as a generated topic's web page ("name.html", no folder or scheme) leads to
// that topic's file, its fragment to the topic's anchor; every other address stays as written.
TEST_F(MarkdownBuild, WebLinksToATopicsPageLeadToTheTopic) {
    const QString intro = topic("Introduction", "intro");
    // Needs no content: it only has to be generated, so that notes.md exists as a target.
    topic("Notes", "notes");
    const QString draft = topic("Draft", "draft");
    connection->Topics().SetTopicVisibility(draft, 2);  // never generated
    // Pairs an address as entered with the href expected after rendering. "NOTES.HTM#Part%20two"
    // shows several rules at once: the name matches in any case, .htm counts like .html, and the
    // fragment is decoded to "Part two" before its blank becomes an underscore, giving
    // notes.md#Part_two.
    struct Case {
        const char* address;
        const char* target;
    } cases[] = {
        {"notes.html", "notes.md"},
        {"NOTES.HTM#Part%20two", "notes.md#Part_two"},
        {"notes.html#a", "notes.md#a"},
        {"draft.html", "draft.html"},
        {"absent.html", "absent.html"},
        {"sub/notes.html", "sub/notes.html"},
        {"https://example.org/notes.html", "https://example.org/notes.html"},
        {"notes.html?page=2", "notes.html?page=2"},
        {"notes.txt", "notes.txt"},
    };
    TFxnEditor& f = TFxnEditor::Instance();
    TRVEditor* e = f.CreateTemporaryEditor();
    TRVDocument& d = e->Document();
    TRVStyle& s = *d.GetRVStyle();
    d.RootProperties.UseStyleTemplates = false;
    d.Clear();
    TFontInfo link;
    link.Jump = true;
    s.TextStyles.push_back(link);
    // Each link is a paragraph of its own, in table order, so the n-th href in the page belongs to
    // the n-th case.
    for (const Case& c : cases) {
        TFxnHyperlinkInfo info;
        info.Kind = TFxnHyperlinkKind::hlkInternetMail;
        info.Param1 = QLatin1String(c.address);
        d.AddText(QStringLiteral("link"), int(s.TextStyles.size()) - 1, 0).Tag =
            TFxnEditorHelper::SetHyperlinkInfoToString(info);
    }
    f.MoveCarretToEnd(e);
    f.SetAsTopicContent(e, intro);
    f.DestroyTemporaryEditor(e);
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.md", templ)) << log().toStdString();
    const QString html = QString::fromStdString(cmark(readFile(out + "intro.md")));
    QStringList targets;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(html);
    while (it.hasNext()) targets << it.next().captured(1);
    // A fatal check, because the loop below indexes targets by case; with fewer links it would
    // read past the end.
    ASSERT_EQ(targets.size(), qsizetype(std::size(cases))) << html.toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(targets[qsizetype(i)].toStdString(), cases[i].target) << cases[i].address;
}

// A topic link to the root topic, which no build generates, keeps its text without a link (its
// tag never becomes an address); one to a topic leads to the topic's file.
TEST_F(MarkdownBuild, ALinkToTheRootTopicKeepsItsTextWithoutALink) {
    const QString intro = topic("Introduction", "intro");
    const QString notes = topic("Notes", "notes");
    TFxnEditor& f = TFxnEditor::Instance();
    TRVEditor* e = f.CreateTemporaryEditor();
    TRVDocument& d = e->Document();
    TRVStyle& s = *d.GetRVStyle();
    d.RootProperties.UseStyleTemplates = false;
    d.Clear();
    TFontInfo link;
    link.Jump = true;
    s.TextStyles.push_back(link);
    // Only the first pair spells out its type; the list's element type is deduced from it, and the
    // second pair is converted to match.
    for (const auto& [text, target] :
         {std::pair<QString, QString>{"Up", QString::fromLatin1(kFxnRootTopicId)}, {"On", notes}}) {
        TFxnHyperlinkInfo info;
        info.Kind = TFxnHyperlinkKind::hlkTopic;
        info.Param1 = target;
        d.AddText(text, int(s.TextStyles.size()) - 1, 0).Tag =
            TFxnEditorHelper::SetHyperlinkInfoToString(info);
    }
    f.MoveCarretToEnd(e);
    f.SetAsTopicContent(e, intro);
    f.DestroyTemporaryEditor(e);
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.md", templ)) << log().toStdString();
    const QString html = QString::fromStdString(cmark(readFile(out + "intro.md")));
    // The paragraph must hold the bare word and nothing else, so neither an empty link nor
    // leftover markup passes.
    EXPECT_TRUE(html.contains("<p>Up</p>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<a href=\"notes.md\">On</a>")) << html.toStdString();
}

// A link to another topic's anchor names the anchor its file holds: the anchor is written where
// it stands (its name made valid as the link's fragment is).
TEST_F(MarkdownBuild, ALinkToAnAnchorFindsItInTheTopicsFile) {
    const QString intro = topic("Introduction", "intro");
    const QString notes = topic("Notes", "notes");
    TFxnEditor& f = TFxnEditor::Instance();
    // Both topics are built in one loop. The link can be stored before its target has content,
    // because it refers to the topic's id and the anchor's name only.
    for (const QString& id : {intro, notes}) {
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        TRVStyle& s = *d.GetRVStyle();
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        TFontInfo link;
        link.Jump = true;
        s.TextStyles.push_back(link);
        if (id == intro) {
            TFxnHyperlinkInfo info;
            info.Kind = TFxnHyperlinkKind::hlkTopic;
            info.Param1 = notes;
            // The anchor's name is given unchanged, blank included, and must equal the
            // checkpoint's name below. Link and anchor are converted separately, and both have to
            // arrive at "Part_two".
            info.Param2 = QStringLiteral("Part two");
            d.AddText(QStringLiteral("to part two"), int(s.TextStyles.size()) - 1, 0).Tag =
                TFxnEditorHelper::SetHyperlinkInfoToString(info);
        } else {
            d.AddText(QStringLiteral("First part."), 0, 0);
            TCustomRVItemInfo& second = d.AddText(QStringLiteral("Second part."), 0, 0);
            // The checkpoint sits on the second paragraph, so an anchor written at the top of the
            // file would not pass.
            second.Checkpoint = std::make_unique<TRVCPInfo>();
            second.Checkpoint->Name = QStringLiteral("Part two");
        }
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, id);
        f.DestroyTemporaryEditor(e);
    }
    std::unique_ptr<TFxnGeneratorBase> g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.md", templ)) << log().toStdString();
    const QString from = QString::fromStdString(cmark(readFile(out + "intro.md")));
    EXPECT_TRUE(from.contains("<a href=\"notes.md#Part_two\">to part two</a>"))
        << from.toStdString();
    // The Markdown itself is read here, since cmark-gfm in its default mode would leave the
    // anchor's raw HTML out of the page.
    const QString to = QString::fromUtf8(readFile(out + "notes.md"));
    // The line ends on both sides pin the place: the anchor opens the line of its paragraph,
    // directly before the text.
    EXPECT_TRUE(to.contains("\r\n<a id=\"Part_two\"></a>Second part.\r\n")) << to.toStdString();
}

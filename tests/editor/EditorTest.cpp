/*
 * Exercises the topic editor without a window: tests build small documents, run the editor's
 * operations, exports and key handlers on them, and compare items, text, markup or pixels. Tests
 * on the EditorTest fixture share a project held in maps and one temporary editor. A FakeBuild
 * makes the editor see a running build until it goes out of scope, so its place in a test decides
 * what each check sees. The project, file readers, views and services are registered process-wide,
 * so the tests that set them take them back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QProcess>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QDir>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_EditorReaders.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVItems.h"
#include "editor/u_Fxn_RVUtils.h"
#include "richtext/RVDocX.h"
#include "richtext/RVFStream.h"
#include "richtext/RVRTF.h"
#include "richtext/RVTable.h"
#include "platform/container/Container.h"
#include "richtext/view/RVLayout.h"
#include "richtext/view/RVReportHelper.h"

using namespace fxn;

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A small project: library items by id, topics with help ids, custom tags and build tags.
struct Item {
    // Items are filled by position in the tests: caption, kind, source, extension, content, then
    // the meta values by key.
    QString caption;
    int kind = 0, source = fxnSrcStored;
    QString ext;
    QByteArray content;
    QMap<QString, QString> meta;
};

// Answers the editor's questions about the project from plain maps, which a test fills before the
// call. Items the editor creates land in the same map, so a test can look at what was stored.
struct FixtureProject : IFxnEditorProject {
    QMap<QString, Item> items;
    QMap<QString, QString> helpIds{{"T1", "intro-page"}, {"T2", "second"}};
    QStringList tags{"A", "B"};
    QStringList buildTags;
    QString current = "T1";
    int created = 0;

    // An unknown id gives no value, which is how the editor learns that an item was deleted. The
    // size 640 by 360 is the same for every known item, and the size checks rely on it.
    std::optional<TFxnEditorCachedItem> GetItemFromCache(const QString& id) override {
        if (!items.contains(id)) return std::nullopt;
        return TFxnEditorCachedItem{items[id].caption, "hint " + items[id].caption, "desc", 640,
                                    360};
    }
    QString GetItemCaption(const QString& id) override { return items.value(id).caption; }
    int GetItemKind(const QString& id) override { return items.value(id).kind; }
    // An unknown id gives -1, so it cannot be taken for one of the real sources.
    int GetItemSource(const QString& id) override {
        return items.contains(id) ? items[id].source : -1;
    }
    QString GetItemExtension(const QString& id) override { return items.value(id).ext; }
    QString GetItemUrlLink(const QString& id) override { return items.value(id).meta.value("url"); }
    QString GetItemUrlFileAbsolute(const QString&) override { return {}; }
    // An item without bytes counts as having no content. SNIP is such an item, and the replacement
    // of library items has to fail on it.
    std::optional<QByteArray> GetItemContent(const QString& id) override {
        if (!items.contains(id) || items[id].content.isEmpty()) return std::nullopt;
        return items[id].content;
    }
    QString GetItemContentAsText(const QString& id) override {
        return QString::fromUtf8(items.value(id).content);
    }
    QString GetItemMetaStringValue(const QString& id, const QString& key,
                                   const QString& def) override {
        return items.value(id).meta.value(key, def);
    }
    // A missing or non-numeric value gives the default. A stored 0 converts properly and is
    // returned as 0.
    int GetItemMetaIntValue(const QString& id, const QString& key, int def) override {
        bool ok = false;
        const int v = items.value(id).meta.value(key).toInt(&ok);
        return ok ? v : def;
    }
    // Ids count up as NEW1, NEW2 in the order of creation, so tests can name the items they
    // expect.
    QString CreateItem(const QString& caption, int kind, int source, const QString& ext,
                       const QByteArray& content) override {
        const QString id = QStringLiteral("NEW%1").arg(++created);
        items[id] = Item{caption, kind, source, ext, content, {}};
        return id;
    }
    bool compress = false;
    bool GetCompressIncludedPics() override { return compress; }
    QString GetTopicCaption(const QString& id) override { return "Caption " + id; }
    QString GetTopicHelpId(const QString& id) override { return helpIds.value(id); }
    int GetTopicKind(const QString&) override { return 0; }
    QByteArray GetTopicContent(const QString&) override { return {}; }
    QString GetTopicLinkedFile(const QString&) override { return {}; }
    void SetTopicContent(const QString&, const QByteArray&) override {}
    QString GetCurrentTopic() override { return current; }
    void SetCurrentTopic(const QString& id) override { current = id; }
    // Only "parent" leads somewhere, to T2. The other directions give an empty id, as for the last
    // topic of a project.
    QString GetNavigationTopic(const QString& which, const QString&, bool) override {
        return which == "parent" ? QString("T2") : QString();
    }
    QString GetProjectFolder() override { return "/nonexistent/"; }
    QStringList GetTagListAll() override { return tags; }
    QStringList GetTagsAssociatedWithBuild(const QString&) override { return buildTags; }
    // Puts the number in for %d and appends the caption after a bar, so both arguments show in one
    // string. "Figure %d" with 4 and no caption gives "Figure 4|".
    QString FormatCounterCaption(const QString& with, const QString&, int count,
                                 const QString& caption, const QString&, bool) override {
        return QString(with).replace("%d", QString::number(count)) + "|" + caption;
    }
};

// A running build as the seam shows it.
struct FakeBuild {
    // What the build was told: log lines and generated files in the order they came. A test reads
    // them after the call.
    QStringList log, generated;
    QString topic, exportDir;
    explicit FakeBuild(TFxnGeneratorFamily family, QString kind = "html",
                       QString linkFormat = "%helpid%.html") {
        // The scope holds the handlers of the running build. Several of them capture this object,
        // so a FakeBuild has to stay where it was constructed.
        TFxnRunningBuild& h = scope.Build();
        h.Family = [family] { return family; };
        h.Kind = [kind] { return kind; };
        h.CurrentBuildId = [] { return QString("B1"); };
        // The type's number goes in front of the message, so one string comparison checks both.
        h.Log = [this](const QString& s, TFxnGeneratorLogType t) {
            log << QString::number(t) + " " + s;
        };
        // Paginated and Word builds get no link format, and links there point to bookmarks. With
        // the default format, T1 and its help id give intro-page.html, and an anchor "sec" adds
        // #sec.
        if (family != gfPaginated && family != gfWord)
            h.LinkFormat = [linkFormat](bool topic) {
                return topic ? linkFormat : QString("%helpid%.html#%anchorname%");
            };
        h.OutputDirLib = [] { return QString("lib/"); };
        h.LibraryItemsExportPath = [this] { return exportDir; };
        h.AddGeneratedFile = [this](const QString& f) { generated << f; };
        h.SetCurrentTopic = [this](const QString& id) { topic = id; };
        h.GetCurrentTopic = [this] { return topic; };
    }
    // Declared last, so it is destroyed first and the build ends while the lists its handlers
    // write to still exist.
    TFxnRunningBuildScope scope;
};

// Gives each test a fresh project and an empty temporary editor. SetUp fills in one library item
// of each kind that the tests place, under short fixed ids.
struct EditorTest : ::testing::Test {
    FixtureProject project;
    TFxnEditor editor;
    TRVEditor* ed = nullptr;
    void SetUp() override {
        // Done before any document is loaded, since the tests expect the own kinds to come back
        // from a stream as their own classes.
        FxnRegisterRVItems();
        FxnSetEditorProject(&project);
        project.items["VAR"] = Item{"Version", fxnLibVariable, fxnSrcStored, {}, "7.0", {}};
        project.items["MOV"] =
            Item{"Intro", fxnLibMovie, fxnSrcUrl, "mp4", {}, {{"url", "https://vimeo.com/1"}}};
        project.items["CNT"] = Item{"Figure", fxnLibCounter, fxnSrcStored, {}, "Figure %d", {}};
        project.items["MAP"] =
            Item{"Map",        fxnLibImageMap,
                 fxnSrcStored, "png",
                 {},           {{"imagemap", "R|0|0|10|10|Say \"hi\" <b>|https://a.b/?x=1&y=2"}}};
        // Left without content on purpose: a snippet that has nothing to insert is needed to test
        // the failing replacement.
        project.items["SNIP"] = Item{"Snip", fxnLibSnippet, fxnSrcStored, "rvf", {}, {}};
        project.items["DOC"] = Item{"Doc", fxnLibDocument, fxnSrcStored, "txt", "text", {}};
        project.items["HTM"] = Item{"Code", fxnLibHtmlCode, fxnSrcStored, {}, "<b>x</b>", {}};
        ed = editor.CreateTemporaryEditor();
    }
    // The editor goes first, while the project is still set. The pointer is then cleared because
    // the project is a member of this fixture and is destroyed with it.
    void TearDown() override {
        editor.DestroyTemporaryEditor(ed);
        FxnSetEditorProject(nullptr);
    }
    // Adds a new paragraph in the first text and paragraph style. Elsewhere a paragraph number of
    // -1 continues the paragraph before.
    void para(const QString& text) { ed->Document().AddText(text, 0, 0); }
    // Collects text items only. The own kinds and pictures have negative style numbers and are
    // skipped, so markers do not show in the result.
    QStringList texts() {
        QStringList out;
        for (int i = 0; i < ed->Document().ItemCount(); ++i)
            if (ed->Document().GetItem(i)->StyleNo >= 0) out << ed->Document().GetItem(i)->ItemText;
        return out;
    }
    // The document takes ownership; the returned pointer is for setting up the item and is valid
    // only until the document drops or replaces it.
    template <class T>
    T* add(std::unique_ptr<T> item, int para = 0) {
        T* raw = item.get();
        ed->Document().AddItem(std::move(item), para);
        return raw;
    }
    // Places a conditional marker as a paragraph of its own. ELSE and END use an empty condition.
    void condition(const QString& op, const QString& cond) {
        auto c = std::make_unique<TFxnRVItemConditional>(&ed->Document());
        c->SetOperation(op);
        c->SetCondition(cond);
        add(std::move(c), 0);
    }
};

// Measuring and painting need the application's fonts.
struct GuiEnvironment : ::testing::Environment {
    // Members and not locals, because QGuiApplication keeps a reference to argc and uses argv for
    // as long as it lives.
    int argc = 1;
    char name[8] = "editor";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    void SetUp() override { app = std::make_unique<QGuiApplication>(argc, argv); }
    void TearDown() override { app.reset(); }
};
// GoogleTest takes ownership of the environment and sets it up before the first test, so fonts are
// there for each test that measures or paints.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

// Saves a document with the own kinds, loads it and saves it again. Equal bytes show that nothing
// is lost or reordered, and the checks on single items show that the values also reach the right
// fields.
TEST_F(EditorTest, EveryOwnKindRoundTripsTheNativeStream) {
    TRVDocument& doc = ed->Document();
    para("start");
    // Continues the paragraph of "start", so the stream also has to keep which items share a
    // paragraph.
    auto* var = add(std::make_unique<TFxnRVItemLibVariable>(&doc, "Version", 0), -1);
    var->SetLibItemId("VAR");
    add(std::make_unique<TFxnRVItemLibMovie>(&doc, "Intro", 0))->SetLibItemId("MOV");
    add(std::make_unique<TFxnRVItemLibDocument>(&doc, "Doc", 0))->SetLibItemId("DOC");
    add(std::make_unique<TFxnRVItemLibHtmlCode>(&doc, "Code", 0))->SetLibItemId("HTM");
    add(std::make_unique<TFxnRVItemLibSnippet>(&doc, "Snip", 0))->SetLibItemId("SNIP");
    auto* counter = add(std::make_unique<TFxnRVItemLibCounter>(&doc, "Figure", 0));
    counter->SetLibItemId("CNT");
    counter->SetCaption("first");
    counter->SetIdCustom("fig-1");
    add(std::make_unique<TFxnRVItemInvisibleTopicBeginner>(&doc, "T1", 0));
    add(std::make_unique<TFxnRVItemInvisibleTopicSeparator>(&doc, "T1", 0));
    condition("if", "html");
    auto* toc = add(std::make_unique<TFxnRVTocNumberItem>(&doc, "3", 0));
    toc->TopicId = "T1";
    toc->TopicHelpId = "intro-page";
    toc->PageNumber = "3";
    add(std::make_unique<TFxnRVPageNumberItem>(&doc, "", 0));
    add(std::make_unique<TFxnRVTotalPagesNumberItem>(&doc, "", 0));
    add(std::make_unique<TFxnRVItemLegacyV2Anchor>(&doc));
    add(std::make_unique<TFxnRVItemImageMap>(&doc, TFxnEditorHelper::PlaceholderPicture(),
                                             rvvaBaseline))
        ->ItemText = "MAP";

    const QByteArray first = SaveRVFToBytes(doc);
    TRVEditor* again = editor.CreateTemporaryEditor();
    ASSERT_TRUE(LoadRVFFromBytes(again->Document(), first));
    const QByteArray second = SaveRVFToBytes(again->Document());
    // Kept only on a mismatch, so the two streams can be compared with other tools.
    if (second != first) {
        QFile a("rt-first.rvf"), b("rt-second.rvf");
        a.open(QIODevice::WriteOnly);
        a.write(first);
        b.open(QIODevice::WriteOnly);
        b.write(second);
    }
    EXPECT_TRUE(second == first);
    TRVDocument& back = again->Document();
    ASSERT_EQ(back.ItemCount(), doc.ItemCount());
    for (int i = 0; i < doc.ItemCount(); ++i) {
        SCOPED_TRACE(i);
        // Compares the dynamic types, since an unknown kind could otherwise come back as some
        // general item with the same bytes.
        EXPECT_EQ(typeid(*back.GetItem(i)), typeid(*doc.GetItem(i)));
    }
    // Index 6 is the counter: the text is item 0, followed by the variable, movie, document, HTML
    // code and snippet. Index 10 below is the table of contents number by the same count.
    auto* c2 = dynamic_cast<TFxnRVItemLibCounter*>(back.GetItem(6));
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->Caption(), "first");
    EXPECT_EQ(c2->IdInternal(), counter->IdInternal());
    // The bookmark name is derived from the custom id "fig-1" and drops the hyphen. The label
    // joins the item's caption and the counter's own caption with a colon.
    EXPECT_EQ(c2->BookmarkName(), "fig1");
    EXPECT_EQ(c2->Text, "Figure: first");
    auto* t2 = dynamic_cast<TFxnRVTocNumberItem*>(back.GetItem(10));
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->TopicHelpId, "intro-page");
    editor.DestroyTemporaryEditor(again);
}

// Documents from older releases have to open with current items. One part changes the stored
// number of the movie kind, the other gives a variable the old tag that held its library id.
TEST_F(EditorTest, OldMovieNumberAndLegacyTagUpgrade) {
    TRVDocument& doc = ed->Document();
    auto* movie = add(std::make_unique<TFxnRVItemLibMovie>(&doc, "x", 0));
    movie->SetLibItemId("MOV");
    auto* var = add(std::make_unique<TFxnRVItemLibVariable>(&doc, "x", 0));
    var->SetLibItemId("VAR");
    QByteArray bytes = SaveRVFToBytes(doc);
    // The movie as an older document stores it, and the variable without extra properties.
    bytes.replace("-120 ", "-130 ");
    TRVEditor* old = editor.CreateTemporaryEditor();
    ASSERT_TRUE(LoadRVFFromBytes(old->Document(), bytes));
    EXPECT_TRUE(dynamic_cast<TFxnRVItemLibMovie*>(old->Document().GetItem(0)));
    editor.DestroyTemporaryEditor(old);

    // The old tag holds the library id, then "#/", then the user's own tag, closed by a backslash
    // and a hash. After loading, the two parts are separate, the label comes from the project, and
    // the version is 1.
    TFxnRVItemLibVariable legacy(&doc, "x", 0);
    legacy.Tag = "VAR#/older tag\\#";
    legacy.AfterLoading(rvlfRVF);
    EXPECT_EQ(legacy.LibItemId(), "VAR");
    EXPECT_EQ(legacy.Tag, "older tag");
    EXPECT_EQ(legacy.ItemVersion(), 1);
    EXPECT_EQ(legacy.Text, "Version");
    // The property is known, so the call returns true, but a value that is no number leaves the
    // version at -1.
    EXPECT_TRUE(legacy.SetExtraCustomProperty("fxn_li_v", "x"));
    EXPECT_EQ(legacy.ItemVersion(), -1);
}

TEST_F(EditorTest, HintsLabelsAndSizes) {
    TRVDocument& doc = ed->Document();
    TFxnRVItemConditional cond(&doc);
    cond.SetOperation("if not");
    cond.SetCondition("a,b");
    EXPECT_EQ(cond.HintText(), "IF NOT A,B");
    TFxnRVItemLibSnippet gone(&doc, "x", 0);
    gone.SetLibItemId("MISSING");
    EXPECT_EQ(gone.HintText(), kFxnDeletedItemHint);
    // A caption of blanks counts as none, so the label is "Figure" without the colon that a real
    // caption brings.
    TFxnRVItemLibCounter counter(&doc, "x", 0);
    counter.SetLibItemId("CNT");
    counter.SetCaption("  ");
    counter.UpdateLabelText();
    EXPECT_EQ(counter.Text, "Figure");

    // Measuring works without a canvas. The deleted snippet takes the size of the placeholder box,
    // 320 by 80, while the movie takes its width of 640 from the project's cached item.
    TRVDisplayContext ctx;
    EXPECT_EQ(gone.GetWidth(ctx, doc), 320);
    EXPECT_EQ(gone.GetHeight(ctx, doc), 80);
    EXPECT_GT(cond.GetWidth(ctx, doc), 0);
    TFxnRVItemLibMovie movie(&doc, "x", 0);
    movie.SetLibItemId("MOV");
    EXPECT_EQ(movie.GetWidth(ctx, doc), 640);
    {
        // In a paginated build the same objects shrink to nothing and lose their hints, because
        // these boxes only help the author. The braces end the build before the report check.
        FakeBuild run(gfPaginated, "pdf");
        EXPECT_EQ(movie.GetWidth(ctx, doc), 0);
        EXPECT_EQ(cond.GetHeight(ctx, doc), 0);
        EXPECT_TRUE(gone.HintText().isEmpty());
    }
    // Telling the report's view from the editor's document has to work outside a build as well.
    TRVReportHelper* report = editor.CreateTemporaryReportHelper();
    EXPECT_TRUE(IsReportContext(&report->RichView()));
    EXPECT_FALSE(IsReportContext(&doc));
    editor.DestroyTemporaryReportHelper(report);
}

// Paints two items at fixed places and reads single pixels, so the rectangles and the probed
// points belong together: x 10 is the left border of the first box, and (352, 12) lies just inside
// the second.
TEST_F(EditorTest, PlaceholderBoxesAndConditionalPaint) {
    TRVDocument& doc = ed->Document();
    QImage image(700, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TRVDisplayContext ctx;
    ctx.Canvas = &painter;
    TFxnRVItemLibDocument box(&doc, "x", 0);
    box.SetLibItemId("MISSING");
    EXPECT_TRUE(box.Paint(ctx, doc, QRectF(10, 10, 320, 80)));
    TFxnRVItemConditional cond(&doc);
    cond.SetOperation("IF");
    cond.SetCondition("HTML");
    EXPECT_TRUE(
        cond.Paint(ctx, doc, QRectF(350, 10, cond.GetWidth(ctx, doc), cond.GetHeight(ctx, doc))));
    // The painter has to finish before the image is saved or read.
    painter.end();
    if (qEnvironmentVariableIsSet("FXN_KEEP_PICTURES")) image.save("own-items.png");
    // The deleted frame colour on the box border, the conditional's fill inside its box.
    EXPECT_EQ(image.pixelColor(10, 40), QColor(0xF2, 0xB2, 0xB2));
    EXPECT_EQ(image.pixelColor(352, 12), QColor(0xEE, 0xEE, 0xEE));
}

// The conditional's label is legible at every resolution its context paints at: the editing view
// lays out at a resolution of its own and scales its painter down to the screen.
TEST_F(EditorTest, ConditionalLabelIsDrawnAtTheContextsResolution) {
    struct Case {
        int ppi;
        double scale;
    };
    // Both cases cover the same area on the image. At 1152 the painter shrinks by 12, so the item
    // is measured twelve times as large and drawn back to the size it has at 96.
    for (const Case c : {Case{96, 1.0}, Case{1152, 1.0 / 12}}) {
        TRVDocument& doc = ed->Document();
        QImage image(200, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(c.scale, c.scale);
        TRVDisplayContext ctx;
        ctx.Canvas = &painter;
        ctx.PixelsPerInch = c.ppi;
        TFxnRVItemConditional cond(&doc);
        cond.SetOperation("IF");
        cond.SetCondition("HTML");
        // The position is divided by the scale, so the box starts at pixel 10 in both cases: 10 /
        // (1/12) is 120 units, which the painter maps back to 10.
        const QRectF rect(10 / c.scale, 10 / c.scale, cond.GetWidth(ctx, doc),
                          cond.GetHeight(ctx, doc));
        EXPECT_TRUE(cond.Paint(ctx, doc, rect));
        painter.end();
        int label = 0;  // pixels of the label's colour inside the box
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor px = image.pixelColor(x, y);
                // A range instead of one exact colour, so that glyph edges blended with the
                // background still count.
                if (px.red() > 150 && px.green() < 100 && px.blue() < 120) ++label;
            }
        EXPECT_GT(label, 40) << "at " << c.ppi << " pixels per inch";
        // Brings the width back to image pixels. Without this check a box too small for its label
        // could still pass on colour alone.
        const int shownWidth = int(rect.width() * c.scale);
        EXPECT_GT(shownWidth, 40) << "the box holds the label at " << c.ppi;
    }
}

// IF keeps its part when the condition names a tag of the build or the build's kind, and ELSE
// takes the other part. A comma means "any of these": with IF NOT A,B one of the two tags is
// enough to drop the text. A section without END runs to the end of the document.
TEST_F(EditorTest, ConditionalSectionsFollowTheBuildTags) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> markers;  // empty op: a paragraph
        QStringList buildTags;
        QString kind;
        QStringList kept;
    };
    const std::vector<Case> cases = {
        {"if A, tagged A",
         {{"IF", "A"}, {"", "P1"}, {"ELSE", ""}, {"", "P2"}, {"END", ""}, {"", "P3"}},
         {"A"},
         "html",
         {"P0", "P1", "P3"}},
        {"if A, untagged",
         {{"IF", "A"}, {"", "P1"}, {"ELSE", ""}, {"", "P2"}, {"END", ""}, {"", "P3"}},
         {},
         "html",
         {"P0", "P2", "P3"}},
        {"if not A,B with A", {{"IF NOT", "A,B"}, {"", "P1"}, {"END", ""}}, {"A"}, "html", {"P0"}},
        {"if not A,B with B", {{"IF NOT", "A,B"}, {"", "P1"}, {"END", ""}}, {"B"}, "html", {"P0"}},
        {"if not A,B without",
         {{"IF NOT", "A,B"}, {"", "P1"}, {"END", ""}},
         {},
         "html",
         {"P0", "P1"}},
        {"if pdf in html", {{"IF", "pdf"}, {"", "P1"}}, {"A"}, "html", {"P0"}},
        {"if pdf in pdf", {{"IF", "pdf"}, {"", "P1"}}, {}, "pdf", {"P0", "P1"}},
        {"unknown tag", {{"IF", "nope"}, {"", "P1"}}, {"A"}, "html", {"P0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one editor serves all cases, so the markers and texts of the case before have to go
        // first.
        ed->Document().Clear();
        para("P0");
        for (const auto& [op, text] : c.markers)
            if (op.isEmpty())
                para(text);
            else
                condition(op, text);
        project.buildTags = c.buildTags;
        // Lives for one pass of the loop. The tags are set before it, and the build is over again
        // before the part after the loop.
        FakeBuild run(gfHtml, c.kind);
        editor.ProcessConditionalsForCurrentBuild(ed);
        EXPECT_EQ(texts(), c.kept);
    }
    // Outside a build nothing is removed.
    ed->Document().Clear();
    // The tag is unknown and would drop P1 in a build. Both the text and the marker's section stay
    // because no build is running.
    condition("IF", "nope");
    para("P1");
    editor.ProcessConditionalsForCurrentBuild(ed);
    EXPECT_EQ(texts(), QStringList{"P1"});
}

// A variable turns into its text, the variable with the long fixed id into a page number item, and
// a counter stays an item but gets its number and a checkpoint to jump to.
TEST_F(EditorTest, LibraryPlaceholdersAreReplaced) {
    TRVDocument& doc = ed->Document();
    para("v ");
    add(std::make_unique<TFxnRVItemLibVariable>(&doc, "Version", 0), -1)->SetLibItemId("VAR");
    add(std::make_unique<TFxnRVItemLibVariable>(&doc, "Page", 0), -1)
        ->SetLibItemId("F8E10321CC6B4D6D981EB13776E2AA16");
    auto* counter = add(std::make_unique<TFxnRVItemLibCounter>(&doc, "Figure", 0));
    counter->SetLibItemId("CNT");
    // The number is set by hand here and ends up in the label as "Figure 4|", with the bar that
    // the project's formatter adds.
    counter->SetGeneratedCountValue(4);
    counter->SetIdCustom("f1");
    EXPECT_TRUE(editor.ReplaceLibraryItems(ed));
    EXPECT_EQ(doc.GetItem(1)->ItemText, "7.0");
    // The replacement stays in the paragraph of the text before it. Otherwise "v 7.0" would break
    // into two lines.
    EXPECT_TRUE(doc.GetItem(1)->SameAsPrev());
    EXPECT_TRUE(dynamic_cast<TFxnRVPageNumberItem*>(doc.GetItem(2)));
    auto* c = dynamic_cast<TFxnRVItemLibCounter*>(doc.GetItem(3));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Text, "Figure 4|");
    ASSERT_TRUE(c->Checkpoint);
    EXPECT_EQ(c->Checkpoint->Name, "f1");

    // A snippet inside a table cell becomes its content there.
    {
        TRVEditor* src = editor.CreateTemporaryEditor();
        src->Document().AddText("snippet text", 0, 0);
        // The content comes from a second editor and is stored in the native format, which is what
        // a snippet of extension rvf holds.
        project.items["SNIP2"] =
            Item{"Snip2", fxnLibSnippet, fxnSrcStored, "rvf", SaveRVFToBytes(src->Document()), {}};
        editor.DestroyTemporaryEditor(src);
        auto table = std::make_unique<TRVTableItemInfo>(&doc, 1, 2);
        auto snip = std::make_unique<TFxnRVItemLibSnippet>(table->Cell(0, 1), "Snip2", 0);
        snip->SetLibItemId("SNIP2");
        // Empties the new cell first, so the snippet is its only item and the count after the
        // replacement says something.
        table->Cell(0, 1)->Items.clear();
        table->Cell(0, 1)->AddItem(std::move(snip), 0);
        TRVTableItemInfo* raw = table.get();
        doc.AddItem(std::move(table), 0);
        // The document has been through a replacement once already; a second run has to succeed on
        // it and reach into the table's cells.
        EXPECT_TRUE(editor.ReplaceLibraryItems(ed));
        ASSERT_EQ(raw->Cell(0, 1)->ItemCount(), 1);
        EXPECT_EQ(raw->Cell(0, 1)->GetItem(0)->ItemText, "snippet text");
    }
    // A snippet without content fails the replacement.
    add(std::make_unique<TFxnRVItemLibSnippet>(&doc, "Snip", 0))->SetLibItemId("SNIP");
    // One item that cannot be replaced makes the whole call return false.
    EXPECT_FALSE(editor.ReplaceLibraryItems(ed));
}

// Under a build the replacement tells which topic it is in: once each time the topic changes,
// walking from the end, the topics being marked by the separators that close them.
TEST_F(EditorTest, LibraryReplacementAnnouncesEachTopicOnce) {
    TRVDocument& doc = ed->Document();
    const auto separator = [&](const QString& id) {
        doc.AddItem(std::make_unique<TFxnRVItemInvisibleTopicSeparator>(&doc, id, 0), 0);
    };
    // Each separator closes the topic above it: "first" belongs to T1, the two paragraphs after it
    // to T2.
    para("first");
    separator("T1");
    para("second");
    para("again second");
    separator("T2");
    project.current = "T1";
    FakeBuild run(gfWord, "word");
    EXPECT_TRUE(editor.ReplaceLibraryItems(ed));
    const QString volatileLine = QString::number(ltVolatile) + " Updating topic \"Caption %1\"";
    // The walk begins in the current topic T1, meets the separator of T2 at the end and then that
    // of T1. T2 has two paragraphs and is still announced once.
    EXPECT_EQ(run.log, (QStringList{volatileLine.arg("T1"), volatileLine.arg("T2"),
                                    volatileLine.arg("T1")}));
}

// A build keeps the export's HTML as UTF-8 and decodes it later: the text it gets is the text
// export's, whatever the characters (a byte order mark first, accents, a character beyond 16
// bits, markup characters).
TEST_F(EditorTest, HtmlAsUtf8IsTheTextExport) {
    // The mark is put in front as a character because QString::fromUtf8 drops one that starts its
    // input. The long sample puts a two-byte character behind 20000 single bytes, so an encoder
    // working in blocks has to carry on correctly.
    const QString samples[] = {
        QString(QChar(0xFEFF)) + "starts with a byte order mark",
        QString::fromUtf8("caf\u00e9 na\u00efve \u4e2d\u6587 \U0001F600 <a> & \"q\""),
        QString(20000, u'x') + QString::fromUtf8("\u00e9"),  // past the first block
    };
    for (const QString& text : samples) {
        editor.Clear(ed);
        para(text);
        QString css, cssOfBytes;
        const QString html = editor.GetContentAsHtml(&ed->Document(), css);
        const QByteArray bytes = editor.GetContentAsHtmlUtf8(&ed->Document(), cssOfBytes);
        // By default the decoder swallows a leading byte order mark. With ConvertInitialBom it
        // stays in the text, and the two forms can be compared in full.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = utf8.decode(bytes);
        EXPECT_EQ(decoded, html) << text.left(40).toStdString();
        EXPECT_EQ(cssOfBytes, css);
        // The buffer has no spare room left, which matters when the bytes of many topics are held
        // at once.
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
}

// One document holds the own kinds and three kinds of picture. It is exported once without a build
// and once within one, because movies, copied files and topic tracking appear only in the second.
TEST_F(EditorTest, HtmlOfOwnKindsUnderAnHtmlBuild) {
    TRVDocument& doc = ed->Document();
    para("Intro");
    condition("IF", "HTML");
    add(std::make_unique<TFxnRVItemHtmlSepar>(&doc, "T2-CS", 0));
    add(std::make_unique<TFxnRVItemLibMovie>(&doc, "Intro", 0))->SetLibItemId("MOV");
    add(std::make_unique<TFxnRVItemImageMap>(&doc, TFxnEditorHelper::PlaceholderPicture(),
                                             rvvaBaseline))
        ->ItemText = "MAP";
    // A stored picture whose caption would climb out of the library folder.
    project.items["PIC"] = Item{
        "../up", fxnLibPicture, fxnSrcStored, "png", TFxnEditorHelper::PlaceholderPicture()->Data(),
        {}};
    auto pic = std::make_unique<TRVGraphicItemInfo>(&doc);
    pic->Image = TFxnEditorHelper::PlaceholderPicture();
    pic->ItemText = "PIC";
    add(std::move(pic));
    // A picture named by its address is linked, never fetched or copied, in the HTML family.
    auto outsidePic = std::make_unique<TRVGraphicItemInfo>(&doc);
    outsidePic->Image = TFxnEditorHelper::PlaceholderPicture();
    outsidePic->ItemText = "https://example.com/a.png";
    add(std::move(outsidePic));
    QString css;
    const QString outside = editor.GetContentAsHtml(&doc, css);
    EXPECT_FALSE(outside.contains("iframe"));  // movies only in HTML-family builds
    // Starts only now, so the export above ran without a build. The export folder is set before
    // the second export, which writes files into it.
    FakeBuild run(gfHtml);
    QTemporaryDir out;
    run.exportDir = out.path() + "/lib/";
    const QString html = editor.GetContentAsHtml(&doc, css);
    EXPECT_TRUE(html.contains("src=\"lib/.._up.png\"")) << qPrintable(html);
    EXPECT_TRUE(QFile::exists(run.exportDir + ".._up.png"));
    EXPECT_TRUE(run.generated.contains(run.exportDir + ".._up.png"));
    EXPECT_TRUE(html.contains("src=\"https://example.com/a.png\"")) << qPrintable(html);
    // The picture named by its address is not among them, as it is linked where it is.
    EXPECT_EQ(run.generated.size(), 2);  // the map's picture and the stored one
    EXPECT_FALSE(css.isEmpty());
    EXPECT_TRUE(html.contains("<br class=\"_FxnHtmlSepar\" id=\"T2-CS\"/>")) << qPrintable(html);
    // The separator's id is the topic's id plus a suffix. The export strips it and tells the build
    // that T2 is the current topic.
    EXPECT_EQ(run.topic, "T2");
    EXPECT_TRUE(html.contains("https://vimeo.com/1")) << qPrintable(html);
    EXPECT_FALSE(html.contains("IF HTML"));
    EXPECT_TRUE(html.contains("<map name=")) << qPrintable(html);
    // The alternative text holds quotes and a tag; both have to arrive as character references, or
    // they would end the attribute.
    EXPECT_TRUE(html.contains("alt=\"Say &#34;hi&#34; &lt;b&gt;\"")) << qPrintable(html);
    // The map's picture names the map inside its own element, and the map follows it.
    const QRegularExpression mapped(QStringLiteral(
        R"re(<img\b[^>]*\susemap="#([0-9A-F]+)"[^>]*>\s*<map name="([0-9A-F]+)")re"));
    const QRegularExpressionMatch m = mapped.match(html);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(html);
    EXPECT_EQ(m.captured(1), m.captured(2));
    // An attribute written after the closing bracket of the tag would show as text on the page.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral(">\\s*usemap="))))
        << qPrintable(html);
    if (qEnvironmentVariableIsSet("FXN_KEEP_PICTURES")) {
        QFile page("own-items.html");
        page.open(QIODevice::WriteOnly);
        page.write(("<html><head><style>" + css + "</style></head><body>" + html + "</body></html>")
                       .toUtf8());
    }
}

// An area is a shape letter, its numbers, the text and the link, separated by bars. R takes four
// numbers, C three, and P a count of points first: P|2 is followed by two pairs. An unknown letter
// or too few fields gives no area at all.
TEST(ImageMap, AreasFromTheMapText) {
    struct Case {
        QString map, html;
    };
    const Case cases[] = {
        {"R|1|2|3|4|Text|http://x.y/",
         "<area shape=\"rect\" coords=\"1,2,3,4\" alt=\"Text\" "
         "title=\"Text\" href=\"http://x.y/\" />"},
        {"C|5|6|7|c|l",
         "<area shape=\"circle\" coords=\"5,6,7\" alt=\"c\" title=\"c\" href=\"l\" />"},
        {"P|2|0|0|9|9|p|l",
         "<area shape=\"poly\" coords=\"0,0,9,9\" alt=\"p\" title=\"p\" href=\"l\" />"},
        // A link that would run a script: the area stays, without its link.
        {"R|1|2|3|4|t|javascript:alert(1)",
         "<area shape=\"rect\" coords=\"1,2,3,4\" alt=\"t\" title=\"t\"/>"},
        {"R|1|2|3|4|t|  JaVa\tScRiPt:alert(1)",
         "<area shape=\"rect\" coords=\"1,2,3,4\" alt=\"t\" title=\"t\"/>"},
        {"X|1|2|3|4|t|l", ""},
        {"R|1|2|3|4|t", ""},  // runs past the end
        {"P|99|1|2|t|l", ""},
    };
    // Each map holds a single area, so the result is that area's tag or an empty string.
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.map));
        EXPECT_EQ(ConvertImageMapTextToHtml(c.map), c.html);
    }
}

// The same link text leads to different targets by build: T1 is a page in HTML and a bookmark in
// Word and PDF. Word bookmarks take underscores for hyphens and spaces, so intro-page becomes
// intro_page there but not in PDF.
TEST_F(EditorTest, LinkTargetsByKindAndBuild) {
    struct Case {
        const char* name;
        TFxnGeneratorFamily family;
        QString info, target, extras;
    };
    const std::vector<Case> cases = {
        {"topic, script", gfHtml, "topiclink,T1,,", "intro-page.html", ""},
        {"topic with anchor", gfHtml, "topiclink,T1,sec,", "intro-page.html#sec", ""},
        {"topic, word", gfWord, "topiclink,T1,,", "#_topic_intro_page", ""},
        {"topic, pdf", gfPaginated, "topiclink,T1,,", "#_topic_intro-page", ""},
        {"anchor, word", gfWord, "topiclink,T1,my sec,", "#my_sec", ""},
        {"parent", gfHtml, "navigation,parent,,", "second.html", ""},
        {"next of last", gfHtml, "navigation,next,,", "keep", ""},
        {"mail subject", gfHtml, "urltopic,mailto:ann@example.com,Hi there,",
         "mailto:ann@example.com?subject=Hi%20there", ""},
        {"blank", gfHtml, "urltopic,http://x.y/,blank,", "http://x.y/", "target=\"_blank\""},
        {"file", gfHtml, "filelink,C:\\a\\b.txt,,", "file:///C:/a/b.txt", ""},
        {"relative html", gfHtml, "filelink,docs\\b.txt,relative,", "docs/b.txt", ""},
        {"relative chm", gfChm, "filelink,docs\\it's \"b\".txt,relative,", "",
         "onclick=\"relativelnk('docs/it\\&#39;s \\x22b\\x22.txt')\" style=\"cursor:pointer\""},
        {"unknown counter", gfHtml, "counterlink,C9,,", "keep", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBuild run(c.family, "html");
        // Starts with a marker value, so cases that cannot find a target show that they leave the
        // caller's target alone.
        QString target = "keep", extras;
        TFxnEditorHelper::GetHyperlinkTargetExtraFromString(c.info, target, extras);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(extras, c.extras);
        // The link that leads nowhere also has to leave a message with the id, so the author can
        // find it.
        if (QString(c.name) == "unknown counter")
            EXPECT_TRUE(run.log.join("\n").contains("unknown counter ID: \"C9\""));
    }
}

// Separators, colons and control characters become underscores, which leaves a single path
// component. The name of the parent folder loses its first dot, and an empty name becomes one
// underscore, so the result always names a file.
TEST(SafeFileName, OneComponent) {
    const std::pair<QString, QString> cases[] = {
        {"picture.png", "picture.png"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "_."},
        {"a\\b:c", "a_b_c"},
        {QString("x\ny"), "x_y"},
        {"", "_"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FxnSafeFileName(in), out) << qPrintable(in);
}

TEST_F(EditorTest, ReadingLinksAndInsertingFiles) {
    // Starts with an old value to show that the tag is overwritten and not appended to. An address
    // that is only an anchor is taken to mean the current topic, T1.
    QString tag = "old";
    TFxnEditorHelper::DoOnReadHyperlink("#part", {}, tag);
    EXPECT_EQ(tag, "topiclink,T1,part");
    TFxnEditorHelper::DoOnReadHyperlink("http://x.y/", "", tag);
    EXPECT_EQ(tag, "urltopic,http://x.y/,");
    // A field holding a comma is quoted, so the link reads back whole.
    TFxnEditorHelper::DoOnReadHyperlink("#a,b", {}, tag);
    EXPECT_EQ(tag, "topiclink,T1,\"a,b\"");
    // Missing file: false, nothing inserted; a reader-less format: false with one warning.
    EXPECT_FALSE(editor.InsertFile(ed, "no-such-file.txt"));
    {  // a file over 256 MiB (sparse) is refused without being read
        QTemporaryFile huge(QDir::tempPath() + "/XXXXXX.txt");
        ASSERT_TRUE(huge.open());
        // One byte over the limit of 256 MiB. Resizing gives the length without writing the data,
        // so the test stays quick.
        ASSERT_TRUE(huge.resize((qint64(256) << 20) + 1));
        EXPECT_FALSE(editor.InsertFile(ed, huge.fileName()));
    }
    EXPECT_EQ(ed->Document().ItemCount(), 0);
    QTemporaryFile md(QDir::tempPath() + "/XXXXXX.md");
    ASSERT_TRUE(md.open());
    md.write("# Title");
    md.close();
    // Set up only to catch the warning. No reader is registered here, which is why the tests that
    // register readers take them back at their end.
    FakeBuild run(gfHtml);
    EXPECT_FALSE(editor.InsertFile(ed, md.fileName()));
    EXPECT_EQ(run.log.size(), 1);
    // A refused file leaves the document as it was, without even an empty paragraph.
    EXPECT_TRUE(editor.IsEmpty(&ed->Document()));
}

namespace {

// A local HTTP server answering by path; "/stall" never answers.
struct TestServer {
    // Listens on a free port of the local host. It lives in the test's own thread, so it can
    // answer only while the fetch under test lets events run.
    QTcpServer server;
    std::vector<std::unique_ptr<QTcpSocket>> kept;
    TestServer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { answer(s); });
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    void answer(QTcpSocket* s) {
        const QByteArray request = s->readAll();
        // The path is the second word of the request line. If that word is missing, value(1) gives
        // an empty path and nothing is answered.
        const QByteArray path = request.split(' ').value(1);
        // Writes a complete response with its length and then closes, so the client knows where
        // the body ends. A redirect is a response with a Location header and an empty body.
        auto reply = [&](const QByteArray& status, const QByteArray& headers,
                         const QByteArray& body) {
            s->write("HTTP/1.1 " + status +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n" + headers + "\r\n" + body);
            s->disconnectFromHost();
        };
        if (path == "/ok")
            reply("200 OK", "Content-Type: image/png\r\n",
                  TFxnEditorHelper::PlaceholderPicture()->Data());
        else if (path == "/404")
            reply("404 Not Found", {}, "nope");
        else if (path == "/to-ok")
            reply("302 Found", "Location: /ok\r\n", {});
        else if (path == "/to-file")
            reply("302 Found", "Location: file:///etc/hostname\r\n", {});
        else if (path == "/loop")
            reply("302 Found", "Location: /loop\r\n", {});
        else if (path == "/big")
            reply("200 OK", {}, QByteArray((32 << 20) + 16, 'x'));
        // "/stall": nothing
    }
};

}  // namespace

// Status 0 with no body is the sign of a download that was given up. That covers a redirect away
// from HTTP, an endless redirect, a body over 32 MiB and a server that stays silent. A 404 is a
// real answer and keeps its status and body.
TEST(PictureFetch, LimitsOfTheDownload) {
    TestServer http;
    struct Case {
        const char* path;
        int status;
        bool body;
    };
    const Case cases[] = {
        {"/ok", 200, true},  {"/404", 404, true}, {"/to-ok", 200, true}, {"/to-file", 0, false},
        {"/loop", 0, false}, {"/big", 0, false},  {"/stall", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The limit of 1500 ms is what ends the silent case.
        const TFxnHttpResult r = TFxnEditorHelper::HttpGet(http.url(c.path), 1500);
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(!r.Body.isEmpty(), c.body);
    }
}

TEST_F(EditorTest, PicturesByAddressOutsideABuild) {
    TestServer http;
    // The getter is shared by the whole process. It is replaced for a shorter time limit and set
    // back at the end of the test.
    TFxnEditorHelper::HttpGetter() = [](const QString& url) {
        return TFxnEditorHelper::HttpGet(url, 1500);
    };
    TRVGraphic ok =
        TFxnEditorHelper::DoOnRVFPictureNeeded(ed->Document(), http.url("/ok"), nullptr, -1, -1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Data(), TFxnEditorHelper::PlaceholderPicture()->Data());
    TRVGraphic missing =
        TFxnEditorHelper::DoOnRVFPictureNeeded(ed->Document(), http.url("/404"), nullptr, -1, -1);
    ASSERT_TRUE(missing);
    // A failed download still gives a picture, 50 by 50, so the document has something to show in
    // that place.
    EXPECT_EQ(missing->Size(), QSize(50, 50));
    TFxnEditorHelper::HttpGetter() = [](const QString& url) {
        return TFxnEditorHelper::HttpGet(url);
    };
}

// A picture inserted from a file becomes a library item named after the file, and the document
// refers to it by id. Without compression the bytes go in untouched, and the extension keeps its
// dot as taken from the file name.
TEST_F(EditorTest, PngInsertedWithoutCompressionKeepsItsBytes) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Photo.png";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray png = TFxnEditorHelper::PlaceholderPicture()->Data();
    f.write(png);
    f.close();
    EXPECT_TRUE(editor.InsertFile(ed, path));
    ASSERT_TRUE(project.items.contains("NEW1"));
    EXPECT_EQ(project.items["NEW1"].content, png);
    EXPECT_EQ(project.items["NEW1"].caption, "Photo");
    EXPECT_EQ(project.items["NEW1"].ext, ".png");
    // The same bytes as md5sum sees them in the file.
    QProcess md5;
    md5.start("md5sum", {path});
    ASSERT_TRUE(md5.waitForFinished());
    // md5sum prints the digest as 32 hexadecimal digits followed by the file name, so only the
    // front is compared.
    EXPECT_EQ(
        QCryptographicHash::hash(project.items["NEW1"].content, QCryptographicHash::Md5).toHex(),
        md5.readAllStandardOutput().left(32));
    EXPECT_EQ(editor.GetUsedLibraryItems(&ed->Document()), QStringList{"NEW1"});

    // With compression a bitmap is stored as PNG.
    project.compress = true;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // A bitmap is used because it has to change format, which shows in the extension and in the
    // PNG signature at the start of the content. The extension is now "png" without a dot.
    ASSERT_TRUE(image.save(dir.path() + "/Blue.bmp", "BMP"));
    EXPECT_TRUE(editor.InsertFile(ed, dir.path() + "/Blue.bmp"));
    ASSERT_TRUE(project.items.contains("NEW2"));
    EXPECT_EQ(project.items["NEW2"].ext, "png");
    EXPECT_TRUE(project.items["NEW2"].content.startsWith("\x89PNG"));
}

// The variable is not replaced first, so both writers show its label and the text reads "Version
// Version". The conditional marker is left out by both.
TEST_F(EditorTest, MarkdownAndRtfOfOwnKinds) {
    TRVDocument& doc = ed->Document();
    para("Version ");
    add(std::make_unique<TFxnRVItemLibVariable>(&doc, "Version", 0), -1)->SetLibItemId("VAR");
    condition("IF", "HTML");
    para("after");
    add(std::make_unique<TFxnRVPageNumberItem>(&doc, "", 0));
    auto* toc = add(std::make_unique<TFxnRVTocNumberItem>(&doc, "", 0));
    toc->TopicHelpId = "intro";
    toc->PageNumber = "7";
    const QString md = editor.GetContentAsMarkdown(&doc);
    EXPECT_TRUE(md.contains("Version Version")) << qPrintable(md);
    EXPECT_FALSE(md.contains("IF HTML"));
    // A CommonMark reader takes it.
    QProcess cmark;
    // An independent reader takes the output through its standard input. Closing the write channel
    // is needed, as the program reads to the end before it answers.
    cmark.start("cmark-gfm", {"--extension", "table"});
    ASSERT_TRUE(cmark.waitForStarted());
    cmark.write(md.toUtf8());
    cmark.closeWriteChannel();
    ASSERT_TRUE(cmark.waitForFinished());
    EXPECT_EQ(cmark.exitCode(), 0);
    EXPECT_TRUE(cmark.readAllStandardOutput().contains("<p>after</p>"));

    QByteArray rtf;
    QBuffer buffer(&rtf);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveRTFToStream(doc, buffer));
    // A page number is a field that the word processor fills in, so its result is empty here. The
    // reference to a topic already carries the known page, 7. The backslash of the field's switch
    // is doubled, as RTF needs for a literal one.
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst PAGE}{\\fldrslt }}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst PAGEREF _topic_intro \\\\h }{\\fldrslt 7}}"));
    EXPECT_FALSE(rtf.contains("IF HTML"));
    EXPECT_TRUE(rtf.contains("Version"));
}

TEST_F(EditorTest, PictureAtTheCaretAndNeutralResults) {
    TRVDocument& doc = ed->Document();
    auto pic = std::make_unique<TRVGraphicItemInfo>(&doc);
    pic->Image = TFxnEditorHelper::PlaceholderPicture();
    pic->ImageWidth = 200;
    pic->ImageHeight = 100;
    add(std::move(pic));
    ed->SetCaret(0, 0);
    // The last argument keeps the proportions: 200 by 100 set to a width of 300 gives a height of
    // 150.
    editor.SetCurrentPictureWidth(ed, 300, true);
    EXPECT_EQ(editor.GetCurrentPictureWidth(ed, false), 300);
    EXPECT_EQ(editor.GetCurrentPictureHeight(ed, false), 150);
    doc.RootProperties.DocumentPixelsPerInch = 144;
    // At 144 pixels per inch, 150 document pixels are 150 * 96 / 144 = 100 pixels at 96 per inch,
    // which the flag asks for.
    EXPECT_EQ(editor.GetCurrentPictureHeight(ed, true), 100);
    editor.SetCurrentPictureAltText(ed, "alt");
    EXPECT_EQ(editor.GetCurrentPictureAltText(ed), "alt");
    EXPECT_FALSE(editor.IsEmpty(&doc));
    // No document: the neutral results, nothing changed.
    EXPECT_EQ(editor.GetCurrentPictureWidth(nullptr, false), 0);
    EXPECT_EQ(editor.GetCurrentPictureVAlign(nullptr), rvvaBaseline);
    EXPECT_FALSE(editor.IsEmpty(nullptr));
    EXPECT_FALSE(editor.InsertFile(nullptr, "x.txt"));
    EXPECT_TRUE(editor.ReplaceLibraryItems(nullptr));
    EXPECT_TRUE(editor.GetContentAsText(nullptr).isEmpty());
    EXPECT_TRUE(editor.ConvertSelectionToSnippet(ed, false).isEmpty());  // no selection
    EXPECT_EQ(project.created, 0);
    doc.Clear();
    // One paragraph without text still counts as an empty document, while the picture above made
    // it non-empty.
    para("");
    EXPECT_TRUE(editor.IsEmpty(&doc));
}

// A link is kept as one text: its kind, then its parameters, separated by commas. The kind is read
// in any case of letters, and a plain address without a kind is an internet link. The description
// looks up the topic's caption in the project.
TEST(HyperlinkInfo, TextFormAndDescription) {
    struct Case {
        QString text, description;
        TFxnHyperlinkKind kind;
    };
    const Case cases[] = {
        {"http://x.y/a", "Internet: http://x.y/a", TFxnHyperlinkKind::hlkInternetMail},
        {"TopicLink,T1,,", "Topic: Caption T1", TFxnHyperlinkKind::hlkTopic},
        {"navigation,next,sibling,", "Navigation: Next topic (Sibling)",
         TFxnHyperlinkKind::hlkNavigation},
        {"urltopic,mailto:ann@example.com,Hi,", "E-Mail: ann@example.com - Subject: Hi",
         TFxnHyperlinkKind::hlkInternetMail},
        {"filelink,a.txt,relative,", "File: a.txt (Relative)", TFxnHyperlinkKind::hlkFile},
    };
    FixtureProject project;
    FxnSetEditorProject(&project);
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(TFxnEditorHelper::GetHyperlinkInfoFromString(c.text).Kind, c.kind);
        EXPECT_EQ(TFxnEditorHelper::GetHyperlinkDetailedTextFromString(c.text), c.description);
    }
    TFxnHyperlinkInfo info;
    // The address contains a comma, the separator of the text form. Writing and reading it back
    // has to give it whole.
    info.Param1 = "http://x.y/?a=1,2";
    const QString text = TFxnEditorHelper::SetHyperlinkInfoToString(info);
    EXPECT_EQ(TFxnEditorHelper::GetHyperlinkInfoFromString(text).Param1, info.Param1);
    FxnSetEditorProject(nullptr);
}

// A Word field is spread over several runs, so the item writes a part before its own run, the
// result inside it and a part after it. The test makes the three calls in the order a writer
// would.
TEST_F(EditorTest, WordFieldsOfPageNumbers) {
    TRVDocument& doc = ed->Document();
    TRVDocXSavingData sd(nullptr);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    TFxnRVTotalPagesNumberItem total(&doc);
    TFxnRunningBuildScope build;
    TFxnRunningBuild& h = build.Build();
    h.Family = [] { return gfPaginated; };
    h.TotalPageNumber = [] { return 12; };
    total.SaveOOXMLBeforeRun(b, doc, 0, sd, false);
    total.SaveOOXML(b, doc, 0, sd, false);
    total.SaveOOXMLAfterRun(b, doc, 0, sd, false);
    // Clearing the handlers ends the paginated build although the scope object still exists, which
    // the page number check below depends on.
    h = {};
    EXPECT_EQ(out, QByteArray("<w:r><w:fldChar w:fldCharType=\"begin\" /></w:r>"
                              "<w:r><w:instrText xml:space=\"preserve\">NUMPAGES  \\* Arabic  \\* "
                              "MERGEFORMAT</w:instrText></w:r>"
                              "<w:r><w:fldChar w:fldCharType=\"separate\" /></w:r>"
                              "<w:t>12</w:t><w:r><w:fldChar w:fldCharType=\"end\" /></w:r>"));
    // Outside a paginated build the page number is empty.
    TFxnRVPageNumberItem page(&doc);
    out.clear();
    // The buffer still stands at the end of the earlier output, so its position goes back along
    // with the cleared bytes.
    b.seek(0);
    page.SaveOOXML(b, doc, 0, sd, false);
    EXPECT_EQ(out, QByteArray("<w:t></w:t>"));
}

// Empty paragraphs at both ends are dropped, so the text comes first and no non-breaking space
// line ends the export. The second document checks that a first paragraph with text is not dropped
// as well.
TEST_F(EditorTest, MarkdownLosesTheEmptyFirstAndLastParagraphs) {
    para("");
    para("Text");
    para("");
    const QString md = editor.GetContentAsMarkdown(&ed->Document());
    EXPECT_TRUE(md.startsWith("Text")) << qPrintable(md);
    EXPECT_FALSE(md.endsWith("&nbsp;\r\n")) << qPrintable(md);
    ed->Document().Clear();
    para("Text");
    EXPECT_TRUE(editor.GetContentAsMarkdown(&ed->Document()).startsWith("Text"));
}

TEST_F(EditorTest, StyleTemplateAppliedToTheSelection) {
    TRVStyle& st = *ed->Document().GetRVStyle();
    TRVStyleTemplate& centred = st.StyleTemplates.Add();
    centred.Name = "Centred";
    centred.Kind = rvstkPara;
    centred.ParaStyle.Alignment = rvaCenter;
    // A template passes on only the properties listed as valid. Without this line the centring
    // would be set but not applied.
    centred.ValidParaProperties.Include(rvpiAlignment);
    para("one");
    para("two");
    // A caret without a selection stands for its paragraph, here the second one.
    ed->SetCaret(1, 1);
    editor.ApplyStyleToSelection(ed, centred.Id);
    const TCustomRVItemInfo* two = ed->Document().GetItem(1);
    EXPECT_EQ(st.ParaStyles[size_t(two->ParaNo)].Alignment, rvaCenter);
    EXPECT_EQ(st.ParaStyles[size_t(two->ParaNo)].StyleTemplateId, centred.Id);
    // Both paragraphs began in the same style. The first keeps its alignment, so the template was
    // applied to another style and not written into the shared one.
    EXPECT_EQ(st.ParaStyles[size_t(ed->Document().GetItem(0)->ParaNo)].Alignment, rvaLeft);
    // An unknown id changes nothing.
    const size_t count = st.ParaStyles.size();
    editor.ApplyStyleToSelection(ed, 987654);
    EXPECT_EQ(st.ParaStyles.size(), count);
}

// The picture's bytes are written to the export folder, and the link uses the path relative to the
// output. The angle brackets keep such a path valid in Markdown even if it has spaces.
TEST_F(EditorTest, LibraryPicturesOfMarkdownBuilds) {
    TRVDocument& doc = ed->Document();
    project.items["PIC"] = Item{
        "Shot", fxnLibPicture, fxnSrcStored, "png", TFxnEditorHelper::PlaceholderPicture()->Data(),
        {}};
    auto pic = std::make_unique<TRVGraphicItemInfo>(&doc);
    pic->Image = TFxnEditorHelper::PlaceholderPicture();
    pic->ItemText = "PIC";
    pic->Alt = "a shot";
    add(std::move(pic));
    FakeBuild run(gfMarkdown, "markdown");
    QTemporaryDir out;
    run.exportDir = out.path() + "/lib/";
    const QString md = editor.GetContentAsMarkdown(&doc);
    EXPECT_TRUE(md.contains("![a shot](<lib/Shot.png>)")) << qPrintable(md);
    EXPECT_TRUE(QFile::exists(run.exportDir + "Shot.png"));
}

// The XML form has to hold the same content as the native stream, so the two are compared in that
// stream's bytes. A well-formed file with another root element is refused, even if it contains an
// element of the right name.
TEST_F(EditorTest, XmlFormRoundTrips) {
    TRVDocument& doc = ed->Document();
    para("Intro");
    condition("IF", "HTML");
    add(std::make_unique<TFxnRVItemLibVariable>(&doc, "Version", 0), -1)->SetLibItemId("VAR");
    QTemporaryDir dir;
    const QString path = dir.path() + "/doc.xml";
    ASSERT_TRUE(editor._SaveToXml(&doc, path));
    TRVEditor* back = editor.CreateTemporaryEditor();
    ASSERT_TRUE(editor._LoadFromXml(back, path));
    EXPECT_EQ(SaveRVFToBytes(back->Document()), SaveRVFToBytes(doc));
    QFile other(dir.path() + "/other.xml");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("<html><rvf>AAAA</rvf></html>");
    other.close();
    EXPECT_FALSE(editor._LoadFromXml(back, other.fileName()));
    editor.DestroyTemporaryEditor(back);
}

// The marks are editing aids drawn around the label: a zig-zag below a variable and a red frame
// for a counter whose item is gone. The probed pixels lie on these marks inside the rectangles
// passed to Paint.
TEST_F(EditorTest, VariableAndCounterMarks) {
    TRVDocument& doc = ed->Document();
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TRVDisplayContext ctx;
    ctx.Canvas = &painter;
    TFxnRVItemLibVariable var(&doc, "Version", 0);
    var.SetLibItemId("VAR");
    EXPECT_TRUE(var.Paint(ctx, doc, QRectF(0, 0, 80, 20)));
    TFxnRVItemLibCounter gone(&doc, "Figure", 0);
    gone.SetLibItemId("MISSING");
    EXPECT_TRUE(gone.Paint(ctx, doc, QRectF(100, 0, 80, 20)));
    painter.end();
    // The zig-zag of a variable, and the red frame of a deleted counter.
    EXPECT_EQ(image.pixelColor(0, 18), QColor(0x99, 0x00, 0x99));
    EXPECT_EQ(image.pixelColor(100, 5), QColor(Qt::red));
    // In a report only the layout's label remains.
    FakeBuild run(gfPaginated, "pdf");
    // False tells the caller that the item has drawn nothing.
    EXPECT_FALSE(var.Paint(ctx, doc, QRectF(0, 0, 80, 20)));
}

// The registered readers insert at the caret: what the editor held stays before the file's text.
TEST_F(EditorTest, RegisteredReadersInsertAtTheCaret) {
    // Registers a reader for each format. They stay for the whole process, so the end of the test
    // sets them back to none.
    FxnRegisterEditorReaders();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {"a.md", "# Read *Markdown*\n\n- item one\n", "item one"},
        {"a.html", "<html><body><h2>Read HTML</h2><p>para two</p></body></html>", "para two"},
        {"a.rtf", "{\\rtf1\\ansi {\\b Read RTF} body three\\par}", "body three"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        editor.Clear(ed);
        para("Before");
        // Clearing and adding a paragraph does not place the caret where the file should go, so it
        // is moved behind "Before" first.
        editor.MoveCarretToEnd(ed);
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_TRUE(editor.InsertFile(ed, f.fileName())) << c.name;
        const QString text = editor.GetContentAsText(&ed->Document());
        EXPECT_TRUE(text.startsWith("Before")) << c.name << text.toStdString();
        // The text is looked for behind "Before" and not at a fixed position, because the formats
        // differ in the paragraphs they make.
        EXPECT_GT(text.indexOf(c.text), text.indexOf("Before")) << c.name << text.toStdString();
    }
    // A relative link of a Markdown file stays as written (not made into a path of its folder).
    editor.Clear(ed);
    QFile link(dir.filePath("link.md"));
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.write("See [next](other.html).\n");
    link.close();
    EXPECT_TRUE(editor.InsertFile(ed, link.fileName()));
    QString css;
    const QString html = editor.GetContentAsHtml(&ed->Document(), css);
    EXPECT_TRUE(html.contains("other.html")) << html.toStdString();
    EXPECT_FALSE(html.contains(dir.path())) << html.toStdString();
    // Bytes of another form: false, the editor keeps its content.
    editor.Clear(ed);
    para("Kept");
    // The extension picks the RTF reader, but the bytes lack its signature. The check on the texts
    // shows that a failed read leaves nothing half inserted.
    QFile bad(dir.filePath("bad.rtf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not rtf at all");
    bad.close();
    EXPECT_FALSE(editor.InsertFile(ed, bad.fileName()));
    EXPECT_EQ(texts(), QStringList{"Kept"});
    for (TFxnEditorReaderFormat f : {frfRTF, frfDocX, frfMarkdown, frfHTML})
        TFxnEditor::RegisterReader(f, nullptr);
}

// Links typed into running text are items of their own in a jump style: the text before and
// after keeps its style and carries no link, and two links in a row stay two.
TEST_F(EditorTest, InsertedLinksAreItemsOfTheirOwn) {
    para("See ");
    // Position 4 is the end of "See ". Each insertion leaves the caret behind the new text, so the
    // calls add up from left to right.
    ed->SetCaret(0, 4);
    editor.InsertHyperLinkToTopicId(ed, "Setup", "T1");
    editor.InsertHyperLinkToUrl(ed, "site", "https://example.org/");
    ed->InsertText(" now");
    const TRVDocument& doc = ed->Document();
    const TRVStyle& st = *doc.GetRVStyle();
    // Two neighbouring links with the same style would fit into one item; they stay apart because
    // their tags lead to different targets.
    ASSERT_EQ(doc.ItemCount(), 4);
    EXPECT_EQ(doc.GetItem(0)->ItemText, "See ");
    EXPECT_EQ(doc.GetItem(1)->ItemText, "Setup");
    EXPECT_EQ(doc.GetItem(2)->ItemText, "site");
    EXPECT_EQ(doc.GetItem(3)->ItemText, " now");
    EXPECT_FALSE(st.TextStyles[size_t(doc.GetItem(0)->StyleNo)].Jump);
    EXPECT_TRUE(st.TextStyles[size_t(doc.GetItem(1)->StyleNo)].Jump);
    EXPECT_EQ(doc.GetItem(1)->StyleNo, doc.GetItem(2)->StyleNo);  // one jump style, added once
    EXPECT_FALSE(st.TextStyles[size_t(doc.GetItem(3)->StyleNo)].Jump);
    // Typing after a link goes on in the normal style and without the link's target.
    EXPECT_TRUE(doc.GetItem(3)->Tag.isEmpty());
    const TFxnHyperlinkInfo topic =
        TFxnEditorHelper::GetHyperlinkInfoFromString(doc.GetItem(1)->Tag);
    EXPECT_EQ(topic.Kind, TFxnHyperlinkKind::hlkTopic);
    EXPECT_EQ(topic.Param1, "T1");
    EXPECT_EQ(TFxnEditorHelper::GetHyperlinkInfoFromString(doc.GetItem(2)->Tag).Param1,
              "https://example.org/");
}

// Links read from a file take the editor's "Hyperlink" template over their own formatting, and
// the link styles of one insert are those of the next: inserting the same links again, or links
// to a thousand topics, adds no text style.
TEST_F(EditorTest, InsertedLinksShareTheirTemplatedStyles) {
    FxnRegisterEditorReaders();
    TRVStyle& st = *ed->Document().GetRVStyle();
    // The template has to be in the document before the files are read, because the readers look
    // it up by name.
    st.StyleTemplates.AddStandardStyleTemplates();
    const TRVStyleTemplate* hyperlink = st.Templates().FindByName("Hyperlink");
    ASSERT_NE(hyperlink, nullptr);
    QTemporaryDir dir;
    // Writes the bytes to a file and inserts it at the end of the document, so calling it twice
    // puts the same content in twice.
    const auto insert = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        editor.MoveCarretToEnd(ed);
        return editor.InsertFile(ed, f.fileName());
    };
    // The style of the first item of that text.
    const auto styleOf = [&](const QString& text) -> const TFontInfo* {
        for (int i = 0; i < ed->Document().ItemCount(); ++i)
            if (ed->Document().GetItem(i)->ItemText == text &&
                ed->Document().GetItem(i)->StyleNo >= 0)
                return &st.TextStyles[size_t(ed->Document().GetItem(i)->StyleNo)];
        return nullptr;
    };
    // The same two links in three formats, one of them inside bold text. The template gives both
    // the underline, and only the second has to keep its bold.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a.md", "See [plain](#p) and **[bold](https://a.b/)** here.\n\nMore [plain](#q).\n"},
        {"a.html",
         "<html><body><p>See <a href=\"#p\">plain</a> and <b><a href=\"https://a.b/\">bold</a>"
         "</b> here.</p></body></html>"},
        {"a.rtf",
         "{\\rtf1\\ansi See {\\field{\\*\\fldinst HYPERLINK \"https://a.b/p\"}{\\fldrslt plain}} "
         "and {\\b {\\field{\\*\\fldinst HYPERLINK \"https://a.b/\"}{\\fldrslt bold}}} "
         "here.\\par}"},
    };
    for (const Case& c : cases) {
        editor.Clear(ed);
        ASSERT_TRUE(insert(c.name, c.bytes)) << c.name;
        // Counted after the first insertion. The second one has to find its styles among these and
        // add none.
        const size_t styles = st.TextStyles.size();
        for (const char* text : {"plain", "bold"}) {
            const TFontInfo* f = styleOf(text);
            ASSERT_NE(f, nullptr) << c.name << " " << text;
            EXPECT_TRUE(f->Jump) << c.name << " " << text;
            EXPECT_EQ(f->StyleTemplateId, hyperlink->Id) << c.name << " " << text;
            EXPECT_TRUE(f->Style.Has(fsUnderline)) << c.name << " " << text;
            EXPECT_EQ(f->Style.Has(fsBold), QByteArray(text) == "bold") << c.name << " " << text;
        }
        ASSERT_TRUE(insert(c.name, c.bytes)) << c.name;
        EXPECT_EQ(st.TextStyles.size(), styles) << c.name;
    }
    // A thousand topics' links in the styles the first insert made.
    editor.Clear(ed);
    ASSERT_TRUE(insert("a.md", cases[0].bytes));
    const size_t styles = st.TextStyles.size();
    QByteArray many;
    // The thousand links have different targets but the same look. The target is kept with the
    // item and not in the style, so the number of styles must not grow.
    for (int i = 0; i < 1000; ++i)
        many += "Go to [Topic " + QByteArray::number(i) + "](#t" + QByteArray::number(i) + ").\n\n";
    ASSERT_TRUE(insert("many.md", many));
    EXPECT_EQ(st.TextStyles.size(), styles);
    const TFontInfo* last = styleOf("Topic 999");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->StyleTemplateId, hyperlink->Id);
    for (TFxnEditorReaderFormat f : {frfRTF, frfDocX, frfMarkdown, frfHTML})
        TFxnEditor::RegisterReader(f, nullptr);
}

// Highlighting the selection: the code's text stays, keywords get a colour of their own, and the
// lines become line breaks of one paragraph unless the setting keeps them paragraphs.
// The program's services the key handlers and the highlighter use, in a global container of
// their own for the time of a test.
struct EditorServices {
    // Shared with the container, so a test can change a setting here and the services see it.
    std::shared_ptr<TFxnCliOptionsSettings> settings = std::make_shared<TFxnCliOptionsSettings>();
    EditorServices() {
        // Removes what an earlier test left in the global container, so the registrations begin
        // from nothing. The destructor does the same for the tests that follow.
        container::ServiceLocator::reset();
        container::Container& c = container::ServiceLocator::global();
        c.registerFactory<IFxnCliOptionsSettings>(container::Lifetime::SingleInstance,
                                                  "TFxnCliOptionsSettings",
                                                  [s = settings] { return s; });
        c.registerSingleton<IFxnCliServiceEvents, TFxnCliServiceEvents>("TFxnCliServiceEvents");
        c.registerFactory<IFxnCliServiceSyntaxHighlighter>(
            container::Lifetime::SingleInstance, "TFxnCliServiceSyntaxHighlighter", [&c] {
                // The highlighter looks up its own services through the container, so it is given
                // the container before it is handed out.
                auto h = std::make_shared<TFxnCliServiceSyntaxHighlighter>();
                h->inject(c);
                return h;
            });
        c.build();
        // The colours of the shipped language files.
        settings->SetSyntaxHighlightersUserPath(qEnvironmentVariable("FXN_SOURCE_DIR") +
                                                "/system/Syntax/");
    }
    ~EditorServices() { container::ServiceLocator::reset(); }
    IFxnCliServiceEvents& events() {
        return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    }
};

TEST_F(EditorTest, SyntaxHighlightingReplacesTheSelection) {
    FxnRegisterEditorReaders();
    EditorServices services;
    // Sets the document back to three paragraphs of code. It is called before each pass, as
    // highlighting replaces the selected text.
    const auto code = [&] {
        editor.Clear(ed);
        para("int main() {");
        para("    return 0;");
        para("}");
    };
    // Paragraphs with text (replacing the whole document leaves its empty last paragraph).
    const auto paragraphs = [&] {
        int n = 0;
        for (int i = 0; i < ed->Document().ItemCount(); ++i)
            n += ed->Document().GetItem(i)->IsParaStart() &&
                         !ed->Document().GetItem(i)->ItemText.isEmpty()
                     ? 1
                     : 0;
        return n;
    };
    // Returns -100 for a word that is not an item of its own. The check that the number is at
    // least 0 therefore also proves that the keyword was split off.
    const auto styleOf = [&](const QString& word) {
        const TRVDocument& doc = ed->Document();
        for (int i = 0; i < doc.ItemCount(); ++i)
            if (doc.GetItem(i)->ItemText.trimmed() == word) return doc.GetItem(i)->StyleNo;
        return -100;
    };
    for (const bool convert : {true, false}) {
        SCOPED_TRACE(convert);
        services.settings->SetSyntaxHighlighterConvertParagraphs(convert);
        code();
        ed->SelectAll();
        editor.SyntaxHighlightSelection(ed, "CandCPlusPlus");
        EXPECT_EQ(editor.GetContentAsText(&ed->Document()).remove('\r').trimmed(),
                  "int main() {\n    return 0;\n}");
        // With the setting on, the three lines become one paragraph with line breaks; with it off
        // they stay three. The plain text is the same both ways.
        EXPECT_EQ(paragraphs(), convert ? 1 : 3);
        // Keywords share a style that names do not have.
        EXPECT_GE(styleOf("return"), 0);
        EXPECT_EQ(styleOf("return"), styleOf("int"));
        // If highlighting did nothing, the words would not be separate items, and names and
        // keywords would share a style.
        EXPECT_NE(styleOf("return"), styleOf("main"));
    }
    // No selection, or a language nobody knows: nothing changes.
    code();
    // A caret alone is no selection, so there is nothing to highlight.
    ed->SetCaret(0, 2);
    editor.SyntaxHighlightSelection(ed, "CandCPlusPlus");
    EXPECT_EQ(texts(), (QStringList{"int main() {", "    return 0;", "}"}));
    ed->SelectAll();
    editor.SyntaxHighlightSelection(ed, "NoSuchLanguage");
    EXPECT_EQ(texts(), (QStringList{"int main() {", "    return 0;", "}"}));
    for (TFxnEditorReaderFormat f : {frfRTF, frfDocX, frfMarkdown, frfHTML})
        TFxnEditor::RegisterReader(f, nullptr);
}

// The heading level rule: promoting and demoting from each kind of paragraph.
TEST_F(EditorTest, HeadingLevelsPromotedAndDemoted) {
    TRVStyle& st = *ed->Document().GetRVStyle();
    // The ids are given out by the collection, so they are kept by name for use in the cases.
    QMap<QString, int> ids;
    for (const QString& name : {QString("Normal"), QString("heading 1"), QString("heading 3"),
                                QString("heading 9"), QString("Quote")}) {
        TRVStyleTemplate& t = st.StyleTemplates.Add();
        t.SetName(name);
        ids[name] = t.Id;
    }
    // Promoting goes up one level and stops at 1; demoting goes down one, and from level 9 it
    // gives 2. Text that is no heading becomes 1 or 2. The function only works out the number, so
    // no template for the levels 4 and 8 is needed here.
    struct Case {
        const char* from;  // none: no template
        bool promote;
        int level;
    } cases[] = {
        {nullptr, true, -1},    {"Normal", true, 1},     {"Normal", false, 2},
        {"Quote", true, 1},     {"heading 1", true, 1},  {"heading 1", false, 2},
        {"heading 3", true, 2}, {"heading 3", false, 4}, {"heading 9", false, 2},
        {"heading 9", true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from ? c.from : "none") +
                     (c.promote ? " promoted" : " demoted"));
        editor.Clear(ed);
        para("Title");
        ed->SetCaret(0, 2);
        if (c.from) editor.ApplyStyleToSelection(ed, ids[c.from]);
        // Without a template at the caret the answer is -1, which is no level.
        EXPECT_EQ(TFxnEditorHelper::HeadingLevelAfter(*ed, c.promote), c.level);
    }
}

// Keys of an editing control: style shortcuts from the keyboard settings, the keyword and
// completion events with the word at the caret, the context menu key.
TEST_F(EditorTest, KeysOfTheEditingControl) {
    EditorServices services;
    TRVStyle& st = *ed->Document().GetRVStyle();
    QMap<QString, int> ids;
    for (const QString& name :
         {QString("Normal"), QString("heading 1"), QString("heading 2"), QString("heading 3")}) {
        TRVStyleTemplate& t = st.StyleTemplates.Add();
        t.SetName(name);
        ids[name] = t.Id;
    }
    QObject control;
    QStringList heard;
    // Each handler notes whether it got the control that the key was pressed in, so the "1" in the
    // expected lines means the right sender.
    const auto popup = [&](QObject* o) { heard << QString("popup %1").arg(o == &control); };
    const auto keyword = [&](QObject* o, QString w) {
        heard << QString("keyword %1 %2").arg(o == &control).arg(w);
    };
    const auto complete = [&](QObject* o, QString w) {
        heard << QString("complete %1 %2").arg(o == &control).arg(w);
    };
    services.events().OnPopupNeededForRVEditor().Add(popup);
    services.events().OnAddWordToKeywords().Add(keyword);
    services.events().OnAutoCompletionNeeded().Add(complete);
    // Reads the template's name at the caret; it stays empty if there is none.
    const auto templateAtCaret = [&] {
        int id = -1;
        QString name;
        TFxnEditorHelper::GetCurrentStyleTemplateInfo(*ed, id, name);
        return name;
    };
    para("Getting started quickly");
    // Position 10 lies inside "started", which begins at 8. The events have to carry the whole
    // word although the caret is in its middle.
    ed->SetCaret(0, 10);
    // The cases build on one another, since the paragraph keeps its template: heading 3 is
    // promoted to 2, demoted back to 3, then set to Normal and to heading 1. The last key changes
    // nothing and so still finds heading 1.
    struct Case {
        std::uint16_t key;
        std::uint8_t shift;
        const char* result;  // the template at the caret afterwards
        bool consumed;
    } cases[] = {
        {'3', ssCtrl | ssAlt, "heading 3", true},
        {0x25, ssAlt | ssShift, "heading 2", true},  // promote
        {0x27, ssAlt | ssShift, "heading 3", true},  // demote
        {'N', ssCtrl | ssShift, "Normal", true},
        {'1', ssCtrl | ssAlt, "heading 1", true},
        {'1', ssCtrl, "heading 1", false},  // no shortcut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        std::uint16_t key = c.key;
        TFxnEditorHelper::DoOnKeyDown(*ed, &control, key, c.shift);
        EXPECT_EQ(templateAtCaret(), c.result);
        // A handled key is set to 0, which tells the control not to process it. An unknown key
        // comes back as it was.
        EXPECT_EQ(key == 0, c.consumed);
    }
    // Style shortcuts raise none of the three events.
    EXPECT_TRUE(heard.isEmpty());
    std::uint16_t key = 'K';
    TFxnEditorHelper::DoOnKeyDown(*ed, &control, key, ssCtrl);
    key = 93;
    TFxnEditorHelper::DoOnKeyDown(*ed, &control, key, 0);
    EXPECT_EQ(key, 93);  // the menu key goes on to the control
    QChar ch = ' ';
    // Ctrl+Space asks for completion and is swallowed, so no blank is typed. A plain space passes
    // through.
    TFxnEditorHelper::DoOnKeyPress(*ed, &control, ch, ssCtrl);
    EXPECT_EQ(ch, QChar(0));
    ch = ' ';
    TFxnEditorHelper::DoOnKeyPress(*ed, &control, ch, 0);
    EXPECT_EQ(ch, QChar(' '));
    EXPECT_EQ(heard, (QStringList{"keyword 1 started", "popup 1", "complete 1 started"}));
}

// Tab and Shift+Tab at a paragraph's start change its indents, at a list item's start its level.
TEST_F(EditorTest, TabIndentsParagraphsAndListLevels) {
    TRVStyle& st = *ed->Document().GetRVStyle();
    // Going in, the first-line indent grows before the left one: 0/0 gives 0/48, then 48/48. The
    // left indent stops at 480, so 460 gives 480 and a further step reports false. Going back, the
    // first-line indent is cleared first, and 30 minus 48 stops at 0.
    struct Case {
        int left, first, step;
        bool acts;
        int leftAfter, firstAfter;
    } cases[] = {
        {96, 20, -48, true, 96, 0},  // the first-line indent goes before the left indent
        {96, 0, -48, true, 48, 0},  {30, -20, -48, true, 0, 0},   {0, 0, -48, false, 0, 0},
        {0, 0, 48, true, 0, 48},  // a first-line indent before the left indent grows
        {0, 48, 48, true, 48, 48},  {460, 48, 48, true, 480, 48}, {480, 48, 48, false, 480, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.first << " " << c.step);
        editor.Clear(ed);
        TParaInfo p;
        p.LeftIndent = c.left;
        p.FirstIndent = c.first;
        // Each case adds a paragraph style of its own, and the text uses the one just added, the
        // last in the list.
        st.ParaStyles.push_back(p);
        ed->Document().AddText("Body text", 0, int(st.ParaStyles.size()) - 1);
        ed->SetCaret(0, 0);
        EXPECT_EQ(TFxnEditorHelper::IndentAtCaret(*ed, c.step), c.acts);
        // The style is looked up again through the item, since the change may have moved the
        // paragraph to another style.
        const TParaInfo& now = st.ParaStyles[size_t(ed->Document().GetItem(0)->ParaNo)];
        EXPECT_EQ(now.LeftIndent, c.leftAfter);
        EXPECT_EQ(now.FirstIndent, c.firstAfter);
    }
    // Inside the text, on an empty paragraph or with a selection nothing happens; a consumed Tab
    // is the one that acted.
    editor.Clear(ed);
    para("Body text");
    para("");
    ed->SetCaret(0, 3);
    EXPECT_FALSE(TFxnEditorHelper::IndentAtCaret(*ed, 48));
    ed->SetCaret(1, 0);
    EXPECT_FALSE(TFxnEditorHelper::IndentAtCaret(*ed, 48));
    // The selection starts at the paragraph's start, so it is the selection that lets the Tab
    // through.
    ed->SetSelection({0, 0}, {0, 4});
    QChar tab = '\t';
    TFxnEditorHelper::DoOnKeyPress(*ed, nullptr, tab, 0);
    EXPECT_EQ(tab, QChar('\t'));
    ed->SetCaret(0, 0);
    TFxnEditorHelper::DoOnKeyPress(*ed, nullptr, tab, 0);
    EXPECT_EQ(tab, QChar(0));

    // A list of two levels.
    editor.Clear(ed);
    // Two levels, numbered 0 and 1, so one step in is possible and a second is not.
    TRVListInfo list;
    list.Levels.resize(2);
    st.ListStyles.push_back(list);
    auto marker = std::make_unique<TRVMarkerItemInfo>(&ed->Document());
    marker->ListNo = int(st.ListStyles.size()) - 1;
    auto* m = marker.get();
    ed->Document().AddItem(std::move(marker), 0);
    ed->Document().AddText("Point", 0, -1);
    // The marker is item 0, and the text after it is item 1. Its first position is the start of
    // the list item's text.
    ed->SetCaret(1, 0);
    EXPECT_TRUE(TFxnEditorHelper::IndentAtCaret(*ed, 48));
    EXPECT_EQ(m->Level, 1);
    // At the last level the call reports false, and the paragraph's indents do not take over.
    EXPECT_FALSE(TFxnEditorHelper::IndentAtCaret(*ed, 48));  // no deeper level
    EXPECT_TRUE(TFxnEditorHelper::IndentAtCaret(*ed, -48));
    EXPECT_EQ(m->Level, 0);
    EXPECT_FALSE(TFxnEditorHelper::IndentAtCaret(*ed, -48));
}

// Scrolling to the selection asks the editor's view to show the lines from its start to its end.
TEST_F(EditorTest, ScrollingAsksTheViewForTheSelectedLines) {
    // Enough lines for the selected ones to have others above and below them, so a rectangle over
    // the whole document would not pass.
    for (int i = 0; i < 30; ++i) para(QString("Line number %1").arg(i));
    TRVDocLayout layout(ed->Document(), *ed->Document().GetRVStyle());
    layout.Format(6 * 1152);
    struct View : IFxnEditorView {
        const TRVDocLayout* layout = nullptr;
        std::vector<QRectF> asked;
        const TRVDocLayout* Layout() override { return layout; }
        void ScrollToVisible(const QRectF& r) override { asked.push_back(r); }
    } view;
    // The view answers with this layout, which was formatted above from the same document and has
    // to match it.
    view.layout = &layout;
    TFxnEditorHelper::RegisterView(ed, &view);
    ed->SetCaret(20, 2);
    TFxnEditorHelper::ScrollToSelection(*ed);
    EXPECT_TRUE(view.asked.empty());  // nothing selected
    // The selection runs backwards, from item 24 up to 20. The rectangle still has to start at the
    // upper line and end at the lower one.
    ed->SetSelection({24, 3}, {20, 1});
    TFxnEditorHelper::ScrollToSelection(*ed);
    ASSERT_EQ(view.asked.size(), 1u);
    const QRectF r = view.asked[0];
    const TRVDocument& doc = ed->Document();
    EXPECT_NEAR(r.top(), layout.ItemRect(&doc, 20).top(), 1);
    EXPECT_NEAR(r.bottom(), layout.ItemRect(&doc, 24).bottom(), 1);
    // Allows for the one unit of rounding, but not for the line above being included.
    EXPECT_GT(r.top(), layout.ItemRect(&doc, 19).bottom() - 1);
    // The view is a local object, so it is taken out of the register before it goes. Without a
    // view, scrolling does nothing.
    TFxnEditorHelper::RegisterView(ed, nullptr);
    TFxnEditorHelper::ScrollToSelection(*ed);
    EXPECT_EQ(view.asked.size(), 1u);
}

// Image maps and barcodes are pictures to the RTF and Markdown writers.
TEST_F(EditorTest, ImageMapsAndBarcodesArePicturesInRtfAndMarkdown) {
    TRVDocument& doc = ed->Document();
    para("Map:");
    add(std::make_unique<TFxnRVItemImageMap>(&doc, TFxnEditorHelper::PlaceholderPicture(),
                                             rvvaBaseline),
        -1)
        ->ItemText = "MAP";
    para("Code:");
    // The barcode has no library item and is exported as a picture from the image it holds.
    add(std::make_unique<TFxnRVItemBarCode>(&doc, TFxnEditorHelper::PlaceholderPicture(),
                                            rvvaBaseline),
        -1);
    QByteArray rtf;
    QBuffer buffer(&rtf);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveRTFToStream(doc, buffer));
    // Both items have to come out as a picture group. One missing would mean that its kind was
    // passed over by the writer.
    EXPECT_EQ(rtf.count("{\\pict"), 2) << rtf.left(2000).constData();
    const QString md = editor.GetContentAsMarkdown(&doc);
    EXPECT_EQ(md.count("!["), 2) << qPrintable(md);
}

// A long document's export in a build writes rising volatile progress lines, one per percent at
// most, from 0 to 100; the document's own handler is back afterwards. Outside a build the
// writers report to that handler.
TEST_F(EditorTest, ExportsOfLongDocumentsLogTheirProgress) {
    // Long enough for the writers to report in many steps; the checks need at least three.
    for (int i = 0; i < 1500; ++i) para(QString("line %1").arg(i));
    int own = 0;
    ed->Document().RootEvents.OnProgress = [&](TRVLongOperation, TRVProgressStage, int) { ++own; };
    const auto percents = [](const QStringList& log) {
        std::vector<int> out;
        for (const QString& line : log) {
            EXPECT_TRUE(line.startsWith(QString::number(ltVolatile) + " Progress: "))
                << qPrintable(line);
            // A line looks like "n Progress: 12%". The part after the second space is "12%", and
            // without its last character it gives 12.
            out.push_back(line.section(' ', 2).chopped(1).toInt());
        }
        return out;
    };
    const std::function<void()> exports[] = {[&] {
                                                 QString css;
                                                 editor.GetContentAsHtml(&ed->Document(), css);
                                             },
                                             [&] { editor.GetContentAsMarkdown(&ed->Document()); }};
    for (const auto& run : exports) {
        {
            FakeBuild build(gfHtml);
            run();
            const std::vector<int> p = percents(build.log);
            ASSERT_GE(p.size(), 3u);
            // 0 to 100 are 101 values, and the final 100 may come twice, which makes 102.
            EXPECT_LE(p.size(), 102u);
            EXPECT_EQ(p.front(), 0);
            EXPECT_EQ(p.back(), 100);
            // The last pair is left out for that repeated 100; before it the values have to rise
            // strictly.
            for (size_t k = 1; k + 1 < p.size(); ++k) EXPECT_LT(p[k - 1], p[k]) << k;
            // During a build the progress goes to the log alone, and the document's own handler is
            // not called.
            EXPECT_EQ(own, 0);
        }
        // Runs after the build has ended. The count shows that the document's handler was put back
        // and is called again.
        run();
        EXPECT_GE(own, 3);
        // Back to 0, so the check for the next writer does not count these calls.
        own = 0;
    }
}

// Up and down follow the lines of the editor's view, keeping the caret's horizontal place; a
// headless editor leaves the caret where it is. Other steps need no view.
TEST_F(EditorTest, CaretUpAndDownFollowTheViewsLines) {
    for (int i = 0; i < 5; ++i) para(QString("Line number %1").arg(i));
    ed->SetCaret(2, 4);
    editor.MoveCaret(ed, rvcmDown);
    EXPECT_EQ(ed->Caret(), (TRVEditPosition{2, 4}));
    editor.MoveCaret(ed, rvcmEnd);
    // The text "Line number 2" has 13 characters, so this is its end, found without any layout.
    EXPECT_EQ(ed->Caret(), (TRVEditPosition{2, 13}));
    TRVDocLayout layout(ed->Document(), *ed->Document().GetRVStyle());
    layout.Format(6 * 1152);
    struct View : IFxnEditorView {
        const TRVDocLayout* layout = nullptr;
        const TRVDocLayout* Layout() override { return layout; }
        void ScrollToVisible(const QRectF&) override {}
    } view;
    view.layout = &layout;
    // From here on up and down can follow the layout. It is made from the finished document,
    // because the lines must not change afterwards.
    TFxnEditorHelper::RegisterView(ed, &view);
    ed->SetCaret(2, 4);
    editor.MoveCaret(ed, rvcmDown);
    // The lines differ only in their number, so the same horizontal place is the same position, 4,
    // in the next line.
    EXPECT_EQ(ed->Caret(), (TRVEditPosition{3, 4}));
    editor.MoveCaret(ed, rvcmUp);
    editor.MoveCaret(ed, rvcmUp);
    EXPECT_EQ(ed->Caret(), (TRVEditPosition{1, 4}));
    ed->SetCaret(0, 2);
    editor.MoveCaret(ed, rvcmUp);  // the first line: nowhere higher
    EXPECT_EQ(ed->Caret(), (TRVEditPosition{0, 2}));
    TFxnEditorHelper::RegisterView(ed, nullptr);
}

// Cleaning drops the styles nothing uses: the style sheet shrinks, the output stays the same.
TEST_F(EditorTest, CleaningContentKeepsTheOutput) {
    TRVStyle& st = *ed->Document().GetRVStyle();
    TFontInfo bold = st.TextStyles[0];
    bold.Style.Include(fsBold);
    st.TextStyles.push_back(bold);
    const int used = int(st.TextStyles.size()) - 1;
    ed->Document().AddText("plain ", 0, 0);
    // Continues the first paragraph, which makes it item 1. The check after the cleaning finds it
    // by that index.
    ed->Document().AddText("bold", used, -1);
    ed->Document().AddText("second", 0, 1);
    QString cssBefore, cssAfter;
    const QString htmlBefore = editor.GetContentAsHtml(&ed->Document(), cssBefore);
    const QString textBefore = editor.GetContentAsText(&ed->Document());
    const size_t texts = st.TextStyles.size();
    TFxnEditorHelper::CleanContent(*ed);
    EXPECT_LT(st.TextStyles.size(), texts);
    // Goes through the item's style number again, since removing styles renumbers those that are
    // left.
    EXPECT_TRUE(st.TextStyles[size_t(ed->Document().GetItem(1)->StyleNo)].Style.Has(fsBold));
    const QString htmlAfter = editor.GetContentAsHtml(&ed->Document(), cssAfter);
    EXPECT_EQ(editor.GetContentAsText(&ed->Document()), textBefore);
    // The HTML may differ in its class names, so the test compares the plain text, the size of the
    // style sheet and the bold.
    EXPECT_LT(cssAfter.size(), cssBefore.size());
    EXPECT_TRUE(htmlAfter.contains("font-weight: bold") || cssAfter.contains("font-weight: bold"))
        << qPrintable(htmlAfter) << qPrintable(cssAfter);
}

// A document takes the project's style templates without losing its own look: the same id is
// the same template (a renamed one takes the project's name), a name the project holds under
// another id is matched by name, and a template the project lacks stays as it was.
TEST(ProjectStyleTemplates, MergedByIdThenNameWithTheRestKept) {
    TRVStyleTemplateCollection project;
    // The id is set after the name and kept by AddCopy, so the sets can hold the clashing ids that
    // the test is about.
    const auto add = [](TRVStyleTemplateCollection& set, int id, const QString& name) {
        TRVStyleTemplate t;
        t.SetName(name);
        t.Id = id;
        return &set.AddCopy(t);
    };
    for (auto [id, name] : {std::pair{1, "Normal"}, {2, "heading 1"}, {3, "Quote"}, {4, "Note"}})
        add(project, id, name);
    TRVStyle style;
    add(style.StyleTemplates, 1, "Normal");
    add(style.StyleTemplates, 2, "Quote");      // id of another template: found by name
    add(style.StyleTemplates, 5, "heading 1");  // numbered by a reader: found by name
    add(style.StyleTemplates, 4, "Remark");     // renamed in the project
    TRVStyleTemplate* fancy = add(style.StyleTemplates, 6, "Fancy");
    fancy->Kind = rvstkPara;
    // Points to the document's own number for heading 1. The merge has to translate such
    // references as well as those in the styles.
    fancy->NextId = 5;
    fancy->ParaStyle.Alignment = rvaCenter;
    style.ParaStyles.resize(4);
    const int paraIds[] = {2, 5, 4, 6};
    for (size_t i = 0; i < 4; ++i) style.ParaStyles[i].StyleTemplateId = paraIds[i];
    style.TextStyles[1].ParaStyleTemplateId = 5;
    style.TextStyles[1].StyleTemplateId = 2;

    FxnTakeProjectStyleTemplates(style, project);

    QStringList names;
    const TRVStyleTemplateCollection& got = style.StyleTemplates;
    for (int i = 0; i < got.Count(); ++i) names << QString("%1 %2").arg(got[i].Id).arg(got[i].Name);
    EXPECT_EQ(names, (QStringList{"1 Normal", "2 heading 1", "3 Quote", "4 Note", "6 Fancy"}));
    std::vector<int> paras;
    for (const TParaInfo& p : style.ParaStyles) paras.push_back(p.StyleTemplateId);
    // Quote goes from 2 to 3 and heading 1 from 5 to 2. The renamed template keeps its id 4, and
    // Fancy keeps its 6. Translating one after the other in place could send 5 to 2 and then on to
    // 3.
    EXPECT_EQ(paras, (std::vector<int>{3, 2, 4, 6}));
    EXPECT_EQ(style.TextStyles[1].ParaStyleTemplateId, 2);
    EXPECT_EQ(style.TextStyles[1].StyleTemplateId, 3);
    // Looked up afresh, as the merge may have moved the templates in memory and the pointer from
    // before cannot be relied on.
    const TRVStyleTemplate* kept = got.FindById(6);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ParaStyle.Alignment, rvaCenter);
    EXPECT_EQ(kept->NextId, 2);
    // Taking the same set again changes nothing.
    FxnTakeProjectStyleTemplates(style, project);
    EXPECT_EQ(style.StyleTemplates.Count(), 5);
    EXPECT_EQ(style.ParaStyles[0].StyleTemplateId, 3);
}

// While the general module lends the project's main set, documents take it when made and before
// an export; without it they keep their own.
TEST_F(EditorTest, DocumentsTakeTheLentMainStyleTemplates) {
    EditorServices services;
    TRVStyle main;
    TRVStyleTemplate& fancy = main.StyleTemplates.Add();
    fancy.SetName("Fancy");
    // An id far from those a new collection gives out, so finding it shows where the template came
    // from.
    fancy.Id = 9001;
    void* lent = nullptr;
    // Reads the variable when the event is raised, so the test can start lending later by setting
    // it. A null pointer means that nothing is lent.
    const auto lend = [&](void*& aStyle) { aStyle = lent; };
    services.events().OnMainRVStyleTemplateNeeded().Add(lend);
    const auto names = [](TRVDocument& doc) {
        QStringList out;
        const TRVStyleTemplateCollection& t = doc.GetRVStyle()->StyleTemplates;
        for (int i = 0; i < t.Count(); ++i) out << QString("%1 %2").arg(t[i].Id).arg(t[i].Name);
        return out;
    };
    // Made while nothing is lent, so it has no templates until the export further down gives them
    // to it.
    TRVEditor* own = editor.CreateTemporaryEditor();
    EXPECT_TRUE(names(own->Document()).isEmpty());
    lent = &main;
    TRVEditor* made = editor.CreateTemporaryEditor();
    EXPECT_EQ(names(made->Document()), QStringList{"9001 Fancy"});
    QString css;
    editor.GetContentAsHtml(&own->Document(), css);  // an export takes the set too
    EXPECT_EQ(names(own->Document()), QStringList{"9001 Fancy"});
    // The id stays the same, so the export has to rename the template in the document and not add
    // a second one.
    fancy.SetName("Fancier");
    editor.GetContentAsMarkdown(&made->Document());
    EXPECT_EQ(names(made->Document()), QStringList{"9001 Fancier"});
    editor.DestroyTemporaryEditor(own);
    editor.DestroyTemporaryEditor(made);
}

// Saved content holds only the style templates its styles use; set into an editor again it goes
// on with the whole lent set, each style on the template it had.
TEST_F(EditorTest, ContentSetAgainTakesTheWholeLentSet) {
    EditorServices services;
    TRVStyle main;
    main.StyleTemplates.AddStandardStyleTemplates();
    const auto lend = [&](void*& aStyle) { aStyle = &main; };
    services.events().OnMainRVStyleTemplateNeeded().Add(lend);
    TRVEditor* from = editor.CreateTemporaryEditor();
    from->Document().AddText(QStringLiteral("Title"), 0, 0);
    from->SetCaret(0, 2);
    // The id comes from the lent set. It fits the editor's document because that took over the set
    // when it was made.
    editor.ApplyStyleToSelection(from, main.StyleTemplates.FindByName("heading 2")->Id);
    from->Document().AddText(QStringLiteral("Body"), 0, 0);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    editor.GetContentAsStream(&from->Document(), &stream);
    // A style sheet without the lent set, so the count shows what the stream itself holds.
    TRVStyle alone;
    TRVDocument plain(&alone);
    ASSERT_TRUE(LoadRVFFromBytes(plain, stream.data()));
    EXPECT_LT(alone.StyleTemplates.Count(), main.StyleTemplates.Count());
    TRVEditor* to = editor.CreateTemporaryEditor();
    // Writing left the stream at its end, and the check above read its bytes directly, so it has
    // to go back before it is read.
    stream.seek(0);
    ASSERT_TRUE(editor.SetContent(to, &stream));
    const TRVStyle& got = *to->Document().GetRVStyle();
    EXPECT_EQ(got.StyleTemplates.Count(), main.StyleTemplates.Count());
    // Tells three cases apart: the template's name, an empty text for a style without a template,
    // and "?" for an item whose paragraph number is out of range.
    const auto templateOf = [](TRVDocument& doc, int item) {
        const TRVStyle& st = *doc.GetRVStyle();
        const int para = doc.GetItem(item)->ParaNo;
        if (para < 0 || para >= int(st.ParaStyles.size())) return QStringLiteral("?");
        const TRVStyleTemplate* t =
            st.StyleTemplates.FindById(st.ParaStyles[size_t(para)].StyleTemplateId);
        return t ? t->Name : QString();
    };
    ASSERT_EQ(to->Document().ItemCount(), from->Document().ItemCount());
    for (int i = 0; i < from->Document().ItemCount(); ++i)
        EXPECT_EQ(templateOf(to->Document(), i), templateOf(from->Document(), i)) << i;
    // Comparing the two documents would also succeed if both had lost the template, so the heading
    // is checked by name too.
    EXPECT_EQ(templateOf(to->Document(), 0), QStringLiteral("heading 2"));
    editor.DestroyTemporaryEditor(from);
    editor.DestroyTemporaryEditor(to);
}

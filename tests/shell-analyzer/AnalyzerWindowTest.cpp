// The analyzer window in the running program over a small project (links, a broken one, an
// anchor, pictures of which two hold the same bytes, keywords with a child, a condition): the
// navigation rule and each page's place as tables, the toolbar's enabling, the actions of the
// library items and keywords pages through a host that records what the window would do, the
// merge dialog's rules, the window's life (one instance, the empty state after closing, the run,
// the chart, closing with the project), parts of the chart painted alone as in the whole, the
// workbook written whole or not at all, the window's workbook of all pages as LibreOffice reads
// it, and exports into a read-only folder.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>
#include <QDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QXmlStreamReader>
#include <tuple>
#include <deque>

#include "../ReadOnlyFolder.h"
#include "../TestFiles.h"
#include "../ToolRun.h"
#include "../shell-import/Windows.h"
#include "../shell-main/MainFixture.h"
#include "analyzer/u_Cli_AnalyzerMergeLogic.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/ui/OrgChart.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/analyzer/u_Cli_AnalyzerDelegates.h"
#include "shell/analyzer/w_Cli_Analyzer.h"
#include "shell/analyzer/w_Cli_Analyzer_Merge.h"
#include "shell/analyzer/w_Cli_AnalyzerPreview.h"

using namespace fxn;
using namespace shelltest;
using namespace fxn::test;

namespace {

using P = TFxnAnalyzerPage;
using K = TFxnAnalyzerTarget;

// Checks the project analyzer from its plain rules up to its printed report. The first tests feed
// tables of cases to functions that need no project; the next ones render widgets and count the
// pixels that differ from a reference drawing. The Analyzer fixture then builds a project with
// known links, pictures, a condition and keywords, from which the expected counts follow. Tests of
// the window logic pair it with RecordingHost, while tests of the real window trigger actions and
// call settle before they read widgets. AnalyzerPrint adds a finished run, and its tests read the
// written PDFs back with command-line tools.
QString link(TFxnHyperlinkKind aKind, const QString& aTarget) {
    TFxnHyperlinkInfo info;
    info.Kind = aKind;
    info.Param1 = aTarget;
    return TFxnEditorHelper::SetHyperlinkInfoToString(info);
}

// What the window would do, recorded; questions answered from a queue (no answer: No).
struct RecordingHost : IFxnAnalyzerWindowHost {
    // Taken from the front, so they are listed in the order the questions come: {true, false}
    // confirms a deletion and then declines the refresh.
    std::deque<bool> answers;
    // The events list keeps the order of window calls among themselves. Commands go to a list of
    // their own, so the order of a command against an event is not recorded.
    QStringList asked, told, commands, events;
    std::vector<TFxnAnalyzerTarget> places;
    QStringList merged;
    bool Ask(const QString& aText, bool) override {
        asked << aText;
        // A question the test did not foresee is declined instead of waiting for an answer, and
        // its text stays in asked for the test to find.
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(const QString& aText, bool) override { told << aText; }
    void RunCommand(const QString& aName) override { commands << aName; }
    void HideWindow() override { events << "hide"; }
    void ShowWindow() override { events << "show"; }
    void SaveFrameContent() override { events << "save"; }
    void UpdateFrameContent() override { events << "update"; }
    void GoTo(const TFxnAnalyzerTarget& aPlace) override {
        // Recorded twice: the place for checking where it leads, the event for checking when it
        // came relative to hiding and showing.
        places.push_back(aPlace);
        events << "goto";
    }
    bool MergeItems(const QStringList& anIds) override {
        // Reports success without touching the project, so rows of the current report stay usable
        // after a merge was requested.
        merged = anIds;
        return true;
    }
    void Progress(int, int) override {}
};

// The fixture's project, from which the numbers in the tests follow: three topics; in Intro two
// links, one of them broken, one anchor, the picture P1 twice and P3 once, and an IF condition
// without an end; the picture P2 used nowhere; the keyword Parent linked to Intro, with the child
// Child linked to nothing.
class Analyzer : public MainWindow {
protected:
    void SetUp() override {
        // The base fixture comes first, since the project, the connection and the test folder used
        // below come from it.
        MainWindow::SetUp();
        FxnRegisterRVItems();
        // A project with a file, saved at the end, so the server knows the pictures' contents.
        const QStringList lines = {"Intro", "Guide", "\tDetails"};
        ASSERT_TRUE(general->NewProject("Handbook", 1033, &lines, path("handbook.fxn"), false));
        // Maps captions to ids, so tests can name topics by caption; this works as long as the
        // captions stay distinct.
        for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
        TFxnLibraryItems& lib = connection->LibraryItems();
        for (const char* caption : {"P1", "P2", "P3"}) {
            const QString id = lib.CreateItem();
            lib.SetItemCaption(id, QLatin1String(caption));
            lib.SetItemKind(id, 1);
            lib.SetItemSource(id, 1);
            // The digit in the caption picks the content: P2 gets its own bytes, while P1 and P3
            // share theirs and so count as similar items.
            lib.SetItemContentFromBytes(id, caption[1] == '2' ? "other bytes" : "same bytes");
            pictures << id;
        }
        // Creating a topic and deleting it again gives a genuine id that no longer has a topic,
        // which is what makes the link to it a broken one.
        const QString gone = connection->Topics().CreateTopic();
        connection->Topics().DeleteTopic(gone);
        setContent(ids["Intro"], [&](TRVDocument& d) {
            TFontInfo jump;
            jump.Jump = true;
            d.GetRVStyle()->TextStyles.push_back(jump);
            // The index is taken right after the push, so it points at the link style just added
            // and stays right however many styles the document starts with.
            const int j = int(d.GetRVStyle()->TextStyles.size()) - 1;
            d.AddText("Read the ", 0, 0);
            // The text is five characters long, the selection length that locating this link must
            // give.
            d.AddText("guide", j, -1).Tag = link(TFxnHyperlinkKind::hlkTopic, ids["Guide"]);
            d.AddText(" or the ", 0, -1);
            d.AddText("lost page", j, -1).Tag = link(TFxnHyperlinkKind::hlkTopic, gone);
            // A named checkpoint on ordinary text gives the anchors page its entry.
            auto& mark = d.AddText("here", 0, 0);
            mark.Checkpoint = std::make_unique<TRVCPInfo>();
            mark.Checkpoint->Name = "start";
            // P1 goes in twice and P3 once. P1 therefore has two rows on the library items page,
            // P3 one, and P2 a single row as an unused item.
            for (const QString& p : {pictures[0], pictures[0], pictures[2]}) {
                auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
                pic->ItemText = p;
                d.AddItem(std::move(pic), 0);
            }
            // An IF with no matching end: the filter for IF keeps this one row and the filter for
            // ends keeps none.
            auto cond = std::make_unique<TFxnRVItemConditional>(&d, "IF", 0);
            cond->SetCondition("pro");
            d.AddItem(std::move(cond), 0);
        });
        TFxnKeywords& k = connection->Keywords();
        parent = k.CreateKeyword();
        k.SetKeywordCaption(parent, "Parent");
        child = k.CreateKeyword();
        k.SetKeywordCaption(child, "Child");
        k.MoveKeyword(child, parent, fkamAddChild);
        // The topic goes to the parent alone, so the filter for unused keywords leaves the child
        // as its one row.
        connection->TopicsKeywords().AssociateTopicWithKeyword(ids["Intro"], parent);
        connection->Projects().SaveProject();
        settle();
    }
    void TearDown() override {
        // The window is freed while the project and the main window still exist, because it shows
        // data read from them.
        FxnFreeAnalyzerWindow();
        MainWindow::TearDown();
    }
    template <class Build>
    void setContent(const QString& aTopic, Build aBuild) {
        // Builds a document in memory, streams it to bytes and stores those as the topic's
        // content, replacing what was there. The style is declared before the document that points
        // to it and is therefore destroyed after it.
        TRVStyle style;
        TRVDocument doc(&style);
        aBuild(doc);
        QBuffer b;
        b.setData(SaveRVFToBytes(doc));
        // The buffer has to be open for reading before it is handed over as a device.
        b.open(QIODevice::ReadOnly);
        connection->Topics().SetTopicContent(aTopic, &b);
    }
    // The row of a page whose visible cells hold aText.
    static int rowWith(const TFxnReportPage& aPage, const QString& aText) {
        for (size_t r = 0; r < aPage.Rows.size(); ++r)
            for (size_t c = 0; c < aPage.Columns.size(); ++c)
                if (aPage.DisplayText(r, c) == aText) return int(r);
        // Callers test for -1 before they turn the result into a row index, since a cast to size_t
        // would make it a huge number.
        return -1;
    }
    // Compares the stored value of a named column, not the displayed text, so rows can be found by
    // id. It returns the matches in page order, and none gives an empty list.
    static std::vector<size_t> rowsWith(const TFxnReportPage& aPage, const QString& aColumn,
                                        const QString& aText) {
        std::vector<size_t> out;
        for (size_t r = 0; r < aPage.Rows.size(); ++r)
            if (aPage.Cell(r, aColumn).toString() == aText) out.push_back(r);
        return out;
    }
    // Indexes 0 to 2 are P1 to P3, in the order they were created.
    QStringList pictures;
    QString parent, child;
};

}  // namespace

// The table fixes an order of fallbacks. An id that is null, empty or no string leads nowhere,
// whatever the positions say. A start with a length from zero up gives a range, so start 2 with
// length 0 still is one. Without a usable start or length the linear position 5 gives a caret, and
// when that is -1 or null too, the topic alone is left.
TEST(AnalyzerNavigation, ThePlaceOfAnIdAndThreePositions) {
    struct Case {
        QVariant id, linear, start, length;
        K::TKind kind;
    } cases[] = {
        {QVariant(), 1, 2, 3, K::pkNothing},
        {QString(), 1, 2, 3, K::pkNothing},
        {42, 1, 2, 3, K::pkNothing},
        {QStringLiteral("T"), 5, 2, 0, K::pkRange},
        {QStringLiteral("T"), 5, 2, -1, K::pkCaret},
        {QStringLiteral("T"), 5, QVariant(), 3, K::pkCaret},
        {QStringLiteral("T"), -1, -1, -1, K::pkTopic},
        {QStringLiteral("T"), QVariant(), QVariant(), QVariant(), K::pkTopic},
    };
    for (const Case& c : cases) {
        const TFxnAnalyzerTarget p = FxnAnalyzerNavigate(c.id, c.linear, c.start, c.length);
        // The inputs are printed with a failure; a null position converts to 0 there, so a null
        // and a real 0 read alike in the message.
        EXPECT_EQ(p.Kind, c.kind) << c.id.toString().toStdString() << c.linear.toInt()
                                  << c.start.toInt() << c.length.toInt();
    }
}

TEST(AnalyzerNavigation, EachPageLeadsToItsPlace) {
    // Makes a report of one row whose columns have the same text as name and caption. The values
    // must be given in the order of the names, because cells and columns are matched by position.
    auto page = [](std::vector<const char*> aNames, std::vector<QVariant> aRow) {
        TFxnReportPage p;
        for (const char* n : aNames) p.Columns.push_back({QLatin1String(n), QLatin1String(n)});
        p.Rows.push_back(std::move(aRow));
        return p;
    };
    const QStringList positions = {"LinearPos", "SelStart", "SelLength"};
    struct Case {
        const char* name;
        P page;
        TFxnReportPage report;
        // For a range the linear position is dropped: the link has LinearPos 9 in its row but -1
        // in the expected place, followed by 4 and 5. The anchor has no selection columns, so
        // there 9 is kept and the selection is -1.
        TFxnAnalyzerTarget place;
    } cases[] = {
        {"link",
         P::apHyperlinks,
         page({"Topic ID", "LinearPos", "SelStart", "SelLength"}, {"T1", 9, 4, 5}),
         {K::pkRange, "T1", -1, 4, 5}},
        {"anchor",
         P::apAnchors,
         page({"Topic ID", "LinearPos"}, {"T1", 9}),
         {K::pkCaret, "T1", 9, -1, -1}},
        {"library item in a topic",
         P::apLibraryItems,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"}, {"topic://T2#3|3|1", 3, 3, 1}),
         {K::pkRange, "T2", -1, 3, 1}},
        {"library item in a build",
         P::apLibraryItems,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"}, {"build://B1", -1, -1, -1}),
         {}},
        {"unused library item",
         P::apLibraryItems,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"},
              {QString(), QVariant(), QVariant(), QVariant()}),
         {}},
        {"condition",
         P::apConditions,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"}, {"T3", 1, 1, 1}),
         {K::pkRange, "T3", -1, 1, 1}},
        {"misspelling in a topic",
         P::apSpelling,
         page({"Topic Id", "Snippet Id", "ItemNo", "StartOffs"}, {"T4", QString(), 7, 3}),
         {K::pkRange, "T4", -1, 7, 3}},
        {"misspelling in a snippet",
         P::apSpelling,
         page({"Topic Id", "Snippet Id", "ItemNo", "StartOffs"}, {QString(), "S1", 2, 4}),
         {K::pkSnippet, "S1", -1, 2, 4}},
        {"keyword", P::apKeywords, page({"Id"}, {"K1"}), {K::pkKeyword, "K1"}},
        {"general information", P::apGeneral, page({"Name"}, {"x"}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxnAnalyzerRowPlace(c.page, c.report, 0), c.place) << c.name;
}

// The chart paints only what meets the exposed part: each part painted alone must look as it
// does in the whole chart, connectors and buttons whose nodes lie outside it included.
TEST(AnalyzerChart, APartPaintedAloneLooksAsInTheWholeChart) {
    // A root over six nodes of two leaves each: nodes 100 x 50, the root's button at x 698, the
    // connector to its first child along y 74 from x 118 to 698, the leaves' row at y 166.
    std::vector<ui::OrgChartNode> nodes{
        {QStringLiteral("r"), QVariant(), 0, QStringLiteral("Root")}};
    // Six middle nodes with two leaves each and the root make 1 + 6 + 12 = 19 nodes, the count
    // asserted below before anything is compared.
    for (int i = 0; i < 6; ++i) {
        const QString mid = QStringLiteral("m%1").arg(i);
        nodes.push_back({mid, QStringLiteral("r"), i, QStringLiteral("Chapter %1").arg(i)});
        for (int j = 0; j < 2; ++j)
            nodes.push_back({QStringLiteral("%1-%2").arg(mid).arg(j), mid, j,
                             QStringLiteral("A topic of a long caption %1").arg(j)});
    }
    ui::OrgChart chart;
    chart.SetDepthColors({QColor(0xD3, 0xF4, 0xA5), QColor(0xE0, 0xED, 0xFF)});
    chart.SetNodes(std::move(nodes));
    ASSERT_EQ(chart.NodeCount(), 19);
    // The reference is painted in one go; the parts below are cut out of it at the same
    // coordinates.
    const QImage whole = chart.grab().toImage();
    // Each region is x, y, width and height in chart coordinates. The first one covers x 300 to
    // 379 and y 66 to 81: it crosses the connector along y 74, yet neither the root nor the first
    // child reaches into it, so a test of nodes alone would leave the line out.
    struct Case {
        const char* name;
        QRect part;
    } cases[] = {
        {"a connector far from both its nodes", {300, 66, 80, 16}},
        {"a button under its node", {690, 62, 16, 6}},
        {"inside a leaf", {20, 170, 60, 30}},
        {"two leaves and the gap between", {100, 150, 60, 40}},
        {"below the last row", {20, 228, 40, 12}},
    };
    for (const Case& c : cases) {
        // The image is as large as the whole chart, so the part can be drawn at its own
        // coordinates and cut out with the same rectangle as the reference.
        QImage part(chart.size(), QImage::Format_ARGB32_Premultiplied);
        // A colour foreign to the chart: a pixel the chart leaves unpainted stays magenta and is
        // counted as a difference.
        part.fill(Qt::magenta);
        // The part lands where it stands in the chart.
        chart.render(&part, c.part.topLeft(), QRegion(c.part));
        const QImage drawn = part.copy(c.part);
        // Both cuts are brought to one pixel format first, so that the comparison sees colours and
        // not differences of storage.
        const QImage expected = whole.copy(c.part).convertToFormat(drawn.format());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << c.name;
    }
}

// The report cells and the gallery are drawn from texts shaped once and pictures kept: they must
// look as the style draws them, pixel for pixel, fit their columns as the style measures them,
// and follow a page whose texts change under the same rows.
// Pixels whose channels differ by more than aTolerance (images of one size).
// A widget rendered at a device pixel ratio (2: as on a screen of high density).
QImage renderedAt(QWidget& aWidget, qreal aRatio) {
    // The size is in device pixels: a bar of 17 x 50 at ratio 2 needs an image of 34 x 100. The
    // ratio must be set before rendering, so that the widget's logical coordinates are scaled to
    // fill it.
    QImage image(aWidget.size() * aRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(aRatio);
    // A new image holds undefined pixels; without the fill, places the widget does not paint could
    // differ from one rendering to the next.
    image.fill(Qt::transparent);
    aWidget.render(&image);
    return image;
}

int differingPixels(const QImage& a, const QImage& b, int aTolerance = 0) {
    // Images of different sizes give a number larger than the first image's pixel count, 101 for
    // 10 x 10, so a wrong size cannot pass for a small difference.
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel counts once, however many of its channels differ. The limit itself is still
            // accepted: with tolerance 1, 200 against 201 passes and 200 against 202 counts.
            differing += std::abs(qRed(p) - qRed(q)) > aTolerance ||
                                 std::abs(qGreen(p) - qGreen(q)) > aTolerance ||
                                 std::abs(qBlue(p) - qBlue(q)) > aTolerance ||
                                 std::abs(qAlpha(p) - qAlpha(q)) > aTolerance
                             ? 1
                             : 0;
        }
    return differing;
}

// The page as the cells show it; the style is given a cell's line break as the space the cells
// draw (one line a row).
TFxnReportPage cellsPage(const QString& aSuffix, bool isForTheStyle = false) {
    TFxnReportPage p;
    // Two image columns and two text columns. The number in an image cell is the key to its name,
    // so 0 under Kind stands for "Topic" and 1 under Source for "Included".
    p.Columns = {{"Kind", "Kind", TFxnReportCellType::ctImage, true, {{0, "Topic"}}},
                 {"Source", "Source", TFxnReportCellType::ctImage, true, {{1, "Included"}}},
                 {"Caption", "Caption", TFxnReportCellType::ctText, true, {}},
                 {"Action", "Action", TFxnReportCellType::ctText, true, {}}};
    const QString longText =
        QStringLiteral("A caption far too long for its column, cut ") + aSuffix;
    // Four rows, each with a difficulty of its own: the broken mark, a caption to be cut beside a
    // line break, an empty caption, and accented and Chinese letters. The suffix changes texts
    // without changing the number of rows, which lets a test swap pages under the same cells.
    p.Rows = {{0, 1, QStringLiteral("guide ") + aSuffix, FxnAnalyzerBrokenMark()},
              {0, 1, longText,
               isForTheStyle ? QStringLiteral("two lines") : QStringLiteral("two\nlines")},
              {0, 1, QString(), QStringLiteral("Intro ") + aSuffix},
              {0, 1, QStringLiteral("\u00e9t\u00e9 \u4e2d\u6587 ") + aSuffix, QStringLiteral("x")}};
    return p;
}

QImage cellsDrawn(QAbstractItemDelegate* aDelegate, const TFxnReportPage& aPage,
                  const std::vector<size_t>& aShown, TFxnAnalyzerReportModel& aModel,
                  QTreeView& aView, int aCaptionWidth) {
    // The delegate is set before the columns are fitted, because the fitted widths come from its
    // measurements. The caption column, number 2, is then set to a given width, so that both
    // delegates have to cut the same text at the same place.
    aView.setItemDelegate(aDelegate);
    aModel.SetPage(&aPage, &aShown);
    aView.header()->resizeSections(QHeaderView::ResizeToContents);
    aView.header()->resizeSection(2, aCaptionWidth);
    return aView.grab().toImage();
}

// Draws the same page twice, with Qt's own delegate as the reference and then with the analyzer's,
// and compares the column widths, the picture and the picture with a selected row.
TEST(AnalyzerCells, CellsLookAndFitAsTheStyleDrawsThem) {
    QPixmap square(16, 16);
    square.fill(Qt::darkCyan);
    const TFxnReportPage pages[] = {cellsPage(QStringLiteral("1")),
                                    cellsPage(QStringLiteral("22"))};
    // The reference pages differ from the tested ones in one cell, where the line break is already
    // a space.
    const TFxnReportPage styledPages[] = {cellsPage(QStringLiteral("1"), true),
                                          cellsPage(QStringLiteral("22"), true)};
    const std::vector<size_t> shown{0, 1, 2, 3};
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.resize(520, 160);
    TFxnAnalyzerReportModel model;
    model.SetImages(QStringLiteral("Kind"), {{0, QIcon(square)}}, false);
    view.setModel(&model);
    view.show();
    // The view is laid out and shown before the first grab, so later pictures do not depend on
    // pending show events.
    QApplication::processEvents();
    QStyledItemDelegate styled;
    TFxnAnalyzerCellDelegate cells;
    // Selects the row with the long caption and the line break, takes the picture and clears the
    // selection again, so the next ordinary picture starts without one.
    const auto grabSelected = [&] {
        view.selectionModel()->select(model.index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QImage image = view.grab().toImage();
        view.selectionModel()->clear();
        return image;
    };
    // The second page has other texts in the same cells; the first comes back after it, then
    // right to left (not cut there: the style places its ellipsis a pixel apart).
    struct Case {
        int page;
        Qt::LayoutDirection direction;
        int captionWidth;  // 120 cuts the long caption
    };
    // Page 0 is drawn again after page 1, so a text kept from the other page under the same cell
    // would show up as differing pixels.
    for (const Case& c : {Case{0, Qt::LeftToRight, 120}, Case{1, Qt::LeftToRight, 120},
                          Case{0, Qt::LeftToRight, 120}, Case{1, Qt::RightToLeft, 300}}) {
        const int p = c.page;
        view.setLayoutDirection(c.direction);
        const QImage expected =
            cellsDrawn(&styled, styledPages[p], shown, model, view, c.captionWidth);
        // The widths are copied now because the next drawing fits the same header again with the
        // other delegate.
        std::vector<int> widths;
        for (int col = 0; col < 4; ++col) widths.push_back(view.header()->sectionSize(col));
        // This must come before the next call, while the reference delegate is still installed.
        const QImage expectedSelected = grabSelected();
        const QImage drawn = cellsDrawn(&cells, pages[p], shown, model, view, c.captionWidth);
        // Column 2 was set by hand and is checked against that width; the others must be as wide
        // as the reference delegate made them.
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(view.header()->sectionSize(col),
                      col == 2 ? c.captionWidth : widths[size_t(col)])
                << "page " << p << ", column " << col;
        EXPECT_EQ(differingPixels(drawn, expected), 0) << "page " << p;
        EXPECT_EQ(differingPixels(grabSelected(), expectedSelected), 0)
            << "page " << p << " selected";
    }
}

// A report grid fits its columns by measuring only the cells it guesses widest: every column
// must come out as wide as measuring each sampled row makes it, where the guess by characters
// misleads (many narrow letters against few wide ones, images on some rows only, wide scripts,
// line breaks) and where a row past the sample is the widest of all.
TEST(AnalyzerCells, GridColumnsFitAsMeasuringEverySampledRowDoes) {
    QPixmap square(16, 16);
    square.fill(Qt::darkCyan);
    struct Case {
        const char* name;
        std::vector<QString> captions;  // one a row; the Kind column has an image on even rows
        int rows;                       // the captions repeat up to this many rows
    };
    // Going by the number of characters, the forty narrow letters win over the fourteen wide ones,
    // although the wide ones may take more room. A fit that trusted the count alone could come out
    // too narrow.
    const QString narrow(40, u'i'), wide(14, u'W');
    const Case cases[] = {
        {"narrow letters outnumber wide ones", {narrow, narrow, narrow, narrow, narrow, wide}, 6},
        {"many near misses",
         {narrow.left(30), narrow.left(31), narrow.left(32), narrow.left(33), narrow.left(34),
          wide.left(12), QStringLiteral("MMMMMMMMMMMM")},
         7},
        {"wide script and line breaks",
         {QStringLiteral("\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587"), QStringLiteral("abc\ndef ghi"),
          QStringLiteral("\u00e9t\u00e9 \u00e9t\u00e9 \u00e9t\u00e9")},
         3},
        {"empty cells", {QString(), QString(), QStringLiteral("x")}, 3},
        {"the widest row past the sample",
         {QStringLiteral("short"), QStringLiteral("a little longer")},
         400},
    };
    // Fitting right after a page is set (its rows not laid out yet) samples as fitting later does.
    for (const bool isLaidOut : {true, false})
        for (const Case& c : cases) {
            TFxnReportPage page;
            page.Columns = {{"Kind", "Kind", TFxnReportCellType::ctImage, true, {{0, "Topic"}}},
                            {"Caption", "Caption", TFxnReportCellType::ctText, true, {}},
                            {"Action", "Action", TFxnReportCellType::ctText, true, {}}};
            // Captions are reused in turn: in the two-caption case, rows 0, 2, 4 get the first and
            // rows 1, 3, 5 the second.
            for (int r = 0; r < c.rows; ++r) {
                const QString caption = c.captions[size_t(r) % c.captions.size()];
                // Image 0 stands on even rows and -1, which has no picture, on odd ones. The last
                // column doubles the caption, so a second text column with other widths is fitted
                // in the same pass.
                page.Rows.push_back({r % 2 == 0 ? 0 : -1, caption, caption + caption});
            }
            // In the case of 400 rows, row 399 gets 300 wide letters. It lies beyond the 100 rows
            // set as the sample below, and both views must treat it alike.
            if (c.rows > 300) page.Rows.back() = {0, QString(300, u'W'), QString(300, u'W')};
            std::vector<size_t> shown;
            for (int r = 0; r < c.rows; ++r) shown.push_back(size_t(r));
            const QHash<int, QIcon> images{{0, QIcon(square)}};
            // Both views have a model and a delegate of their own, so nothing measured for one can
            // help the other. The delegates are of the same class, which leaves the view's way of
            // choosing cells as the difference under test.
            TFxnAnalyzerReportModel fittedModel, measuredModel;
            fittedModel.SetImages(QStringLiteral("Kind"), images, false);
            measuredModel.SetImages(QStringLiteral("Kind"), images, false);
            TFxnAnalyzerReportView fitted;
            QTreeView measured;
            TFxnAnalyzerCellDelegate fittedCells, measuredCells;
            fitted.setItemDelegate(&fittedCells);
            measured.setItemDelegate(&measuredCells);
            fitted.setModel(&fittedModel);
            measured.setModel(&measuredModel);
            for (QTreeView* view : {static_cast<QTreeView*>(&fitted), &measured}) {
                view->setRootIsDecorated(false);
                view->setUniformRowHeights(true);
                // The same precision for both views: the widths are comparable because both look
                // at the same number of rows.
                view->header()->setResizeContentsPrecision(100);
                view->resize(400, 200);
                view->show();
            }
            QApplication::processEvents();
            fittedModel.SetPage(&page, &shown);
            measuredModel.SetPage(&page, &shown);
            // The second round skips this, so the fit runs while the layout after the page change
            // is still pending.
            if (isLaidOut) QApplication::processEvents();
            fitted.header()->resizeSections(QHeaderView::ResizeToContents);
            measured.header()->resizeSections(QHeaderView::ResizeToContents);
            for (int col = 0; col < fittedModel.columnCount(); ++col) {
                // The cast to the base class is needed because QTreeView declares
                // sizeHintForColumn protected, while QAbstractItemView has it public.
                EXPECT_EQ(fitted.sizeHintForColumn(col),
                          static_cast<QAbstractItemView&>(measured).sizeHintForColumn(col))
                    << c.name << ", column " << col << (isLaidOut ? "" : ", fitted at once");
                // The hint is what the view measured and the section size is what the header made
                // of it, so the two are checked apart.
                EXPECT_EQ(fitted.header()->sectionSize(col), measured.header()->sectionSize(col))
                    << c.name << ", column " << col << (isLaidOut ? "" : ", fitted at once");
            }
        }
}

// Compares the gallery's delegate with the list's default drawing, then uses its count of drawings
// to show that looks are kept and that a changed text is not served from what was kept.
TEST(AnalyzerCells, AGalleryItemLooksAsTheStyleDrawsItAndIsDrawnOncePerLook) {
    QListWidget list;
    list.setIconSize(QSize(32, 32));
    list.setWordWrap(true);
    list.setFixedWidth(230);
    list.resize(230, 200);
    QPixmap square(32, 32);
    square.fill(Qt::darkCyan);
    for (const char* text : {"General information\nDetails and statistics about the project",
                             "Charts\nVisualize the project's structure",
                             "Keywords\nManage project's keywords and associated topics"})
        new QListWidgetItem(QIcon(square), QString::fromUtf8(text), &list);
    // A row is selected before the reference is taken, so the comparison covers both the selected
    // and the ordinary look.
    list.setCurrentRow(1);
    list.show();
    QApplication::processEvents();
    // Taken while the list still has its default delegate, hence before the new one is installed.
    const QImage expected = list.grab().toImage();
    // The list owns the delegate as its parent; setting it as item delegate would not transfer
    // ownership. It therefore stays alive after being replaced at the end of the test.
    auto* gallery = new TFxnAnalyzerGalleryDelegate(&list);
    list.setItemDelegate(gallery);
    QApplication::processEvents();
    // A picture of an item blends its image one step apart at most.
    EXPECT_EQ(differingPixels(list.grab().toImage(), expected, 1), 0);
    // Choosing another item draws nothing new: its selected look was drawn with the gallery.
    const int drawnOnce = gallery->Drawn();
    list.setCurrentRow(2);
    list.grab();
    EXPECT_EQ(gallery->Drawn(), drawnOnce);
    // Moving back and forth draws each look once; a changed text is drawn anew.
    for (int i = 0; i < 3; ++i) {
        list.setCurrentRow(1);
        list.grab();
        list.setCurrentRow(2);
        list.grab();
    }
    EXPECT_EQ(gallery->Drawn(), drawnOnce);
    // The same item with another text: the count must rise, and the picture below must show the
    // new words.
    list.item(2)->setText(QStringLiteral("Spelling\nList all spelling mistakes"));
    const QImage changed = list.grab().toImage();
    EXPECT_GT(gallery->Drawn(), drawnOnce);
    // Here the order is reversed: the picture with the gallery's delegate exists already, and the
    // reference is drawn afterwards with a fresh standard delegate.
    list.setItemDelegate(new QStyledItemDelegate(&list));
    EXPECT_EQ(differingPixels(list.grab().toImage(), changed, 1), 0);
}

// A style whose header sections shade from left to right: drawn in pieces they would not look
// the same, so they must be drawn whole.
class ShadedSections : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement anElement, const QStyleOption* anOption, QPainter* aPainter,
                     const QWidget* aWidget) const override {
        // Everything except header sections goes to the base style, so the shading is the one
        // thing this style changes.
        if (anElement != CE_HeaderSection) {
            QProxyStyle::drawControl(anElement, anOption, aPainter, aWidget);
            return;
        }
        // The gradient is stretched over the rectangle it is given. A section 300 wide drawn as
        // two rectangles of 150 would run from white to blue twice, which is how drawing in pieces
        // becomes visible.
        QLinearGradient shade(anOption->rect.topLeft(), anOption->rect.topRight());
        shade.setColorAt(0, Qt::white);
        shade.setColorAt(1, Qt::darkBlue);
        aPainter->fillRect(anOption->rect, shade);
    }
};

// Scroll bars and header sections drawn in pieces look as the style draws them whole: bars
// shorter and longer than a piece, tall sliders and sliders across pieces, a horizontal bar
// (drawn whole), both directions, at two resolutions; sections
// narrow and wide, sorted, last and stretched, and those of a style whose sections are not
// alike from column to column.
TEST(AnalyzerCells, BarsAndHeadersDrawnInPiecesLookAsTheStyleDrawsThemWhole) {
    // The slider's length follows from page against maximum: a page of 100 with a maximum of 10
    // nearly fills the bar, a page of 50 with a maximum of 1000 leaves a small slider. The value
    // then moves it, so 1000 of 1000 puts it at the end.
    struct BarCase {
        const char* name;
        Qt::Orientation orientation;
        QSize size;
        int maximum, page, value;
        Qt::LayoutDirection direction;
    } bars[] = {
        {"short", Qt::Vertical, {17, 50}, 100, 10, 20, Qt::LeftToRight},
        {"long, small slider", Qt::Vertical, {17, 500}, 1000, 50, 300, Qt::LeftToRight},
        {"long, tall slider", Qt::Vertical, {17, 500}, 10, 100, 0, Qt::LeftToRight},
        {"at the end", Qt::Vertical, {17, 333}, 1000, 50, 1000, Qt::LeftToRight},
        {"slider across bands", Qt::Vertical, {17, 400}, 100, 30, 40, Qt::LeftToRight},
        {"right to left", Qt::Vertical, {17, 300}, 100, 30, 70, Qt::RightToLeft},
        {"horizontal", Qt::Horizontal, {700, 17}, 5000, 700, 2000, Qt::LeftToRight},
        {"horizontal, right to left", Qt::Horizontal, {450, 17}, 90, 100, 30, Qt::RightToLeft},
    };
    // A widget does not own the style set on it. This one is declared before both loops and so
    // outlives the bars and headers that use it.
    TFxnAnalyzerBandedStyle pieces;
    for (const BarCase& c : bars) {
        QScrollBar bar(c.orientation);
        bar.setLayoutDirection(c.direction);
        bar.setRange(0, c.maximum);
        bar.setPageStep(c.page);
        bar.setValue(c.value);
        bar.resize(c.size);
        const auto drawn = [&bar](qreal aRatio) { return renderedAt(bar, aRatio); };
        // Both references are taken before the style is exchanged, at one and at two device pixels
        // per unit.
        const QImage whole = drawn(1), wholeDense = drawn(2);
        bar.setStyle(&pieces);
        EXPECT_EQ(differingPixels(drawn(1), whole), 0) << c.name;
        EXPECT_EQ(differingPixels(drawn(2), wholeDense), 0) << c.name << ", dense";
    }
    struct HeaderCase {
        const char* name;
        std::vector<int> widths;  // the last section stretches
        bool sorted, shaded;
        Qt::LayoutDirection direction;
    } headers[] = {
        {"narrow and wide", {40, 300, 95, 91}, false, false, Qt::LeftToRight},
        {"sorted", {120, 250}, true, false, Qt::LeftToRight},
        {"right to left", {64, 200, 130}, false, false, Qt::RightToLeft},
        {"one stretched section", {}, false, false, Qt::LeftToRight},
        {"sections unlike from column to column", {40, 300}, false, true, Qt::LeftToRight},
    };
    for (const HeaderCase& c : headers) {
        // One column more than there are widths: the extra one is last and stretches. With widths
        // 120 and 250 it takes what is left of 900, and with no widths a single section spans the
        // whole header.
        QStandardItemModel model(1, int(c.widths.size()) + 1);
        for (int col = 0; col < model.columnCount(); ++col)
            model.setHeaderData(col, Qt::Horizontal, QStringLiteral("Column %1").arg(col));
        QHeaderView header(Qt::Horizontal);
        header.setLayoutDirection(c.direction);
        header.setModel(&model);
        header.setStretchLastSection(true);
        header.setSortIndicatorShown(c.sorted);
        header.setSortIndicator(0, Qt::AscendingOrder);
        header.resize(900, 24);
        for (size_t col = 0; col < c.widths.size(); ++col)
            header.resizeSection(int(col), c.widths[col]);
        // Also drawn at twice the resolution, as on a screen of high density.
        const auto drawn = [&header](qreal aRatio) { return renderedAt(header, aRatio); };
        auto* shaded = new ShadedSections;
        if (c.shaded) header.setStyle(shaded);
        const QImage whole = drawn(1), wholeDense = drawn(2);
        // The reference has the shaded style directly, and this one draws on top of a shaded style
        // of its own, so both sides shade alike unless the sections are cut up.
        TFxnAnalyzerBandedStyle overShaded(new ShadedSections);
        header.setStyle(c.shaded ? &overShaded : &pieces);
        EXPECT_EQ(differingPixels(drawn(1), whole), 0) << c.name;
        EXPECT_EQ(differingPixels(drawn(2), wholeDense), 0) << c.name << ", dense";
        // The header has to let go of its style here: the one declared above it in this round is
        // destroyed before the header, and the shaded one is deleted on the next line.
        header.setStyle(nullptr);
        delete shaded;
    }
}

TEST(AnalyzerToolbars, EntriesFollowTheSelectionAndTheFilter) {
    // The rules differ between entries that look alike: clearing the links' filter is possible
    // without a filter, clearing the anchors' filter needs one. Locating and deleting need one
    // selected row, merging needs two, and the spelling options need none.
    struct Case {
        const char* name;
        int selected;
        bool filtered;
        bool enabled;
    } cases[] = {
        {"actnLinksLocate", 0, false, false},      {"actnLinksLocate", 1, false, true},
        {"actnLinksFilterClear", 0, false, true},  {"actnAnchorsFilterClear", 0, false, false},
        {"actnAnchorsFilterClear", 0, true, true}, {"actnLibMerge", 1, false, false},
        {"actnLibMerge", 2, false, true},          {"actnLibDelete", 1, false, true},
        {"actnKeywordsManage", 0, false, false},   {"actnSpellingOptions", 0, false, true},
    };
    for (const Case& c : cases) {
        const TFxnAnalyzerToolRow* row = nullptr;
        for (const TFxnAnalyzerToolRow& r : FxnAnalyzerToolRows())
            if (QLatin1String(r.Name) == QLatin1String(c.name)) row = &r;
        // Stops the test when an entry is missing from the table, since the row is dereferenced
        // right below.
        ASSERT_NE(row, nullptr) << c.name;
        const TFxnAnalyzerToolState state{c.selected, c.filtered, true};
        // A row without an Enabled function counts as enabled in every state.
        EXPECT_EQ(!row->Enabled || row->Enabled(state), c.enabled)
            << c.name << " " << c.selected << " " << c.filtered;
    }
    int shortcuts = 0;
    for (const TFxnAnalyzerToolRow& r : FxnAnalyzerToolRows())
        if (r.Shortcut) ++shortcuts;
    EXPECT_EQ(shortcuts, 2);  // both deletions
}

// Runs the logic with a recording host in place of a window and follows it through its states:
// before the run, after it, filtered, and closed.
TEST_F(Analyzer, TheRunFillsThePagesAndTheFiltersNarrowThem) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    EXPECT_EQ(logic.AnalyzeCaption(), QStringLiteral("Analyze"));
    // Before the run the figures are a placeholder text and not zero, so an unknown count cannot
    // be taken for an empty project.
    EXPECT_EQ(logic.General().Value("rowNbOfTopics"), QStringLiteral("<unknown>"));
    ASSERT_TRUE(logic.Analyze());
    EXPECT_EQ(logic.AnalyzeCaption(), QStringLiteral("Refresh"));
    EXPECT_EQ(logic.General().Value("rowProjectTitle"), QStringLiteral("Handbook"));
    EXPECT_EQ(logic.General().Value("rowNbOfTopics"), QStringLiteral("3"));
    // Both links count here, the broken one included.
    EXPECT_EQ(logic.General().Value("rowNbOfHyperlinks"), QStringLiteral("2"));
    EXPECT_EQ(logic.General().Value("rowNbOfPictures"), QStringLiteral("3"));

    // The counts follow from the fixture: one of two links is broken, the single condition is an
    // IF and so no end is found, and of the two keywords the child has no topic.
    struct Case {
        P page;
        TFxnAnalyzerFilter filter;
        int before, after;
    } cases[] = {
        {P::apHyperlinks, TFxnAnalyzerFilter::afBrokenLinks, 2, 1},
        {P::apConditions, TFxnAnalyzerFilter::afConditionIf, 1, 1},
        {P::apConditions, TFxnAnalyzerFilter::afConditionEnd, 1, 0},
        {P::apKeywords, TFxnAnalyzerFilter::afUnusedKeywords, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.filter));
        EXPECT_EQ(int(logic.ShownRows(c.page).size()), c.before);
        // The filter narrows what is shown. Clearing it below must bring back the earlier count
        // without another run and leave no filter text behind.
        logic.ApplyFilter(c.page, c.filter);
        EXPECT_TRUE(logic.Filtered(c.page));
        EXPECT_FALSE(logic.FilterText(c.page).isEmpty());
        EXPECT_EQ(int(logic.ShownRows(c.page).size()), c.after);
        logic.ClearFilter(c.page);
        EXPECT_EQ(logic.FilterText(c.page), QString());
        EXPECT_EQ(int(logic.ShownRows(c.page).size()), c.before);
    }
    // The broken link stays listed with the broken mark as its action.
    const TFxnReportPage& links = logic.Report(P::apHyperlinks);
    EXPECT_GE(rowWith(links, QStringLiteral("<Broken>")), 0);
    // Locating the link to the guide selects its range in the holding topic.
    const int guide = rowWith(links, QStringLiteral("guide"));
    ASSERT_GE(guide, 0);
    // The logic does not open the topic itself: it works out the place and hands it to the host,
    // where the test reads it.
    logic.Locate(P::apHyperlinks, size_t(guide));
    ASSERT_EQ(host.places.size(), 1u);
    EXPECT_EQ(host.places[0].Kind, K::pkRange);
    EXPECT_EQ(host.places[0].Id, ids["Intro"]);
    EXPECT_EQ(host.places[0].SelLength, 5);
    // The closed window's state.
    logic.Closed();
    EXPECT_EQ(logic.AnalyzeCaption(), QStringLiteral("Analyze"));
    EXPECT_EQ(logic.General().Value("rowNbOfTopics"), QStringLiteral("<unknown>"));
    EXPECT_TRUE(logic.Report(P::apHyperlinks).Rows.empty());
    EXPECT_EQ(host.events.last(), QStringLiteral("update"));
}

// The report has a row for each use of an item, so one item can be selected several times. The
// test checks that merging, finding similar items and deleting cope with this.
TEST_F(Analyzer, LibraryItemActionsCountWhatTheyDid) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    ASSERT_TRUE(logic.Analyze());
    const TFxnReportPage& lib = logic.Report(P::apLibraryItems);
    // Rows are looked up by id once, right after the run. They stay valid below because the report
    // is not run again.
    const std::vector<size_t> p1 = rowsWith(lib, "Id", pictures[0]);
    const std::vector<size_t> p2 = rowsWith(lib, "Id", pictures[1]);
    const std::vector<size_t> p3 = rowsWith(lib, "Id", pictures[2]);
    ASSERT_EQ(p1.size(), 2u);  // used twice
    ASSERT_EQ(p2.size(), 1u);  // unused: one row
    ASSERT_EQ(p3.size(), 1u);

    // One row: the entry is disabled and does nothing.
    struct MergeCase {
        const char* name;
        std::vector<size_t> rows;
        QString told;
        QStringList merged;
    } merges[] = {
        {"one row", {p1[0]}, QString(), {}},
        {"two rows of one item and another",
         {p1[0], p1[1], p3[0]},
         QString(),
         {pictures[0], pictures[0], pictures[2]}},
    };
    for (const MergeCase& c : merges) {
        SCOPED_TRACE(c.name);
        host.told.clear();
        host.merged.clear();
        // The last argument is the focused row, here the first of the selected ones. For two rows
        // of P1 and one of P3 the host receives three ids, P1 twice: repeated ids are passed on as
        // they are.
        logic.Execute(P::apLibraryItems, "actnLibMerge", c.rows, int(c.rows.front()));
        EXPECT_EQ(host.told, c.told.isEmpty() ? QStringList() : QStringList{c.told});
        EXPECT_EQ(host.merged, c.merged);
    }

    // Similar items: the two pictures with the same bytes, both rows of the first selected.
    host.told.clear();
    // Started from one row of P1, the search finds the items P1 and P3. The message counts items,
    // 2, while the returned rows count uses: two of P1 and one of P3 make 3.
    const std::vector<size_t> similar =
        logic.Execute(P::apLibraryItems, "actnLibSelectSimilar", {p1[0]}, int(p1[0]));
    EXPECT_EQ(host.told, QStringList{"2 similar items have been found and selected."});
    EXPECT_EQ(similar.size(), 3u);

    // Deleting one item through two rows: one deletion, one duplicate; No to the refresh.
    host.asked.clear();
    // The first answer confirms the deletion, the second declines the refresh, so the report keeps
    // its old rows after this.
    host.answers = {true, false};
    logic.Execute(P::apLibraryItems, "actnLibDelete", {p1[0], p1[1]}, int(p1[0]));
    ASSERT_EQ(host.asked.size(), 2u);
    // Two rows with the same id give one deletion; the second row is reported as a duplicate and
    // not as a failure.
    EXPECT_EQ(host.asked[1], QStringLiteral("1 library items were deleted (1 duplicate instances "
                                            "were ignored).\nRefresh the project analyzer ?"));
    // An empty caption shows that the item is gone from the project itself and not just from the
    // report.
    EXPECT_TRUE(connection->LibraryItems().GetItemCaption(pictures[0]).isEmpty());
    EXPECT_EQ(connection->LibraryItems().GetItemCaption(pictures[1]), QStringLiteral("P2"));
}

// Selecting a parent together with its child must not end in a complaint about the child, although
// the parent's deletion concerns it too.
TEST_F(Analyzer, DeletingAKeywordWithItsSelectedChildRefusesNothing) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    ASSERT_TRUE(logic.Analyze());
    const TFxnReportPage& kw = logic.Report(P::apKeywords);
    // The parent's row goes first and the child's after it, the order in which the child could
    // already be gone when its turn comes.
    std::vector<size_t> both = rowsWith(kw, "Id", parent);
    for (size_t r : rowsWith(kw, "Id", child)) both.push_back(r);
    ASSERT_EQ(both.size(), 2u);
    // One answer is enough: a further question would find the queue empty and be declined.
    host.answers = {true};
    logic.Execute(P::apKeywords, "actnKeywordsDelete", both, int(both.front()));
    EXPECT_EQ(host.told, QStringList());
    // A level of -1 is how the project answers for a keyword that no longer exists.
    EXPECT_EQ(connection->Keywords().GetKeywordLevel(parent), -1);
    EXPECT_EQ(connection->Keywords().GetKeywordLevel(child), -1);

    // Managing associated topics locates the keyword with the window hidden meanwhile.
    host.events.clear();
    // With both keywords deleted the page needs a new row to act on, and a new run is required for
    // the report to contain it.
    connection->Keywords().SetKeywordCaption(connection->Keywords().CreateKeyword(), "Other");
    ASSERT_TRUE(logic.Analyze());
    logic.Execute(P::apKeywords, "actnKeywordsManage", {0}, 0);
    // The place is opened first, then the window steps aside for the command and comes back. The
    // list was cleared before the run above, so the exact match also shows that the run itself
    // records no event.
    EXPECT_EQ(host.events, QStringList({"goto", "hide", "show"}));
    EXPECT_EQ(host.commands, QStringList{"actnKeywordAssociatedTopics"});
}

TEST_F(Analyzer, TheMergeKeepsOnlyTheChosenItem) {
    std::unique_ptr<IFxnAnalyzerProject> project = FxnAnalyzerConnectionProject();
    // The merge logic works on the project it is given, which is declared first and so outlives
    // it.
    TFxnAnalyzerMergeLogic merge(*project);
    QStringList told;
    merge.OnMessage = [&](const QString& aText, bool) { told << aText; };
    // Four ids for two items: P1 comes three times, once in capitals, so ids are compared without
    // regard to case and repeated ones are dropped.
    merge.SetItems({pictures[2], pictures[0], pictures[0].toUpper(), pictures[0]});
    ASSERT_EQ(merge.Items().size(), 2u);
    // Without a chosen item the merge refuses, says why and leaves the project as it is; the same
    // object can then be used again.
    EXPECT_FALSE(merge.Merge());
    EXPECT_EQ(told, QStringList{"No item has been selected. Select an item to merge to."});
    // The position of P3 is looked up instead of assumed, so the test does not depend on the order
    // in which the items are listed.
    const int keep = merge.Items()[0].Id == pictures[2] ? 0 : 1;
    merge.Choose(keep);
    told.clear();
    ASSERT_TRUE(merge.Merge());
    EXPECT_EQ(told, QStringList{"Items have been merged throughout the project."});
    EXPECT_EQ(connection->LibraryItems().GetItemCaption(pictures[2]), QStringLiteral("P3"));
    // P1 is gone from the project, which is why the dialog below is filled with P2 and P3.
    EXPECT_TRUE(connection->LibraryItems().GetItemCaption(pictures[0]).isEmpty());

    TwinAnalyzerMerge dialog(window.get(), *project);
    dialog.FillList({pictures[1], pictures[2]});
    dialog.show();
    settle();
    EXPECT_EQ(dialog.tvItems->topLevelItemCount(), 2);
    // Cancel is the default button, so pressing Enter in the dialog does not start a merge.
    EXPECT_TRUE(dialog.btnCancel->isDefault());
    // The check marks act as a single choice: making the second row current checks it and leaves
    // the first unchecked.
    dialog.tvItems->setCurrentItem(dialog.tvItems->topLevelItem(1));
    EXPECT_EQ(dialog.tvItems->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(dialog.tvItems->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(unnamedControls(&dialog), QStringList());
    saveScreenshot(&dialog, QStringLiteral("analyzer-merge"));
    dialog.done(QDialog::Rejected);
}

// Follows the one window through its life: opened by two different actions, run, used on its
// pages, closed, opened again and closed together with the project.
TEST_F(Analyzer, OneWindowShowsTheRunAndClosesWithTheProject) {
    ASSERT_TRUE(enabled("actnAnalyze"));
    action("actnAnalyze")->trigger();
    settle();
    TwinAnalyzer& w = FxnAnalyzerWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.parentWidget(), nullptr);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // Another action that leads to the same window. The address compared below shows that no
    // second one was made, and the caption that opening does not start a run.
    action("actnTopicStats")->trigger();
    settle();
    EXPECT_EQ(&FxnAnalyzerWindow(), &w);
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Analyze"));
    EXPECT_FALSE(w.chtTopics->isEnabled());

    w.btnAnalyze->click();
    settle();
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Refresh"));
    EXPECT_TRUE(w.chtTopics->isEnabled());
    // Four nodes mean that the run filled the chart; before it the chart was disabled.
    EXPECT_EQ(w.chtTopics->NodeCount(), 4);  // the project and its three topics
    QTreeWidgetItem* project = w.vgGeneral->topLevelItem(0);
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->font(0).bold());
    EXPECT_EQ(project->child(1)->text(1), QStringLiteral("3"));  // number of topics
    EXPECT_EQ(w.Model(P::apHyperlinks)->rowCount(), 2);
    // Locating a link selects its text in the topic editor.
    const TFxnReportPage& links = w.Logic().Report(P::apHyperlinks);
    int guide = -1;
    for (size_t r = 0; r < links.Rows.size(); ++r)
        if (links.Cell(r, "Caption").toString() == "guide") guide = int(r);
    ASSERT_GE(guide, 0);
    w.Logic().Locate(P::apHyperlinks, size_t(guide));
    settle();
    // The cast gives null when the main window shows another kind of frame, so the assertion also
    // checks that locating switched to the topic editor.
    auto* editor = qobject_cast<TfrmTopicEditor*>(window->CurrentFrame());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CurrentTopicId(), ids["Intro"]);
    EXPECT_EQ(editor->Editor()->SelectedText(), "guide");
    EXPECT_EQ(unnamedControls(&w), QStringList());
    saveScreenshot(&w, QStringLiteral("analyzer-general"));
    for (P page : {P::apCharts, P::apHyperlinks, P::apLibraryItems, P::apKeywords}) {
        // The gallery's rows follow the values of the page type, so a page number can be used as
        // the row directly.
        w.galReports->setCurrentRow(int(page));
        settle();
        EXPECT_EQ(w.CurrentPage(), page);
        saveScreenshot(&w, QStringLiteral("analyzer-page-%1").arg(int(page)));
        // Each shown column is wide enough for its caption (the link kind's was cut).
        if (page == P::apCharts) continue;
        QHeaderView* header = w.Grid(page)->header();
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                    << "page " << int(page) << ", column " << c;
    }
    // A filter names itself under the grid; its entry acts on its own page.
    w.ShowPage(P::apHyperlinks);
    // The filter is chosen through the window's action, as a user does, and of the two links the
    // broken one remains.
    w.Actions().action(QStringLiteral("actnLinksFilterBroken"))->trigger();
    EXPECT_EQ(w.Model(P::apHyperlinks)->rowCount(), 1);
    EXPECT_FALSE(w.FilterLine(P::apHyperlinks)->isHidden());
    saveScreenshot(&w, QStringLiteral("analyzer-filtered"));
    // Keywords: expanding a row fills its linked topics, collapsing drops them.
    TFxnAnalyzerReportModel* kw = w.Model(P::apKeywords);
    // The row is found by its text, which keeps the test independent of the order of the keywords.
    int parentRow = -1;
    for (int r = 0; r < kw->rowCount(); ++r)
        if (kw->data(kw->index(r, 0), Qt::DisplayRole).toString() == QStringLiteral("Parent"))
            parentRow = r;
    ASSERT_GE(parentRow, 0);
    w.Grid(P::apKeywords)->expand(kw->index(parentRow, 0));
    settle();
    // The child row exists only while its parent is expanded: one topic, Intro, after expanding
    // and none after collapsing.
    ASSERT_EQ(kw->rowCount(kw->index(parentRow, 0)), 1);
    EXPECT_EQ(kw->data(kw->index(0, 0, kw->index(parentRow, 0)), Qt::DisplayRole).toString(),
              QStringLiteral("Intro"));
    w.Grid(P::apKeywords)->collapse(kw->index(parentRow, 0));
    EXPECT_EQ(kw->rowCount(kw->index(parentRow, 0)), 0);

    // Closing hides the window and empties it; reopening shows the empty report.
    w.close();
    settle();
    EXPECT_FALSE(w.isVisible());
    action("actnAnalyze")->trigger();
    settle();
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Analyze"));
    EXPECT_EQ(w.vgGeneral->topLevelItem(0)->child(1)->text(1), QStringLiteral("<unknown>"));
    EXPECT_EQ(w.CurrentPage(), P::apGeneral);
    // Closing the project closes the window.
    projects().SetProjectModified(false);
    // The modified mark was taken off just before, so the project closes without changes waiting
    // to be saved.
    general->actnCloseExecute();
    settle();
    EXPECT_FALSE(w.isVisible());
}

// Counts the paints a widget gets.
struct PaintCount : QObject {
    // The filter sits on the given widget without owning it. Qt removes it when the counter is
    // destroyed, so a counter may live for one round of a loop.
    explicit PaintCount(QWidget* aWidget) { aWidget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* anEvent) override {
        if (anEvent->type() == QEvent::Paint) ++paints;
        // Returning false lets the paint go on to the widget, so counting does not change what is
        // drawn.
        return false;
    }
    int paints = 0;
};

TEST_F(Analyzer, AGridShownAfterARunIsPaintedOnce) {
    action("actnAnalyze")->trigger();
    settle();
    TwinAnalyzer& w = FxnAnalyzerWindow();
    w.btnAnalyze->click();
    settle();
    // Each grid shown, drawn at once, then what its showing queued read: its layout and the
    // repaints its widgets asked for must not draw the rows a second time.
    for (P page : {P::apHyperlinks, P::apAnchors, P::apLibraryItems, P::apKeywords, P::apConditions,
                   P::apSpelling}) {
        // The rows of a grid are painted on its viewport, so that is the widget whose paint events
        // are counted.
        QWidget* rows = w.Grid(page)->viewport();
        PaintCount count(rows);
        // The counter is in place before the page is shown, so a paint caused by the showing
        // itself is counted too.
        w.ShowPage(page);
        // Paints at once; the line after it delivers what was still queued. Exactly one means that
        // neither the showing nor the queue caused a second drawing of the rows.
        rows->repaint();
        QApplication::processEvents();
        EXPECT_EQ(count.paints, 1) << "page " << int(page);
    }
}

TEST_F(Analyzer, TheGeneralInformationLooksAsTheStyleDrawsIt) {
    action("actnAnalyze")->trigger();
    settle();
    TwinAnalyzer& w = FxnAnalyzerWindow();
    w.btnAnalyze->click();
    settle();
    // Its categories bold and spanning both columns, a row selected, and its values cut.
    QTreeWidget& view = *w.vgGeneral;
    ASSERT_GT(view.topLevelItemCount(), 1);
    view.setCurrentItem(view.topLevelItem(0)->child(0));
    // The wide size shows the values in full, the narrow one forces them to be cut, where a
    // difference in placing the ellipsis would appear.
    for (const int width : {700, 280}) {
        view.resize(width, 500);
        const QImage drawn = view.grab().toImage();
        // The view's own delegate is remembered and put back at the end of the round, before the
        // local one is destroyed.
        QAbstractItemDelegate* cells = view.itemDelegate();
        QStyledItemDelegate styled;
        view.setItemDelegate(&styled);
        EXPECT_EQ(differingPixels(drawn, view.grab().toImage()), 0) << "width " << width;
        view.setItemDelegate(cells);
    }
}

TEST_F(Analyzer, AWindowShowingARunIsFreedWithoutReadingItsFreedPages) {
    action("actnAnalyze")->trigger();
    settle();
    TwinAnalyzer& w = FxnAnalyzerWindow();
    w.btnAnalyze->click();
    settle();
    // As the program's shutdown does, with the window open on a grid: hiding it lays the grid's
    // header out from the captions of its page.
    w.ShowPage(P::apHyperlinks);
    settle();
    // The local reference must not be used after this; the last check asks for the window's
    // existence instead.
    FxnFreeAnalyzerWindow();
    EXPECT_FALSE(FxnAnalyzerWindowExists());
}

// Writes a good workbook first and then provokes two failures, after which the first file must be
// unchanged byte for byte and the folder free of leftovers.
TEST_F(Analyzer, AWorkbookIsWrittenWholeOrNotAtAll) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    ASSERT_TRUE(logic.Analyze());
    const QString file = path("report.xlsx");
    // The flag asks for all pages. With false, as below, the page named last is the one exported.
    logic.ExportWorkbook(file, true, P::apGeneral);
    const QByteArray first = readFile(file);
    ASSERT_FALSE(first.isEmpty());
    // An xlsx workbook is a zip archive, and those begin with the letters PK.
    EXPECT_TRUE(first.startsWith("PK"));
    // A page that is no grid, and a target that cannot be replaced: the earlier file stays and
    // no temporary file is left beside it.
    EXPECT_THROW(logic.ExportWorkbook(file, false, P::apCharts), std::runtime_error);
    // A folder with the target's name cannot be replaced by a file, so the failure comes at the
    // target itself.
    QDir().mkpath(path("taken.xlsx"));
    EXPECT_THROW(logic.ExportWorkbook(path("taken.xlsx"), false, P::apHyperlinks),
                 std::runtime_error);
    EXPECT_EQ(readFile(file), first);
    // Looks for files named after the workbook with something added, hidden ones included. The
    // folder made above is not listed, because the filter takes files alone.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.xlsx.*"}, QDir::Files | QDir::Hidden), QStringList());
}

namespace {

// The sheets of a flat OpenDocument spreadsheet as LibreOffice writes it: each sheet's name and
// its rows, the texts of a row's cells joined by "|" (trailing empty cells dropped).
struct Sheet {
    QString name;
    QStringList rows;
};
std::vector<Sheet> readSheets(const QByteArray& aFods) {
    std::vector<Sheet> out;
    QXmlStreamReader x(aFods);
    QStringList cells;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.qualifiedName() == u"table:table") {
            out.push_back({x.attributes().value("table:name").toString(), {}});
        } else if (x.isStartElement() && x.qualifiedName() == u"table:table-row") {
            cells.clear();
        } else if (x.isStartElement() && x.qualifiedName() == u"table:table-cell") {
            // The format writes a run of equal cells once with a repeat count. A missing attribute
            // converts to 0 and is raised to 1, so an ordinary cell counts once.
            const int repeat =
                std::max(1, x.attributes().value("table:number-columns-repeated").toInt());
            QString text;
            // Reads on to the end of this cell. A cell's paragraphs are joined by line breaks, so
            // a text of two lines comes back as two lines.
            while (!(x.isEndElement() && x.qualifiedName() == u"table:table-cell") && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.qualifiedName() == u"text:p") {
                    if (!text.isEmpty()) text += u'\n';
                    // Child elements are included because a formatted text may be split into spans
                    // inside its paragraph; the call leaves the reader at the paragraph's end.
                    text += x.readElementText(QXmlStreamReader::IncludeChildElements);
                }
            }
            // Limited to 64 because a row may be padded with a very long run of empty cells; such
            // padding at the end of a row is removed below anyway.
            for (int i = 0; i < std::min(repeat, 64); ++i) cells << text;
        } else if (x.isEndElement() && x.qualifiedName() == u"table:table-row" && !out.empty()) {
            while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
            // Rows without text are dropped, so the number of rows equals the caption row plus the
            // rows with content.
            if (!cells.isEmpty()) out.back().rows << cells.join(u'|');
        }
    }
    return out;
}

}  // namespace

TEST_F(Analyzer, TheWindowsWorkbookOfAllPagesReadsBackInLibreOfficeInTheWindowsOrder) {
    // Skipped on a real display. In the other runs LibreOffice is required: its absence fails the
    // test instead of skipping it.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb"))
        GTEST_SKIP() << "LibreOffice reads the workbook in the offscreen run";
    ASSERT_FALSE(QStandardPaths::findExecutable("soffice").isEmpty());
    TwinAnalyzer& w = FxnAnalyzerWindow();
    w.ShowAndFocus();
    w.Analyze();
    settle();
    // The hyperlinks page shows its broken link only: the workbook holds the rows as shown.
    w.ShowPage(P::apHyperlinks);
    w.Actions().action(QStringLiteral("actnLinksFilterBroken"))->trigger();
    ASSERT_EQ(w.Model(P::apHyperlinks)->rowCount(), 1);
    const QString file = path("all pages.xlsx");
    QAction* entry = w.btnExport->menu()->findChild<QAction*>(QStringLiteral("actnExportAllExcel"));
    ASSERT_NE(entry, nullptr);
    shown.clear();
    // The answer is set up beforehand, because the file dialog opens and waits inside the trigger.
    answerFileDialog(file);
    entry->trigger();
    settle();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Msg, QStringLiteral("Report has been successfully saved."));
    ASSERT_TRUE(QFileInfo::exists(file));

    const QString out = path("lo");
    // LibreOffice gets a profile inside the test's folder, so it neither uses nor is held up by
    // the profile of an instance already running.
    const ToolRun lo = RunTool(QStringLiteral("soffice"),
                               {"-env:UserInstallation=file://" + path("lo-profile"), "--headless",
                                "--convert-to", "fods", "--outdir", out, file},
                               300);
    ASSERT_EQ(lo.exitCode, 0) << lo.out.toStdString() << lo.err.toStdString();
    // The converter keeps the base name, so "all pages.xlsx" becomes "all pages.fods" in the
    // output folder.
    const std::vector<Sheet> sheets = readSheets(readFile(out + "/all pages.fods"));
    QStringList names;
    for (const Sheet& sh : sheets) names << sh.name;
    // The names come in the order of the pages. The charts page is missing because it is no grid,
    // which leaves seven sheets.
    EXPECT_EQ(names, QStringList({"General information", "Hyperlinks", "Anchors", "Library items",
                                  "Keywords", "Conditions", "Spelling"}));
    ASSERT_EQ(sheets.size(), 7u);
    auto sheet = [&](const char* aName) -> const Sheet& {
        for (const Sheet& sh : sheets)
            if (sh.name == QLatin1String(aName)) return sh;
        // A reference has to be returned even for an unknown name. The count asserted above makes
        // sure that there is a first sheet, and the checks on its content then fail.
        return sheets[0];
    };
    // Each grid's caption row of its visible columns, then its shown rows.
    for (const auto& [page, name] :
         {std::pair{P::apHyperlinks, "Hyperlinks"}, std::pair{P::apKeywords, "Keywords"},
          std::pair{P::apLibraryItems, "Library items"}}) {
        SCOPED_TRACE(name);
        const TFxnReportPage& report = w.Logic().Report(page);
        QStringList captions;
        for (const TFxnReportColumn& c : report.Columns)
            if (c.Visible) captions << c.Caption;
        ASSERT_FALSE(sheet(name).rows.isEmpty());
        EXPECT_EQ(sheet(name).rows.first(), captions.join(u'|'));
        // One caption row plus the rows shown now: with the filter on, the hyperlinks sheet has 1
        // + 1 = 2 although the run found two links.
        EXPECT_EQ(sheet(name).rows.size(), 1 + qsizetype(w.Logic().ShownRows(page).size()));
    }
    const QStringList& links = sheet("Hyperlinks").rows;
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links[1].contains(QStringLiteral("lost page"))) << links[1].toStdString();
    EXPECT_TRUE(links[1].contains(QStringLiteral("<Broken>"))) << links[1].toStdString();
    EXPECT_TRUE(sheet("General information").rows.join(u'\n').contains(QStringLiteral("Handbook")));
    const QString keywords = sheet("Keywords").rows.join(u'\n');
    EXPECT_TRUE(keywords.contains(QStringLiteral("Parent")) &&
                keywords.contains(QStringLiteral("Child")));
}

// The printed report: the PDF (checked by qpdf and read back by poppler), its pages in the
// window's order with the linked topics under their keyword, the file replaced only when whole,
// and a printer given as many pages as the preview shows.
class AnalyzerPrint : public Analyzer {
protected:
    void SetUp() override {
        Analyzer::SetUp();
        // The tools are asserted and not skipped, so a machine without them shows a failure
        // instead of silently checking nothing.
        for (const char* tool : {"qpdf", "pdftotext", "pdfinfo"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool;
        TwinAnalyzer& w = FxnAnalyzerWindow();
        w.ShowAndFocus();
        w.Analyze();
        settle();
        // A print without results would have little to show, so the tests below start only from a
        // finished run.
        ASSERT_TRUE(w.Logic().HasResults());
    }
    static QString info(const QString& aPdf) {
        return RunTool(QStringLiteral("pdfinfo"), {aPdf}).out;
    }
    static int pages(const QString& aPdf) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(aPdf));
        // When the tool printed no page count, -1 comes back, which matches no real number of
        // pages and fails the comparison.
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// The flag true prints the cover and then all reports. The file is checked for its structure, its
// data and its text, page by page.
TEST_F(AnalyzerPrint, ThePdfHoldsTheCoverThenEveryReportOnLetterPaper) {
    TwinAnalyzer& w = FxnAnalyzerWindow();
    const auto print = FxnAnalyzerPrint(w.Logic(), w.chtTopics, true, P::apGeneral);
    const QString pdf = path("report.pdf");
    print->WritePdf(pdf);
    const ToolRun check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    const QString meta = info(pdf);
    // Letter paper measures 8.5 x 11 inches; at 72 points to the inch this gives 612 x 792.
    EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts"))))
        << meta.toStdString();
    EXPECT_TRUE(meta.contains(
        QRegularExpression(QStringLiteral("Title:\\s+Folionix Project Analyzer\\n"))));
    EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Creator:\\s+Folionix\\n"))));
    EXPECT_EQ(pages(pdf), print->PageCount());

    // Page by page: the cover first, then each report's title in the window's order.
    const QStringList order = {"Folionix Project Analyzer Report",
                               "General information",
                               "Charts",
                               "Hyperlinks",
                               "Anchors",
                               "Library items",
                               "Keywords",
                               "Conditions",
                               "Spelling"};
    QStringList firsts;
    for (int i = 1; i <= print->PageCount(); ++i) {
        const QString text = RunTool(QStringLiteral("pdftotext"),
                                     {"-f", QString::number(i), "-l", QString::number(i), pdf, "-"})
                                 .out;
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(i).arg(print->PageCount())));
        // The tool numbers pages from 1 and PageReportTitle from 0. Page 1 is the cover and has
        // its title in the list above; page 2 asks for title 1.
        const QString title = i == 1 ? order[0] : print->PageReportTitle(i - 1);
        EXPECT_TRUE(text.contains(title)) << i;
        // Equal titles in a row are entered once, so a report may fill several pages. A report
        // that came back later would be entered again and break the comparison.
        if (firsts.isEmpty() || firsts.last() != title) firsts << title;
    }
    EXPECT_EQ(firsts, order);
    // The whole text: the grids' captions, the broken link, each keyword before its topic.
    const QString all = RunTool(QStringLiteral("pdftotext"), {"-layout", pdf, "-"}).out;
    for (const char* caption : {"Caption", "Action", "lost page", "Parent", "Child"})
        EXPECT_TRUE(all.contains(QLatin1String(caption))) << caption;
    const qsizetype keyword = all.indexOf(QStringLiteral("Parent"));
    // The search starts at the keyword, so an earlier mention of the topic elsewhere in the file
    // does not count.
    EXPECT_GT(all.indexOf(QStringLiteral("Intro"), keyword), keyword);

    // One report alone: its own pages, numbered from one.
    const auto one = FxnAnalyzerPrint(w.Logic(), w.chtTopics, false, P::apHyperlinks);
    // One report printed alone has no cover: page 0 already carries the report's own title.
    ASSERT_EQ(one->PageCount(), 1);
    EXPECT_EQ(one->PageReportTitle(0), QStringLiteral("Hyperlinks"));
    const auto chart = FxnAnalyzerPrint(w.Logic(), w.chtTopics, false, P::apCharts);
    EXPECT_EQ(chart->PageCount(), 1);
}

// Two ways to fail: a folder stands where the file should go, and the target's folder does not
// exist. Neither may touch the file written before.
TEST_F(AnalyzerPrint, AFailedPdfKeepsTheEarlierFile) {
    TwinAnalyzer& w = FxnAnalyzerWindow();
    const auto print = FxnAnalyzerPrint(w.Logic(), w.chtTopics, false, P::apGeneral);
    const QString pdf = path("kept.pdf");
    print->WritePdf(pdf);
    const QByteArray first = readFile(pdf);
    ASSERT_TRUE(first.startsWith("%PDF"));
    QDir().mkpath(path("taken.pdf"));
    EXPECT_THROW(print->WritePdf(path("taken.pdf")), std::runtime_error);
    EXPECT_THROW(print->WritePdf(path("missing/folder/x.pdf")), std::runtime_error);
    EXPECT_EQ(readFile(pdf), first);
    // The two patterns cover leftovers with an ending added and hidden ones with a leading dot;
    // "kept.pdf" itself matches neither.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf.*", ".*pdf*"}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(AnalyzerPrint, APrinterGetsThePagesThePreviewShows) {
    TwinAnalyzer& w = FxnAnalyzerWindow();
    const auto print = FxnAnalyzerPrint(w.Logic(), w.chtTopics, true, P::apGeneral);
    TwinAnalyzerPreview preview(*print);
    preview.show();
    settle();
    EXPECT_EQ(preview.size(), QSize(950, 750));
    EXPECT_EQ(unnamedControls(&preview), QStringList());
    saveScreenshot(&preview, QStringLiteral("analyzer-preview"));
    QPrinter printer(QPrinter::HighResolution);
    // Output to a file lets the number of printed pages be read back without a real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setFullPage(true);
    const QString pdf = path("printed.pdf");
    printer.setOutputFileName(pdf);
    preview.PrintTo(printer);
    EXPECT_EQ(pages(pdf), preview.PageCount());
    // The cover and the eight reports need at least one page each, hence nine.
    EXPECT_GE(preview.PageCount(), 9);
}

TEST_F(AnalyzerPrint, ALongTableRepeatsItsCaptionRowOnEveryPage) {
    TFxnKeywords& k = connection->Keywords();
    for (int i = 0; i < 120; ++i)
        k.SetKeywordCaption(k.CreateKeyword(),
                            QStringLiteral("Term %1").arg(i, 3, 10, QChar(u'0')));
    // Beyond the Western code page.
    k.SetKeywordCaption(k.CreateKeyword(), QStringLiteral("Ключ Übersicht"));
    TwinAnalyzer& w = FxnAnalyzerWindow();
    // The keywords were added after the fixture's run, so a new run is needed for the report to
    // hold them.
    w.Analyze();
    settle();
    const auto print = FxnAnalyzerPrint(w.Logic(), w.chtTopics, false, P::apKeywords);
    // The test means something only if the table breaks across pages, so this is asserted before
    // the file is written.
    ASSERT_GE(print->PageCount(), 2);
    const QString pdf = path("keywords.pdf");
    print->WritePdf(pdf);
    EXPECT_EQ(pages(pdf), print->PageCount());
    QStringList seen;
    EXPECT_TRUE(RunTool(QStringLiteral("pdftotext"), {pdf, "-"})
                    .out.contains(QStringLiteral("Ключ Übersicht")));
    for (int i = 1; i <= print->PageCount(); ++i) {
        const QString text = RunTool(QStringLiteral("pdftotext"),
                                     {"-f", QString::number(i), "-l", QString::number(i), pdf, "-"})
                                 .out;
        // The caption row of the one visible column.
        EXPECT_TRUE(text.split(u'\n').contains(QStringLiteral("Caption"))) << i;
        EXPECT_EQ(text.contains(QStringLiteral("Page %1 of %2").arg(i).arg(print->PageCount())),
                  true);
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(QStringLiteral("Term "))) seen << line.trimmed();
    }
    // Every row once, in the view's order, none lost at a page break.
    ASSERT_EQ(seen.size(), 120);
    EXPECT_EQ(seen.first(), QStringLiteral("Term 000"));
    EXPECT_EQ(seen.last(), QStringLiteral("Term 119"));
    EXPECT_EQ(seen.removeDuplicates(), 0);
}

TEST_F(AnalyzerPrint, TheExportEntriesOpenThePreviewInPlaceOfTheWindow) {
    TwinAnalyzer& w = FxnAnalyzerWindow();
    for (const char* name : {"actnExportPagePdf", "actnExportAllPdf"}) {
        QAction* entry = w.btnExport->menu()->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_TRUE(entry->isEnabled()) << name;
        bool hidden = false;
        int count = 0;
        // The preview is modal, so the trigger below does not return until it is closed. The
        // queued call runs inside the preview's event loop, looks around there and closes it. Its
        // references to local variables stay valid, because the trigger is still running at that
        // time.
        QMetaObject::invokeMethod(
            &w,
            [&] {
                auto* preview =
                    qobject_cast<TwinAnalyzerPreview*>(QApplication::activeModalWidget());
                hidden = !w.isVisible();
                // If no preview came up the count stays 0, and the comparison with 9 or 1 fails.
                if (preview) {
                    count = preview->PageCount();
                    preview->btnClose->click();
                }
            },
            Qt::QueuedConnection);
        entry->trigger();
        EXPECT_TRUE(hidden) << name;
        // Once the preview is closed the window must be back without further help.
        EXPECT_TRUE(w.isVisible()) << name;
        // Everything together takes nine pages, the cover and eight reports; the general
        // information alone takes one.
        EXPECT_EQ(count, QLatin1String(name) == "actnExportAllPdf" ? 9 : 1) << name;
    }
}

TEST_F(AnalyzerPrint, AnExportIntoAReadOnlyFolderKeepsTheEarlierFile) {
    TwinAnalyzer& w = FxnAnalyzerWindow();
    ReadOnlyFolder folder(path("read-only"));
    const QString book = folder.FilePath("report.xlsx");
    const QString pdf = folder.FilePath("report.pdf");
    // Both files are written while the folder still accepts them; they are the earlier state that
    // the refused exports must leave alone.
    w.Logic().ExportWorkbook(book, true, P::apGeneral);
    const auto print = FxnAnalyzerPrint(w.Logic(), w.chtTopics, false, P::apGeneral);
    print->WritePdf(pdf);
    const QByteArray firstBook = readFile(book), firstPdf = readFile(pdf);
    ASSERT_TRUE(firstBook.startsWith("PK"));
    ASSERT_TRUE(firstPdf.startsWith("%PDF"));
    // Sealing comes after the first files are written. Where the folder cannot be made to refuse,
    // the rest would prove nothing, so the test is skipped.
    if (!folder.Seal()) GTEST_SKIP() << "root may not mount here: no folder refuses root";

    // Another page than before is exported, so a file that was overwritten after all would differ
    // from the stored bytes.
    EXPECT_THROW(w.Logic().ExportWorkbook(book, false, P::apHyperlinks), std::runtime_error)
        << folder.Kind();
    EXPECT_THROW(print->WritePdf(pdf), std::runtime_error) << folder.Kind();
    // Through the window's entry: the error is told, the file stays.
    shown.clear();
    answerFileDialog(book);
    w.btnExport->menu()->findChild<QAction*>(QStringLiteral("actnExportAllExcel"))->trigger();
    settle();
    ASSERT_FALSE(shown.empty());
    // Only the beginning of the message is compared, since what follows it may depend on the
    // system's own error text.
    EXPECT_TRUE(
        shown.back().Msg.startsWith(QStringLiteral("An error occurred while saving the report")))
        << shown.back().Msg.toStdString();
    EXPECT_EQ(readFile(book), firstBook) << folder.Kind();
    EXPECT_EQ(readFile(pdf), firstPdf) << folder.Kind();
    // The exact list, hidden files included, shows that the two earlier files are there and that
    // no temporary file was left beside them.
    EXPECT_EQ(QDir(folder.FilePath(".")).entryList(QDir::Files | QDir::Hidden),
              QStringList({"report.pdf", "report.xlsx"}));
}

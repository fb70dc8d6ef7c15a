// The ruler: what lies under a point, what a drag of each marker leaves (snapped, kept inside the
// text area), tab stops set, moved and dragged away, table column borders and list level
// buttons, the scale in each display unit; and over a real editing widget, a drag changes the
// caret paragraph or the table's columns, and a level button the list level, in one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVLayout.h"
#include "richtext/view/RVRuler.h"

using namespace fxn;

namespace {

using P = TRVRulerLogic::TPart;

// One pixel per style unit (pixels), the text area from x 20 to 620, a first-line indent of 30
// over a left indent of 40, a right indent of 50, tab stops at 200 and 300.
TRVRulerLogic Ruler() {
    TRVRulerLogic r;
    r.PixelsPerUnit = 1;
    r.Origin = 20;
    r.TextWidth = 600;
    r.Height = 24;
    r.Width = 660;
    r.LeftIndent = 40;
    r.FirstIndent = 30;
    r.RightIndent = 50;
    TRVTabInfo a, b;
    a.Position = 200;
    b.Position = 300;
    b.Align = rvtaRight;
    r.Tabs = {a, b};
    return r;
}

std::vector<int> Positions(const std::vector<TRVTabInfo>& aTabs) {
    std::vector<int> out;
    for (const TRVTabInfo& t : aTabs) out.push_back(t.Position);
    return out;
}

}  // namespace

TEST(RulerLogic, APointFindsTheMarkerAndItsHint) {
    const TRVRulerLogic r = Ruler();
    struct Case {
        double x, y;
        P part;
        int index;
        const char* hint;
    } cases[] = {
        {90, 5, P::FirstIndent, -1, "First Indent"},       // 20 + 40 + 30
        {60, 15, P::HangingIndent, -1, "Hanging Indent"},  // 20 + 40, lower half
        {61, 22, P::LeftIndent, -1, "Left Indent"},        // the box under it
        {570, 16, P::RightIndent, -1, "Right Indent"},     // 20 + 600 - 50
        {221, 18, P::Tab, 0, "Left aligned tab"},
        {320, 18, P::Tab, 1, "Right aligned tab"},
        {12, 20, P::LeftMargin, -1, "Left margin"},
        {635, 20, P::RightMargin, -1, "Right margin"},
        {650, 5, P::TabKind, -1, "Left aligned tab"},  // the selector at the right end
        {400, 12, P::None, -1, ""},
        {60, 5, P::None, -1, ""},  // the left indent's place, upper half: nothing
    };
    for (const Case& c : cases) {
        const TRVRulerLogic::THit hit = r.HitAt(c.x, c.y);
        EXPECT_EQ(hit.Part, c.part) << c.x << "," << c.y;
        EXPECT_EQ(hit.Index, c.index) << c.x << "," << c.y;
        EXPECT_EQ(r.HintOf(hit), QString::fromUtf8(c.hint)) << c.x << "," << c.y;
    }
    TRVRulerLogic none = Ruler();
    none.HasParagraph = false;
    EXPECT_EQ(none.HitAt(90, 5).Part, P::None);
    EXPECT_EQ(none.HitAt(221, 18).Part, P::None);
}

TEST(RulerLogic, ADragLeavesTheIndentsItShould) {
    struct Case {
        const char* name;
        P part;
        double from, to;
        int first, left, right;
        bool changed;
    } cases[] = {
        {"first line right", P::FirstIndent, 90, 138, 78, 40, 50, true},
        {"first line off its centre", P::FirstIndent, 92, 140, 78, 40, 50, true},
        {"first line before the text area", P::FirstIndent, 90, -100, -40, 40, 50, true},
        {"first line past the right indent", P::FirstIndent, 90, 900, 486, 40, 50, true},
        {"hanging keeps the first line", P::HangingIndent, 60, 100, -10, 80, 50, true},
        {"hanging to zero", P::HangingIndent, 60, -50, 70, 0, 50, true},
        {"left box moves both", P::LeftIndent, 60, 100, 30, 80, 50, true},
        {"left box keeps the first line inside", P::LeftIndent, 60, 0, 30, 0, 50, true},
        {"right indent left", P::RightIndent, 570, 500, 30, 40, 120, true},
        {"right indent past the edge", P::RightIndent, 570, 800, 30, 40, 0, true},
        {"right indent onto the text", P::RightIndent, 570, 0, 30, 40, 506, true},
        {"no move", P::FirstIndent, 90, 90, 30, 40, 50, false},
        {"a margin does not move", P::LeftMargin, 10, 50, 30, 40, 50, false},
    };
    const TRVRulerLogic r = Ruler();
    for (const Case& c : cases) {
        const TRVRulerLogic::TResult res = r.Drag({c.part, -1}, c.from, c.to, 12);
        EXPECT_EQ(res.FirstIndent, c.first) << c.name;
        EXPECT_EQ(res.LeftIndent, c.left) << c.name;
        EXPECT_EQ(res.RightIndent, c.right) << c.name;
        EXPECT_EQ(!res.Changed.Empty(), c.changed) << c.name;
        EXPECT_FALSE(res.Changed.Has(rvpiTabs)) << c.name;
    }
}

TEST(RulerLogic, TabStopsAreSetMovedAndDraggedAway) {
    TRVRulerLogic r = Ruler();
    // A click sets a stop of the selector's kind in position order.
    r.TabKind = rvtaCenter;
    TRVRulerLogic::TResult added = r.AddTab(20 + 250);
    EXPECT_EQ(Positions(added.Tabs), (std::vector<int>{200, 250, 300}));
    EXPECT_EQ(added.Tabs[1].Align, rvtaCenter);
    EXPECT_TRUE(added.Changed.Has(rvpiTabs));
    // On an existing stop, or outside the text area: nothing.
    EXPECT_TRUE(r.AddTab(20 + 300).Changed.Empty());
    EXPECT_TRUE(r.AddTab(10).Changed.Empty());
    EXPECT_TRUE(r.AddTab(700).Changed.Empty());
    // Moved past its neighbour, the order follows.
    TRVRulerLogic::TResult moved = r.Drag({P::Tab, 0}, 220, 370, 18);
    EXPECT_EQ(Positions(moved.Tabs), (std::vector<int>{300, 350}));
    EXPECT_EQ(moved.Tabs[1].Align, rvtaLeft);
    // Dragged off the ruler, it goes; a little below it stays.
    EXPECT_EQ(Positions(r.Drag({P::Tab, 1}, 320, 320, 60).Tabs), (std::vector<int>{200}));
    EXPECT_TRUE(r.Drag({P::Tab, 1}, 320, 320, 40).Changed.Empty());
    // The selector goes round the three kinds.
    EXPECT_EQ(TRVRulerLogic::NextTabKind(rvtaLeft), rvtaCenter);
    EXPECT_EQ(TRVRulerLogic::NextTabKind(rvtaCenter), rvtaRight);
    EXPECT_EQ(TRVRulerLogic::NextTabKind(rvtaRight), rvtaLeft);
    EXPECT_EQ(TRVRulerLogic::TabKindCaption(rvtaRight), "Right align");
}

// A table of three columns 4 units apart: borders at 20 + 196 and 20 + 390.
TRVRulerLogic TableRuler() {
    TRVRulerLogic r = Ruler();
    r.HasParagraph = false;
    r.Columns = {{4, 190}, {198, 190}, {392, 204}};
    return r;
}

TEST(RulerLogic, TheBordersOfTableColumnsAreFoundAndDragged) {
    const TRVRulerLogic r = TableRuler();
    EXPECT_EQ(r.HitAt(216, 12), (TRVRulerLogic::THit{P::TableColumn, 0}));
    EXPECT_EQ(r.HintOf(r.HitAt(218, 3)), "Resize table column");
    EXPECT_EQ(r.HitAt(410, 20), (TRVRulerLogic::THit{P::TableColumn, 1}));
    // The table's right side is no border between two columns.
    EXPECT_EQ(r.HitAt(20 + 596, 12).Part, P::None);
    EXPECT_EQ(r.HitAt(300, 12).Part, P::None);
    struct Case {
        const char* name;
        int border;
        double from, to;
        std::vector<int> widths;  // empty: nothing changes
    } cases[] = {
        {"right", 0, 216, 246, {220, 160, 204}},
        {"left off the grip's centre", 1, 412, 372, {190, 150, 244}},
        {"past the next border: the next column keeps a tenth of an inch",
         0,
         216,
         900,
         {370, 10, 204}},
        {"before the table", 0, 216, -300, {10, 370, 204}},
        {"no move", 0, 216, 216, {}},
        {"the last column has no border to drag", 2, 616, 500, {}},
        {"no such border", -1, 216, 300, {}},
    };
    for (const Case& c : cases) {
        const TRVRulerLogic::TResult res = r.Drag({P::TableColumn, c.border}, c.from, c.to, 12);
        EXPECT_EQ(res.ColumnsChanged, !c.widths.empty()) << c.name;
        if (!c.widths.empty()) EXPECT_EQ(res.ColumnWidths, c.widths) << c.name;
        EXPECT_TRUE(res.Changed.Empty()) << c.name;  // the paragraphs stay as they are
    }
    // Outside a table the borders are no parts.
    EXPECT_EQ(Ruler().HitAt(410, 12).Part, P::None);
}

TEST(RulerLogic, TheLevelButtonsOfAListStepWithinItsLevels) {
    TRVRulerLogic r = Ruler();
    r.HasParagraph = false;
    r.InList = true;
    r.ListLevelCount = 9;
    // Left of the kind selector (642): decrease at 608, increase at 624.
    struct Case {
        int level;
        double x;
        P part;
        const char* hint;
        int step;
    } cases[] = {
        {0, 612, P::LevelDown, "Decrease level", 0},  // already the outermost
        {0, 630, P::LevelUp, "Increase level", 1},   {3, 612, P::LevelDown, "Decrease level", -1},
        {8, 630, P::LevelUp, "Increase level", 0},  // the innermost of nine
        {3, 650, P::TabKind, "Left aligned tab", 0}, {3, 400, P::None, "", 0},
    };
    for (const Case& c : cases) {
        r.ListLevel = c.level;
        const TRVRulerLogic::THit hit = r.HitAt(c.x, 5);
        EXPECT_EQ(hit.Part, c.part) << c.level << " " << c.x;
        EXPECT_EQ(r.HintOf(hit), QString::fromUtf8(c.hint)) << c.level << " " << c.x;
        EXPECT_EQ(r.LevelStep(hit), c.step) << c.level << " " << c.x;
    }
    // Below the buttons, and outside a list, they are not there.
    r.ListLevel = 3;
    EXPECT_EQ(r.HitAt(612, 20).Part, P::None);
    EXPECT_EQ(Ruler().HitAt(612, 5).Part, P::None);
}

// In a list of three levels, the level's marker at pixel 40 and its text at pixel 80.
TRVRulerLogic ListRuler() {
    TRVRulerLogic r = Ruler();
    r.HasParagraph = false;
    r.InList = true;
    r.ListLevelCount = 3;
    r.ListMarkerIndent = 20;
    r.ListLeftIndent = 60;
    return r;
}

TEST(RulerLogic, AListLevelsMarkerAndTextPlacesAreFoundAndDragged) {
    TRVRulerLogic r = ListRuler();
    struct Hit {
        double x, y;
        P part;
        const char* hint;
    } hits[] = {
        {40, 5, P::ListMarker, "First Indent"},
        {83, 18, P::ListText, "Hanging Indent"},
        {40, 18, P::None, ""},  // the marker's place, lower half
        {80, 5, P::None, ""},   // the text's place, upper half
    };
    for (const Hit& h : hits) {
        const TRVRulerLogic::THit hit = r.HitAt(h.x, h.y);
        EXPECT_EQ(hit.Part, h.part) << h.x << "," << h.y;
        EXPECT_EQ(r.HintOf(hit), QString::fromUtf8(h.hint)) << h.x << "," << h.y;
    }
    struct Case {
        const char* name;
        P part;
        double from, to;
        int marker, text;  // the places left
        bool changed;
    } cases[] = {
        {"the marker right", P::ListMarker, 40, 70, 50, 60, true},
        {"the text left, past the marker", P::ListText, 80, 30, 20, 10, true},
        {"the text off the grip's centre", P::ListText, 83, 93, 20, 70, true},
        {"the marker before the text area", P::ListMarker, 40, -100, 0, 60, true},
        {"the text past the right edge: a quarter inch left", P::ListText, 80, 900, 20, 576, true},
        {"no move", P::ListMarker, 40, 40, 20, 60, false},
    };
    for (const Case& c : cases) {
        const TRVRulerLogic::TResult res = r.Drag({c.part, -1}, c.from, c.to, 12);
        EXPECT_EQ(res.ListMarkerIndent, c.marker) << c.name;
        EXPECT_EQ(res.ListLeftIndent, c.text) << c.name;
        EXPECT_EQ(res.ListChanged, c.changed) << c.name;
        // The paragraph's own indents and the columns stay as they are.
        EXPECT_TRUE(res.Changed.Empty()) << c.name;
        EXPECT_FALSE(res.ColumnsChanged) << c.name;
    }
    // Outside a list the places are not there and do not drag.
    r.InList = false;
    EXPECT_EQ(r.HitAt(40, 5).Part, P::None);
    EXPECT_FALSE(r.Drag({P::ListMarker, -1}, 40, 70, 12).ListChanged);
}

// A list item's right indent is its paragraph's: found and dragged as outside a list, kept a
// quarter inch right of the level's marker and text places, leaving those places as they are.
TEST(RulerLogic, AListItemsRightIndentIsFoundAndDragged) {
    TRVRulerLogic r = ListRuler();
    // The right indent of 50 at pixel 570.
    EXPECT_EQ(r.HitAt(572, 18).Part, P::RightIndent);
    EXPECT_EQ(r.HintOf(r.HitAt(572, 18)), QStringLiteral("Right Indent"));
    EXPECT_EQ(r.HitAt(570, 5).Part, P::None) << "upper half";
    // The paragraph's first and left indents stay hidden in a list.
    EXPECT_EQ(r.HitAt(r.FirstIndentX(), 5).Part, P::None);
    EXPECT_EQ(r.HitAt(r.LeftIndentX(), 22).Part, P::None);
    struct Case {
        const char* name;
        int marker, text;
        double from, to;
        int right;  // the right indent left
    } cases[] = {
        {"left", 20, 60, 570, 540, 80},
        {"off the grip's centre", 20, 60, 572, 552, 70},
        {"past the right edge", 20, 60, 570, 900, 0},
        {"onto the text place: a quarter inch right of it", 20, 60, 570, 30, 600 - 84},
        {"onto a marker right of the text", 100, 60, 570, 30, 600 - 124},
        {"no move", 20, 60, 570, 570, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.ListMarkerIndent = c.marker;
        r.ListLeftIndent = c.text;
        const TRVRulerLogic::TResult res = r.Drag({P::RightIndent, -1}, c.from, c.to, 12);
        EXPECT_EQ(res.RightIndent, c.right);
        EXPECT_EQ(res.Changed.Has(rvpiRightIndent), c.right != 50);
        EXPECT_FALSE(res.Changed.Has(rvpiFirstIndent));
        EXPECT_FALSE(res.Changed.Has(rvpiLeftIndent));
        EXPECT_FALSE(res.ListChanged);
        EXPECT_EQ(res.ListMarkerIndent, c.marker);
        EXPECT_EQ(res.ListLeftIndent, c.text);
    }
    // In a table cell (neither a paragraph nor a list item shown) there is none.
    r.InList = false;
    EXPECT_EQ(r.HitAt(572, 18).Part, P::None);
    EXPECT_TRUE(r.Drag({P::RightIndent, -1}, 570, 540, 12).Changed.Empty());
}

TEST(RulerLogic, TheScaleFollowsTheDisplayUnit) {
    struct Case {
        TRVUnits unit;
        double unitsPerInch;
        double step;
        int perLabel;
        const char* second;  // the label of the second labelled mark
        double snapped;      // 100 units snapped
    } cases[] = {
        {rvuPixels, 96, 10, 10, "200", 100},
        {rvuInches, 1440, 180, 8, "2", 180},
        {rvuInches, 96, 12, 8, "2", 96},
        {rvuCentimeters, 1440, 1440 / 2.54 / 4, 4, "2", 141.73},
        {rvuMillimeters, 1440, 1440 / 25.4, 10, "20", 113.39},
        {rvuPoints, 1440, 120, 12, "144", 100},
        {rvuPicas, 1440, 240, 6, "12", 0},
    };
    for (const Case& c : cases) {
        TRVRulerLogic r;
        r.DisplayUnit = c.unit;
        r.UnitsPerInch = c.unitsPerInch;
        EXPECT_NEAR(r.Scale().Step, c.step, 0.01) << c.unit;
        EXPECT_EQ(r.Scale().PerLabel, c.perLabel) << c.unit;
        EXPECT_EQ(r.LabelAt(2), c.second) << c.unit;
        EXPECT_NEAR(r.Snap(100), c.snapped, 0.01) << c.unit;
    }
}

TEST(Ruler, ADragOverTheWidgetIsOneUndoStep) {
    TRVStyle style;
    TRVDocument doc(&style);
    doc.AddText(QStringLiteral("First paragraph"), 0, 0);
    doc.AddText(QStringLiteral("Second paragraph"), 0, 0);
    TRVEditor editor(doc);
    editor.SetUndoLimit(-1);
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* ruler = new TRVRuler(&frame);
    auto* control = new TRVEditControl(&frame);
    layout->addWidget(ruler);
    layout->addWidget(control);
    control->SetEditor(&editor);
    ruler->SetControl(control);
    frame.resize(500, 300);
    frame.show();
    QApplication::processEvents();
    ruler->UpdateRuler();
    ASSERT_TRUE(ruler->Logic().HasParagraph);
    int changes = 0;
    QObject::connect(ruler, &TRVRuler::Changed, [&] { ++changes; });

    // The first line's marker dragged 48 pixels right, in steps.
    const TRVRulerLogic& logic = ruler->Logic();
    const QPoint grip(int(std::lround(logic.FirstIndentX())), 5);
    const int moveBy = int(std::lround(48 * logic.PixelsPerUnit / (96 / logic.UnitsPerInch)));
    QTest::mousePress(ruler, Qt::LeftButton, {}, grip);
    for (int dx = 8; dx <= moveBy; dx += 8) QTest::mouseMove(ruler, grip + QPoint(dx, 0));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, grip + QPoint(moveBy, 0));
    EXPECT_EQ(changes, 1);
    const TParaInfo& first = style.ParaStyles[size_t(doc.GetItem(0)->ParaNo)];
    EXPECT_NEAR(first.FirstIndent, 48 * logic.UnitsPerInch / 96, 1);
    EXPECT_EQ(style.ParaStyles[size_t(doc.GetItem(1)->ParaNo)].FirstIndent, 0);
    EXPECT_EQ(ruler->Logic().FirstIndent, first.FirstIndent);

    // A click on the scale sets a stop; one undo takes it away, one more the indent.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(int(logic.ToPixel(200)), 12));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(style.ParaStyles[size_t(doc.GetItem(0)->ParaNo)].Tabs.size(), 1u);
    ASSERT_TRUE(editor.Undo());
    EXPECT_TRUE(style.ParaStyles[size_t(doc.GetItem(0)->ParaNo)].Tabs.empty());
    EXPECT_NE(style.ParaStyles[size_t(doc.GetItem(0)->ParaNo)].FirstIndent, 0);
    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(style.ParaStyles[size_t(doc.GetItem(0)->ParaNo)].FirstIndent, 0);

    // A read-only control keeps its paragraphs; the selector still turns.
    control->SetReadOnly(true);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(int(logic.ToPixel(300)), 12));
    EXPECT_EQ(changes, 2);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->width() - 5, 5));
    EXPECT_EQ(ruler->Logic().TabKind, rvtaCenter);
}

namespace {

// A ruler over an editing widget, one above the other as the topic editor has them.
struct RulerOverEditor {
    TRVStyle style;
    TRVDocument doc{&style};
    TRVEditor editor{doc};
    QWidget frame;
    TRVRuler* ruler = new TRVRuler(&frame);
    TRVEditControl* control = new TRVEditControl(&frame);
    int changes = 0;

    explicit RulerOverEditor(const QStringList& aParagraphs) {
        for (const QString& p : aParagraphs) doc.AddText(p, 0, 0);
        editor.SetUndoLimit(-1);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ruler);
        layout->addWidget(control);
        control->SetEditor(&editor);
        ruler->SetControl(control);
        frame.resize(500, 300);
        frame.show();
        QApplication::processEvents();
        QObject::connect(ruler, &TRVRuler::Changed, [this] { ++changes; });
    }
    // Every paragraph numbered, the caret in the first; the list's number.
    int numberAll() {
        editor.SelectAll();
        TRVEditFormat(editor).ToggleList(TRVStandardList::Numbering);
        editor.SetCaret(3, 1);
        control->CommandDone();
        ruler->UpdateRuler();
        return TRVEditFormat(editor).CurrentListNo();
    }
    void drag(QPoint aFrom, int aBy) {
        QTest::mousePress(ruler, Qt::LeftButton, {}, aFrom);
        for (int dx = 5; dx < aBy; dx += 5) QTest::mouseMove(ruler, aFrom + QPoint(dx, 0));
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, aFrom + QPoint(aBy, 0));
    }
};

}  // namespace

// In a cell the ruler shows the table's columns as the layout places them; dragging a border
// widens one column by what its neighbour loses, in one undo step.
TEST(Ruler, ATableColumnBorderDragsInOneUndoStep) {
    RulerOverEditor e({"Before"});
    e.editor.SetCaret(0, 6);
    ASSERT_TRUE(e.editor.InsertTable(2, 3));
    TRVTableItemInfo* table = e.editor.EditedTable();
    ASSERT_NE(table, nullptr);
    e.control->CommandDone();
    e.ruler->UpdateRuler();
    const TRVRulerLogic& logic = e.ruler->Logic();
    ASSERT_EQ(logic.Columns.size(), 3u);
    EXPECT_FALSE(logic.HasParagraph);
    const double layoutWidth = e.control->Layout()->Width() / RVToLayout(e.style, 1);
    const std::vector<int> before = table->GetColumnWidths(int(std::lround(layoutWidth)));
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(logic.Columns[c].Width, before[c]) << c;

    const QPoint grip(int(std::lround(logic.ColumnBorderX(0))), 12);
    ASSERT_EQ(logic.HitAt(grip.x(), grip.y()).Part, TRVRulerLogic::TPart::TableColumn);
    e.drag(grip, 40);
    EXPECT_EQ(e.changes, 1);
    if (const QString out = qEnvironmentVariable("FXN_SCREENSHOTS"); !out.isEmpty())
        e.frame.grab().save(out + "/ruler-table.png");
    const std::vector<int> after = table->GetColumnWidths(int(std::lround(layoutWidth)));
    const int moved = int(std::lround(40 / logic.PixelsPerUnit));
    EXPECT_NEAR(after[0], before[0] + moved, 1);
    EXPECT_NEAR(after[1], before[1] - moved, 1);
    EXPECT_EQ(after[2], before[2]);
    // Every cell of a column asks for its width; the ruler follows.
    for (int r = 0; r < 2; ++r) EXPECT_EQ(table->Cell(r, 0)->BestWidth, after[0]) << r;
    EXPECT_EQ(e.ruler->Logic().Columns[0].Width, after[0]);

    ASSERT_TRUE(e.editor.Undo());
    e.control->Format();
    TRVTableItemInfo* restored = nullptr;
    for (int i = 0; i < e.doc.ItemCount(); ++i)
        if (auto* t = dynamic_cast<TRVTableItemInfo*>(e.doc.GetItem(i))) restored = t;
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetColumnWidths(int(std::lround(layoutWidth))), before);

    // A read-only control keeps its columns.
    e.control->SetReadOnly(true);
    e.editor.SetEditedCell(restored->Cell(0, 0));
    e.ruler->UpdateRuler();
    e.drag(QPoint(int(std::lround(e.ruler->Logic().ColumnBorderX(0))), 12), 40);
    EXPECT_EQ(e.changes, 1);
}

// In a list the ruler shows the level's places and its buttons step the level, each click one
// undo step; the outermost level's decrease button does nothing.
TEST(Ruler, TheLevelButtonsStepTheListLevel) {
    RulerOverEditor e({"One", "Two"});
    e.editor.SetCaret(1, 1);
    TRVEditFormat(e.editor).ToggleList(TRVStandardList::Numbering);
    e.control->CommandDone();
    e.ruler->UpdateRuler();
    const TRVRulerLogic& logic = e.ruler->Logic();
    ASSERT_TRUE(logic.InList);
    EXPECT_EQ(logic.ListLevel, 0);
    const int listNo = TRVEditFormat(e.editor).CurrentListNo();
    ASSERT_GE(listNo, 0);
    EXPECT_EQ(logic.ListLeftIndent, e.style.ListStyles[size_t(listNo)].Levels[0].LeftIndent);
    auto level = [&] {
        int l = -1;
        TRVEditFormat(e.editor).CurrentListNo(&l);
        return l;
    };
    auto* down = e.ruler->findChild<QToolButton*>("RVRulerLevelDown");
    auto* up = e.ruler->findChild<QToolButton*>("RVRulerLevelUp");
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(down->accessibleName(), "Decrease level");
    EXPECT_EQ(up->accessibleName(), "Increase level");
    EXPECT_TRUE(up->isVisible());
    EXPECT_FALSE(down->isEnabled());
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(e.changes, 0);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_TRUE(down->isEnabled());
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(level(), 2);
    if (const QString out = qEnvironmentVariable("FXN_SCREENSHOTS"); !out.isEmpty())
        e.frame.grab().save(out + "/ruler-list.png");
    EXPECT_EQ(e.ruler->Logic().ListLevel, 2);
    EXPECT_EQ(e.changes, 2);
    ASSERT_TRUE(e.editor.Undo());
    EXPECT_EQ(level(), 1);
    // Out of the list the buttons go.
    TRVEditFormat(e.editor).RemoveList();
    e.control->CommandDone();
    EXPECT_FALSE(up->isVisible());
}

// In a list the level's marker and text places drag: every item of the list takes the new
// places and keeps its number, in one undo step.
TEST(Ruler, AListLevelsPlacesDragInOneUndoStep) {
    RulerOverEditor e({"One", "Two", "Three"});
    const int listNo = e.numberAll();
    ASSERT_GE(listNo, 0);
    const TRVRulerLogic& logic = e.ruler->Logic();
    ASSERT_TRUE(logic.InList);
    const TRVListLevel before = e.style.ListStyles[size_t(listNo)].Levels[0];
    // The markers of the document, and the numbers they show.
    const auto markers = [&] {
        std::vector<std::pair<int, QString>> out;
        for (int i = 0; i < e.doc.ItemCount(); ++i)
            if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(e.doc.GetItem(i)))
                out.emplace_back(m->ListNo, m->DisplayString);
        return out;
    };
    const auto numbersBefore = markers();
    ASSERT_EQ(numbersBefore.size(), 3u);
    const int moved = int(std::lround(30 / logic.PixelsPerUnit));

    e.drag(QPoint(int(std::lround(logic.ToPixel(logic.ListLeftIndent))), 18), 30);
    EXPECT_EQ(e.changes, 1);
    const int now = TRVEditFormat(e.editor).CurrentListNo();
    ASSERT_GE(now, 0);
    const TRVListLevel& after = e.style.ListStyles[size_t(now)].Levels[0];
    EXPECT_NEAR(after.LeftIndent, before.LeftIndent + moved, 1);
    EXPECT_EQ(after.MarkerIndent, before.MarkerIndent);
    EXPECT_EQ(e.ruler->Logic().ListLeftIndent, after.LeftIndent);
    for (const auto& [list, number] : markers()) EXPECT_EQ(list, now) << number.toStdString();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(markers()[i].second, numbersBefore[i].second) << i;

    // The marker's place on its own.
    e.drag(QPoint(int(std::lround(e.ruler->Logic().ToPixel(logic.ListMarkerIndent))), 5), 20);
    EXPECT_EQ(e.changes, 2);
    const int last = TRVEditFormat(e.editor).CurrentListNo();
    EXPECT_NEAR(e.style.ListStyles[size_t(last)].Levels[0].MarkerIndent,
                before.MarkerIndent + int(std::lround(20 / logic.PixelsPerUnit)), 1);

    // Two undo steps give the list its first places back.
    ASSERT_TRUE(e.editor.Undo());
    ASSERT_TRUE(e.editor.Undo());
    e.control->Format();
    EXPECT_EQ(markers(), numbersBefore);
    EXPECT_TRUE(e.style.ListStyles[size_t(listNo)].Levels[0].IsEqual(before));

    // A read-only control keeps its list.
    e.control->SetReadOnly(true);
    e.ruler->UpdateRuler();
    e.drag(QPoint(int(std::lround(e.ruler->Logic().ToPixel(logic.ListLeftIndent))), 18), 30);
    EXPECT_EQ(e.changes, 2);
}

// A list item's right indent shows as the paragraph's and drags in one undo step; the list, its
// level's places and its numbers hold.
TEST(Ruler, AListItemsRightIndentDragsInOneUndoStep) {
    RulerOverEditor e({"One", "Two", "Three"});
    const int listNo = e.numberAll();
    ASSERT_GE(listNo, 0);
    const TRVRulerLogic& logic = e.ruler->Logic();
    ASSERT_TRUE(logic.InList);
    const TRVListLevel level = e.style.ListStyles[size_t(listNo)].Levels[0];
    const int rightBefore = TRVEditFormat(e.editor).CurrentPara().RightIndent;
    EXPECT_EQ(logic.RightIndent, rightBefore);
    const auto rightIndents = [&] {
        std::vector<int> out;
        for (int i = 0; i < e.doc.ItemCount(); ++i)
            if (!e.doc.GetItem(i)->SameAsPrev())
                out.push_back(e.style.ParaStyles[size_t(e.doc.GetItem(i)->ParaNo)].RightIndent);
        return out;
    };
    const std::vector<int> before = rightIndents();
    ASSERT_EQ(before.size(), 3u);

    e.drag(QPoint(int(std::lround(logic.RightIndentX())), 18), -40);
    EXPECT_EQ(e.changes, 1);
    const int moved = int(std::lround(40 / logic.PixelsPerUnit));
    EXPECT_NEAR(TRVEditFormat(e.editor).CurrentPara().RightIndent, rightBefore + moved, 1);
    EXPECT_EQ(e.ruler->Logic().RightIndent, TRVEditFormat(e.editor).CurrentPara().RightIndent);
    const std::vector<int> after = rightIndents();
    EXPECT_EQ(after[0], before[0]) << "the caret paragraph's alone";
    EXPECT_EQ(TRVEditFormat(e.editor).CurrentListNo(), listNo) << "still in its list";
    EXPECT_TRUE(e.style.ListStyles[size_t(listNo)].Levels[0].IsEqual(level));
    EXPECT_TRUE(e.ruler->Logic().InList);

    // One undo step gives the paragraph its right indent back.
    ASSERT_TRUE(e.editor.Undo());
    e.control->Format();
    EXPECT_EQ(rightIndents(), before);
    EXPECT_EQ(TRVEditFormat(e.editor).CurrentListNo(), listNo);
}

// In a cell of a table inside a cell the ruler shows the inner table's columns where the layout
// puts them, and a border drag resizes the inner table's columns alone.
TEST(Ruler, ANestedTablesColumnsShowAndDrag) {
    RulerOverEditor e({"Before"});
    e.editor.SetCaret(0, 6);
    ASSERT_TRUE(e.editor.InsertTable(1, 2));
    TRVTableItemInfo* outer = e.editor.EditedTable();
    e.editor.SetEditedCell(outer->Cell(0, 1));
    ASSERT_TRUE(e.editor.InsertTable(2, 3));
    TRVTableItemInfo* inner = e.editor.EditedTable();
    ASSERT_NE(inner, outer);
    inner->CellHPadding = 4;
    e.control->CommandDone();
    e.ruler->UpdateRuler();
    const TRVRulerLogic& logic = e.ruler->Logic();
    ASSERT_EQ(logic.Columns.size(), 3u);
    const double perUnit = RVToLayout(e.style, 1);
    // Each column's left: where the layout puts the caret in its empty cell, less the padding.
    const auto caretLeft = [&](TRVTableCellData* aCell) {
        return e.control->Layout()->CaretRect({aCell, 0, 0}).left() / perUnit;
    };
    const auto textLeft = [&](int c) {
        return caretLeft(inner->Cell(0, c)) - inner->CellHPadding - inner->CellBorderWidth;
    };
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(logic.Columns[size_t(c)].Left, textLeft(c), 1) << c;
    // The inner table stands in the outer one's second column.
    EXPECT_GT(logic.Columns[0].Left, caretLeft(outer->Cell(0, 0)) + 20);

    const std::vector<double> lefts = {textLeft(0), textLeft(1), textLeft(2)};
    e.drag(QPoint(int(std::lround(logic.ColumnBorderX(0))), 12), 20);
    EXPECT_EQ(e.changes, 1);
    const int moved = int(std::lround(20 / logic.PixelsPerUnit));
    EXPECT_NEAR(textLeft(1), lefts[1] + moved, 1.5);
    EXPECT_NEAR(textLeft(2), lefts[2], 1.5);
    for (int r = 0; r < 2; ++r) EXPECT_GT(inner->Cell(r, 0)->BestWidth, 0) << r;
    EXPECT_EQ(outer->Cell(0, 0)->BestWidth, 0);
    EXPECT_EQ(outer->Cell(0, 1)->BestWidth, 0);
    ASSERT_TRUE(e.editor.Undo());
    e.control->Format();
    const auto tableIn = [](TCustomRVData& d) -> TRVTableItemInfo* {
        for (int i = 0; i < d.ItemCount(); ++i)
            if (auto* t = dynamic_cast<TRVTableItemInfo*>(d.GetItem(i))) return t;
        return nullptr;
    };
    TRVTableItemInfo* restored = tableIn(e.doc);
    ASSERT_NE(restored, nullptr);
    TRVTableItemInfo* again = tableIn(*restored->Cell(0, 1));
    ASSERT_NE(again, nullptr);
    for (int r = 0; r < 2; ++r) EXPECT_EQ(again->Cell(r, 0)->BestWidth, 0) << r;
}

// The ruler above the editing widget.
#include "richtext/view/RVRuler.h"

#include <algorithm>
#include <cmath>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>

#include "richtext/RVEditFormat.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVLayout.h"

namespace fxn {

namespace {

// How near a marker a point must be to take it (pixels either side).
constexpr double kGrip = 5;
// The narrowest text a drag leaves between the indents, in inches.
constexpr double kNarrowest = 0.25;
// The narrowest column a border's drag leaves, in inches.
constexpr double kNarrowestColumn = 0.1;

// Display units per inch.
double PerInch(TRVUnits aUnit) {
    // Pixels leave the switch by break and share the final return of 96, as would a value outside
    // the enumeration.
    switch (aUnit) {
        case rvuInches:
            return 1;
        case rvuCentimeters:
            return 2.54;
        case rvuMillimeters:
            return 25.4;
        case rvuPicas:
            return 6;
        case rvuPoints:
            return 72;
        case rvuPixels:
            break;
    }
    return 96;
}

}  // namespace

// ---- the rules ----------------------------------------------------------------------------------

TRVRulerLogic::THit TRVRulerLogic::HitAt(double X, double Y) const {
    // The tests run in order of priority and the first match wins, because the grip zones overlap.
    // Markers come before the tab stops, the markers and column borders before the kind box, and
    // the margins last, since they take whatever is left outside the text. None means a free place
    // inside the text, where a press adds a tab.
    const double middle = Height / 2.0;
    auto near = [X](double aX) { return std::abs(X - aX) <= kGrip; };
    // Asked apart from HasParagraph because a list item has a right indent of its own although its
    // other indents come from the level. Drag makes the same exception.
    if (HasRightIndent() && Y >= middle && near(RightIndentX())) return {TPart::RightIndent, -1};
    if (HasParagraph) {
        if (Y < middle && near(FirstIndentX())) return {TPart::FirstIndent, -1};
        // The left and hanging markers share one X, so height alone tells them apart. With a
        // Height of 24, Y from 18 down to the lower edge takes the left indent, and 12 up to 18
        // the hanging indent. This test has to come first, since the lower strip would pass the
        // next one too.
        if (Y >= Height - 6 && near(LeftIndentX())) return {TPart::LeftIndent, -1};
        if (Y >= middle && near(LeftIndentX())) return {TPart::HangingIndent, -1};
        // A tab stop is taken at any height not claimed by an indent marker. When two stops lie
        // within the grip of one point, the earlier in Tabs wins, and the index returned is a
        // place in Tabs.
        for (int i = 0; i < int(Tabs.size()); ++i)
            if (near(ToPixel(Tabs[size_t(i)].Position))) return {TPart::Tab, i};
    }
    // Each button's range includes its left edge and excludes its right, so two boxes side by side
    // could not both claim a pixel.
    if (InList && Y >= 0 && Y < kKindBox) {
        if (X >= LevelDownLeft() && X < LevelDownLeft() + kLevelBox) return {TPart::LevelDown, -1};
        if (X >= LevelUpLeft() && X < LevelUpLeft() + kLevelBox) return {TPart::LevelUp, -1};
    }
    if (InList) {
        if (Y < middle && near(ToPixel(ListMarkerIndent))) return {TPart::ListMarker, -1};
        if (Y >= middle && near(ToPixel(ListLeftIndent))) return {TPart::ListText, -1};
    }
    // The loop stops one short because a drag trades width between two neighbours. The last
    // column's right side has no neighbour and cannot be taken.
    for (int c = 0; c + 1 < int(Columns.size()); ++c)
        if (near(ColumnBorderX(c))) return {TPart::TableColumn, c};
    // Tested before the margins, which ignore Y and would otherwise take the points of the box
    // that lie beside the text.
    if (X >= KindBoxLeft() && X < Width && Y >= 0 && Y < kKindBox) return {TPart::TabKind, -1};
    if (X < Origin) return {TPart::LeftMargin, -1};
    if (X > ToPixel(TextWidth)) return {TPart::RightMargin, -1};
    return {};
}

// An empty result means there is nothing to say at that place, and the tooltip handling in event()
// then hides a tip still on show.
QString TRVRulerLogic::HintOf(const THit& aHit) const {
    switch (aHit.Part) {
        // A list item's marker starts its first line, its text the lines after it.
        case TPart::FirstIndent:
        case TPart::ListMarker:
            return QStringLiteral("First Indent");
        case TPart::HangingIndent:
        case TPart::ListText:
            return QStringLiteral("Hanging Indent");
        case TPart::LeftIndent:
            return QStringLiteral("Left Indent");
        case TPart::RightIndent:
            return QStringLiteral("Right Indent");
        case TPart::LeftMargin:
            return QStringLiteral("Left margin");
        case TPart::RightMargin:
            return QStringLiteral("Right margin");
        case TPart::Tab:
            // The index is checked because a hit is a plain value that may be older than the
            // present Tabs, or be built by hand as the constructor does.
            return aHit.Index >= 0 && aHit.Index < int(Tabs.size())
                       ? TabKindHint(Tabs[size_t(aHit.Index)].Align)
                       : QString();
        case TPart::TabKind:
            return TabKindHint(TabKind);
        case TPart::TableColumn:
            return QStringLiteral("Resize table column");
        case TPart::LevelDown:
            return QStringLiteral("Decrease level");
        case TPart::LevelUp:
            return QStringLiteral("Increase level");
        case TPart::None:
            break;
    }
    return {};
}

QString TRVRulerLogic::TabKindHint(TRVTabAlign aKind) {
    switch (aKind) {
        case rvtaCenter:
            return QStringLiteral("Center aligned tab");
        case rvtaRight:
            return QStringLiteral("Right aligned tab");
        case rvtaLeft:
            break;
    }
    return QStringLiteral("Left aligned tab");
}

QString TRVRulerLogic::TabKindCaption(TRVTabAlign aKind) {
    switch (aKind) {
        case rvtaCenter:
            return QStringLiteral("Center align");
        case rvtaRight:
            return QStringLiteral("Right align");
        case rvtaLeft:
            break;
    }
    return QStringLiteral("Left align");
}

// The kinds go round in a ring: left, center, right and left again. A press on the selector moves
// one place along it.
TRVTabAlign TRVRulerLogic::NextTabKind(TRVTabAlign aKind) {
    switch (aKind) {
        case rvtaLeft:
            return rvtaCenter;
        case rvtaCenter:
            return rvtaRight;
        case rvtaRight:
            break;
    }
    return rvtaLeft;
}

// Step is the distance between two marks in style units, and PerLabel is how many steps lie
// between two numbers. With 1440 style units per inch, inches give a step of 180 and a number
// after every eighth step, so one number per inch.
TRVRulerLogic::TScale TRVRulerLogic::Scale() const {
    const double unit = UnitsPerInch / PerInch(DisplayUnit);  // style units per display unit
    switch (DisplayUnit) {
        case rvuInches:
            return {unit / 8, 8};
        case rvuCentimeters:
            return {unit / 4, 4};
        case rvuMillimeters:
            return {unit, 10};
        case rvuPicas:
            return {unit, 6};
        // Points are too fine to mark singly: a step is 6 points and a number comes every 12
        // steps, at 72, 144 and so on. Pixels likewise step by 10 and are numbered by the hundred.
        case rvuPoints:
            return {unit * 6, 12};
        case rvuPixels:
            break;
    }
    return {unit * 10, 10};
}

QString TRVRulerLogic::LabelAt(int aLabelIndex) const {
    const TScale s = Scale();
    // Turns the label's place back into display units. In inches, label 2 is 2 * (unit / 8) * 8 /
    // unit = 2; in points it is 2 * 6 * 12 = 144. Rounding removes what the divisions leave in the
    // last digits.
    const double value = aLabelIndex * s.Step * s.PerLabel / (UnitsPerInch / PerInch(DisplayUnit));
    return QString::number(std::lround(value));
}

double TRVRulerLogic::Snap(double aUnits) const {
    const double unit = UnitsPerInch / PerInch(DisplayUnit);
    // Pixels and points snap to one of their own; the other units to the scale's small step.
    const double step = DisplayUnit == rvuPixels || DisplayUnit == rvuPoints ? unit : Scale().Step;
    // Rounds to the nearest multiple, counted from the text's left edge. With a step of 180, 1000
    // is 5.56 steps and becomes 1080. A step of zero, as with no UnitsPerInch, returns the value
    // untouched instead of dividing by it.
    return step > 0 ? std::round(aUnits / step) * step : aUnits;
}

// The starting point for Drag and AddTab. Its change marks stay at their defaults, so returning it
// unaltered is how both say that nothing happened, while paintEvent can still read complete values
// from it.
TRVRulerLogic::TResult TRVRulerLogic::Current() const {
    TResult r;
    r.FirstIndent = FirstIndent;
    r.LeftIndent = LeftIndent;
    r.RightIndent = RightIndent;
    r.Tabs = Tabs;
    r.ListMarkerIndent = ListMarkerIndent;
    r.ListLeftIndent = ListLeftIndent;
    return r;
}

double TRVRulerLogic::ColumnBorderX(int aColumn) const {
    // An index with no column gives the text's left edge, so callers get a drawable place and no
    // read past the vector.
    if (aColumn < 0 || aColumn >= int(Columns.size())) return Origin;
    const TColumn& c = Columns[size_t(aColumn)];
    const double end = c.Left + c.Width;
    // Half way across the spacing to the next column; the last column's right side.
    const double next = aColumn + 1 < int(Columns.size()) ? Columns[size_t(aColumn) + 1].Left : end;
    // A column from 100 to 300 with the next starting at 320 has its border at 310. For the last
    // column both ends are 300, so the mean is its right side.
    return ToPixel((end + next) / 2);
}

// Zero covers both a hit on something else and a level already at its limit, and stepLevel treats
// zero as nothing to do.
int TRVRulerLogic::LevelStep(const THit& aHit) const {
    if (aHit.Part == TPart::LevelDown && CanDecreaseLevel()) return -1;
    if (aHit.Part == TPart::LevelUp && CanIncreaseLevel()) return 1;
    return 0;
}

TRVRulerLogic::TResult TRVRulerLogic::Drag(const THit& aHit, double FromX, double ToX,
                                           double ToY) const {
    // Works on a copy and leaves the ruler's own state alone, so paintEvent can call it on each
    // repaint for the preview and the release can call it once more for the real change, both by
    // the same rules.
    TResult r = Current();
    if (aHit.Part == TPart::TableColumn) {
        const int c = aHit.Index;
        // The column after the border must exist as well, since it gives or takes the width.
        if (c < 0 || c + 1 >= int(Columns.size())) return r;
        const TColumn& before = Columns[size_t(c)];
        const TColumn& after = Columns[size_t(c) + 1];
        // The border's present place, not snapped. The difference from the snapped new place is
        // what moves between the columns, so it is the border that lands on the scale and not the
        // column's width.
        const double border = ToUnits(ColumnBorderX(c));
        const double least = UnitsPerInch * kNarrowestColumn;
        // The limits keep both columns at the least width. With 1440 units per inch that is 144,
        // so columns of 500 and 300 allow a delta from -356 to 156. A column already below the
        // least has its limit held at zero: it cannot shrink further, and the lower bound never
        // passes the upper one, which std::clamp requires.
        const double delta =
            std::clamp(Snap(ToUnits(ColumnBorderX(c) + (ToX - FromX))) - border,
                       std::min(0.0, least - before.Width), std::max(0.0, after.Width - least));
        for (const TColumn& column : Columns)
            r.ColumnWidths.push_back(int(std::lround(column.Width)));
        // The two columns keep their sum.
        const int pair = int(std::lround(before.Width + after.Width));
        r.ColumnWidths[size_t(c)] = int(std::lround(before.Width + delta));
        // The second column takes the remainder instead of being rounded by itself. Of a pair of
        // 800, a first column of 600.5 becomes 601 and the second 199; rounding both could give
        // 801.
        r.ColumnWidths[size_t(c) + 1] = pair - r.ColumnWidths[size_t(c)];
        // Compared after rounding, so a movement too small to alter a whole unit is not a change
        // and leads to no undo step.
        r.ColumnsChanged = r.ColumnWidths[size_t(c)] != int(std::lround(before.Width));
        return r;
    }
    const double narrowest = UnitsPerInch * kNarrowest;
    // The new place: the marker's own place moved by the drag, so a grip off its centre does
    // not jump.
    auto moved = [&](double aMarkerX) { return Snap(ToUnits(aMarkerX + (ToX - FromX))); };
    if (aHit.Part == TPart::ListMarker || aHit.Part == TPart::ListText) {
        if (!InList) return r;
        // A reference into the result, so one calculation serves both markers. It still holds the
        // current indent when moved() reads it.
        int& place = aHit.Part == TPart::ListMarker ? r.ListMarkerIndent : r.ListLeftIndent;
        // Both places count from the text's left edge and are independent of each other. In a text
        // 9000 wide with 360 as the narrowest, they may lie from 0 to 8640; the inner max keeps
        // the range valid when the text is narrower than that.
        place = int(std::lround(
            std::clamp(moved(ToPixel(place)), 0.0, std::max(0.0, TextWidth - narrowest))));
        r.ListChanged =
            r.ListMarkerIndent != ListMarkerIndent || r.ListLeftIndent != ListLeftIndent;
        return r;
    }
    // A list item has no paragraph markers to drag except the right indent, which is let through
    // here.
    if (!HasParagraph && !(HasRightIndent() && aHit.Part == TPart::RightIndent)) return r;
    // The right indent as a place from the left edge, the measure the other markers use: 9000 wide
    // with an indent of 500 gives 8500.
    const int rightEdge = int(std::lround(TextWidth - RightIndent));
    switch (aHit.Part) {
        case TPart::FirstIndent: {
            const double first =
                std::clamp(moved(FirstIndentX()), 0.0, std::max(0.0, rightEdge - narrowest));
            // The limits apply to the marker's place in the text, but the indent is stored
            // relative to LeftIndent and may be negative. Dropped at 360 with a LeftIndent of 720,
            // it becomes -360.
            r.FirstIndent = int(std::lround(first)) - LeftIndent;
            break;
        }
        case TPart::HangingIndent: {
            // The lines after the first move; the first line stays where it is.
            const int firstAt = LeftIndent + FirstIndent;
            r.LeftIndent = int(std::lround(
                std::clamp(moved(LeftIndentX()), 0.0, std::max(0.0, rightEdge - narrowest))));
            // The first indent takes up the opposite of the move. With a left indent of 720 and a
            // first indent of -360 the first line starts at 360; dragging the left indent to 1080
            // makes the first indent -720, and the line still starts at 360.
            r.FirstIndent = firstAt - r.LeftIndent;
            break;
        }
        case TPart::LeftIndent: {
            // Every line moves: the first keeps its distance to the others.
            const double lowest = std::max(0, -FirstIndent);
            // The limits look at whichever line reaches furthest. A first indent of -360 makes 360
            // the lowest left indent, so the first line does not leave the text on the left; a
            // positive one is taken off the highest, so that line keeps its narrowest width on the
            // right.
            const double highest = rightEdge - narrowest - std::max(0, FirstIndent);
            // In a text too narrow for both limits the lower one wins, which also keeps the bounds
            // of the clamp in order.
            r.LeftIndent = int(
                std::lround(std::clamp(moved(LeftIndentX()), lowest, std::max(lowest, highest))));
            break;
        }
        case TPart::RightIndent: {
            // In a list the level places the marker and the text.
            const double leftmost = (InList ? std::max(ListMarkerIndent, ListLeftIndent)
                                            : std::max(LeftIndent, LeftIndent + FirstIndent)) +
                                    narrowest;
            // The upper bound is the text's right side, so the indent cannot become negative, and
            // the lower one is held to it for texts narrower than the indents need.
            const double at =
                std::clamp(moved(RightIndentX()), std::min(leftmost, TextWidth), TextWidth);
            // Back from a place to a distance from the right side: 8280 in a text 9000 wide is an
            // indent of 720.
            r.RightIndent = int(std::lround(TextWidth - at));
            break;
        }
        case TPart::Tab: {
            if (aHit.Index < 0 || aHit.Index >= int(Tabs.size())) return r;
            const size_t i = size_t(aHit.Index);
            // A tab is removed by pulling it off the ruler by more than one ruler height, above or
            // below. With a Height of 24 that is a Y under -24 or over 48, which leaves room for
            // an unsteady hand during a sideways drag.
            if (ToY < -Height || ToY > 2.0 * Height) {
                r.Tabs.erase(r.Tabs.begin() + aHit.Index);
            } else {
                r.Tabs[i].Position =
                    int(std::lround(std::clamp(moved(ToPixel(Tabs[i].Position)), 0.0, TextWidth)));
                // The stop may have passed its neighbours, and AddTab's binary search needs the
                // list in order of position. After this the hit's index no longer has to point to
                // the moved stop in r.Tabs, though it still does in Tabs.
                std::stable_sort(r.Tabs.begin(), r.Tabs.end(),
                                 [](const TRVTabInfo& a, const TRVTabInfo& b) {
                                     return a.Position < b.Position;
                                 });
            }
            // The whole lists are compared, so a stop put back where it was counts as no change.
            // The indents were not touched, so the comparisons after the switch are skipped.
            if (r.Tabs != Tabs) r.Changed.Include(rvpiTabs);
            return r;
        }
        default:
            return r;
    }
    // Each mark comes from comparing with the old value and not from the marker that was dragged:
    // a hanging drag usually sets two of them, and a drag back to the start sets none.
    if (r.FirstIndent != FirstIndent) r.Changed.Include(rvpiFirstIndent);
    if (r.LeftIndent != LeftIndent) r.Changed.Include(rvpiLeftIndent);
    if (r.RightIndent != RightIndent) r.Changed.Include(rvpiRightIndent);
    return r;
}

TRVRulerLogic::TResult TRVRulerLogic::AddTab(double X) const {
    TResult r = Current();
    if (!HasParagraph) return r;
    const double at = Snap(ToUnits(X));
    // Checked after snapping, so a press just right of the edge that snaps to 0 adds nothing. A
    // stop exactly at the right edge is allowed.
    if (at <= 0 || at > TextWidth) return r;
    TRVTabInfo tab;
    tab.Align = TabKind;
    tab.Position = int(std::lround(at));
    // Two stops may not share a position, whatever their alignment. The comparison uses the
    // snapped and rounded place, so a press near an existing stop can also end here.
    for (const TRVTabInfo& t : Tabs)
        if (t.Position == tab.Position) return r;
    // Inserting at the upper bound keeps the order without sorting, provided the list was in order
    // before.
    r.Tabs.insert(std::upper_bound(r.Tabs.begin(), r.Tabs.end(), tab,
                                   [](const TRVTabInfo& a, const TRVTabInfo& b) {
                                       return a.Position < b.Position;
                                   }),
                  tab);
    r.Changed.Include(rvpiTabs);
    return r;
}

// ---- the widget ---------------------------------------------------------------------------------

TRVRuler::TRVRuler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RVRuler"));
    setAccessibleName(QStringLiteral("Ruler"));
    setMouseTracking(true);
    // The height is fixed at the one sizeHint gives, while the width follows the layout the ruler
    // is placed in.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    // The level buttons are buttons of their own, so keyboards and screen readers reach them.
    using P = TRVRulerLogic::TPart;
    for (const P part : {P::LevelDown, P::LevelUp}) {
        auto* button = new QToolButton(this);
        const QString hint = logic_.HintOf({part, -1});
        button->setObjectName(part == P::LevelDown ? QStringLiteral("RVRulerLevelDown")
                                                   : QStringLiteral("RVRulerLevelUp"));
        button->setAccessibleName(hint);
        button->setToolTip(hint);
        button->setArrowType(part == P::LevelDown ? Qt::LeftArrow : Qt::RightArrow);
        button->setAutoRaise(true);
        // The Tab key reaches the buttons, but a click does not move the keyboard focus away from
        // the text.
        button->setFocusPolicy(Qt::TabFocus);
        button->hide();
        // The lambda keeps the part and not a step, so the click is judged by the list level and
        // its limits at that moment.
        connect(button, &QToolButton::clicked, this, [this, part] {
            stepLevel(logic_.LevelStep({part, -1}));
        });
        (part == P::LevelDown ? levelDown_ : levelUp_) = button;
    }
}

// The buttons cover the same boxes that HitAt tests. Their places and states come from logic_, so
// this has to run after it changes: UpdateRuler calls it at its end, and event() when the width is
// new.
void TRVRuler::placeLevelButtons() {
    const int h = std::min(TRVRulerLogic::kKindBox, logic_.Height);
    levelDown_->setGeometry(logic_.LevelDownLeft(), 0, TRVRulerLogic::kLevelBox, h);
    levelUp_->setGeometry(logic_.LevelUpLeft(), 0, TRVRulerLogic::kLevelBox, h);
    levelDown_->setVisible(logic_.InList);
    levelUp_->setVisible(logic_.InList);
    levelDown_->setEnabled(logic_.CanDecreaseLevel() && control_ && !control_->ReadOnly());
    levelUp_->setEnabled(logic_.CanIncreaseLevel() && control_ && !control_->ReadOnly());
}

QSize TRVRuler::sizeHint() const {
    return {200, logic_.Height};
}

// Ties to the former control are cut before the pointer is replaced, otherwise its signals would
// go on refreshing the ruler for a view it no longer shows. Null is accepted and leaves the ruler
// without a control.
void TRVRuler::SetControl(TRVEditControl* aControl) {
    for (const auto& link : links_) disconnect(link);
    links_.clear();
    if (control_) control_->viewport()->removeEventFilter(this);
    control_ = aControl;
    if (control_) {
        control_->viewport()->installEventFilter(this);
        links_.push_back(
            connect(control_, &TRVEditControl::SelectionChanged, this, &TRVRuler::UpdateRuler));
        links_.push_back(connect(control_, &TRVEditControl::Changed, this, &TRVRuler::UpdateRuler));
        links_.push_back(connect(control_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                                 &TRVRuler::UpdateRuler));
        // QObject sends this signal from its own destructor, when the control's own part is
        // already gone, so the handler drops the pointer and makes no call on the control.
        links_.push_back(connect(control_, &QObject::destroyed, this, [this] {
            control_ = nullptr;
            links_.clear();
        }));
    }
    UpdateRuler();
}

void TRVRuler::SetDisplayUnit(TRVUnits aUnit) {
    // The stored lengths stay in style units. The display unit governs the scale, its numbers and
    // the snapping, so a repaint is enough.
    logic_.DisplayUnit = aUnit;
    update();
}

void TRVRuler::UpdateRuler() {
    // Cleared before anything is read, so whichever condition fails below, the ruler shows no
    // paragraph, list or columns from an earlier selection.
    logic_.HasParagraph = false;
    logic_.InList = false;
    logic_.Columns.clear();
    logic_.Width = width();
    TRVEditor* editor = control_ ? control_->Editor() : nullptr;
    const TRVStyle* style = editor ? editor->Document().GetRVStyle() : nullptr;
    if (style && control_->Layout()) {
        const double layoutPerUnit = RVToLayout(*style, 1);
        // Two steps from a style unit to the screen: its length in the layout, then the view's
        // zoom. A unit 0.5 long in the layout at a scale of 2 takes one pixel.
        logic_.PixelsPerUnit = control_->Scale() * layoutPerUnit;
        // The ruler and the view are siblings: through the screen.
        const QPoint origin =
            mapFromGlobal(control_->viewport()->mapToGlobal(control_->ToViewport({0, 0})));
        // This place shifts when the view scrolls sideways, which is why SetControl links the
        // scroll bar to this method.
        logic_.Origin = origin.x();
        logic_.TextWidth = control_->Layout()->Width() / layoutPerUnit;
        // 1440 twips are one inch, so the result is the number of style units in an inch,
        // whichever unit the style uses.
        logic_.UnitsPerInch =
            RVConvertLength(1440, rvstuTwips, style->Units, style->UnitsPixelsPerInch);
        // A table cell and a list item take their place from the table and the list level,
        // which the paragraph's indents do not show; a list item's right indent is its own.
        const TRVEditFormat format(*editor);
        // The current paragraph is asked for only when the data holds an item, and its indents are
        // left out inside a table cell.
        if (!editor->EditedCell() && editor->EditedData().ItemCount() > 0) {
            const TParaInfo& para = format.CurrentPara();
            logic_.RightIndent = para.RightIndent;
            if (format.CurrentListNo() < 0) {
                logic_.FirstIndent = para.FirstIndent;
                logic_.LeftIndent = para.LeftIndent;
                logic_.Tabs = para.Tabs;
                logic_.HasParagraph = true;
            }
        }
        // One or the other: inside a cell the ruler shows the table's columns, even when the text
        // there belongs to a list.
        if (editor->EditedCell())
            readColumns(*editor, layoutPerUnit);
        else
            readList(*editor);
    }
    placeLevelButtons();
    update();
}

void TRVRuler::readList(TRVEditor& anEditor) {
    const TRVStyle* style = anEditor.Document().GetRVStyle();
    int level = 0;
    const int listNo = TRVEditFormat(anEditor).CurrentListNo(&level);
    // Returning here, or below for a list without levels, leaves InList false, which hides the
    // level buttons and list markers.
    if (!style || listNo < 0 || listNo >= int(style->ListStyles.size())) return;
    const TRVListInfo& list = style->ListStyles[size_t(listNo)];
    if (list.Levels.empty()) return;
    logic_.InList = true;
    logic_.ListLevelCount = int(list.Levels.size());
    // The level is held to those the list has, since it indexes Levels just below: level 5 in a
    // list of three becomes 2.
    logic_.ListLevel = std::clamp(level, 0, logic_.ListLevelCount - 1);
    // Where the layout puts the marker and the text.
    const TRVListLevel& lv = list.Levels[size_t(logic_.ListLevel)];
    logic_.ListMarkerIndent = lv.MarkerIndent;
    logic_.ListLeftIndent = lv.LeftIndent;
}

void TRVRuler::readColumns(TRVEditor& anEditor, double aLayoutPerUnit) {
    TRVTableCellData* cell = anEditor.EditedCell();
    TRVTableItemInfo* table = anEditor.EditedTable();
    TRVDocument& doc = anEditor.Document();
    // Columns was emptied by UpdateRuler and is filled in the last loop of this method, so each
    // early return leaves it empty and no border can be drawn or dragged.
    if (!cell || !table || aLayoutPerUnit <= 0) return;
    // The tables from the document's own down to the edited cell's, each with its cell on the
    // way (a cell's parent is the document or the cell holding its table).
    struct Level {
        TCustomRVData* data;
        int itemNo;
        TRVTableItemInfo* table;
        TRVTableCellData* cell;
    };
    std::vector<Level> path;
    // Climbs from the edited cell outwards, so the front of path is the innermost table and the
    // back the one in the document itself. The size limit ends the climb if the parents should
    // form a ring.
    for (TRVTableCellData* c = cell; c && path.size() <= 64;) {
        Level level{c->Parent, -1, dynamic_cast<TRVTableItemInfo*>(c->OwnerItem), c};
        if (!level.data || !level.table) return;
        // The item's number is found by comparing pointers, because ItemRect below asks for a
        // number. A table not found in its supposed parent ends the reading.
        for (int i = 0; i < level.data->ItemCount() && level.itemNo < 0; ++i)
            if (level.data->GetItem(i) == level.table) level.itemNo = i;
        if (level.itemNo < 0) return;
        path.push_back(level);
        if (level.data == &doc) break;
        c = dynamic_cast<TRVTableCellData*>(level.data);
    }
    // A climb that ran out before reaching the document, or that started from another table than
    // the edited one, gives no usable widths.
    if (path.empty() || path.back().data != &doc || path.front().table != table) return;
    // The width each cell on the way is laid out at, as the layout finds it: its columns'
    // widths and the spacing between them, less its padding and borders.
    double width = control_->Layout()->Width() / aLayoutPerUnit;
    // Runs from the outermost table inwards, since the width inside each cell is what the next
    // table has to fit. It stops before index 0: the innermost table's columns are the result and
    // are measured after the loop.
    for (size_t i = path.size() - 1; i > 0; --i) {
        const Level& outer = path[i];
        // A cell on the way with one of these two rotations ends the reading, and no columns are
        // shown.
        if (outer.cell->Rotation == 1 || outer.cell->Rotation == 3) return;
        const std::vector<int> widths = outer.table->GetColumnWidths(int(std::lround(width)));
        int col = -1;
        for (int r = 0; r < outer.table->RowCount() && col < 0; ++r)
            for (int k = 0; k < outer.table->ColCount() && col < 0; ++k)
                if (outer.table->Cell(r, k) == outer.cell) col = k;
        if (col < 0 || col >= int(widths.size())) return;
        // The span is held to the columns that exist: a ColSpan of 4 from column 1 of three counts
        // as 2, and 0 counts as 1. The check on col above makes the upper bound at least 1.
        const int span = std::clamp(outer.cell->ColSpan, 1, int(widths.size()) - col);
        double cellWidth = 0;
        for (int k = col; k < col + span; ++k)
            cellWidth += widths[size_t(k)] + (k > col ? outer.table->CellHSpacing : 0);
        // Padding and border come off on both sides. Columns of 100 and 150 with a spacing of 5
        // span 255; a padding of 4 and a border of 1 leave 245. The floor is one layout unit, so
        // the next table never gets a width of zero or less.
        width = std::max(1.0 / aLayoutPerUnit, cellWidth - 2.0 * (outer.table->CellHPadding +
                                                                  outer.table->CellBorderWidth));
    }
    const Level& inner = path.front();
    const QRectF place = control_->Layout()->ItemRect(inner.data, inner.itemNo);
    // Without a rectangle for the table in the layout there is no left edge to start from.
    if (place.isNull()) return;
    // The columns as the layout places them, from the table's own widths.
    const std::vector<int> widths = table->GetColumnWidths(int(std::lround(width)));
    // The rectangle is in layout units and is converted before the table's own measures, which are
    // in style units, are added. Starting at 10, columns of 100 and 150 with a spacing of 5 get
    // their left sides at 10 and 115.
    double x = place.left() / aLayoutPerUnit + table->BorderWidth + table->BorderHSpacing;
    for (int w : widths) {
        logic_.Columns.push_back({x, double(w)});
        x += w + table->CellHSpacing;
    }
}

void TRVRuler::stepLevel(int aStep) {
    TRVEditor* editor = control_ ? control_->Editor() : nullptr;
    if (!editor || aStep == 0 || control_->ReadOnly()) return;
    // The typing run is ended before the document changes and CommandDone follows the change. The
    // ruler is then read again before Changed is emitted, so listeners find it showing the new
    // level. The branches of apply keep the same order.
    editor->EndTypingRun();
    TRVEditFormat(*editor).ChangeListLevel(aStep);
    control_->CommandDone();
    UpdateRuler();
    emit Changed();
}

// A result carries one kind of change: column widths, list indents or paragraph properties. Each
// is written by its own branch, and a result without any of them returns with the document
// untouched.
void TRVRuler::apply(const TRVRulerLogic::TResult& aResult) {
    TRVEditor* editor = control_ ? control_->Editor() : nullptr;
    if (!editor || control_->ReadOnly()) return;
    if (aResult.ColumnsChanged) {
        TRVTableItemInfo* table = editor->EditedTable();
        // The table may not be the one the widths were measured on. Matching the count also keeps
        // the index into ColumnWidths within range in the loop below.
        if (!table || int(aResult.ColumnWidths.size()) != table->ColCount()) return;
        editor->EndTypingRun();
        {
            // Every column asks for its width: together they fill the table as before, and
            // the table's own width still decides (wider or narrower, all in proportion).
            TRVEditor::UndoStep step(*editor, TRVUndoKind::Other);
            // A cell spanning several columns is passed over, since one column's width would be
            // wrong for it. Positions without a cell are passed over too, and a width of less than
            // 1 is raised to 1.
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c); cell && cell->ColSpan <= 1)
                        cell->BestWidth = std::max(1, aResult.ColumnWidths[size_t(c)]);
        }
        // The block above has ended by now, so the undo step is closed before the control is told
        // of the command.
        control_->CommandDone();
        UpdateRuler();
        emit Changed();
        return;
    }
    if (aResult.ListChanged) {
        editor->EndTypingRun();
        // A refusal ends here: with nothing altered there is no command to report and no signal to
        // send.
        if (!TRVEditFormat(*editor).SetListLevelIndents(aResult.ListMarkerIndent,
                                                        aResult.ListLeftIndent))
            return;
        control_->CommandDone();
        UpdateRuler();
        emit Changed();
        return;
    }
    // A press and release that alter nothing end here, before the typing run is touched.
    if (aResult.Changed.Empty()) return;
    TParaInfo para;
    para.FirstIndent = aResult.FirstIndent;
    para.LeftIndent = aResult.LeftIndent;
    para.RightIndent = aResult.RightIndent;
    para.Tabs = aResult.Tabs;
    editor->EndTypingRun();
    // The paragraph carries all four values, but the set tells which were altered. Its other
    // members are at their defaults and are not named in the set.
    TRVEditFormat(*editor).ApplyPara(para, aResult.Changed);
    control_->CommandDone();
    UpdateRuler();
    emit Changed();
}

bool TRVRuler::eventFilter(QObject* aWatched, QEvent* e) {
    // After the view's own handling has laid the document out at its new width.
    if (control_ && aWatched == control_->viewport() && e->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &TRVRuler::UpdateRuler, Qt::QueuedConnection);
    // The event is passed on in any case, so watching the viewport does not take its resize away.
    return QWidget::eventFilter(aWatched, e);
}

bool TRVRuler::event(QEvent* e) {
    if (e->type() == QEvent::Resize) {
        // The level buttons are placed by Width, so it is renewed first. The rest of the ruler's
        // state does not depend on the widget's size and is not read again.
        logic_.Width = width();
        placeLevelButtons();
    }
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const QString hint = logic_.HintOf(logic_.HitAt(help->pos().x(), help->pos().y()));
        // Without this a tip from the previous marker could stay while the pointer rests on an
        // empty place.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QWidget::event(e);
}

void TRVRuler::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF p = e->position();
    const TRVRulerLogic::THit hit = logic_.HitAt(p.x(), p.y());
    using P = TRVRulerLogic::TPart;
    // Handled before the control is looked at: the kind belongs to the ruler and not to the
    // document, so it can be chosen with a read-only text or none.
    if (hit.Part == P::TabKind) {
        logic_.TabKind = TRVRulerLogic::NextTabKind(logic_.TabKind);
        update();
        return;
    }
    if (!control_ || control_->ReadOnly()) return;
    if (hit.Part == P::LevelDown || hit.Part == P::LevelUp) {
        // Under the buttons (which take their clicks).
        stepLevel(logic_.LevelStep(hit));
        return;
    }
    if (hit.Part == P::None) {
        // The tab is added on the press itself, with no drag started; moving it takes a second
        // press on the new stop. Where the paragraph's tabs are not shown, AddTab returns no
        // change and apply does nothing.
        apply(logic_.AddTab(p.x()));
        return;
    }
    if (hit.Part == P::LeftMargin || hit.Part == P::RightMargin) return;
    drag_ = hit;
    // Both ends start at the same point, so a repaint before the first move sees a drag of zero
    // length.
    dragFrom_ = dragTo_ = p.x();
    dragY_ = p.y();
    dragging_ = true;
}

void TRVRuler::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    // Just the pointer's place is noted. The preview is worked out in paintEvent, and the document
    // stays as it is until the release.
    dragTo_ = e->position().x();
    dragY_ = e->position().y();
    update();
}

void TRVRuler::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_ || e->button() != Qt::LeftButton) return;
    // Cleared before the change is applied, because apply reads the new values into logic_. A
    // repaint with the drag still on would add the same movement to them again.
    dragging_ = false;
    // Uses the place of the release itself, which may differ from that of the last move.
    apply(logic_.Drag(drag_, dragFrom_, e->position().x(), e->position().y()));
    update();
}

void TRVRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const int h = logic_.Height;
    p.fillRect(rect(), pal.color(QPalette::Window));
    // What a drag in progress would leave is shown in its place.
    TRVRulerLogic shown = logic_;
    // The result goes into the copy. logic_ has to keep the values from before the drag, since
    // each call measures the whole distance from the press and would otherwise add it up from one
    // repaint to the next.
    if (dragging_) {
        const TRVRulerLogic::TResult r = logic_.Drag(drag_, dragFrom_, dragTo_, dragY_);
        shown.FirstIndent = r.FirstIndent;
        shown.LeftIndent = r.LeftIndent;
        shown.RightIndent = r.RightIndent;
        shown.Tabs = r.Tabs;
        shown.ListMarkerIndent = r.ListMarkerIndent;
        shown.ListLeftIndent = r.ListLeftIndent;
    }
    // The text area light, the margins in the window's colour.
    const double left = shown.ToPixel(0), right = shown.ToPixel(shown.TextWidth);
    const QRectF band(left, 3, right - left, h - 6);
    p.fillRect(band, pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(band);
    // The scale from the text area's left edge.
    const TRVRulerLogic::TScale scale = shown.Scale();
    QFont small = font();
    // A font set in pixels reports a point size of -1, and the lower limit then gives it 5. A 9
    // point font becomes 6.3.
    small.setPointSizeF(std::max(5.0, small.pointSizeF() * 0.7));
    p.setFont(small);
    p.setPen(pal.color(QPalette::Text));
    const double stepPx = scale.Step * shown.PixelsPerUnit;
    // Marks closer than 2 pixels would run together, so the scale is left out. This also guards
    // the loop: with a step of no width it would never reach the right edge.
    if (stepPx >= 2) {
        // Starts at 1, which leaves the left edge without a number.
        for (int i = 1; shown.ToPixel(i * scale.Step) < right; ++i) {
            const double x = shown.ToPixel(i * scale.Step);
            if (i % scale.PerLabel == 0) {
                const QString label = shown.LabelAt(i / scale.PerLabel);
                p.drawText(QRectF(x - 20, 3, 40, h - 6), Qt::AlignCenter, label);
            } else {
                // The step half way between two numbers gets a longer tick: every fourth with 8
                // steps per label, every second with 4. The max keeps the divisor from being zero
                // if a label came at every step.
                const double tick = i % std::max(1, scale.PerLabel / 2) == 0 ? 4 : 2;
                p.drawLine(QPointF(x, h / 2.0 - tick), QPointF(x, h / 2.0 + tick));
            }
        }
    }
    // The tab kind selector.
    const QRectF box(shown.KindBoxLeft() + 1, 1, TRVRulerLogic::kKindBox - 2,
                     TRVRulerLogic::kKindBox - 2);
    p.fillRect(box, pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(box);
    // The foot shows the side the text runs to: right of the stem for a left tab, left of it for a
    // right tab. A center tab passes both tests and gets both halves.
    auto drawTab = [&p](double x, double y, TRVTabAlign aKind) {
        p.drawLine(QPointF(x, y - 5), QPointF(x, y));
        if (aKind != rvtaRight) p.drawLine(QPointF(x, y), QPointF(x + 4, y));
        if (aKind != rvtaLeft) p.drawLine(QPointF(x - 4, y), QPointF(x, y));
    };
    p.setPen(QPen(pal.color(QPalette::Text), 1.5));
    drawTab(box.center().x(), box.center().y() + 3, shown.TabKind);
    // The order of tip and base sets the direction: a base at 1 with the tip at the middle points
    // down, a base near the lower edge points up. Its half width of 4.5 is about the grip HitAt
    // allows.
    auto triangle = [&p](double x, double tipY, double baseY) {
        QPainterPath path;
        path.moveTo(x, tipY);
        path.lineTo(x - 4.5, baseY);
        path.lineTo(x + 4.5, baseY);
        path.closeSubpath();
        p.drawPath(path);
    };
    const double middle = h / 2.0;
    if (shown.InList) {
        // Where the level puts the marker (above) and the text (below), in the highlight
        // colour: the list sets them, not the paragraph.
        p.setPen(pal.color(QPalette::Dark));
        p.setBrush(pal.color(QPalette::Highlight));
        triangle(shown.ToPixel(shown.ListMarkerIndent), middle, 1);
        triangle(shown.ToPixel(shown.ListLeftIndent), middle, h - 6);
        // The paragraph's own right indent, as outside a list.
        p.setBrush(pal.color(QPalette::Button));
        triangle(shown.RightIndentX(), middle, h - 6);
    }
    if (!shown.Columns.empty()) {
        // The columns of the table: the spacing between them dark, a grip on each border.
        if (dragging_ && drag_.Part == TRVRulerLogic::TPart::TableColumn) {
            // Asked again because the first result's column widths were not copied into shown.
            // Outside a column drag they are empty.
            const TRVRulerLogic::TResult r = logic_.Drag(drag_, dragFrom_, dragTo_, dragY_);
            for (size_t c = 0; c < r.ColumnWidths.size() && c < shown.Columns.size(); ++c) {
                if (c > 0) {
                    const TRVRulerLogic::TColumn& was = logic_.Columns[c];
                    const TRVRulerLogic::TColumn& prev = logic_.Columns[c - 1];
                    // The gap is taken from the columns before the drag, as those in shown have
                    // partly moved by now. Each left side is then rebuilt from its neighbour, so
                    // the spacing holds while the border follows the pointer.
                    const double gap = was.Left - prev.Left - prev.Width;
                    shown.Columns[c].Left =
                        shown.Columns[c - 1].Left + shown.Columns[c - 1].Width + gap;
                }
                shown.Columns[c].Width = r.ColumnWidths[c];
            }
        }
        // The table's sides as lines, each border between two columns as a grip.
        p.setPen(pal.color(QPalette::Dark));
        const TRVRulerLogic::TColumn& first = shown.Columns.front();
        const TRVRulerLogic::TColumn& last = shown.Columns.back();
        for (const double x : {shown.ToPixel(first.Left), shown.ToPixel(last.Left + last.Width)})
            p.drawLine(QPointF(x, 3), QPointF(x, h - 3));
        p.setBrush(pal.color(QPalette::Button));
        for (int c = 0; c + 1 < int(shown.Columns.size()); ++c)
            p.drawRect(QRectF(shown.ColumnBorderX(c) - 3, 4, 6, h - 8));
    }
    // In a list or a table cell the work ends here. A list item's right indent has already been
    // drawn with the list's markers.
    if (!shown.HasParagraph) return;
    // The tab stops, then the indent markers over them.
    for (const TRVTabInfo& t : shown.Tabs) drawTab(shown.ToPixel(t.Position), h - 5, t.Align);
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(pal.color(QPalette::Button));
    triangle(shown.FirstIndentX(), middle, 1);
    triangle(shown.LeftIndentX(), middle, h - 6);
    // The box fills the lowest 6 pixels, the strip where HitAt returns the left indent; the
    // triangle above it is the hanging indent.
    p.drawRect(QRectF(shown.LeftIndentX() - 4.5, h - 6, 9, 5));
    triangle(shown.RightIndentX(), middle, h - 6);
}

}  // namespace fxn

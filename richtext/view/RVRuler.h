// The ruler above the editing widget: the text area between the view's margins, the caret
// paragraph's first, hanging, left and right indents and its tab stops, on a scale in a display
// unit. Dragging a marker changes the selected paragraphs in one undo step; a click on the scale
// sets a tab stop of the kind chosen at the ruler's right end, and a stop dragged off the ruler
// goes away. In a list the ruler shows the list level's marker and text places, which drag (one
// undo step, the level's indents), the paragraph's right indent, which drags as outside a list,
// and two buttons that step the level; in a table cell it shows the innermost table's columns,
// whose borders drag (one undo step) to resize the columns beside them.
//
// TRVRulerLogic holds every rule (geometry, hits, hints, what a drag makes) without widgets;
// TRVRuler binds it to a TRVEditControl.
#pragma once

#include <vector>
#include <QString>
#include <QWidget>

class QToolButton;

#include "richtext/RVStyle.h"
#include "richtext/RVTypes.h"

namespace fxn {

class TRVEditControl;
class TRVEditor;

class TRVRulerLogic {
public:
    // What lies under a point of the ruler.
    enum class TPart {
        None,
        FirstIndent,
        HangingIndent,
        LeftIndent,
        RightIndent,
        LeftMargin,
        RightMargin,
        Tab,
        TabKind,
        TableColumn,  // the border after column Index
        LevelDown,
        LevelUp,
        ListMarker,  // where the list level puts the marker
        ListText     // and the text
    };
    struct THit {
        TPart Part = TPart::None;
        int Index = -1;  // the tab stop
        bool operator==(const THit&) const = default;
    };

    // The geometry: pixels per style unit, the ruler pixel of the text area's left edge (the
    // document's x = 0) and its width in style units; the ruler's height.
    double PixelsPerUnit = 1;
    double Origin = 0;
    double TextWidth = 600;
    int Height = 24;
    // The ruler's width: the tab kind selector stands at its right end.
    int Width = 0;
    // What it shows: the paragraph's indents and tab stops (style units); without a paragraph
    // (no document, or the caret in a table cell, whose place the scale does not follow) only
    // the scale and the margins.
    int FirstIndent = 0, LeftIndent = 0, RightIndent = 0;
    std::vector<TRVTabInfo> Tabs;
    bool HasParagraph = true;
    // A paragraph of a list: its level (0 the outermost) of the list's levels, and where the
    // level puts the marker and the text (style units; these the paragraph's indents do not
    // set, the list does).
    bool InList = false;
    int ListLevel = 0, ListLevelCount = 0;
    int ListMarkerIndent = 0, ListLeftIndent = 0;
    // The right indent shows for a paragraph and for a list item (the list sets no right
    // indent): RightIndent is then the paragraph's.
    bool HasRightIndent() const { return HasParagraph || InList; }
    // The columns of the table the caret is in (style units from the text area's left edge, the
    // content of each cell), in order; empty outside a table.
    struct TColumn {
        double Left = 0, Width = 0;
        bool operator==(const TColumn&) const = default;
    };
    std::vector<TColumn> Columns;
    // Style units per inch (96 for pixels, 1440 for twips) and the display unit of the scale.
    double UnitsPerInch = 96;
    TRVUnits DisplayUnit = rvuPixels;
    // The kind of tab stop a click sets.
    TRVTabAlign TabKind = rvtaLeft;

    // The ruler pixel of a style length from the text area's left edge, and back.
    double ToPixel(double aUnits) const { return Origin + aUnits * PixelsPerUnit; }
    double ToUnits(double aPixel) const { return (aPixel - Origin) / PixelsPerUnit; }

    // The x of each marker (ruler pixels).
    double FirstIndentX() const { return ToPixel(LeftIndent + FirstIndent); }
    double LeftIndentX() const { return ToPixel(LeftIndent); }
    double RightIndentX() const { return ToPixel(TextWidth - RightIndent); }

    // The kind selector's square at the right end, beyond the view's scroll bar.
    static constexpr int kKindBox = 18;
    int KindBoxLeft() const { return Width - kKindBox; }
    // The two level buttons left of it (shown in a list): decrease, then increase.
    static constexpr int kLevelBox = 16;
    int LevelDownLeft() const { return KindBoxLeft() - 2 * kLevelBox - 2; }
    int LevelUpLeft() const { return KindBoxLeft() - kLevelBox - 2; }
    bool CanDecreaseLevel() const { return InList && ListLevel > 0; }
    bool CanIncreaseLevel() const { return InList && ListLevel + 1 < ListLevelCount; }
    // The ruler pixel of the border after a column (between it and the next).
    double ColumnBorderX(int aColumn) const;
    // What lies under a ruler point: markers first (the first indent in the upper half, the
    // hanging indent and the left indent's box in the lower half), then tab stops, the level
    // buttons, the list level's marker (upper half) and text (lower half) places, column
    // borders, the selector and the margins.
    THit HitAt(double X, double Y) const;
    // The hint of a part: the marker's name, the selector's tab kind.
    QString HintOf(const THit& aHit) const;
    static QString TabKindHint(TRVTabAlign aKind);
    static QString TabKindCaption(TRVTabAlign aKind);
    // The next kind of the selector (left, center, right, back to left).
    static TRVTabAlign NextTabKind(TRVTabAlign aKind);

    // A drag of a part from one x to another: the paragraph values it leaves (snapped to the
    // scale's small step, kept inside the text area and apart from each other). A tab stop
    // dragged below or above the ruler by more than its height is removed; a new stop is
    // inserted in position order. Answers which properties changed (empty: nothing to apply).
    // A column border moves between the columns beside it: the one before grows by what the
    // one after loses, neither narrower than a tenth of an inch; ColumnWidths then holds every
    // column's new width (rounded style units) and ColumnsChanged is set. The list level's
    // marker and text places move inside the text area, each on its own; ListChanged is set
    // when one moved. A list item's right indent drags as a paragraph's, kept right of the
    // level's marker and text places.
    struct TResult {
        int FirstIndent = 0, LeftIndent = 0, RightIndent = 0;
        std::vector<TRVTabInfo> Tabs;
        TRVParaInfoProperties Changed;
        std::vector<int> ColumnWidths;
        bool ColumnsChanged = false;
        int ListMarkerIndent = 0, ListLeftIndent = 0;
        bool ListChanged = false;
    };
    TResult Drag(const THit& aHit, double FromX, double ToX, double ToY) const;
    // A click on the scale away from every marker: a tab stop of the selector's kind.
    TResult AddTab(double X) const;
    // The level step of a click on a part: -1 on the decrease button, 1 on the increase one,
    // 0 elsewhere or where the level cannot go (already the outermost or the innermost).
    int LevelStep(const THit& aHit) const;

    // The scale's marks: a small step and the number of small steps per labelled one, in style
    // units, for the display unit.
    struct TScale {
        double Step;
        int PerLabel;
    };
    TScale Scale() const;
    // The label at a labelled mark (a number of display units).
    QString LabelAt(int aLabelIndex) const;
    // A length snapped to the small step.
    double Snap(double aUnits) const;

private:
    TResult Current() const;
};

class TRVRuler : public QWidget {
    Q_OBJECT

public:
    explicit TRVRuler(QWidget* parent = nullptr);

    // The control the ruler follows and changes (not owned; none shows an empty scale).
    void SetControl(TRVEditControl* aControl);
    TRVEditControl* Control() const { return control_; }
    void SetDisplayUnit(TRVUnits aUnit);
    // Reads the caret paragraph and the view's geometry again and repaints.
    void UpdateRuler();
    const TRVRulerLogic& Logic() const { return logic_; }
    QSize sizeHint() const override;

signals:
    // A drag or a click changed the document (after the change was made).
    void Changed();

protected:
    bool event(QEvent* e) override;
    // The view's resizes move the text area's right edge.
    bool eventFilter(QObject* aWatched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void apply(const TRVRulerLogic::TResult& aResult);
    // The caret's list level and table columns into the logic.
    void readList(TRVEditor& anEditor);
    void readColumns(TRVEditor& anEditor, double aLayoutPerUnit);
    void stepLevel(int aStep);
    void placeLevelButtons();

    TRVEditControl* control_ = nullptr;
    TRVRulerLogic logic_;
    TRVRulerLogic::THit drag_;
    double dragFrom_ = 0, dragTo_ = 0, dragY_ = 0;
    bool dragging_ = false;
    QToolButton* levelDown_ = nullptr;
    QToolButton* levelUp_ = nullptr;
    std::vector<QMetaObject::Connection> links_;
};

}  // namespace fxn

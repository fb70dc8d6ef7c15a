// How the analyzer window draws its report cells and its gallery of pages.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QSize>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <array>
#include <vector>

namespace fxn {

// A report cell's text shaped once: fitting a column measures it, and its paints reuse the
// glyphs (cells of one text share them). The style draws the background, the selection, the
// image and the focus; a text wider than its cell is cut with the view's ellipsis. Line breaks
// read as spaces (one line a row).
class TFxnAnalyzerCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& anOption, const QModelIndex& anIndex) const override;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
               const QModelIndex& anIndex) const override;
    // The most texts kept shaped; past it they are let go and shaped again as they are drawn.
    static constexpr int kMaxShaped = 4096;

    // While set, sizeHint only notes the cell it is asked about and answers an empty size: a
    // view learns so which cells its fitting would measure without shaping them.
    std::vector<QModelIndex>* Sampled = nullptr;
    // A cheap guess of a cell's width: its text's character advances summed, no shaping, plus
    // room for its image. Cells rank by it before the widest few are measured.
    int EstimatedWidth(const QStyleOptionViewItem& anOption, const QModelIndex& anIndex) const;

private:
    const QStaticText& shaped(const QString& aText, const QFont& aFont) const;
    mutable QHash<QString, QStaticText> FShaped;
    mutable QFont FFont;                       // the font of the texts kept
    mutable QFont FAdvanceFont;                // the font of the advances kept
    mutable std::array<int, 256> FAdvances{};  // Latin-1 advances, 0 until read
    mutable QHash<char16_t, int> FOtherAdvances;
};

// A report grid whose column fitting measures, of the rows the tree view samples, only the
// widest by a cheap guess: shaping every sampled text cost more than the rest of showing the
// page. The width is the one measuring every sampled row gives (with the cell delegate).
class TFxnAnalyzerReportView : public QTreeView {
public:
    using QTreeView::QTreeView;
    int sizeHintForColumn(int aColumn) const override;

private:
    static constexpr size_t kMeasuredAtLeast = 4;
    int measure(const std::vector<QModelIndex>& aCells, const QStyleOptionViewItem& anOption) const;
};

// A gallery item drawn once per look (selected, current, hovered, active) and size: a page
// switch repaints two items, and their word-wrapped texts were laid out anew each time. An
// item's selected and unselected looks are drawn together.
class TFxnAnalyzerGalleryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& anOption, const QModelIndex& anIndex) const override;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
               const QModelIndex& anIndex) const override;
    // Items drawn anew rather than copied from an earlier paint (for tests).
    int Drawn() const { return FDrawn; }

private:
    // The picture of an item in a look, drawn when not kept.
    const QPixmap& look(const QStyleOptionViewItem& anOption, const QModelIndex& anIndex,
                        const QString& aText, qreal aRatio) const;
    struct Look {
        QPixmap Picture;
        QString Text;
        qint64 Palette = 0;
    };
    mutable QHash<quint64, Look> FLooks;
    mutable QHash<int, std::pair<QString, QSize>> FSizes;  // row -> text and its size
    mutable int FDrawn = 0;
};

// The window's scroll bars and header sections drawn as the application style draws them, but in
// pieces: Qt's raster painter hands a fill or line of many scan lines (or pixels) to its thread
// pool and waits, and a scroll bar or a wide header section drawn whole cost several hand-offs
// a paint. A vertical scroll bar is drawn band by band along its length; a wide header section as
// narrow sections side by side (the narrow one's last columns, its edge, at the right end),
// once a comparison of pictures has shown that the style draws such a section so. Painters of
// another mapping than whole device pixels get the style's drawing whole.
class TFxnAnalyzerBandedStyle : public QProxyStyle {
public:
    // Over the application's style, or over aBase (owned).
    using QProxyStyle::QProxyStyle;
    // The length of a scroll bar's band: its outlines and fills stay under the painter's 96
    // spans.
    static constexpr int kBand = 64;
    void drawComplexControl(ComplexControl aControl, const QStyleOptionComplex* anOption,
                            QPainter* aPainter, const QWidget* aWidget = nullptr) const override;
    void drawControl(ControlElement anElement, const QStyleOption* anOption, QPainter* aPainter,
                     const QWidget* aWidget = nullptr) const override;

private:
    // Whether a section of this look drawn in pieces is the section drawn whole.
    bool piecesMatch(const QStyleOptionHeader& anOption, qreal aRatio,
                     const QWidget* aWidget) const;
    void drawPieces(const QStyleOptionHeader& anOption, QPainter* aPainter,
                    const QWidget* aWidget) const;
    mutable QHash<QString, bool> FPiecesMatch;  // by look
};

}  // namespace fxn

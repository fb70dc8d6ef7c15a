// How the analyzer window draws its report cells and its gallery of pages.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace fxn {

// A report cell's text shaped once: fitting a column measures it, and its paints reuse the
// glyphs. The style draws the background, the selection, the image and the focus; a text
// wider than its cell is cut with the view's ellipsis. Line breaks read as spaces (one line a
// row).
class TFxnAnalyzerCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& anOption, const QModelIndex& anIndex) const override;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
               const QModelIndex& anIndex) const override;
    // The texts kept shaped (a bounded number).
    int ShapedCount() const { return int(FShaped.size()); }
    // The most texts kept shaped; past it the oldest set is let go.
    static constexpr int kMaxShaped = 4096;

private:
    const QStaticText& shaped(const QModelIndex& anIndex, const QString& aText,
                              const QFont& aFont) const;
    mutable QHash<quint64, QStaticText> FShaped;
};

// A gallery item drawn once per look (selected, current, hovered, active) and size: a page
// switch repaints two items, and their word-wrapped texts were laid out anew each time.
class TFxnAnalyzerGalleryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& anOption, const QModelIndex& anIndex) const override;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
               const QModelIndex& anIndex) const override;
    // Items drawn anew rather than copied from an earlier paint (for tests).
    int Drawn() const { return FDrawn; }

private:
    struct Look {
        QPixmap Picture;
        QString Text;
        qint64 Palette = 0;
    };
    mutable QHash<quint64, Look> FLooks;
    mutable QHash<int, std::pair<QString, QSize>> FSizes;  // row -> text and its size
    mutable int FDrawn = 0;
};

}  // namespace fxn

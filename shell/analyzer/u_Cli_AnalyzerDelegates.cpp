// How the analyzer window draws its report cells and its gallery of pages.
#include "shell/analyzer/u_Cli_AnalyzerDelegates.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace fxn {

namespace {

QStyle* styleOf(const QStyleOptionViewItem& anOption) {
    return anOption.widget ? anOption.widget->style() : QApplication::style();
}

// The room the style leaves on each side of an item's text.
int textMargin(const QStyleOptionViewItem& anOption) {
    return styleOf(anOption)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, anOption.widget) +
           1;
}

QString oneLine(QString aText) {
    for (QChar& c : aText)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return aText;
}

QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& anOption) {
    if (!(anOption.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return anOption.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

}  // namespace

// ---- Report views -----------------------------------------------------------------------------

int TFxnAnalyzerReportView::sizeHintForColumn(int aColumn) const {
    auto* cells = dynamic_cast<TFxnAnalyzerCellDelegate*>(itemDelegate());
    if (!cells || cells->Sampled) return QTreeView::sizeHintForColumn(aColumn);
    // Lay the rows out first: laying out asks the delegate for row heights, which must be real.
    const_cast<TFxnAnalyzerReportView*>(this)->executeDelayedItemsLayout();
    ensurePolished();
    std::vector<QModelIndex> sampled;
    cells->Sampled = &sampled;
    const int none = QTreeView::sizeHintForColumn(aColumn);
    cells->Sampled = nullptr;
    if (sampled.empty()) return none;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A nested row's indentation differs from its siblings': measure every row then.
    if (header()->visualIndex(aColumn) == 0)
        for (const QModelIndex& i : sampled)
            if (i.parent().isValid()) return measure(sampled, option);
    std::vector<std::pair<int, size_t>> guesses;
    guesses.reserve(sampled.size());
    for (size_t i = 0; i < sampled.size(); ++i)
        guesses.push_back({cells->EstimatedWidth(option, sampled[i]), i});
    std::stable_sort(guesses.begin(), guesses.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The guess misses kerning and shaping by a few pixels: measure every cell guessed
    // within a tenth (and a few pixels) of the widest guess, at least the first few.
    const int widest = guesses.front().first;
    const int near = widest - std::max(6, widest / 10);
    std::vector<QModelIndex> chosen;
    for (size_t g = 0; g < guesses.size(); ++g) {
        if (g >= kMeasuredAtLeast && guesses[g].first < near) break;
        chosen.push_back(sampled[guesses[g].second]);
    }
    return measure(chosen, option);
}

int TFxnAnalyzerReportView::measure(const std::vector<QModelIndex>& aCells,
                                    const QStyleOptionViewItem& anOption) const {
    const int indent = rootIsDecorated() ? indentation() : 0;
    int width = 0;
    for (const QModelIndex& index : aCells) {
        int level = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++level;
        QStyleOptionViewItem o = anOption;
        const int w = itemDelegateForIndex(index)->sizeHint(o, index).width();
        const bool treeColumn = header()->visualIndex(index.column()) == 0;
        width = std::max(width, w + (treeColumn ? (level * indentation() + indent) : 0));
    }
    return width;
}

// ---- Report cells -----------------------------------------------------------------------------

const QStaticText& TFxnAnalyzerCellDelegate::shaped(const QString& aText,
                                                    const QFont& aFont) const {
    if (aFont != FFont) {
        FShaped.clear();
        FFont = aFont;
    }
    auto it = FShaped.constFind(aText);
    if (it != FShaped.cend()) return *it;
    if (FShaped.size() >= kMaxShaped) FShaped.clear();
    QStaticText text(aText);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), aFont);
    return *FShaped.insert(aText, std::move(text));
}

QSize TFxnAnalyzerCellDelegate::sizeHint(const QStyleOptionViewItem& anOption,
                                         const QModelIndex& anIndex) const {
    if (Sampled) {
        Sampled->push_back(anIndex);
        return {};
    }
    QStyleOptionViewItem o = anOption;
    initStyleOption(&o, anIndex);
    const QString text = oneLine(o.text);
    o.text.clear();
    o.features &= ~QStyleOptionViewItem::HasDisplay;
    QSize size = styleOf(o)->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), o.widget);
    if (text.isEmpty()) return size;
    const QSizeF t = shaped(text, o.font).size();
    size.rwidth() += int(std::ceil(t.width())) + 2 * textMargin(o);
    size.setHeight(std::max(size.height(), int(std::ceil(t.height()))));
    return size;
}

int TFxnAnalyzerCellDelegate::EstimatedWidth(const QStyleOptionViewItem& anOption,
                                             const QModelIndex& anIndex) const {
    const QVariant font = anIndex.data(Qt::FontRole);
    const QFont f = font.isValid() ? qvariant_cast<QFont>(font) : anOption.font;
    if (f != FAdvanceFont) {
        FAdvanceFont = f;
        FAdvances.fill(0);
        FOtherAdvances.clear();
    }
    const QFontMetrics metrics(f);
    int width = 0;
    for (const QChar c : anIndex.data(Qt::DisplayRole).toString()) {
        const char16_t u = c.unicode();
        if (u < 256) {
            int& a = FAdvances[u];
            if (a == 0) a = std::max(1, metrics.horizontalAdvance(c));
            width += a;
        } else {
            auto it = FOtherAdvances.constFind(u);
            if (it == FOtherAdvances.cend())
                it = FOtherAdvances.insert(u, std::max(1, metrics.horizontalAdvance(c)));
            width += *it;
        }
    }
    const QVariant image = anIndex.data(Qt::DecorationRole);
    if (image.isValid() && !image.isNull()) width += anOption.decorationSize.width() + 4;
    return width;
}

void TFxnAnalyzerCellDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
                                     const QModelIndex& anIndex) const {
    QStyleOptionViewItem o = anOption;
    initStyleOption(&o, anIndex);
    const QString text = oneLine(o.text);
    const bool hasImage = (o.features & QStyleOptionViewItem::HasDecoration) && !o.icon.isNull();
    o.text.clear();
    o.features &= ~QStyleOptionViewItem::HasDisplay;
    QStyle* style = styleOf(o);
    style->drawControl(QStyle::CE_ItemViewItem, &o, aPainter, o.widget);
    if (text.isEmpty()) return;
    const int margin = textMargin(o);
    QRect room = o.rect;
    if (hasImage) room.setLeft(room.left() + o.decorationSize.width() + 2 * margin);
    room.adjust(margin, 0, -margin, 0);
    if (room.width() <= 0) return;
    // Right to left, the image stands on the right and the text ends at the right.
    room = QStyle::visualRect(o.direction, o.rect, room);
    const bool rightToLeft = o.direction == Qt::RightToLeft;
    aPainter->save();
    aPainter->setFont(o.font);
    aPainter->setPen(o.palette.color(colorGroup(o), o.state & QStyle::State_Selected
                                                        ? QPalette::HighlightedText
                                                        : QPalette::Text));
    const QStaticText& t = shaped(text, o.font);
    const QSizeF size = t.size();
    if (size.width() <= room.width()) {
        const qreal x = rightToLeft ? room.left() + room.width() - size.width() : room.left();
        aPainter->drawStaticText(QPointF(x, room.top() + (room.height() - size.height()) / 2), t);
    } else {
        // Cut to as many characters as the cell has pixels before measuring (a glyph is rarely
        // narrower than one): a long text costs no more than a short one.
        const QString shown =
            o.fontMetrics.elidedText(text.left(room.width() + 1), o.textElideMode, room.width());
        aPainter->setLayoutDirection(o.direction);
        aPainter->drawText(room,
                           int((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                               Qt::TextSingleLine),
                           shown);
    }
    aPainter->restore();
}

// ---- Scroll bars and header sections ---------------------------------------------------------

namespace {

// The columns at a header section's right end that differ from the rest (its edge).
constexpr int kSectionEdge = 2;
// The width of a header section's piece.
constexpr int kSectionPiece = 40;
// The width of the section compared with its pieces: wide enough for three pieces (two meeting
// ones and the last), narrow enough to be drawn whole without a hand-off.
constexpr int kCheckedWidth = 90;

// The whole number of device pixels a painter gives a logical one, or 0 when its mapping is
// anything else (a fractional scale, a rotation, a translation between device pixels, or a
// resolution other than its device's, as when a widget is rendered into another picture, where
// the style draws its arrows at the device's): a piece drawn apart is copied pixel for pixel
// only under such a mapping.
int wholeRatio(const QPainter& aPainter) {
    const QTransform t = aPainter.deviceTransform();
    const qreal r = t.m11();
    if (t.type() > QTransform::TxScale || r != t.m22() || r < 1 || r != std::floor(r) ||
        t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) || !aPainter.device() ||
        aPainter.device()->devicePixelRatioF() != r)
        return 0;
    return int(r);
}

}  // namespace

void TFxnAnalyzerBandedStyle::drawComplexControl(ComplexControl aControl,
                                                 const QStyleOptionComplex* anOption,
                                                 QPainter* aPainter, const QWidget* aWidget) const {
    // Vertical bars only: across a horizontal one the style's outlines meet at other pixels
    // when drawn in bands.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(anOption);
    const QRect whole = anOption ? anOption->rect : QRect();
    const int ratio = aPainter ? wholeRatio(*aPainter) : 0;
    if (aControl != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical ||
        whole.height() <= kBand || ratio == 0) {
        QProxyStyle::drawComplexControl(aControl, anOption, aPainter, aWidget);
        return;
    }
    // Each band is drawn into a picture of its own and copied: the style sets clips of its own
    // while it draws a bar, so a clip of the band would not hold. The style fills the bar
    // opaque first, so the copy brings the same pixels.
    for (int from = 0; from < whole.height(); from += kBand) {
        const QRect band(whole.left(), whole.top() + from, whole.width(),
                         std::min(kBand, whole.height() - from));
        QImage picture(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.translate(-band.topLeft());
        QProxyStyle::drawComplexControl(aControl, anOption, &p, aWidget);
        p.end();
        aPainter->drawImage(band.topLeft(), picture);
    }
}

void TFxnAnalyzerBandedStyle::drawControl(ControlElement anElement, const QStyleOption* anOption,
                                          QPainter* aPainter, const QWidget* aWidget) const {
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(anOption);
    const int ratio = aPainter ? wholeRatio(*aPainter) : 0;
    if (anElement == CE_HeaderSection && header && header->orientation == Qt::Horizontal &&
        header->rect.width() > kCheckedWidth && ratio > 0 && piecesMatch(*header, ratio, aWidget)) {
        drawPieces(*header, aPainter, aWidget);
        return;
    }
    QProxyStyle::drawControl(anElement, anOption, aPainter, aWidget);
}

void TFxnAnalyzerBandedStyle::drawPieces(const QStyleOptionHeader& anOption, QPainter* aPainter,
                                         const QWidget* aWidget) const {
    const QRect whole = anOption.rect;
    QStyleOptionHeader piece = anOption;
    piece.rect.setWidth(kSectionPiece);
    // The last piece ends where the section does, its edge included; the others repeat the
    // columns before an edge up to it.
    const int last = whole.right() + 1 - kSectionPiece;
    piece.rect.moveLeft(last);
    QProxyStyle::drawControl(CE_HeaderSection, &piece, aPainter, aWidget);
    for (int x = whole.left(); x < last; x += kSectionPiece - kSectionEdge) {
        piece.rect.moveLeft(x);
        aPainter->save();
        aPainter->setClipRect(
            QRect(x, whole.top(), std::min(kSectionPiece - kSectionEdge, last - x), whole.height()),
            Qt::IntersectClip);
        QProxyStyle::drawControl(CE_HeaderSection, &piece, aPainter, aWidget);
        aPainter->restore();
    }
}

bool TFxnAnalyzerBandedStyle::piecesMatch(const QStyleOptionHeader& anOption, qreal aRatio,
                                          const QWidget* aWidget) const {
    const QString look = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                             .arg(uint(anOption.state))
                             .arg(int(anOption.position))
                             .arg(int(anOption.selectedPosition))
                             .arg(int(anOption.sortIndicator))
                             .arg(anOption.rect.height())
                             .arg(anOption.palette.cacheKey())
                             .arg(int(anOption.direction))
                             .arg(aRatio);
    const auto known = FPiecesMatch.constFind(look);
    if (known != FPiecesMatch.cend()) return *known;
    QStyleOptionHeader checked = anOption;
    checked.rect = QRect(0, 0, kCheckedWidth, anOption.rect.height());
    auto picture = [&](bool inPieces) {
        QImage image(checked.rect.size() * aRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(aRatio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        if (inPieces)
            drawPieces(checked, &p, aWidget);
        else
            QProxyStyle::drawControl(CE_HeaderSection, &checked, &p, aWidget);
        p.end();
        return image;
    };
    const bool match = picture(true) == picture(false);
    FPiecesMatch.insert(look, match);
    return match;
}

// ---- The gallery --------------------------------------------------------------------------------

QSize TFxnAnalyzerGalleryDelegate::sizeHint(const QStyleOptionViewItem& anOption,
                                            const QModelIndex& anIndex) const {
    const QString text = anIndex.data(Qt::DisplayRole).toString();
    const auto it = FSizes.constFind(anIndex.row());
    if (it != FSizes.cend() && it->first == text) return it->second;
    const QSize size = QStyledItemDelegate::sizeHint(anOption, anIndex);
    FSizes.insert(anIndex.row(), {text, size});
    return size;
}

void TFxnAnalyzerGalleryDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
                                        const QModelIndex& anIndex) const {
    const qreal ratio = aPainter->device() ? aPainter->device()->devicePixelRatioF() : 1.0;
    if (anOption.rect.size().isEmpty()) return;
    const QString text = anIndex.data(Qt::DisplayRole).toString();
    aPainter->drawPixmap(anOption.rect.topLeft(), look(anOption, anIndex, text, ratio));
    // An item drawn unselected is drawn selected (and current) when its page is chosen, and the
    // other way round: its other look is drawn now, with the gallery, rather than when a page
    // is shown.
    QStyleOptionViewItem other = anOption;
    if (other.state & QStyle::State_Selected) {
        other.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    } else {
        other.state |= QStyle::State_Selected;
        if (anOption.widget && anOption.widget->hasFocus()) other.state |= QStyle::State_HasFocus;
    }
    look(other, anIndex, text, ratio);
}

const QPixmap& TFxnAnalyzerGalleryDelegate::look(const QStyleOptionViewItem& anOption,
                                                 const QModelIndex& anIndex, const QString& aText,
                                                 qreal aRatio) const {
    const QStyle::State looks = QStyle::State_Selected | QStyle::State_HasFocus |
                                QStyle::State_MouseOver | QStyle::State_Active |
                                QStyle::State_Enabled;
    const QSize size = anOption.rect.size();
    // The row above the look's bits (the highest of them is bit 16), then the size.
    const quint64 key = (quint64(anIndex.row()) << 49) |
                        (quint64(uint(anOption.state & looks)) << 32) |
                        (quint64(size.width() & 0xffff) << 16) | quint64(size.height() & 0xffff);
    auto it = FLooks.find(key);
    if (it == FLooks.end() || it->Text != aText || it->Palette != anOption.palette.cacheKey() ||
        it->Picture.devicePixelRatio() != aRatio) {
        QPixmap picture(size * aRatio);
        picture.setDevicePixelRatio(aRatio);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            QStyleOptionViewItem o = anOption;
            o.rect = QRect(QPoint(0, 0), size);
            QStyledItemDelegate::paint(&p, o, anIndex);
        }
        ++FDrawn;
        it = FLooks.insert(key, {std::move(picture), aText, anOption.palette.cacheKey()});
    }
    return it->Picture;
}

}  // namespace fxn

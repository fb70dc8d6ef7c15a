// How the analyzer window draws its report cells and its gallery of pages.
#include "shell/u_Cli_AnalyzerDelegates.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace fxn {

namespace {

// Paints item views with cached work, so that repeated paints do not lay out the same text again.
// The report delegate lets the style draw a cell without its text, then draws the text itself from
// a QStaticText kept per string; measuring and painting share that cache and the same margin, so a
// column fitted by sizeHint has room for what paint draws. The gallery delegate instead keeps
// whole items as pixmaps and copies them while their look, size, text, palette and pixel ratio
// stay the same. The caches are filled from const methods.
QStyle* styleOf(const QStyleOptionViewItem& anOption) {
    return anOption.widget ? anOption.widget->style() : QApplication::style();
}

// The room the style leaves on each side of an item's text.
int textMargin(const QStyleOptionViewItem& anOption) {
    // The same sum Qt's common style uses for item text, so text drawn here stands where the style
    // would have put it.
    return styleOf(anOption)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, anOption.widget) +
           1;
}

// Works on its own copy and swaps character for character, so the length stays the same; a "\r\n"
// pair becomes two spaces.
QString oneLine(QString aText) {
    for (QChar& c : aText)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return aText;
}

// Disabled wins over active: a disabled item in the active window still gets the disabled colours.
QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& anOption) {
    if (!(anOption.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return anOption.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

}  // namespace

// ---- Report cells -----------------------------------------------------------------------------

const QStaticText& TFxnAnalyzerCellDelegate::shaped(const QString& aText,
                                                    const QFont& aFont) const {
    // Glyph positions hold for one font only, and the key is the text alone, so a change of font
    // has to empty the cache.
    if (aFont != FFont) {
        FShaped.clear();
        FFont = aFont;
    }
    auto it = FShaped.constFind(aText);
    if (it != FShaped.cend()) return *it;
    // A full cache is emptied as a whole before the new text goes in. The returned reference
    // points into the hash, so use it before the next call, which may clear or rehash it.
    if (FShaped.size() >= kMaxShaped) FShaped.clear();
    QStaticText text(aText);
    // Without this Qt guesses the format, and a cell holding something like "<b>" could be shown
    // as markup.
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), aFont);
    return *FShaped.insert(aText, std::move(text));
}

QSize TFxnAnalyzerCellDelegate::sizeHint(const QStyleOptionViewItem& anOption,
                                         const QModelIndex& anIndex) const {
    QStyleOptionViewItem o = anOption;
    initStyleOption(&o, anIndex);
    const QString text = oneLine(o.text);
    // The text is taken out so that the style measures only the image and its own padding; the
    // width of the shaped text is added afterwards.
    o.text.clear();
    o.features &= ~QStyleOptionViewItem::HasDisplay;
    QSize size = styleOf(o)->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), o.widget);
    if (text.isEmpty()) return size;
    const QSizeF t = shaped(text, o.font).size();
    // Rounded up so that the text is not elided for a fraction of a pixel: a width of 80.3 with a
    // margin of 3 adds 81 + 6 = 87.
    size.rwidth() += int(std::ceil(t.width())) + 2 * textMargin(o);
    size.setHeight(std::max(size.height(), int(std::ceil(t.height()))));
    return size;
}

void TFxnAnalyzerCellDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
                                     const QModelIndex& anIndex) const {
    QStyleOptionViewItem o = anOption;
    initStyleOption(&o, anIndex);
    // Kept before the option's text is cleared; the style then draws everything but the text.
    const QString text = oneLine(o.text);
    const bool hasImage = (o.features & QStyleOptionViewItem::HasDecoration) && !o.icon.isNull();
    o.text.clear();
    o.features &= ~QStyleOptionViewItem::HasDisplay;
    QStyle* style = styleOf(o);
    style->drawControl(QStyle::CE_ItemViewItem, &o, aPainter, o.widget);
    if (text.isEmpty()) return;
    const int margin = textMargin(o);
    QRect room = o.rect;
    // Skips the image and a margin on both its sides. With left 0, a 16 pixel image and margin 3
    // the room starts at 22, and the text margin below moves it to 25.
    if (hasImage) room.setLeft(room.left() + o.decorationSize.width() + 2 * margin);
    room.adjust(margin, 0, -margin, 0);
    // A column dragged very narrow leaves no room for text; the style's part of the cell is
    // already drawn.
    if (room.width() <= 0) return;
    // Right to left, the image stands on the right and the text ends at the right.
    room = QStyle::visualRect(o.direction, o.rect, room);
    const bool rightToLeft = o.direction == Qt::RightToLeft;
    aPainter->save();
    aPainter->setFont(o.font);
    aPainter->setPen(o.palette.color(colorGroup(o), o.state & QStyle::State_Selected
                                                        ? QPalette::HighlightedText
                                                        : QPalette::Text));
    // The reference stays valid to the end of this method, as shaped is not called again.
    const QStaticText& t = shaped(text, o.font);
    const QSizeF size = t.size();
    if (size.width() <= room.width()) {
        // drawStaticText takes a top left point and no alignment, so both are worked out by hand:
        // text 14 high in a room of 20 starts 3 pixels down.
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

// ---- The gallery --------------------------------------------------------------------------------

QSize TFxnAnalyzerGalleryDelegate::sizeHint(const QStyleOptionViewItem& anOption,
                                            const QModelIndex& anIndex) const {
    const QString text = anIndex.data(Qt::DisplayRole).toString();
    const auto it = FSizes.constFind(anIndex.row());
    // A row number can come to stand for another item, so the stored size counts only while the
    // text is the same; otherwise it is measured again and the entry replaced.
    if (it != FSizes.cend() && it->first == text) return it->second;
    const QSize size = QStyledItemDelegate::sizeHint(anOption, anIndex);
    FSizes.insert(anIndex.row(), {text, size});
    return size;
}

void TFxnAnalyzerGalleryDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
                                        const QModelIndex& anIndex) const {
    // Only these state bits go into the key. Other bits are masked out so that they do not create
    // further pictures of the same item.
    const QStyle::State looks = QStyle::State_Selected | QStyle::State_HasFocus |
                                QStyle::State_MouseOver | QStyle::State_Active |
                                QStyle::State_Enabled;
    const qreal ratio = aPainter->device() ? aPainter->device()->devicePixelRatioF() : 1.0;
    // Width and height take 16 bits each and the look starts at bit 32, so its bit 16 lands on 48
    // and the row can begin at 49 without overlap.
    const QSize size = anOption.rect.size();
    if (size.isEmpty()) return;
    // The row above the look's bits (the highest of them is bit 16), then the size.
    const quint64 key = (quint64(anIndex.row()) << 49) |
                        (quint64(uint(anOption.state & looks)) << 32) |
                        (quint64(size.width() & 0xffff) << 16) | quint64(size.height() & 0xffff);
    const QString text = anIndex.data(Qt::DisplayRole).toString();
    auto it = FLooks.find(key);
    // Text, palette and pixel ratio are compared rather than put in the key, so a change of any of
    // them overwrites the old picture instead of adding one beside it.
    if (it == FLooks.end() || it->Text != text || it->Palette != anOption.palette.cacheKey() ||
        it->Picture.devicePixelRatio() != ratio) {
        // Allocated in device pixels: an item of 120 x 80 at ratio 1.5 gets 180 x 120. With the
        // ratio set on the pixmap, painting still uses 120 x 80.
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // The inner block ends this painter before the pixmap is moved into the cache.
            QPainter p(&picture);
            QStyleOptionViewItem o = anOption;
            // The picture has its own origin, so the item is drawn at 0,0 and placed in the view
            // only by the final drawPixmap.
            o.rect = QRect(QPoint(0, 0), size);
            QStyledItemDelegate::paint(&p, o, anIndex);
        }
        ++FDrawn;
        it = FLooks.insert(key, {std::move(picture), text, anOption.palette.cacheKey()});
    }
    aPainter->drawPixmap(anOption.rect.topLeft(), it->Picture);
}

}  // namespace fxn

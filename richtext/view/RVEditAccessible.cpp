/*
 * Shows the document under edit to assistive technology as one string with integer offsets, and
 * turns offsets coming back into caret and selection changes. TRVLinearText does the mapping in
 * both directions between offsets and item positions, and the accessible object builds a fresh one
 * for a call, because an edit makes its item starts stale. TextChange and TextChangeEvent compare
 * two such strings and form the event that describes the difference. Offsets count the edited data
 * alone, so while a table cell is edited they refer to that cell's text. Without an editor the
 * queries answer with empty values, zero or -1.
 */
#include "richtext/view/RVEditAccessible.h"

#include <QScrollBar>
#include <algorithm>

#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"

namespace fxn {
namespace {
// Stands in the text for an item that is not text, so that such an item takes exactly one offset.
const QChar kObject(0xFFFC);

bool isTextItem(TCustomRVData& d, int item) {
    return d.GetItem(item)->StyleNo >= 0;
}
// Must agree with the offsets the editor uses inside an item: 0 to the text's size for text, 0 or
// 1 for anything else.
int itemLength(TCustomRVData& d, int item) {
    return isTextItem(d, item) ? int(d.GetItem(item)->ItemText.size()) : 1;
}
}  // namespace

// Walks the items once and records where their characters start. Two paragraphs "ab" and "cd" give
// starts 0 and 3 and a length of 5, offset 2 being the line feed. A line feed belongs to no item,
// so it lies just before the start of the item that opens the line.
TRVLinearText::TRVLinearText(TCustomRVData& aData) : data_(aData) {
    const int count = data_.ItemCount();
    starts_.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !data_.GetItem(i)->SameAsPrev()) ++length_;  // the line feed before it
        starts_.push_back(length_);
        length_ += itemLength(data_, i);
    }
}

QString TRVLinearText::Text(int aFrom, int aTo) const {
    // Offsets outside the text are clamped, and a negative aTo stands for the end of the text.
    aFrom = std::clamp(aFrom, 0, length_);
    aTo = aTo < 0 ? length_ : std::clamp(aTo, aFrom, length_);
    QString out;
    out.reserve(aTo - aFrom);
    // The first item that ends after aFrom.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), aFrom);
    // Steps back from the first item starting after aFrom to the one that holds it. If aFrom is a
    // line feed, this is the item before it, which adds nothing itself.
    int i = std::max(0, int(it - starts_.begin()) - 1);
    // The bound lets in an item that starts exactly at aTo, since its line feed lies at aTo - 1.
    // With "ab" and "cd", Text(0, 3) reaches the second item for its line feed and returns "ab"
    // and the line feed.
    for (; i < int(starts_.size()) && starts_[i] < aTo + 1; ++i) {
        const int start = starts_[i];
        if (i > 0 && !data_.GetItem(i)->SameAsPrev() && start - 1 >= aFrom && start - 1 < aTo)
            out += QLatin1Char('\n');
        const int length = itemLength(data_, i);
        const int a = std::max(aFrom, start) - start, b = std::min(aTo, start + length) - start;
        if (b <= a) continue;
        if (isTextItem(data_, i))
            out += QStringView(data_.GetItem(i)->ItemText).mid(a, b - a);
        else
            out += kObject;
    }
    return out;
}

int TRVLinearText::ToLinear(TRVEditPosition aPosition) const {
    if (starts_.empty()) return 0;
    // A position from before a change may name an item that is gone; it is drawn to the nearest
    // item, and the sum is clamped to the text.
    const int item = std::clamp(aPosition.ItemNo, 0, int(starts_.size()) - 1);
    return std::clamp(starts_[item] + aPosition.Offset, 0, length_);
}

TRVEditPosition TRVLinearText::ToPosition(int aLinear) const {
    if (starts_.empty()) return {};
    aLinear = std::clamp(aLinear, 0, length_);
    // Where several items start at the same offset (empty texts), the last of them is taken.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), aLinear);
    const int item = std::max(0, int(it - starts_.begin()) - 1);
    const int end = itemLength(data_, item);
    // For "ab" and "cd", offset 2 gives item 0 at 2, the end of its line, and offset 3 gives item
    // 1 at 0.
    return {item, std::min(aLinear - starts_[item], end)};
}

// Measures the common head first and then the common tail of what is left. From "aab" to "aaab"
// the head is 2 and the tail 1, so the change is "a" inserted at 2.
TRVTextChange TextChange(const QString& aBefore, const QString& anAfter) {
    const int shorter = int(std::min(aBefore.size(), anAfter.size()));
    const QChar* a = aBefore.constData();
    const QChar* b = anAfter.constData();
    int head = 0;
    while (head < shorter && a[head] == b[head]) ++head;
    int tail = 0;
    // The tail may not reach into the head: from "aa" to "aaa" the head already takes both
    // characters, and without the limit the same characters would be counted twice.
    while (tail < shorter - head && a[aBefore.size() - 1 - tail] == b[anAfter.size() - 1 - tail])
        ++tail;
    return {head, aBefore.mid(head, aBefore.size() - head - tail),
            anAfter.mid(head, anAfter.size() - head - tail)};
}

std::unique_ptr<QAccessibleEvent> TextChangeEvent(QObject* anObject, const TRVTextChange& aChange) {
    if (aChange.Removed.isEmpty() && aChange.Inserted.isEmpty()) return nullptr;
    if (aChange.Removed.isEmpty())
        return std::make_unique<QAccessibleTextInsertEvent>(anObject, aChange.Position,
                                                            aChange.Inserted);
    if (aChange.Inserted.isEmpty())
        return std::make_unique<QAccessibleTextRemoveEvent>(anObject, aChange.Position,
                                                            aChange.Removed);
    return std::make_unique<QAccessibleTextUpdateEvent>(anObject, aChange.Position, aChange.Removed,
                                                        aChange.Inserted);
}

TRVEditControlAccessible::TRVEditControlAccessible(TRVEditControl* aControl)
    : QAccessibleWidget(aControl, QAccessible::EditableText) {}

QAccessibleInterface* TRVEditControlAccessible::Factory(const QString&, QObject* anObject) {
    // The factory is asked about objects of other classes too; null leaves those to the other
    // factories.
    if (auto* control = qobject_cast<TRVEditControl*>(anObject))
        return new TRVEditControlAccessible(control);
    return nullptr;
}

TRVEditControl* TRVEditControlAccessible::control() const {
    return static_cast<TRVEditControl*>(widget());
}

TRVEditor* TRVEditControlAccessible::editor() const {
    return control()->Editor();
}

void* TRVEditControlAccessible::interface_cast(QAccessible::InterfaceType aType) {
    // The text interface is a second base class, so the pointer has to be adjusted by the cast
    // before it becomes void*.
    if (aType == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(aType);
}

QAccessible::State TRVEditControlAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !control()->ReadOnly();
    s.readOnly = control()->ReadOnly();
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString TRVEditControlAccessible::text(QAccessible::Text aKind) const {
    if (aKind == QAccessible::Value) return text(0, -1);
    return QAccessibleWidget::text(aKind);
}

void TRVEditControlAccessible::selection(int aSelectionIndex, int* aStartOffset,
                                         int* anEndOffset) const {
    *aStartOffset = *anEndOffset = 0;
    TRVEditor* e = editor();
    // There is one selection at most, with index 0; for another index both offsets stay 0.
    if (!e || aSelectionIndex != 0 || !e->SelectionExists()) return;
    const TRVLinearText linear(e->EditedData());
    const auto [from, to] = e->SelectionBounds();
    *aStartOffset = linear.ToLinear(from);
    *anEndOffset = linear.ToLinear(to);
}

int TRVEditControlAccessible::selectionCount() const {
    return editor() && editor()->SelectionExists() ? 1 : 0;
}

void TRVEditControlAccessible::addSelection(int aStartOffset, int anEndOffset) {
    // A second selection cannot stand beside the first, so the new range replaces it.
    setSelection(0, aStartOffset, anEndOffset);
}

void TRVEditControlAccessible::removeSelection(int aSelectionIndex) {
    // Setting the caret where it already is collapses the selection and leaves the text alone.
    if (aSelectionIndex == 0) setCursorPosition(cursorPosition());
}

void TRVEditControlAccessible::setSelection(int aSelectionIndex, int aStartOffset,
                                            int anEndOffset) {
    TRVEditor* e = editor();
    if (!e || aSelectionIndex != 0) return;
    const TRVLinearText linear(e->EditedData());
    // Both ends are mapped through the same TRVLinearText before the editor is touched.
    e->SetSelection(linear.ToPosition(aStartOffset), linear.ToPosition(anEndOffset));
    control()->Format();
}

int TRVEditControlAccessible::cursorPosition() const {
    TRVEditor* e = editor();
    return e ? TRVLinearText(e->EditedData()).ToLinear(e->Caret()) : 0;
}

void TRVEditControlAccessible::setCursorPosition(int aPosition) {
    TRVEditor* e = editor();
    if (!e) return;
    const TRVEditPosition p = TRVLinearText(e->EditedData()).ToPosition(aPosition);
    e->SetSelection(p, p);
    control()->Format();
}

QString TRVEditControlAccessible::text(int aStartOffset, int anEndOffset) const {
    TRVEditor* e = editor();
    return e ? TRVLinearText(e->EditedData()).Text(aStartOffset, anEndOffset) : QString();
}

int TRVEditControlAccessible::characterCount() const {
    TRVEditor* e = editor();
    return e ? TRVLinearText(e->EditedData()).Length() : 0;
}

QRect TRVEditControlAccessible::characterRect(int anOffset) const {
    TRVEditor* e = editor();
    if (!e) return {};
    const TRVLinearText linear(e->EditedData());
    const QRect from = control()->PositionRectangle(linear.ToPosition(anOffset));
    const QRect to = control()->PositionRectangle(linear.ToPosition(anOffset + 1));
    QRect r = from;
    // The character reaches to the caret place after it. If that place is on another line, or not
    // further right, the narrow caret rectangle stands for the character, as at a line's end.
    if (to.top() == from.top() && to.left() > from.left()) r.setRight(to.left());
    return QRect(control()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int TRVEditControlAccessible::offsetAtPoint(const QPoint& aPoint) const {
    TRVEditor* e = editor();
    if (!e) return -1;
    const TRVEditPosition p =
        control()->PositionAtPoint(control()->viewport()->mapFromGlobal(aPoint));
    // A negative item means that the point hit nothing in the edited data, for instance another
    // table cell.
    return p.ItemNo < 0 ? -1 : TRVLinearText(e->EditedData()).ToLinear(p);
}

void TRVEditControlAccessible::scrollToSubstring(int aStartIndex, int) {
    TRVEditor* e = editor();
    if (!e) return;
    const QRect r =
        control()->PositionRectangle(TRVLinearText(e->EditedData()).ToPosition(aStartIndex));
    QScrollBar* bar = control()->verticalScrollBar();
    // Text out of sight is brought to a third of the view's height. With a view 600 high, the bar
    // at 100 and the text at 900, the bar goes to 800 and the text stands at 200.
    if (r.top() < 0 || r.bottom() > control()->viewport()->height())
        bar->setValue(bar->value() + r.top() - control()->viewport()->height() / 3);
}

namespace {

// A colour of a text style as a reader is told it; system colours other than the window's
// text colour are left out.
QString colorText(TColor c) {
    if (c == clWindowText) return QStringLiteral("rgb(0,0,0)");
    if (c < 0) return {};
    // Red is in the lowest byte: 0x0000FF gives rgb(255,0,0).
    return QStringLiteral("rgb(%1,%2,%3)").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

}  // namespace

QString TRVEditControlAccessible::attributes(int anOffset, int* aStartOffset,
                                             int* anEndOffset) const {
    *aStartOffset = *anEndOffset = anOffset;
    TRVEditor* e = editor();
    if (!e) return {};
    TCustomRVData& data = e->EditedData();
    const TRVLinearText linear(data);
    if (anOffset < 0 || anOffset >= linear.Length() || data.ItemCount() == 0) return {};
    // The run is the item's characters (a line feed before a line has its own, plain run).
    const TRVEditPosition at = linear.ToPosition(anOffset);
    const int start = linear.ToLinear({at.ItemNo, 0});
    const int end = start + itemLength(data, at.ItemNo);
    // ToPosition puts a line feed at the end of the item before it, so an offset not below that
    // item's end is the line feed, reported as a run of one character.
    if (anOffset >= end) {
        *aStartOffset = anOffset;
        *anEndOffset = anOffset + 1;
        return {};
    }
    *aStartOffset = start;
    *anEndOffset = end;
    const TCustomRVItemInfo* item = data.GetItem(at.ItemNo);
    const TRVStyle* style = data.GetRVStyle();
    // The run's bounds are already set here, so a picture is still told as a run of one character,
    // without attributes.
    if (!style || item->StyleNo < 0 || item->StyleNo >= int(style->TextStyles.size())) return {};
    // The text style in the names a text widget uses, which the bridge passes on.
    const TFontInfo& font = style->TextStyles[size_t(item->StyleNo)];
    QStringList parts;
    parts << QStringLiteral("font-family:\"%1\"").arg(font.FontName)
          << QStringLiteral("font-size:%1pt").arg(font.SizeDouble / 2.0)
          << QStringLiteral("font-weight:%1").arg(font.Style.Has(fsBold) ? 700 : 400)
          << QStringLiteral("font-style:%1")
                 .arg(font.Style.Has(fsItalic) ? QStringLiteral("italic")
                                               : QStringLiteral("normal"));
    QStringList decorations;
    if (font.Style.Has(fsUnderline)) decorations << QStringLiteral("underline");
    if (font.Style.Has(fsStrikeOut)) decorations << QStringLiteral("line-through");
    if (!decorations.isEmpty())
        parts << QStringLiteral("text-decoration:") + decorations.join(QLatin1Char(' '));
    if (const QString color = colorText(font.Color); !color.isEmpty())
        parts << QStringLiteral("color:") + color;
    if (const QString back = colorText(font.BackColor); !back.isEmpty() && font.BackColor != clNone)
        parts << QStringLiteral("background-color:") + back;
    return parts.join(QLatin1Char(';')) + QLatin1Char(';');
}

}  // namespace fxn

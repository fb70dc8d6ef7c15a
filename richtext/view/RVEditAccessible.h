// The editing widget as assistive technology sees it: an editable text whose characters are the
// edited document's text (a line start is a line feed, a picture or other object one U+FFFC),
// with the caret and the selection, so a screen reader reads and follows the topic. The control
// installs the factory when it is made; events of its changes go out from the control.
#pragma once

#include <QAccessibleWidget>
#include <memory>
#include <vector>

#include "richtext/RVEdit.h"

namespace fxn {

class TRVEditControl;

// The document being edited as one run of characters: the start of each item in it.
class TRVLinearText {
public:
    explicit TRVLinearText(TCustomRVData& aData);
    int Length() const { return length_; }
    QString Text(int aFrom, int aTo) const;
    int ToLinear(TRVEditPosition aPosition) const;
    // The position of a character offset (a line feed's offset lies at the end of its line).
    TRVEditPosition ToPosition(int aLinear) const;

private:
    TCustomRVData& data_;
    std::vector<int> starts_;
    int length_ = 0;
};

// What an edit did to the text a reader knows: at Position, Removed gave way to Inserted (both
// empty: nothing changed). The shortest such change: the common start and end are kept.
struct TRVTextChange {
    int Position = 0;
    QString Removed, Inserted;
    bool operator==(const TRVTextChange&) const = default;
};
TRVTextChange TextChange(const QString& aBefore, const QString& anAfter);
// The event that tells a change of an object's text: an insertion, a removal or a replacement,
// each of the class the accessibility bridge reads it as (null for no change).
std::unique_ptr<QAccessibleEvent> TextChangeEvent(QObject* anObject, const TRVTextChange& aChange);

class TRVEditControlAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TRVEditControlAccessible(TRVEditControl* aControl);
    // Answers the interface of an editing widget (the accessibility factory).
    static QAccessibleInterface* Factory(const QString& aClassName, QObject* anObject);

    void* interface_cast(QAccessible::InterfaceType aType) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text aKind) const override;

    // QAccessibleTextInterface
    void selection(int aSelectionIndex, int* aStartOffset, int* anEndOffset) const override;
    int selectionCount() const override;
    void addSelection(int aStartOffset, int anEndOffset) override;
    void removeSelection(int aSelectionIndex) override;
    void setSelection(int aSelectionIndex, int aStartOffset, int anEndOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int aPosition) override;
    QString text(int aStartOffset, int anEndOffset) const override;
    int characterCount() const override;
    QRect characterRect(int anOffset) const override;
    int offsetAtPoint(const QPoint& aPoint) const override;
    void scrollToSubstring(int aStartIndex, int anEndIndex) override;
    QString attributes(int anOffset, int* aStartOffset, int* anEndOffset) const override;

private:
    TRVEditControl* control() const;
    TRVEditor* editor() const;
};

}  // namespace fxn

// What the program's user-interface facade asks of a rich-text view it is handed: the rich-text
// control declares it, so the control needs nothing of the project's data access.
#pragma once

#include <QString>

namespace fxn {

// A rich-text view as the facade uses it. Positions are linear character positions of the
// document.
class IFxnUIRichView {
public:
    virtual ~IFxnUIRichView() = default;
    virtual bool IsEditable() = 0;
    virtual void SelectLinear(int aStart, int aLength) = 0;
    virtual void SetCaretLinear(int aPosition) = 0;
    virtual void GoToCheckpoint(const QString& aName) = 0;
    virtual void ScrollToSelection() = 0;
    virtual bool CanFocus() = 0;
    // Focuses the parent form, then the view without side effects.
    virtual void FocusSilently() = 0;
};

}  // namespace fxn

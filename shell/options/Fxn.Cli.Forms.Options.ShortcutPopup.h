// The shortcut editor: a small modal window in which the author presses the key combination of
// one keyboard shortcut. Every key reaches the window first and becomes the shortcut (Enter and
// Tab too); Esc cancels; only OK confirms. One instance for the program, resolved from the
// service locator (IFxnCliFormOptionsShortcutPopup).
#pragma once

#include <cstdint>

#include "core/Fxn.Cli.Forms.h"

class QLineEdit;
class QPushButton;

namespace fxn {

namespace container {
class Container;
}

class IFxnCliFormOptionsShortcutPopup : public virtual IFxnForm {
public:
    // Shows aValue, lets the author press another combination and answers the modal result
    // (1 for OK); only OK writes the combination back into aValue.
    virtual int EditKeyboardShortcut(std::uint16_t& aValue) = 0;
};

class TwinShortcutEditor : public TFxnForm, public IFxnCliFormOptionsShortcutPopup {
    Q_OBJECT

public:
    explicit TwinShortcutEditor(QWidget* aParent = nullptr);

    int EditKeyboardShortcut(std::uint16_t& aValue) override;

    // The combination shown (the last one pressed, also after a cancel).
    std::uint16_t KeyboardShortcut() const { return FKeyboardShortcut; }
    void SetKeyboardShortcut(std::uint16_t aValue);

    QLineEdit* edShortcut = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void keyPressEvent(QKeyEvent* anEvent) override;

private:
    void keyDown(QKeyEvent* anEvent);

    std::uint16_t FKeyboardShortcut = 0;
};

namespace forms_options_shortcutpopup {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

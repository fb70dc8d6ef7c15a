// The bases of the program's windows: TFxnForm (dialogs: guarded hooks, first-show flag, the
// busy overlay) and TFxnFrame (frames placed and shown in one call), with the interfaces IFxnForm
// and IFxnFrame through which other units and the container reach them.
#pragma once

#include <QFrame>
#include <QPointer>
#include <cstdint>

#include "platform/ui/Dialog.h"

namespace fxn {

// The no-colour value of the platform's colours.
inline constexpr std::int32_t kFxnClNone = 0x1FFFFFFF;

// Converts a platform colour (blue in the high byte, red in the low one; 0xFF in the top byte:
// a system colour) to a Qt colour; system colours resolve through the application palette.
QColor FxnColorToQColor(std::int32_t aColor);
std::int32_t QColorToFxnColor(const QColor& aColor);

class IFxnForm {
public:
    virtual ~IFxnForm() = default;
    virtual void BringToFront() = 0;
    virtual bool CanFocus() = 0;
    virtual bool Focused() = 0;
    virtual void Hide() = 0;
    virtual void SendToBack() = 0;
    virtual void SetFocus() = 0;
    virtual void Show() = 0;
    virtual int ShowModal() = 0;
    virtual void BeginLockForm(std::int32_t aColor) = 0;
    virtual void EndLockForm(bool doForceUnlock) = 0;
    virtual bool IsFirstTimeShown() = 0;
    virtual QWidget* GetFormObject() = 0;
    virtual void SetPopupParent(QWidget* aParentForm) = 0;
};

class IFxnFrame {
public:
    virtual ~IFxnFrame() = default;
    virtual void BringToFront() = 0;
    virtual bool CanFocus() = 0;
    virtual bool Focused() = 0;
    virtual void Hide() = 0;
    virtual void SendToBack() = 0;
    virtual void SetFocus() = 0;
    virtual void Show() = 0;
    virtual void FocusContent() = 0;
    virtual QWidget* GetFrameObject() = 0;
    virtual QWidget* SetupAndShowFrame(QWidget* aParent, Qt::Alignment aAlign,
                                       std::int32_t aColor) = 0;
};

// Every dialog of the program derives from it. The contract:
// - Name: the dialog sets its object name ("winNewProject") in its constructor; the name keys
//   what is kept of it.
// - Size and position: a dialog that the user may size calls KeepFormSize() at the end of its
//   constructor, once it has its designed size. The stored place of its name then applies
//   instead of the window system's (FormSizeInit); the stored size and place are restored
//   before every show (FormSizeLoad) and written back whenever it closes (FormSizeSave;
//   nothing while the forms are being reset). A fixed-size dialog does not call it.
// - Hooks: closeQuery (may refuse the close; asked for OK, Cancel, Esc and the close box alike),
//   onShow (every show; IsFirstTimeShown() is true during the first) and onDestroy (from the
//   base's destructor). Their errors go to the application's error handler, never the event
//   loop.
// - Busy: BeginLockForm / EndLockForm dim the whole dialog with the overlay of platform/ui/Dialog
//   while it works; locks nest and only the outermost pair shows and hides it.
// - Esc is Cancel: it rejects the dialog through closeQuery, as QDialog does.
// - Help context: SetHelpContext names the help topic of the dialog (-1, the default: none); what
//   shows help for the dialog reads HelpContext().
// - Modal use: ShowModal() (exec) answers the result, QDialog's codes or a dialog's own (for
//   example TwinNewProject::mrIgnoreResult); the caller reads the dialog's fields afterwards and
//   owns the dialog. Modeless use: Show(); the parent owns the dialog, or it sets
//   Qt::WA_DeleteOnClose. SetPopupParent moves a dialog under another window.
// - Accessible names: every control has one, its caption or the text of its label, set where the
//   control is made.
// - Logic apart: the dialog's rules live in a ...Logic class without widgets (see the shell's
//   README); the dialog only binds widgets to it.
class TFxnForm : public ui::Dialog, public virtual IFxnForm {
    Q_OBJECT

public:
    explicit TFxnForm(QWidget* aParent = nullptr);
    ~TFxnForm() override;

    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int aHelpContext) { FHelpContext = aHelpContext; }

    void BringToFront() override;
    bool CanFocus() override;
    bool Focused() override;
    void Hide() override { hide(); }
    void SendToBack() override { lower(); }
    void SetFocus() override { setFocus(); }
    void Show() override { show(); }
    int ShowModal() override { return exec(); }
    // Locks nest; only the outermost pair shows and hides the overlay, in the first colour.
    void BeginLockForm(std::int32_t aColor) override;
    void EndLockForm(bool doForceUnlock) override;
    bool IsFirstTimeShown() override { return isFirstTimeShown(); }
    QWidget* GetFormObject() override { return this; }
    void SetPopupParent(QWidget* aParentForm) override;

protected:
    // Keeps the dialog's size and position under its object name (see above).
    void KeepFormSize();
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    int FHelpContext = -1;
    bool FKeepFormSize = false;
};

// Frames derive from it; FocusContent gives the frame itself the focus unless overridden.
class TFxnFrame : public QFrame, public virtual IFxnFrame {
    Q_OBJECT

public:
    explicit TFxnFrame(QWidget* aParent = nullptr);

    void BringToFront() override { raise(); }
    bool CanFocus() override;
    bool Focused() override { return hasFocus(); }
    void Hide() override { hide(); }
    void SendToBack() override { lower(); }
    void SetFocus() override { setFocus(); }
    void Show() override { show(); }
    void FocusContent() override { setFocus(); }
    QWidget* GetFrameObject() override { return this; }
    // Parents the frame (when aParent is given), colours it (unless aColor is no colour), fills
    // the parent's client area (an aAlign of 0: the frame keeps its place) and shows it.
    QWidget* SetupAndShowFrame(QWidget* aParent, Qt::Alignment aAlign,
                               std::int32_t aColor) override;
};

}  // namespace fxn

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

// Dialogs derive from it; they override the hooks of ui::Dialog (closeQuery, onShow,
// onDestroy), whose errors reach the application's error handler.
class TFxnForm : public ui::Dialog, public virtual IFxnForm {
    Q_OBJECT

public:
    explicit TFxnForm(QWidget* aParent = nullptr);
    ~TFxnForm() override;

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

// The small window shown while a long operation runs on the user-interface thread: a title, a
// message, a status line and a progress bar, and no way to close it until ForceClose. One
// instance for the program, resolved from the service locator (IFxnCliFormWaitStatus).
#pragma once

#include <QPointer>

#include "core/Fxn.Cli.Forms.h"
#include "import/u_Cli_ImporterBase.h"

class QLabel;
class QProgressBar;

namespace fxn {

namespace container {
class Container;
}

class IFxnCliFormWaitStatus : public virtual IFxnForm {
public:
    // Allows closing and closes (hides) the window.
    virtual void ForceClose() = 0;
    // The status line (the default "Please wait..." when empty) and the progress: a negative
    // position or maximum, or a maximum below the position, runs the bar as marquee.
    virtual void SetLog(const QString& aText, int aPos, int aMax) = 0;
    // Sets title and message and shows the window when it is hidden.
    virtual void ShowMessage(const QString& aTitle, const QString& aMessage) = 0;
};

class TwinWaitStatus : public TFxnForm, public IFxnCliFormWaitStatus {
    Q_OBJECT

public:
    explicit TwinWaitStatus(QWidget* aParent = nullptr);

    void ForceClose() override;
    void SetLog(const QString& aText, int aPos, int aMax) override;
    void ShowMessage(const QString& aTitle, const QString& aMessage) override;

    QLabel* imgHeader;
    QLabel* lblTitle;
    QLabel* lblMessage;
    QLabel* lblStatus;
    QProgressBar* ProgressBar;
    bool CloseAllowed() const { return FCloseAllowed; }

protected:
    void closeQuery(bool& canClose) override { canClose = FCloseAllowed; }
    void onShow() override { FCloseAllowed = false; }
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool FCloseAllowed = true;
};

// The wait window as the importers drive it (IFxnImportWaitStatus): the calls go to the
// program's window, shown over its owner and painted once when a message is shown.
class TFxnImportWaitStatusWindow : public IFxnImportWaitStatus {
public:
    // Neither is owned; both must outlive the adapter.
    TFxnImportWaitStatusWindow(IFxnCliFormWaitStatus& aWindow, QWidget* anOwner);
    void ForceClose() override;
    void SetLog(const QString& aText, int aPos, int aMax) override;
    void ShowMessage(const QString& aTitle, const QString& aMessage) override;

private:
    IFxnCliFormWaitStatus& FWindow;
    QPointer<QWidget> FOwner;
};

namespace forms_waitstatus {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

// The local web server windows: the warning offered before an HTML build's page opens from its
// folder, and the window that serves a file or folder and shows the address.
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace fxn {

class TFxnHttpServerLogic;

// "Use built-in web-server ?": Yes (the link) serves, the button opens the file; the check box
// "Show again next time ?" is stored when it closes.
class TwinHttpServerWarning : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinHttpServerWarning(QWidget* aParent = nullptr);
    static constexpr int mrServe = 6;  // the dialog's result when the link was chosen
    QCheckBox* ShowAgain() const { return cbShowAgain; }

protected:
    void closeQuery(bool& canClose) override;

private:
    QCheckBox* cbShowAgain = nullptr;
};

// "Built-in Web Server": the options page (path, port, browser) and the running page (address,
// root). The server stops on every close request; the first close from the running page only
// stops it, unless the window was opened to serve at once.
class TwinHttpServer : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinHttpServer(QWidget* aParent = nullptr);
    ~TwinHttpServer() override;

    // From the menu: the most recent path and the default port, not started.
    int LaunchServer();
    // From the log: serves at once (aPort -1: the default port).
    int LaunchServer(const QString& aFileOrDirectory, int aPort, bool doLaunchWebBrowser);
    void actnLaunchExecute();
    bool IsServing() const;
    QString Address() const;

protected:
    void onShow() override;
    void closeQuery(bool& canClose) override;

private:
    void showRunning(bool aRunning);

    std::unique_ptr<TFxnHttpServerLogic> FLogic;
    bool FLaunchAtShow = false;
    QStackedWidget* pcServer = nullptr;
    QLineEdit* edFileOrDirectory = nullptr;
    QLineEdit* edPort = nullptr;
    QCheckBox* cbLaunchWebBrowser = nullptr;
    QPushButton* edAddress = nullptr;
    QLabel* edRoot = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnLaunch = nullptr;
};

}  // namespace fxn

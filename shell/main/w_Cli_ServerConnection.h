// The dialogs of the remote server: "Remote Server..." (TwinServerConnection: address, port,
// user name and masked password, the warning for an address that is not this machine, Connect,
// the toolbar "Manage projects" over the server's project list) and the new project's name
// (TwinServerNewProject). Their rules are TFxnServerConnectionLogic's; the widgets show them.
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "shell/main/u_Cli_ServerConnectionLogic.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolBar;

namespace fxn {

class TwinServerConnection : public TFxnForm {
    Q_OBJECT

public:
    // aSession: the data connection's when none is given.
    explicit TwinServerConnection(QWidget* aParent = nullptr,
                                  std::unique_ptr<IFxnServerSession> aSession = nullptr);
    ~TwinServerConnection() override;

    TFxnServerConnectionLogic& Logic() { return *FLogic; }
    // Shows every state of the logic again (enabling, list, warning).
    void UpdateState();

    QLineEdit* edServerAddress;
    QLineEdit* edServerPort;
    QLineEdit* edUsername;
    QLineEdit* edPassword;
    QLabel* lblUnencrypted;
    QPushButton* btnConnect;
    QToolBar* barProjects;
    QAction* actnServerConnect;
    QAction* actnProjectsRefresh;
    QAction* actnProjectsNew;
    QAction* actnProjectsOpen;
    QAction* actnProjectsDelete;
    QListWidget* lstProjects;
    QPushButton* btnCancel;

    // Cancel, Esc and the close box: back to the in-process library.
    void reject() override;

protected:
    bool event(QEvent* anEvent) override;

private:
    void showList();

    std::unique_ptr<IFxnServerSession> FSession;
    std::unique_ptr<TFxnServerConnectionLogic> FLogic;
};

class TwinServerNewProject : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinServerNewProject(QWidget* aParent = nullptr);

    // Shows the dialog modally; true with the trimmed name and the check box on OK.
    static bool RequestNewProjectName(QString& aNewProjectName, bool& doOpenProject,
                                      QWidget* aParent = nullptr);

    QLineEdit* edNewProjectName;
    QCheckBox* cbOpenProject;
    QPushButton* btnCreateProject;
    QPushButton* btnCancel;

    // OK checks the name: trimmed back into the field, refused with the message when it can't
    // be a file name.
    void done(int aResult) override;
};

}  // namespace fxn

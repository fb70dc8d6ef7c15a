// The remote server dialogs.
#include "shell/main/w_Cli_ServerConnection.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Shows a message through the notification service and passes on the button the user chose. With
// no such service registered nothing appears and the answer is -1, so a caller must test for the
// button it wants, as OnAsk does with mrYes, and not for its absence.
int notify(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons) {
    auto& locator = container::ServiceLocator::global();
    return locator.isRegistered<IFxnCliServiceUserNotification>()
               ? locator.resolve<IFxnCliServiceUserNotification>().NotifyUser(aText, aType,
                                                                              aButtons, -1)
               : -1;
}

QFrame* footerLine(QWidget* aParent) {
    auto* line = new QFrame(aParent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// Builds the widgets first, then the signal connections, then the callbacks of the logic, and last
// shows the state. FLogic works on a reference to *FSession, so the session has to exist before it
// and outlive it. The widgets are children of the dialog, which deletes them.
TwinServerConnection::TwinServerConnection(QWidget* aParent,
                                           std::unique_ptr<IFxnServerSession> aSession)
    : TFxnForm(aParent), FSession(aSession ? std::move(aSession) : FxnServerSession()) {
    FLogic = std::make_unique<TFxnServerConnectionLogic>(*FSession);
    setObjectName(QStringLiteral("winServerConnection"));
    setWindowTitle(FxnTr("Remote Server..."));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(
        new ui::DialogHeader(this, FxnTr("Connect to remote server"),
                             FxnTr("Access and manage shared projects on a remote Folionix Server"),
                             shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 210)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    auto* form = new QFormLayout;
    auto edit = [this](const char* aName, const QString& aText) {
        auto* e = new QLineEdit(aText, this);
        e->setObjectName(QLatin1String(aName));
        e->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        return e;
    };
    edServerAddress = edit("edServerAddress", FLogic->Address);
    edServerPort = edit("edServerPort", FLogic->Port);
    edUsername = edit("edUsername", FLogic->UserName);
    edPassword = edit("edPassword", QString());
    edPassword->setEchoMode(QLineEdit::Password);
    // This call replaces the whole set of hints, so the two that the edit helper had set are
    // listed again beside the ones for hidden and sensitive text.
    edPassword->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    const std::pair<const char*, QLineEdit*> rows[] = {{"Address :", edServerAddress},
                                                       {"Port :", edServerPort},
                                                       {"Username :", edUsername},
                                                       {"Password :", edPassword}};
    for (const auto& [label, e] : rows) {
        form->addRow(FxnTr(label), e);
        // Screen readers get the label without its punctuation: "Address :" loses the colon and
        // then the trailing blank and becomes "Address".
        e->setAccessibleName(FxnTr(label).remove(QLatin1Char(':')).trimmed());
    }
    body->addLayout(form);
    lblUnencrypted = new QLabel(TFxnServerConnectionLogic::UnencryptedWarning(), this);
    lblUnencrypted->setObjectName(QStringLiteral("lblUnencrypted"));
    lblUnencrypted->setWordWrap(true);
    lblUnencrypted->setStyleSheet(QStringLiteral("color: #B00000;"));
    body->addWidget(lblUnencrypted);
    actnServerConnect = new QAction(FxnTr("Connect to Server..."), this);
    actnServerConnect->setObjectName(QStringLiteral("actnServerConnect"));
    btnConnect = new QPushButton(actnServerConnect->text(), this);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setDefault(true);
    auto* connectRow = new QHBoxLayout;
    connectRow->addStretch(1);
    connectRow->addWidget(btnConnect);
    body->addLayout(connectRow);

    barProjects = new QToolBar(FxnTr("Manage projects"), this);
    barProjects->setObjectName(QStringLiteral("barProjects"));
    barProjects->setAccessibleName(FxnTr("Manage projects"));
    barProjects->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barProjects->setIconSize(QSize(16, 16));
    // Creates one toolbar action, puts it on the bar and returns it for its member. The order of
    // the calls below is therefore the order of the buttons.
    auto action = [this](const char* aName, const char* aCaption, const char* aHint, int anImage) {
        auto* a = new QAction(shell::FxnActionIcon(anImage), FxnTr(aCaption), this);
        a->setObjectName(QLatin1String(aName));
        a->setToolTip(FxnTr(aHint));
        barProjects->addAction(a);
        return a;
    };
    actnProjectsRefresh = action("actnProjectsRefresh", "Refresh", "Refresh projects", 213);
    actnProjectsNew = action("actnProjectsNew", "New", "New project", 253);
    actnProjectsOpen = action("actnProjectsOpen", "Open", "Open project", 201);
    actnProjectsDelete = action("actnProjectsDelete", "Delete", "Delete project", 220);
    body->addWidget(barProjects);
    lstProjects = new QListWidget(this);
    lstProjects->setObjectName(QStringLiteral("lstProjects"));
    lstProjects->setAccessibleName(FxnTr("Projects"));
    lstProjects->setViewMode(QListView::IconMode);
    lstProjects->setFlow(QListView::LeftToRight);
    lstProjects->setWrapping(true);
    lstProjects->setResizeMode(QListView::Adjust);
    lstProjects->setIconSize(QSize(32, 32));
    lstProjects->setGridSize(QSize(180, 56));
    lstProjects->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(lstProjects, 1);
    root->addLayout(body, 1);
    root->addWidget(footerLine(this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->addStretch(1);
    btnCancel = new QPushButton(FxnTr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without auto default Cancel doesn't take over the Enter key when it gets the focus; Connect
    // stays the default button.
    btnCancel->setAutoDefault(false);
    footer->addWidget(btnCancel);
    root->addLayout(footer);

    // Edits go to the logic; the fields are read again at each Connect.
    auto fields = [this] {
        FLogic->Address = edServerAddress->text();
        FLogic->Port = edServerPort->text();
        FLogic->UserName = edUsername->text();
        FLogic->Password = edPassword->text();
        UpdateState();
    };
    // Connected only after the fields received their first texts from the logic, so filling them
    // doesn't run the handler. From here on a change in one field copies all four, which keeps the
    // logic's values in step with what is shown.
    for (QLineEdit* e : {edServerAddress, edServerPort, edUsername, edPassword})
        connect(e, &QLineEdit::textChanged, this, fields);
    connect(actnServerConnect, &QAction::triggered, this, [this] {
        // Asks the logic again instead of relying on the enabled state of the action, which is
        // only as fresh as the last UpdateState.
        if (!FLogic->ConnectEnabled()) return;
        FLogic->Connect();
        UpdateState();
    });
    // The button has no handler of its own. It triggers the action, so both ways to connect pass
    // the same check, and a disabled action ignores the trigger.
    connect(btnConnect, &QPushButton::clicked, actnServerConnect, &QAction::trigger);
    connect(actnProjectsRefresh, &QAction::triggered, this, [this] {
        FLogic->Refresh();
        UpdateState();
    });
    connect(actnProjectsOpen, &QAction::triggered, this, [this] {
        // Closes through the base class's done, not through reject, because reject calls
        // FLogic->Cancel. When Open answers false the dialog stays up.
        if (FLogic->Open()) TFxnForm::done(QDialog::Accepted);
    });
    connect(actnProjectsNew, &QAction::triggered, this, [this] {
        // New asks for the name through OnRequestNewProjectName below. Only a true answer closes
        // this dialog; otherwise it stays, and UpdateState shows what the logic now holds.
        if (FLogic->New()) TFxnForm::done(QDialog::Accepted);
        UpdateState();
    });
    connect(actnProjectsDelete, &QAction::triggered, this, [this] {
        FLogic->Delete();
        UpdateState();
    });
    // The row becomes the logic's checked project, and with it the Open and Delete actions are
    // enabled or disabled again. Qt reports row -1 when no row is current.
    connect(lstProjects, &QListWidget::currentRowChanged, this, [this](int row) {
        FLogic->Check(row);
        UpdateState();
    });
    // The first press of a double click has already made the row current, so the logic knows the
    // project before Open runs. If the action is disabled, the double click does nothing.
    connect(lstProjects, &QListWidget::itemDoubleClicked, actnProjectsOpen, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // The callbacks capture this and are stored in FLogic, which the dialog owns. They must be set
    // before the user can start a command, since the logic asks, tells and refreshes the list only
    // through them.
    FLogic->OnListChanged = [this] { showList(); };
    FLogic->OnAsk = [](const QString& aText) {
        // Only an explicit Yes counts as consent; No, a closed message or a missing notification
        // service all answer false.
        return notify(aText, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) ==
               mrYes;
    };
    FLogic->OnTell = [](const QString& aText, bool isError) {
        notify(aText, isError ? TMsgDlgType::mtError : TMsgDlgType::mtInformation,
               {TMsgDlgBtn::mbOK});
    };
    FLogic->OnRequestNewProjectName = [this](QString& aName, bool& doOpen) {
        // The name dialog gets this window as its parent, so it opens on top of it and blocks it
        // until it is closed.
        return TwinServerNewProject::RequestNewProjectName(aName, doOpen, this);
    };
    resize(560, 520);
    setMinimumSize(480, 440);
    KeepFormSize();
    UpdateState();
}

// The clearing has to happen here in the body, while FLogic and the child widgets still exist:
// emptying the field fires textChanged, whose handler writes to the logic and calls UpdateState.
TwinServerConnection::~TwinServerConnection() {
    // The password goes with the dialog.
    edPassword->clear();
    // An already empty field emits no textChanged, so the logic's copy is cleared on its own as
    // well.
    FLogic->Password.clear();
}

// Derives the enabling of the widgets and the visibility of the warning from the logic, so it may
// be called at any time and as often as needed. It doesn't refill the project list; that is
// showList's work, called through OnListChanged.
void TwinServerConnection::UpdateState() {
    const bool connected = FLogic->Connected();
    actnServerConnect->setEnabled(FLogic->ConnectEnabled());
    btnConnect->setEnabled(FLogic->ConnectEnabled());
    // While connected, the fields are locked, so they keep showing the values that belong to the
    // current connection.
    for (QLineEdit* e : {edServerAddress, edServerPort, edUsername, edPassword})
        e->setEnabled(!connected);
    actnProjectsRefresh->setEnabled(FLogic->ProjectsEnabled());
    actnProjectsNew->setEnabled(FLogic->ProjectsEnabled());
    actnProjectsOpen->setEnabled(FLogic->OpenEnabled());
    actnProjectsDelete->setEnabled(FLogic->OpenEnabled());
    lstProjects->setEnabled(connected);
    lblUnencrypted->setVisible(FLogic->UnencryptedWarningVisible());
}

void TwinServerConnection::showList() {
    // Clearing and filling would otherwise emit currentRowChanged, and its handler would overwrite
    // the logic's checked project with a passing row such as -1.
    const QSignalBlocker block(lstProjects);
    lstProjects->clear();
    for (const QString& name : FLogic->Projects())
        new QListWidgetItem(shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 24), name,
                            lstProjects);
    // The selection comes back from the logic, because clear dropped it. A negative value means
    // that no project is checked, and the list then stays without a set row.
    if (FLogic->Checked() >= 0) lstProjects->setCurrentRow(FLogic->Checked());
}

// The connection can change outside this dialog; the broadcast tells it so, with a non-zero WParam
// for connected. Comparing the event type first is what makes the cast valid. Other broadcasts go
// on to the base class.
bool TwinServerConnection::event(QEvent* anEvent) {
    if (anEvent->type() == TFxnBroadcastEvent::EventType()) {
        const auto* m = static_cast<TFxnBroadcastEvent*>(anEvent);
        if (m->Msg == CM_ServerConnectionChanged) {
            FLogic->ConnectionChanged(m->WParam != 0);
            UpdateState();
            return true;
        }
    }
    return TFxnForm::event(anEvent);
}

// The logic ends its side before the window closes. The paths that accept a project go through
// done and so never come here.
void TwinServerConnection::reject() {
    FLogic->Cancel();
    TFxnForm::reject();
}

TwinServerNewProject::TwinServerNewProject(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winServerNewProject"));
    setWindowTitle(FxnTr("New project"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edNewProjectName = new QLineEdit(FxnTr("New project"), this);
    edNewProjectName->setObjectName(QStringLiteral("edNewProjectName"));
    edNewProjectName->setAccessibleName(FxnTr("Project name"));
    form->addRow(FxnTr("Project name :"), edNewProjectName);
    root->addLayout(form);
    cbOpenProject = new QCheckBox(FxnTr("Open project"), this);
    cbOpenProject->setObjectName(QStringLiteral("cbOpenProject"));
    cbOpenProject->setChecked(true);
    root->addWidget(cbOpenProject);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    btnCreateProject = new QPushButton(FxnTr("Create project"), this);
    btnCreateProject->setObjectName(QStringLiteral("btnCreateProject"));
    btnCreateProject->setDefault(true);
    btnCancel = new QPushButton(FxnTr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    footer->addWidget(btnCreateProject);
    footer->addWidget(btnCancel);
    root->addLayout(footer);
    // Both buttons call done, the one place where the name is checked. Enter takes the same way,
    // since it clicks the default button.
    connect(btnCreateProject, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The suggested name is selected, so the first key typed replaces it.
    edNewProjectName->selectAll();
    resize(380, 140);
}

// Only accepting is checked; a cancel closes with whatever name is in the field. For example "
// Guide " is first written back as "Guide", and that text is what RequestNewProjectName later
// reads.
void TwinServerNewProject::done(int aResult) {
    if (aResult == QDialog::Accepted) {
        edNewProjectName->setText(edNewProjectName->text().trimmed());
        if (TFxnServerConnectionLogic::NewProjectFileName(edNewProjectName->text()).isEmpty()) {
            notify(FxnTr("The specified file name is invalid. Please make sure you specify a valid "
                         "file name."),
                   TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            edNewProjectName->setFocus();
            // Leaving without the base class's done keeps the dialog open, with the focus back on
            // the name.
            return;
        }
    }
    TFxnForm::done(aResult);
}

// On a cancel both output arguments keep the caller's values. The dialog lives on the stack, so
// its widgets must be read before the return.
bool TwinServerNewProject::RequestNewProjectName(QString& aNewProjectName, bool& doOpenProject,
                                                 QWidget* aParent) {
    TwinServerNewProject dialog(aParent);
    if (dialog.ShowModal() != QDialog::Accepted) return false;
    aNewProjectName = dialog.edNewProjectName->text();
    doOpenProject = dialog.cbOpenProject->isChecked();
    return true;
}

}  // namespace fxn

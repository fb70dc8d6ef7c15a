// The outside-file dialog and its application chooser.
#include "shell/templates/w_Cli_EditExternalFile.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/base/Fxn.Services.Files.h"
#include "platform/container/Container.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"

namespace fxn {

namespace {

using uitext::T;

// Lets an outside application work on a temporary copy of a file while a modal dialog waits for
// the user's verdict. EditFile and EditFileWith both go through Edit, which prepares the copy,
// starts an application, blocks in exec and then finishes the copy according to the button
// pressed. FLogic exists just for the length of one edit, and CopyPath reads it. Messages go
// through the notification service and are dropped when none is registered.
void ShowError(const QString& aMessage) {
    auto& c = container::ServiceLocator::global();
    if (c.isRegistered<IFxnCliServiceUserNotification>())
        c.resolve<IFxnCliServiceUserNotification>().NotifyUser(aMessage, TMsgDlgType::mtError,
                                                               {TMsgDlgBtn::mbOK}, -1);
}

// Falls back to the system's temporary folder when the files service is not registered.
QString SessionFolder() {
    auto& c = container::ServiceLocator::global();
    if (c.isRegistered<IFxnServiceFiles>())
        return c.resolve<IFxnServiceFiles>().TempPath_GetSession(QStringLiteral("edit"));
    return QDir::tempPath();
}

}  // namespace

// The file is passed as a list of one. Edit treats an emptied function as a failed start.
std::function<bool(const desktop::DesktopApp&, const QString&)>
    TwinEditExternalFile::StartApplication =
        [](const desktop::DesktopApp& anApp, const QString& aFile) {
            return desktop::StartApplication(anApp, {aFile});
        };

TwinEditExternalFile::TwinEditExternalFile(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winEditExternalFile"));
    setWindowTitle(T("Edit file..."));
    setAccessibleName(windowTitle());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(
        new ui::DialogHeader(this, T("Edit file using an external application"),
                             T("A file is currently being edited by an external application."),
                             shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 135)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    const auto choice = [this, body](const char* aName, const char* aCaption, const char* aHint) {
        auto* b = new QPushButton(T(aCaption), this);
        b->setObjectName(QLatin1String(aName));
        b->setAccessibleName(T(aCaption));
        b->setAccessibleDescription(T(aHint));
        b->setToolTip(T(aHint));
        // In a dialog, Enter presses an auto-default button that has the focus or comes first;
        // turning this off keeps a stray Enter from ending the edit.
        b->setAutoDefault(false);
        body->addWidget(b);
        auto* hint = new QLabel(T(aHint), this);
        hint->setWordWrap(true);
        hint->setContentsMargins(12, 0, 0, 6);
        body->addWidget(hint);
        return b;
    };
    btnFinish = choice("btnFinish", "Finish Editing",
                       "Save change made to the file by the external application.");
    btnCancel = choice("btnCancel", "Cancel Editing",
                       "Discard any change made to the file by the external application.");
    // The result given here is what exec returns in Edit, where Accepted means the copy is kept.
    connect(btnFinish, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    body->addStretch(1);
    root->addLayout(body, 1);
    resize(440, 240);
    KeepFormSize();
}

// Defined here because the header merely declares TFxnEditExternalFileLogic, and the unique_ptr
// needs the complete type to delete it.
TwinEditExternalFile::~TwinEditExternalFile() = default;

QString TwinEditExternalFile::CopyPath() const {
    return FLogic ? FLogic->CopyPath() : QString();
}

int TwinEditExternalFile::EditFile(const QString& aFilePath) {
    return Edit(aFilePath, false);
}

int TwinEditExternalFile::EditFileWith(const QString& aFilePath) {
    return Edit(aFilePath, true);
}

int TwinEditExternalFile::Edit(const QString& aFilePath, bool aChoose) {
    FLogic = std::make_unique<TFxnEditExternalFileLogic>(TempFolder.isEmpty() ? SessionFolder()
                                                                              : TempFolder);
    QString error;
    if (!FLogic->Prepare(aFilePath, error)) {
        ShowError(error);
        // Dropping the logic makes CopyPath empty again, as it is whenever no edit runs.
        FLogic.reset();
        return QDialog::Rejected;
    }
    const QString copy = FLogic->CopyPath();
    bool started;
    if (aChoose) {
        const auto app =
            OnChooseApplication ? OnChooseApplication(copy) : ChooseApplication(this, copy);
        if (!app) {
            // Prepare has already succeeded at this point, so a cancelled choice must still finish
            // the edit, with nothing kept.
            FLogic->Finish(false);
            FLogic.reset();
            return QDialog::Rejected;
        }
        started = StartApplication && StartApplication(*app, copy);
    } else {
        started = TFxnCliServiceUtils::DesktopOpen &&
                  TFxnCliServiceUtils::DesktopOpen(QUrl::fromLocalFile(copy).toString());
    }
    // A failed start does not end the edit: the dialog still opens and the user closes it with one
    // of its buttons. The message names the user's file, not the copy.
    if (!started) ShowError(FxnFormat(T("The file \"%s\" could not be opened."), {aFilePath}));
    const int result = exec();
    // The copy goes on every way out; a copy that cannot be written back raises to the caller.
    std::unique_ptr<TFxnEditExternalFileLogic> logic = std::move(FLogic);
    // FLogic was emptied before this call, so if Finish raises, the form holds no stale edit and
    // the local pointer still frees the object.
    logic->Finish(result == QDialog::Accepted);
    return result;
}

std::optional<desktop::DesktopApp> TwinEditExternalFile::ChooseApplication(QWidget* aParent,
                                                                           const QString& aFile) {
    QDialog dialog(aParent);
    dialog.setObjectName(QStringLiteral("winOpenWith"));
    dialog.setWindowTitle(T("Edit asset with..."));
    dialog.setAccessibleName(dialog.windowTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(T("Choose the application to edit the file with:"), &dialog);
    layout->addWidget(label);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lbApplications"));
    list->setAccessibleName(T("Applications"));
    label->setBuddy(list);
    const QList<desktop::DesktopApp> apps = desktop::ApplicationsForFile(aFile);
    for (const desktop::DesktopApp& app : apps) {
        auto* item = new QListWidgetItem(QIcon::fromTheme(app.icon), app.name, list);
        item->setToolTip(app.exec);
    }
    // This row comes after the applications, so its index equals apps.size(): with three
    // applications it is row 3, and with none it is row 0 and preselected.
    list->addItem(T("Other program..."));
    list->setCurrentRow(0);
    layout->addWidget(list, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    ui::addOkCancelButtons(&dialog, footer, T("OK"), T("Cancel"));
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addLayout(footer);
    dialog.resize(380, 340);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    // Rows below apps.size() match the list one to one because the items were added in the same
    // order; the row after them falls through to the file dialog.
    if (list->currentRow() < apps.size()) return apps[list->currentRow()];
    // Another program: any executable file, run with the file as its one argument.
    const QString program =
        QFileDialog::getOpenFileName(aParent, T("Other program..."), QStringLiteral("/usr/bin"));
    // A cancelled file dialog and a file that cannot be executed both count as no choice.
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) return std::nullopt;
    desktop::DesktopApp other;
    other.name = QFileInfo(program).fileName();
    // The Exec line's quoting: the program's path quoted, the file as one argument.
    QString quoted = program;
    // The backslash must come first, or the backslashes put before the other characters would be
    // doubled too. /opt/a$b becomes /opt/a\$b, and the finished line is "/opt/a\$b" %f.
    for (const char c : {'\\', '"', '`', '$'})
        quoted.replace(QLatin1Char(c), QStringLiteral("\\") + QLatin1Char(c));
    other.exec = QLatin1Char('"') + quoted + QStringLiteral("\" %f");
    return other;
}

}  // namespace fxn

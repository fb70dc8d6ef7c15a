// The template and script commands of the Tools tab.
#include "shell/templates/u_Cli_TemplateToolCommands.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "shell/main/m_Cli_General.h"
#include "shell/templates/w_Cli_EditTemplate.h"
#include "shell/templates/w_Cli_ScriptEditor.h"

namespace fxn {

namespace {

// Ties the script editor and template editor actions to their windows and runs scripts picked from
// the drop-down. The script editor action opens an independent modeless window, while the template
// editor and a script run from the menu use windows on the stack that are gone when the call
// returns. Those two take the main window as parent, or none when there is no TmodGeneral
// instance.
QWidget* MainForm() {
    TmodGeneral* general = TmodGeneral::Instance();
    return general ? general->MainWindow() : nullptr;
}

// A new modeless script editor: a top-level window of its own, freed when closed or when the
// program ends.
void OpenScriptEditor() {
    auto* window = new TwinScriptEditor(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    window->show();
    window->raise();
    window->activateWindow();
}

// The path is tested when the queued call runs, since the file can vanish after the menu was
// filled. Without a notification service the script is skipped without a message.
void RunScriptFromMenu(const QString& aPath) {
    if (!QFileInfo(aPath).isFile()) {
        auto& c = container::ServiceLocator::global();
        if (c.isRegistered<IFxnCliServiceUserNotification>())
            c.resolve<IFxnCliServiceUserNotification>().NotifyUser(
                FxnFormat(FxnTr(TFxnScriptEditorLogic::kMissingFile), {aPath}),
                TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
        return;
    }
    TwinScriptEditor window(MainForm());
    window.ShowAndRunScript(aPath);
}

}  // namespace

void JoinTemplateToolCommands(TmodGeneral& aGeneral) {
    aGeneral.SetActionHandler(QStringLiteral("actnScriptEditor"), [] { OpenScriptEditor(); });
    aGeneral.SetActionHandler(QStringLiteral("actnReportTemplateEditor"), [] {
        // An empty name and kind ask for no particular template, so the first one in the list is
        // shown.
        TwinEditTemplate window(MainForm());
        window.EditTemplates(QString(), QString());
    });
}

void JoinScriptsMenu(IFxnCliMainWindow& aMain) {
    QMenu* menu = aMain.RibbonMenu(QStringLiteral("actnScriptEditor"));
    if (!menu) return;
    // The menu is also the connection's context, so the lambda cannot run after the menu it
    // captured is destroyed.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        FxnFillScriptsMenu(menu, [](const QString& aPath) {
            // The menu closes before the modal window opens.
            QMetaObject::invokeMethod(
                qApp, [aPath] { RunScriptFromMenu(aPath); }, Qt::QueuedConnection);
        });
    });
}

}  // namespace fxn

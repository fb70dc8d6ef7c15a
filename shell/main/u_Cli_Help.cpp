// The program's help.
#include "shell/main/u_Cli_Help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/desktop/DesktopApps.h"
#include "platform/ui/Actions.h"
#include "shell/main/m_Cli_General.h"

namespace fxn {

namespace {

// Kept inside a function so that the string is constructed on first use, whatever the order in
// which other static objects are initialised.
QString& helpFolderSetting() {
    static QString folder;
    return folder;
}

// The address of a file page in the desktop's first browser, else Qt's own opener.
bool openInBrowser(const QString& anUrl) {
    const QUrl url(anUrl);
    const QList<desktop::DesktopApp> browsers =
        desktop::ApplicationsForMimeType(QStringLiteral("text/html"));
    // The browser is started with a local path, not the address, so anUrl has to be a file
    // address, as TFxnHelpLogic::Launch makes it. If it does not start, the full address goes to
    // Qt.
    if (!browsers.isEmpty() && desktop::StartApplication(browsers.first(), {url.toLocalFile()}))
        return true;
    return QDesktopServices::openUrl(url);
}

// Launch fills either Program or Url, so a viewer that fails to start gives false here, and
// FxnShowHelp then tells the user.
bool startLaunch(const TFxnHelpLaunch& aLaunch) {
    if (!aLaunch.Program.isEmpty() && QProcess::startDetached(aLaunch.Program, aLaunch.Arguments))
        return true;
    return !aLaunch.Url.isEmpty() && openInBrowser(aLaunch.Url);
}

// F1 in the program's other windows (dialogs, the generation window, the editors); the main
// window's F1 is the help command's own key.
class HelpKeyFilter : public QObject {
public:
    explicit HelpKeyFilter(TmodGeneral& aGeneral, QObject* aParent)
        : QObject(aParent), FGeneral(aGeneral) {}

protected:
    // Installed on the application, so it sees the events of all its objects; the cheap type test
    // comes first, and false lets an event go on as usual.
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override {
        if (anEvent->type() != QEvent::KeyPress || !aWatched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(anEvent);
        QAction* help = FGeneral.Actions().action(QStringLiteral("actnHelp"));
        // Repeats of a held key are not acted on, otherwise holding it down would start help again
        // and again.
        if (!help || key->isAutoRepeat()) return false;
        // The combination includes the modifiers, so Shift+F1 does not match F1. Comparing with
        // the action's current shortcuts means a reassigned help key works here too.
        const QKeySequence pressed(key->keyCombination());
        if (!help->shortcuts().contains(pressed)) return false;
        // window() stops at the nearest top-level window, so a dialog owned by the main window is
        // still handled here.
        QWidget* window = static_cast<QWidget*>(aWatched)->window();
        IFxnCliMainWindow* main = FxnMainWindow();
        if (main && window == main->Window()) return false;
        FxnShowHelp(static_cast<QWidget*>(aWatched));
        // Consumes the key, so neither the widget nor its parents get it; a parent receiving it
        // would pass through this filter again.
        return true;
    }

private:
    TmodGeneral& FGeneral;
};

}  // namespace

std::function<bool(const TFxnHelpLaunch&)> FxnHelpStarter = startLaunch;

QString FxnHelpFolder() {
    // Setting an empty folder therefore brings back the default one.
    if (!helpFolderSetting().isEmpty()) return helpFolderSetting();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
}

void FxnSetHelpFolder(const QString& aFolder) {
    helpFolderSetting() = aFolder;
}

QString FxnHelpViewer() {
    if (qEnvironmentVariableIsSet("FXN_ASSISTANT")) return qEnvironmentVariable("FXN_ASSISTANT");
    const QString qt =
        QDir(QLibraryInfo::path(QLibraryInfo::BinariesPath)).filePath(QStringLiteral("assistant"));
    // Qt's own binaries folder is tried before the search path. When neither has the viewer the
    // result is empty, which Launch takes as no viewer.
    if (QFileInfo(qt).isExecutable()) return qt;
    return QStandardPaths::findExecutable(QStringLiteral("assistant"));
}

void FxnShowHelp(QWidget* aFocus) {
    QWidget* focus = aFocus ? aFocus : QApplication::focusWidget();
    if (!focus) focus = QApplication::activeModalWidget();
    if (!focus) focus = QApplication::activeWindow();
    // The windows from the focused one outwards, and the first help context a dialog names.
    QStringList chain;
    int helpContext = -1;
    // parentWidget() also leads from a dialog to its owner. For winCondition opened over winMain
    // the chain is "winCondition", "winMain", which gives the page "conditions" if no form names a
    // known help context.
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) chain << w->objectName();
        // A form with a negative context does not end the search; the next form outwards may still
        // supply one.
        if (auto* form = qobject_cast<TFxnForm*>(w); form && helpContext < 0)
            helpContext = form->HelpContext();
    }
    const QString page = TFxnHelpLogic::PageFor(helpContext, chain);
    const TFxnHelpLaunch launch =
        TFxnHelpLogic::Launch(TFxnHelpLogic::ReadManual(FxnHelpFolder()), page, FxnHelpViewer());
    // A launch with a message has nothing to start, so the starter is not called. An empty
    // FxnHelpStarter counts as a failed start.
    if (launch.Message.isEmpty() && FxnHelpStarter && FxnHelpStarter(launch)) return;
    const QString text = launch.Message.isEmpty()
                             ? QStringLiteral("The Folionix manual could not be shown.")
                             : launch.Message;
    if (auto* notify = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>())
        notify->NotifyUser(text, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
}

void JoinHelpCommands(TmodGeneral& aGeneral) {
    aGeneral.SetActionHandler(QStringLiteral("actnHelp"), [] { FxnShowHelp(); });
    // The filter holds a reference to aGeneral and is owned by its actions object, whose
    // destruction deletes it and so ends the filtering. Each call installs another filter, so call
    // this once.
    if (qApp) qApp->installEventFilter(new HelpKeyFilter(aGeneral, &aGeneral.Actions()));
}

}  // namespace fxn

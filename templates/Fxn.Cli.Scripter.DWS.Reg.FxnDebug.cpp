// The debug family: the main window prepared for screenshots and recordings (FxnDebug is bound
// to nothing; the members reach the main window the shell registers and the recent-files
// history of the settings).
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "platform/container/Container.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

namespace fxn {

// The debug service of the family.
class TFxnScriptDebug {
public:
    void CleanMainFormCaption() {
        if (IFxnScriptMainWindow* w = TFxnScriptApiObjects::MainWindow())
            w->SetCaption(QStringLiteral("Folionix"));
    }
    void SetMainFormSize(int aWidth, int aHeight) {
        if (IFxnScriptMainWindow* w = TFxnScriptApiObjects::MainWindow())
            w->SetSize(aWidth, aHeight);
    }
    // The history gets sample entries of our own under the user's documents folder.
    void PrepareForScreencast() {
        CleanMainFormCaption();
        SetMainFormSize(1280, 720);
        container::Container& c = container::ServiceLocator::global();
        if (c.isBuilt() && c.isRegistered<IFxnCliOptionsSettings>()) {
            IFxnCliOptionsSettings& settings = c.resolve<IFxnCliOptionsSettings>();
            const QString folder = SampleFolder();
            settings.ResetRecentHistory();
            settings.AddRecentProject(QDir(folder).filePath(QStringLiteral("User guide.fxn")));
            settings.AddRecentProject(QDir(folder).filePath(QStringLiteral("Sample project.fxn")));
            settings.AddRecentPlace(folder);
        }
        if (IFxnScriptMainWindow* w = TFxnScriptApiObjects::MainWindow())
            w->BroadcastMessage(CM_RefreshHistory);
    }
    static QString SampleFolder() {
        QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (docs.isEmpty()) docs = QDir::homePath();
        return QDir(docs).filePath(QStringLiteral("Folionix Projects"));
    }
};

namespace {

class TFxnScriptMainWindow : public IFxnScriptMainWindow {
public:
    QPointer<QWidget> FWindow;
    void SetCaption(const QString& aCaption) override {
        if (FWindow) FWindow->setWindowTitle(aCaption);
    }
    void SetSize(int aWidth, int aHeight) override {
        if (FWindow) FWindow->resize(aWidth, aHeight);
    }
    void BroadcastMessage(int aMessage) override {
        if (FWindow) PostMessageToAllForms(aMessage, 0, 0);
    }
};

}  // namespace

void FxnRegisterScriptMainWindow(QWidget* aMainWindow) {
    static TFxnScriptMainWindow window;
    window.FWindow = aMainWindow;
    TFxnScriptApiObjects::MainWindow() = aMainWindow ? &window : nullptr;
}

TDwsReg_FxnDebug::TDwsReg_FxnDebug() : FSvcDebug(std::make_unique<TFxnScriptDebug>()) {}
TDwsReg_FxnDebug::~TDwsReg_FxnDebug() = default;

void TDwsReg_FxnDebug::Register() {
    script::Unit& u = Unit();
    TFxnApiClass<TFxnScriptDebug> k(u, "TFxnDebug", "TObject");
    k.UseService(FSvcDebug.get());
    k("procedure CleanMainFormCaption", &TFxnScriptDebug::CleanMainFormCaption);
    k("procedure PrepareForScreencast", &TFxnScriptDebug::PrepareForScreencast);
    k("procedure SetMainFormSize(const aWidth: Integer = 1280; const aHeight: Integer = 720)",
      &TFxnScriptDebug::SetMainFormSize);
}

}  // namespace fxn

// The debug family: the main window prepared for screenshots and recordings (FxnDebug is bound
// to nothing; the members reach the main window the shell registers, and the recent-files
// history of the settings through the debug service's one sample list).
#include <QPointer>
#include <QWidget>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Debug.h"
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
    // The history is the debug service's sample list (FxnFillScreencastHistory).
    void PrepareForScreencast() {
        CleanMainFormCaption();
        SetMainFormSize(1280, 720);
        container::Container& c = container::ServiceLocator::global();
        if (c.isBuilt() && c.isRegistered<IFxnCliOptionsSettings>())
            FxnFillScreencastHistory(c.resolve<IFxnCliOptionsSettings>());
        if (IFxnScriptMainWindow* w = TFxnScriptApiObjects::MainWindow())
            w->BroadcastMessage(CM_RefreshHistory);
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

// The debug service.
#include "core/Fxn.Cli.Services.Debug.h"

#include <QDir>
#include <QWidget>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn {

namespace {

// The main window when it exists as a window.
QWidget* mainForm(container::Container* c) {
    // Without a registered events service there is nothing to ask, so the answer is null and every
    // caller does nothing.
    if (!c || !c->isRegistered<IFxnCliServiceEvents>()) return nullptr;
    QObject* form = nullptr;
    // The event's handlers fill form in. It starts as null, so when none answers the cast below
    // gives null too.
    c->resolve<IFxnCliServiceEvents>().OnUIControlNeeded().Invoke(TUIControlType::uiMainForm, form);
    auto* widget = qobject_cast<QWidget*>(form);
    // A main form embedded as a child of another widget is refused, so no caller resizes or
    // retitles a part of some other window.
    return widget && widget->isWindow() ? widget : nullptr;
}

}  // namespace

void TFxnCliServiceDebug::inject(container::Container& c) {
    // The container itself is kept and services are resolved at each call, so it must outlive this
    // service.
    FContainer = &c;
}

void TFxnCliServiceDebug::CleanMainFormCaption() {
    if (QWidget* form = mainForm(FContainer)) form->setWindowTitle(QStringLiteral("Folionix"));
}

void TFxnCliServiceDebug::SetMainFormSize(int aWidth, int aHeight) {
    if (QWidget* form = mainForm(FContainer)) {
        // Each step changes one dimension and keeps the other as the form has it at that moment:
        // 1000 x 600 becomes 1280 x 600, then 1280 x 720. A width limit the form applies in the
        // first step is kept by the second.
        form->resize(aWidth, form->height());
        form->resize(form->width(), aHeight);
    }
}

void TFxnCliServiceDebug::PrepareForScreencast() {
    CleanMainFormCaption();
    SetMainFormSize(1280, 720);
    if (FContainer && FContainer->isRegistered<IFxnCliOptionsSettings>()) {
        FxnFillScreencastHistory(FContainer->resolve<IFxnCliOptionsSettings>());
    }
    // Posted after the history is written, so that a form refreshing on this message reads the new
    // entries.
    PostMessageToAllForms(CM_RefreshHistory, 0, 0);
}

void FxnFillScreencastHistory(IFxnCliOptionsSettings& aSettings) {
    const QDir projects(aSettings.GetProjectsUserPath());
    // The reset comes first, otherwise the samples would join the user's earlier entries.
    aSettings.ResetRecentHistory();
    aSettings.AddRecentProject(projects.filePath(QStringLiteral("Folionix Tutorial.fxn")));
    aSettings.AddRecentProject(projects.filePath(QStringLiteral("Folionix User Manual.fxn")));
    // QDir gives its path without a closing slash, so one is added to store the place as a folder.
    aSettings.AddRecentPlace(projects.path() + QLatin1Char('/'));
}

namespace services_debug {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceDebug, TFxnCliServiceDebug>("TFxnCliServiceDebug");
}
}  // namespace services_debug

}  // namespace fxn

// The hint manager.
#include "core/Fxn.Cli.Services.HintManager.h"

#include "core/base/Fxn.Services.DebugLogging.h"

namespace fxn {

// Passes hover preview requests on to a window that is registered from outside and only pointed to
// here. With no window set, showing and hiding both do nothing. The logger is optional as well: it
// is taken only if the container has one, so the error path tests it before use.
void TFxnCliServiceHintManager::inject(container::Container& c) {
    if (c.isRegistered<IFxnServiceDebugLogging>())
        FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

void TFxnCliServiceHintManager::Hide() {
    if (FWindow) FWindow->HideHintWindow();
}

void TFxnCliServiceHintManager::ShowLibrayItemPreview(const QString& anItemId, int anItemKind,
                                                      int anItemSource, const QString& aTopTitle,
                                                      const QString& aBottomTitle,
                                                      const QRect& aCallerBoundsRect,
                                                      const QRect& aCallerRect) {
    if (!FWindow) return;
    try {
        FWindow->SetTitle(aTopTitle);
        FWindow->SetSubTitle(aBottomTitle);
        FWindow->ShowHintWindow(aCallerBoundsRect, aCallerRect);
        // The item goes in after the window has been shown, so an error here leaves the titles and
        // placement already applied; nothing below hides the window again.
        FWindow->SetLibraryItem(anItemId, anItemKind, anItemSource);
    } catch (const std::exception& e) {
        // The item source and both rectangles are not part of the logged text.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceHintManager.ShowLibrayItemPreview(\"%1\", %2, "
                                  "\"%3\", \"%4\")")
                       .arg(anItemId)
                       .arg(anItemKind)
                       .arg(aTopTitle, aBottomTitle));
        throw;
    }
}

namespace services_hintmanager {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceHintManager, TFxnCliServiceHintManager>(
        "TFxnCliServiceHintManager");
}
}  // namespace services_hintmanager

}  // namespace fxn

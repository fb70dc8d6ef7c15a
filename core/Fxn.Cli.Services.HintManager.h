// The hint manager: shows and hides the hover preview of a library item. The preview window
// belongs to the shell; it registers itself here through the interface declared below.
#pragma once

#include <QRect>
#include <QString>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnServiceDebugLogging;

// The process-wide preview window as the hint manager drives it.
class IFxnHintWindow {
public:
    virtual ~IFxnHintWindow() = default;
    virtual void SetTitle(const QString& aTitle) = 0;
    // An empty subtitle hides its line.
    virtual void SetSubTitle(const QString& aSubTitle) = 0;
    // Places the window beside aCallerRect inside aCallerBoundsRect (screen coordinates).
    virtual void ShowHintWindow(const QRect& aCallerBoundsRect, const QRect& aCallerRect) = 0;
    virtual void SetLibraryItem(const QString& anItemId, int anItemKind, int anItemSource) = 0;
    virtual void HideHintWindow() = 0;
};

class IFxnCliServiceHintManager : public virtual IFxnCliService {
public:
    virtual void Hide() = 0;
    // Title, subtitle, placement, then the item; an error is logged with the item and both
    // titles and raised again.
    virtual void ShowLibrayItemPreview(const QString& anItemId, int anItemKind, int anItemSource,
                                       const QString& aTopTitle, const QString& aBottomTitle,
                                       const QRect& aCallerBoundsRect,
                                       const QRect& aCallerRect) = 0;
    // The window shown (not owned; none to stop showing). Nothing is shown without one.
    virtual void SetHintWindow(IFxnHintWindow* aWindow) = 0;
    virtual IFxnHintWindow* HintWindow() const = 0;
};

class TFxnCliServiceHintManager : public TFxnCliService, public IFxnCliServiceHintManager {
public:
    FXN_CLASS_NAME(TFxnCliServiceHintManager)
    void inject(container::Container& c);
    void Hide() override;
    void ShowLibrayItemPreview(const QString& anItemId, int anItemKind, int anItemSource,
                               const QString& aTopTitle, const QString& aBottomTitle,
                               const QRect& aCallerBoundsRect, const QRect& aCallerRect) override;
    void SetHintWindow(IFxnHintWindow* aWindow) override { FWindow = aWindow; }
    IFxnHintWindow* HintWindow() const override { return FWindow; }

private:
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnHintWindow* FWindow = nullptr;
};

namespace services_hintmanager {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

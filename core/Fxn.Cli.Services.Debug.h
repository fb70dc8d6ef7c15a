// The debug service: prepares the main window for screenshots and screen recordings (a plain
// caption, a fixed size, a sample history). The script API's debug class calls it.
#pragma once

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnCliServiceEvents;

class IFxnCliServiceDebug : public virtual IFxnCliService {
public:
    // The main window's caption becomes "Folionix"; nothing without a main window.
    virtual void CleanMainFormCaption() = 0;
    // Plain caption, 1280 x 720, and a recent history of the two sample projects in the user's
    // projects folder and that folder as the one recent place.
    virtual void PrepareForScreencast() = 0;
    // Width, then height, in pixels; nothing without a main window.
    virtual void SetMainFormSize(int aWidth, int aHeight) = 0;
};

class TFxnCliServiceDebug : public TFxnCliService, public IFxnCliServiceDebug {
public:
    FXN_CLASS_NAME(TFxnCliServiceDebug)
    void inject(container::Container& c);
    void CleanMainFormCaption() override;
    void PrepareForScreencast() override;
    void SetMainFormSize(int aWidth, int aHeight) override;

private:
    container::Container* FContainer = nullptr;
};

// The sample history of a screencast, the one list both the service and the script API's debug
// class write: the two sample projects in the user's projects folder, and that folder as the one
// recent place (the history before is dropped).
void FxnFillScreencastHistory(IFxnCliOptionsSettings& aSettings);

namespace services_debug {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

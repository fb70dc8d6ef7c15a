// The main window's hand-over.
#include "core/Fxn.Cli.MainWindow.h"

namespace fxn {

namespace {
IFxnCliMainWindow* gMainWindow = nullptr;
}

IFxnCliMainWindow* FxnMainWindow() {
    return gMainWindow;
}

void SetFxnMainWindow(IFxnCliMainWindow* aWindow) {
    gMainWindow = aWindow;
}

}  // namespace fxn

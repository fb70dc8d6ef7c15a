// Raises OnMainFormDpiChanged when the main window's scale changes: Qt's screen change of the
// platform window, and a scale change of the screen it is on, read through TFxnScreenScaleLogic.
#pragma once

#include <functional>

#include "shell/main/u_Cli_ScreenScaleLogic.h"

class QWidget;

namespace fxn {

// The scale a window is shown at (its screen's figures); tests put their own.
extern std::function<TFxnScreenScale(QWidget&)> FxnScreenScaleOf;

// Watches aWindow for as long as it lives; aChanged runs once per change of scale.
void FxnWatchScreenScale(QWidget& aWindow, std::function<void()> aChanged);

}  // namespace fxn

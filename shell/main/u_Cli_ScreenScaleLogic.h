// When the main window's scale changes: the window moved to a screen of another pixel ratio or
// dots per inch, or its screen's scale was changed. No widget here; u_Cli_ScreenScale binds it
// to the window and raises OnMainFormDpiChanged.
#pragma once

#include <optional>

namespace fxn {

// A screen's scale: device pixels per logical pixel and logical dots per inch.
struct TFxnScreenScale {
    double Ratio = 1.0;
    double LogicalDpi = 96.0;
};

class TFxnScreenScaleLogic {
public:
    // Takes the scale the window now has; true when it differs from the one seen before (the
    // first one seen is only kept). Values that are no scale (zero, negative, not a number) are
    // ignored.
    bool Observe(const TFxnScreenScale& aScale);
    std::optional<TFxnScreenScale> Current() const { return FCurrent; }

private:
    std::optional<TFxnScreenScale> FCurrent;
};

}  // namespace fxn

// When the main window's scale changes.
#include "shell/main/u_Cli_ScreenScaleLogic.h"

#include <algorithm>
#include <cmath>

namespace fxn {

namespace {

bool usable(double aValue) {
    return std::isfinite(aValue) && aValue > 0;
}

// Scales a hair apart (rounding of the platform's figures) are the same scale.
bool same(double a, double b) {
    return std::fabs(a - b) <= 1e-3 * std::max(a, b);
}

}  // namespace

bool TFxnScreenScaleLogic::Observe(const TFxnScreenScale& aScale) {
    if (!usable(aScale.Ratio) || !usable(aScale.LogicalDpi)) return false;
    const bool changed = FCurrent && (!same(FCurrent->Ratio, aScale.Ratio) ||
                                      !same(FCurrent->LogicalDpi, aScale.LogicalDpi));
    FCurrent = aScale;
    return changed;
}

}  // namespace fxn

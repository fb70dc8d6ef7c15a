// The colour buttons' icons (font colour, highlight, paragraph and picture background): their
// SVG drawings as loaded, with the parts drawn "#CCCCCC" in the chosen colour and those drawn
// "#999999" in its darkened or lightened variant. One routine for the ribbon and the pop-up
// editor's toolbars.
#pragma once

#include <cstdint>
#include <QIcon>
#include <QString>

namespace fxn {

// The command images that are colour icons.
inline constexpr int kFxnTextColorImage = 43;
inline constexpr int kFxnHighlightColorImage = 44;
inline constexpr int kFxnBackColorImage = 55;

// Both colours replace their marks everywhere, whatever their case.
QString FxnRecolorIconSvg(const QString& aSvg, const QString& aColor, const QString& aSecond);

// The "#RRGGBB" texts of a colour (a TColor, kFxnClNone for none) and of its variant: no colour
// is black for the text colour button, RGB 238, 238, 238 for the others.
struct TFxnIconColors {
    QString Color, Second;
};
TFxnIconColors FxnIconColors(std::int32_t aColor, bool isTextColorButton);

// The icon of a colour button's image (43, 44 or 55) in a colour, drawn from the small and the
// large drawing; a null icon for another image or a drawing that cannot be read.
QIcon FxnColorButtonIcon(int anImageIndex, std::int32_t aColor);

}  // namespace fxn

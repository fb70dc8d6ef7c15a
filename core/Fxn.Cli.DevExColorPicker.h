// The colour chooser of the ribbon: theme, accent (five shades of each theme colour), standard
// and custom colours, a no-colour button ("&Transparent", or "&Automatic" when no colour reads as
// black) and "&More Colors..." through a colour dialog. Colours are platform values (blue in the
// high byte, red in the low one); kFxnClNone is no colour.
#pragma once

#include <QObject>
#include <QColorDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QMenu;

namespace fxn {

namespace ui {
class ColorGallery;
}

class TFxnDevExColorPicker : public QObject {
    Q_OBJECT

public:
    static const std::array<std::int32_t, 10> kThemeColors;
    static const std::array<std::int32_t, 10> kStandardColors;

    // Builds the picker into the popup menu; aGlyphSize is the swatch size (the ribbon font's
    // text height).
    TFxnDevExColorPicker(QMenu* AFontColorPopupMenu, int aGlyphSize);

    std::int32_t Color() const { return FColor; }
    void SetColor(std::int32_t aColor);
    bool ClNoneIsBlack() const { return FClNoneIsBlack; }
    void SetClNoneIsBlack(bool aValue);
    // Raises OnColorChanged when assigned.
    void ColorChanged();
    std::function<void(TFxnDevExColorPicker&)> OnColorChanged;

    // The dialog "&More Colors..." opens (not owned); without one a dialog is made for the use.
    void SetColorDialog(QColorDialog* aDialog) { FColorDialog = aDialog; }
    // Adds a custom colour as the dialog's confirmation does: the group shows, the swatch is
    // selected and becomes the colour.
    void AddCustomColor(std::int32_t aColor);

    ui::ColorGallery& Gallery() const { return *FGallery; }
    int ThemeGroup() const { return 0; }
    int AccentGroup() const { return 1; }
    int StandardGroup() const { return 2; }
    int CustomGroup() const { return 3; }

    // The shade of a colour for a shade code: 0 to 7 lighten, 8 to 12 darken.
    static std::int32_t Shade(std::int32_t aColor, int aCode);
    // The five shade codes of a column, by the brightness of its colour.
    static std::array<int, 5> ShadeCodes(std::int32_t aColor);
    // The mean of red, green and blue (system colours resolved).
    static int Brightness(std::int32_t aColor);
    // The lower-case CSS name of a colour, or "$" and six hexadecimal digits.
    static QString ColorCaption(std::int32_t aColor);

private:
    void MoreColors();

    std::int32_t FColor;
    int FColorGlyphSize;
    QPointer<QColorDialog> FColorDialog;
    ui::ColorGallery* FGallery;
    bool FClNoneIsBlack = false;
};

}  // namespace fxn

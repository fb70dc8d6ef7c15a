// The ribbon's colour chooser.
#include "core/Fxn.Cli.DevExColorPicker.h"

#include <QAction>
#include <QColor>
#include <QColorDialog>
#include <QHash>
#include <QMenu>
#include <QToolButton>
#include <cmath>

#include "core/Fxn.Cli.Forms.h"
#include "platform/ui/ColorGallery.h"

namespace fxn {
namespace {

// Fills a colour gallery with theme, shade, standard and custom swatches and holds the chosen
// colour as a platform integer. Each swatch carries that integer as its tag, so a click hands the
// exact value to SetColor, which stores it and tells the listener only when it differs. The dialog
// route ends at the same place: MoreColors passes a confirmed colour to AddCustomColor, which adds
// and selects a swatch before it calls SetColor.
constexpr std::array<int, 8> kLighten = {80, 60, 50, 40, 35, 25, 15, 5};
// Percent of each channel that is kept, while kLighten holds the percent of the distance to white
// that is kept; in both, a smaller number means a stronger change.
constexpr std::array<int, 5> kDarken = {90, 75, 50, 25, 10};

// Names by platform colour value: the CSS colour keywords (the first name in alphabetical order
// where two name one colour) and the two system colours of the theme row.
const QHash<std::int32_t, QString>& colorNames() {
    static const QHash<std::int32_t, QString> names = [] {
        QHash<std::int32_t, QString> n;
        for (const QString& name : QColor::colorNames()) {
            // The conversion drops alpha, so this name would come out as 0, the value of black.
            if (name == QLatin1String("transparent")) continue;
            const std::int32_t value = QColorToFxnColor(QColor::fromString(name));
            if (!n.contains(value)) n.insert(value, name);
        }
        // With 0xFF in the top byte these keys cannot collide with a CSS colour, whose top byte is
        // 0.
        n.insert(std::int32_t(0xFF000005), QStringLiteral("window"));
        n.insert(std::int32_t(0xFF000008), QStringLiteral("windowtext"));
        return n;
    }();
    return names;
}

}  // namespace

const std::array<std::int32_t, 10> TFxnDevExColorPicker::kThemeColors = {std::int32_t(0xFF000005),
                                                                         std::int32_t(0xFF000008),
                                                                         0xD2B48C,
                                                                         0x00008B,
                                                                         0x0000FF,
                                                                         0xFF0000,
                                                                         0x556B2F,
                                                                         0x800080,
                                                                         0xFFFF00,
                                                                         0xFFA500};
const std::array<std::int32_t, 10> TFxnDevExColorPicker::kStandardColors = {
    0x0000C0, 0x0000FF, 0x00C0FF, 0x00FFFF, 0x50D092,
    0x50B000, 0xF0B000, 0xC07000, 0x602000, 0xA03070};

int TFxnDevExColorPicker::Brightness(std::int32_t aColor) {
    const QColor c = FxnColorToQColor(aColor);
    return (c.red() + c.green() + c.blue()) / 3;
}

std::array<int, 5> TFxnDevExColorPicker::ShadeCodes(std::int32_t aColor) {
    const int brightness = Brightness(aColor);
    // Black stays black however it is darkened, so the darkest colours get lightening codes only;
    // the brightest get darkening codes only.
    if (brightness <= 19) return {2, 4, 5, 6, 7};
    if (brightness > 229) return {8, 9, 10, 11, 12};
    return {0, 1, 1, 9, 10};
}

std::int32_t TFxnDevExColorPicker::Shade(std::int32_t aColor, int aCode) {
    const QColor c = FxnColorToQColor(aColor);
    auto channel = [aCode](int v) {
        // Code 2 on a channel of 0 keeps 50 percent of the distance to 255, and 255 - 127.5 rounds
        // to 128. Code 9 on 255 keeps 75 percent, 191.25, which gives 191. A code outside 0 to 12
        // leaves the channel as it is.
        if (aCode >= 0 && aCode < 8)
            return int(std::lround(255.0 - kLighten[aCode] / 100.0 * (255 - v)));
        if (aCode >= 8 && aCode < 13) return int(std::lround(kDarken[aCode - 8] / 100.0 * v));
        return v;
    };
    return QColorToFxnColor(QColor(channel(c.red()), channel(c.green()), channel(c.blue())));
}

QString TFxnDevExColorPicker::ColorCaption(std::int32_t aColor) {
    const auto it = colorNames().constFind(aColor);
    if (it != colorNames().cend()) return *it;
    // The digits keep the platform order of blue, green, red and are zero-padded: 0x0000C0 becomes
    // "$0000C0".
    return QStringLiteral("$%1")
        .arg(std::uint32_t(aColor) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
        .toUpper();
}

TFxnDevExColorPicker::TFxnDevExColorPicker(QMenu* AFontColorPopupMenu, int aGlyphSize)
    : QObject(AFontColorPopupMenu),
      FColor(kFxnClNone),
      FColorGlyphSize(aGlyphSize),
      FGallery(new ui::ColorGallery(AFontColorPopupMenu, 10, aGlyphSize,
                                    QStringLiteral("&Transparent"),
                                    QStringLiteral("&More Colors..."))) {
    // The order of these four calls must match the fixed indexes 0 to 3 that ThemeGroup() to
    // CustomGroup() return.
    FGallery->addGroup(QStringLiteral("Theme Colors"), true);
    FGallery->addGroup(QString(), false);
    FGallery->addGroup(QStringLiteral("Standard Colors"), true);
    FGallery->addGroup(QStringLiteral("Custom Colors"), true, false);
    auto add = [this](int group, std::int32_t color) {
        FGallery->addSwatch(group, FxnColorToQColor(color), ColorCaption(color),
                            std::uint32_t(color));
    };
    for (std::int32_t color : kThemeColors) add(ThemeGroup(), color);
    // Rows run outside and colours inside, so a shade has the same position in its row as its base
    // colour has in kThemeColors.
    for (int row = 0; row < 5; ++row)
        for (std::int32_t color : kThemeColors)
            add(AccentGroup(), Shade(color, ShadeCodes(color)[row]));
    for (std::int32_t color : kStandardColors) add(StandardGroup(), color);
    // The cast undoes the one made in add, so system colours, which are negative as signed
    // integers, come back unchanged.
    connect(FGallery, &ui::ColorGallery::swatchClicked, this,
            [this](quint32 tag) { SetColor(std::int32_t(tag)); });
    connect(FGallery, &ui::ColorGallery::noColorClicked, this, [this]() { SetColor(kFxnClNone); });
    connect(FGallery, &ui::ColorGallery::moreColorsClicked, this, [this]() { MoreColors(); });
    // The initial colour is no colour, shown by the pressed no-colour button.
    FGallery->noColorAction()->trigger();
}

void TFxnDevExColorPicker::SetColor(std::int32_t aColor) {
    if (aColor == FColor) return;
    // Stored before the listener runs, so a handler that reads Color() gets the new value.
    FColor = aColor;
    ColorChanged();
}

void TFxnDevExColorPicker::ColorChanged() {
    if (OnColorChanged) OnColorChanged(*this);
}

void TFxnDevExColorPicker::SetClNoneIsBlack(bool aValue) {
    if (aValue == FClNoneIsBlack) return;
    FClNoneIsBlack = aValue;
    // Only the look changes: Color() still answers kFxnClNone and the listener is not called.
    if (aValue)
        FGallery->setNoColorLook(QStringLiteral("&Automatic"), QColor(Qt::black));
    else
        FGallery->setNoColorLook(QStringLiteral("&Transparent"), QColor());
}

void TFxnDevExColorPicker::AddCustomColor(std::int32_t aColor) {
    FGallery->setGroupVisible(CustomGroup(), true);
    QToolButton* swatch = FGallery->addSwatch(CustomGroup(), FxnColorToQColor(aColor),
                                              ColorCaption(aColor), std::uint32_t(aColor));
    FGallery->noColorAction()->setChecked(false);
    FGallery->select(swatch);
    // Comes last so that the listener runs with the new swatch already added and selected.
    SetColor(aColor);
}

void TFxnDevExColorPicker::MoreColors() {
    QColor start = FxnColorToQColor(FColor);
    // No colour converts to an invalid QColor, so the dialog then starts at black.
    if (!start.isValid()) start = Qt::black;
    start.setAlpha(255);
    QColor chosen;
    // The QPointer turns null when the assigned dialog is destroyed, and the local dialog takes
    // over.
    if (FColorDialog) {
        FColorDialog->setCurrentColor(start);
        if (FColorDialog->exec() == QDialog::Accepted) chosen = FColorDialog->currentColor();
    } else {
        QColorDialog dialog(start);
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.currentColor();
    }
    // A cancelled dialog leaves chosen invalid and nothing changes. A system colour confirmed as
    // it stands returns as a plain one: 0xFF000005 starts as white and comes back as 0xFFFFFF.
    if (chosen.isValid()) AddCustomColor(QColorToFxnColor(chosen));
}

}  // namespace fxn

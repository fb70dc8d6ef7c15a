// The colour buttons' icons.
#include "shell/main/u_Cli_ColorIcons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.Services.Graphics.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// RGB 238, 238, 238 as a TColor (the same in either byte order).
constexpr std::int32_t kNoColorGrey = 0xEEEEEE;
// How far the second colour is from the first.
constexpr std::uint8_t kVariantPercent = 70;

// Gives a null pixmap when the text does not parse as SVG; FxnColorButtonIcon then leaves that
// size out. Otherwise the drawing is scaled to fill a square of aSize pixels.
QPixmap Render(const QByteArray& aSvg, int aSize) {
    QSvgRenderer renderer(aSvg);
    if (!renderer.isValid()) return {};
    QImage image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the parts the drawing leaves
    // uncovered would show noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting must have ended before the image is converted, since the painter works directly on
    // its memory.
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

// Plain text replacement on a copy: only the six-digit marks are found, so a part drawn as "#CCC"
// keeps its colour.
QString FxnRecolorIconSvg(const QString& aSvg, const QString& aColor, const QString& aSecond) {
    QString out = aSvg;
    out.replace(QLatin1String("#CCCCCC"), aColor, Qt::CaseInsensitive);
    out.replace(QLatin1String("#999999"), aSecond, Qt::CaseInsensitive);
    return out;
}

TFxnIconColors FxnIconColors(std::int32_t aColor, bool isTextColorButton) {
    auto& locator = container::ServiceLocator::global();
    IFxnCliServiceUtils& utils = locator.resolve<IFxnCliServiceUtils>();
    IFxnCliServiceGraphics& graphics = locator.resolve<IFxnCliServiceGraphics>();
    // The replacement for kFxnClNone is chosen before the variant is derived, so
    // ColorDarkenOrLighten gets a real colour to work from.
    const std::int32_t color =
        aColor == kFxnClNone ? (isTextColorButton ? 0 : kNoColorGrey) : aColor;
    return {u'#' + utils.TColorToHex(color),
            u'#' + utils.TColorToHex(graphics.ColorDarkenOrLighten(color, kVariantPercent))};
}

QIcon FxnColorButtonIcon(int anImageIndex, std::int32_t aColor) {
    // Any index but 43, 44 or 55 throws; it does not give a null icon.
    if (anImageIndex != kFxnTextColorImage && anImageIndex != kFxnHighlightColorImage &&
        anImageIndex != kFxnBackColorImage)
        throw Exception(QStringLiteral("Internal Error: Unknown color icon index."));
    const QString small = QString::fromUtf8(
        shell::FxnImageList(shell::TFxnImageListKind::Small).SvgSource(anImageIndex));
    const QString large = QString::fromUtf8(
        shell::FxnImageList(shell::TFxnImageListKind::Large).SvgSource(anImageIndex));
    // Both drawings are needed: if either is empty, the error is logged with both texts and no
    // icon is built, not even from the other one.
    if (small.isEmpty() || large.isEmpty()) {
        container::ServiceLocator::global().resolve<IFxnServiceDebugLogging>().LogError(
            QStringLiteral("TwinMain.RepaintBarButtonColor => Invalid image string content "
                           "(\"%1\" ; \"%2\")")
                .arg(small, large));
        return {};
    }
    const TFxnIconColors colors = FxnIconColors(aColor, anImageIndex == kFxnTextColorImage);
    QIcon icon;
    for (const auto& [svg, size] : {std::pair{small, 16}, std::pair{large, 32}}) {
        const QPixmap pixmap =
            Render(FxnRecolorIconSvg(svg, colors.Color, colors.Second).toUtf8(), size);
        // A drawing that has text but does not parse is skipped here, so the icon may hold one
        // size only, and stays null when both fail.
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace fxn

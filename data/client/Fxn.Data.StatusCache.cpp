// The status list and status icons of the user interface.
#include "data/client/Fxn.Data.StatusCache.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include "platform/container/Container.h"

namespace fxn {

namespace {

const QString kSvgNamespace = QStringLiteral("http://www.w3.org/2000/svg");

// The RGB channels of a colour (red low byte) moved by the ring rule.
TColor darken(TColor aRgb, int aPercent) {
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const int c = (aRgb >> shift) & 0xFF;
        out |= ((c * aPercent / 100) & 0xFF) << shift;
    }
    return out;
}

TColor lighten(TColor aRgb, int aPercent) {
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const int c = (aRgb >> shift) & 0xFF;
        const int v = static_cast<int>(255.0 - aPercent / 100.0 * (255 - c));
        out |= (v & 0xFF) << shift;
    }
    return out;
}

}  // namespace

// ---- TFxnSvgImage -------------------------------------------------------------------------------

void TFxnSvgImage::LoadFromStream(QIODevice& aStream) {
    const QByteArray data = aStream.readAll();
    QXmlStreamReader xml(data);
    QSizeF viewBox;
    bool root = true;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || !root) continue;
        root = false;
        if (xml.name() != QLatin1String("svg") || xml.namespaceUri() != kSvgNamespace)
            throw EFxnSvgImageError(QStringLiteral("The picture is not an SVG document"));
        const QStringList box = xml.attributes()
                                    .value(QLatin1String("viewBox"))
                                    .toString()
                                    .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool okW = false, okH = false;
        if (box.size() == 4) viewBox = QSizeF(box[2].toDouble(&okW), box[3].toDouble(&okH));
        if (!okW || !okH || viewBox.width() <= 0 || viewBox.height() <= 0)
            throw EFxnSvgImageError(QStringLiteral("The SVG picture has no view box"));
    }
    if (xml.hasError())
        throw EFxnSvgImageError(QStringLiteral("The SVG picture cannot be read: %1 at line %2")
                                    .arg(xml.errorString())
                                    .arg(xml.lineNumber()));
    if (root) throw EFxnSvgImageError(QStringLiteral("The SVG picture is empty"));
    FData = data;
    FViewBoxSize = viewBox;
}

// ---- TFxnImageList ------------------------------------------------------------------------------

int TFxnImageList::Add(std::unique_ptr<TFxnSvgImage> aImage) {
    FImages.push_back(std::move(aImage));
    Changed();
    return Count() - 1;
}

void TFxnImageList::Clear() {
    if (FImages.empty()) return;
    FImages.clear();
    Changed();
}

void TFxnImageList::EndUpdate() {
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0 && FChangedWhileLocked) {
        FChangedWhileLocked = false;
        if (OnChange) OnChange();
    }
}

void TFxnImageList::Changed() {
    if (FUpdateCount > 0)
        FChangedWhileLocked = true;
    else if (OnChange)
        OnChange();
}

// ---- TFxnStatusCache ----------------------------------------------------------------------------

TFxnStatusCache::TFxnStatusCache(TFxnStatus& aStatus)
    : FStatus(aStatus), FImgListStatus(std::make_unique<TFxnImageList>()) {
    container::Container& c = container::ServiceLocator::global();
    FSvcEvents = &c.resolve<IFxnCliServiceEvents>();
    FSvcUtils = &c.resolve<IFxnCliServiceUtils>();
    FOnBeginUpdate = FSvcEvents->OnStatusListBeginUpdate().Add([this] { StatusListBeginUpdate(); });
    FOnChanged = FSvcEvents->OnStatusListChanged().Add([this] { RefreshStatusIcons(); });
    FOnEndUpdate = FSvcEvents->OnStatusListEndUpdate().Add([this] { StatusListEndUpdate(); });
}

TFxnStatusCache::~TFxnStatusCache() {
    FSvcEvents->OnStatusListBeginUpdate().Remove(FOnBeginUpdate);
    FSvcEvents->OnStatusListChanged().Remove(FOnChanged);
    FSvcEvents->OnStatusListEndUpdate().Remove(FOnEndUpdate);
}

QString TFxnStatusCache::StatusIconSvg(const QString& aFillColor, const QString& aRingColor) {
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
               "<title>sc</title><circle cx=\"8\" cy=\"8\" r=\"5\" style=\"fill:%1\"/>"
               "<path d=\"M8,4A4,4,0,1,1,4,8,4,4,0,0,1,8,4M8,2a6,6,0,1,0,6,6A6,6,0,0,0,"
               "8,2Z\" style=\"fill:%2\"/></svg>")
        .arg(aFillColor, aRingColor);
}

QString TFxnStatusCache::FillColor(TColor aColor) const {
    return QLatin1Char('#') + FSvcUtils->TColorToHex(aColor);
}

QString TFxnStatusCache::RingColor(TColor aColor) const {
    // System colours resolved to their RGB value first.
    const TColor rgb = FSvcUtils->HexToTColor(FSvcUtils->TColorToHex(aColor));
    TColor ring = darken(rgb, 50);
    if (ring == 0) ring = lighten(rgb, 50);
    return QLatin1Char('#') + FSvcUtils->TColorToHex(ring);
}

void TFxnStatusCache::StatusListBeginUpdate() {
    ++FStatusListUpdateCount;
}

void TFxnStatusCache::StatusListEndUpdate() {
    if (--FStatusListUpdateCount < 1) {
        FStatusListUpdateCount = 0;
        RefreshStatusIcons();
    }
}

void TFxnStatusCache::RefreshStatusIcons() {
    if (FStatusListUpdateCount >= 1) return;
    FStatusList = FStatus.GetStatusList();
    TFxnImageList& images = *FImgListStatus;
    images.BeginUpdate();
    auto finish = [&] {
        images.EndUpdate();
        FSvcEvents->OnStatusListCacheUpdated().Invoke();
    };
    try {
        images.Clear();
        for (const TFxnStatusInfo& status : FStatusList) {
            QByteArray text =
                StatusIconSvg(FillColor(status.Color), RingColor(status.Color)).toUtf8();
            QBuffer stream(&text);
            stream.open(QIODevice::ReadOnly);
            stream.seek(0);
            auto image = std::make_unique<TFxnSvgImage>();
            image->LoadFromStream(stream);
            images.Add(std::move(image));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace fxn

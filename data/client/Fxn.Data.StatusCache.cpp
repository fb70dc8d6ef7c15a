// The status list and status icons of the user interface.
#include "data/client/Fxn.Data.StatusCache.h"

#include "platform/container/Container.h"

namespace fxn {

// ---- TFxnStatusCache ----------------------------------------------------------------------------

TFxnStatusCache::TFxnStatusCache(TFxnStatus& aStatus)
    : FStatus(aStatus), FImgListStatus(std::make_unique<graphics::ImageList>(QSize(16, 16))) {
    container::Container& c = container::ServiceLocator::global();
    FSvcEvents = &c.resolve<IFxnCliServiceEvents>();
    FSvcUtils = &c.resolve<IFxnCliServiceUtils>();
    FSvcGraphics = &c.resolve<IFxnCliServiceGraphics>();
    // The handlers capture this, so their tokens are kept for the destructor to remove; a handler
    // left on the bus would be called on a destroyed cache.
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
    // The disc of radius 5 reaches under a ring spanning radii 4 to 6, which covers its edge. %1
    // is the fill and %2 the ring.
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
    return QLatin1Char('#') +
           FSvcUtils->TColorToHex(FSvcGraphics->ColorDarkenOrLighten(aColor, 50));
}

void TFxnStatusCache::StatusListBeginUpdate() {
    ++FStatusListUpdateCount;
}

void TFxnStatusCache::StatusListEndUpdate() {
    // Brackets may nest: after two begins the first end leaves 1 and does nothing, the second
    // reaches 0 and rebuilds. An end without a begin is brought back to 0 and rebuilds as well.
    if (--FStatusListUpdateCount < 1) {
        FStatusListUpdateCount = 0;
        RefreshStatusIcons();
    }
}

void TFxnStatusCache::RefreshStatusIcons() {
    // Changes reported inside a bracket can be dropped here, since the outermost end rebuilds from
    // the table.
    if (FStatusListUpdateCount >= 1) return;
    // Read before the icons are touched: if this throws, the old list and icons both remain and no
    // update is announced.
    FStatusList = FStatus.GetStatusList();
    graphics::ImageList& images = *FImgListStatus;
    images.BeginUpdate();
    // Runs on success and on failure, so BeginUpdate is always paired and listeners hear of the
    // new content.
    auto finish = [&] {
        images.EndUpdate();
        FSvcEvents->OnStatusListCacheUpdated().Invoke();
    };
    try {
        images.Clear();
        for (const TFxnStatusInfo& status : FStatusList) {
            const QByteArray text =
                StatusIconSvg(FillColor(status.Color), RingColor(status.Color)).toUtf8();
            // A rejected icon stops the rebuild; skipping it would shift later icons away from
            // their list entries.
            if (images.AddSvg(text) < 0)
                throw Exception(QStringLiteral("The status icon is not an SVG document"));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace fxn

// The status list kept for the user interface: a copy of the ordered statuses and one small
// icon per status (a disc in the status colour inside a darker or lighter ring), rebuilt when the
// event bus reports the status list changed.
//
// Choices made here:
// - The icons are SVG icons of an image list (fxn::graphics::ImageList, 16 by 16), which keeps
//   their text and renders them at the size a view asks.
// - The cache reads the statuses through the TFxnStatus object it is given (the data
//   connection's instance), not through a global.
// - The ring colour is the graphics service's darken-or-lighten of the status colour by 50 per
//   cent (system colours resolved first).
#pragma once

#include <memory>
#include <QString>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Graphics.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.Status.h"
#include "platform/graphics/ImageList.h"

namespace fxn {

class TFxnStatusCache {
public:
    // Subscribes to the status list events of the event bus; `aStatus` (not owned) must outlive
    // the cache. The list and the icons stay empty until the first rebuild.
    explicit TFxnStatusCache(TFxnStatus& aStatus);
    ~TFxnStatusCache();
    TFxnStatusCache(const TFxnStatusCache&) = delete;
    TFxnStatusCache& operator=(const TFxnStatusCache&) = delete;

    // Icon i belongs to entry i of StatusList.
    const graphics::ImageList& ImgListStatus() const { return *FImgListStatus; }
    graphics::ImageList& ImgListStatus() { return *FImgListStatus; }
    const TFxnStatusInfoArray& StatusList() const { return FStatusList; }
    int UpdateCount() const { return FStatusListUpdateCount; }

    // The icon's SVG text for a fill and a ring colour ("#RRGGBB").
    static QString StatusIconSvg(const QString& aFillColor, const QString& aRingColor);
    // The fill and ring colours ("#RRGGBB") of a status colour.
    QString FillColor(TColor aColor) const;
    QString RingColor(TColor aColor) const;

private:
    void StatusListBeginUpdate();
    void StatusListEndUpdate();
    // Rebuilds the list and the icons, unless inside an update bracket; raises
    // OnStatusListCacheUpdated afterwards, also when an icon fails (the list then holds the
    // icons built so far).
    void RefreshStatusIcons();

    TFxnStatus& FStatus;
    std::unique_ptr<graphics::ImageList> FImgListStatus;
    TFxnStatusInfoArray FStatusList;
    int FStatusListUpdateCount = 0;

    IFxnCliServiceEvents* FSvcEvents = nullptr;      // not owned
    IFxnCliServiceUtils* FSvcUtils = nullptr;        // not owned
    IFxnCliServiceGraphics* FSvcGraphics = nullptr;  // not owned
    TFxnEventProc<> FOnBeginUpdate, FOnChanged, FOnEndUpdate;
};

}  // namespace fxn

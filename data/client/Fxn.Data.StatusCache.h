// The status list kept for the user interface: a copy of the ordered statuses and one small
// icon per status (a disc in the status colour inside a darker or lighter ring), rebuilt when the
// event bus reports the status list changed.
//
// Choices made here:
// - The icons are scalable pictures holding their SVG text (TFxnSvgImage) in an image list of
//   their own (TFxnImageList); whoever shows them renders the SVG at the size it needs. Loading
//   checks that the text is a well-formed SVG document with a view box.
// - The cache reads the statuses through the TFxnStatus object it is given (the data
//   connection's instance), not through a global.
// - The ring colour is the status colour darkened by 50 per cent (each channel times 50/100,
//   truncated), or, when that is black, lightened by 50 per cent (each channel c becomes
//   255 - 50/100 * (255 - c), truncated); system colours are first resolved to their RGB value.
#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <QByteArray>
#include <QIODevice>
#include <QSizeF>
#include <QString>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.Status.h"
#include "platform/container/Exception.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnSvgImageError, Exception);

// A scalable picture: the SVG text it was loaded from and the size of its view box.
class TFxnSvgImage {
public:
    // Reads the stream from its position to the end. Raises EFxnSvgImageError when the text is
    // not a well-formed SVG document (root element svg in the SVG namespace) with a view box of
    // positive size; the image is unchanged then.
    void LoadFromStream(QIODevice& aStream);

    const QByteArray& Data() const { return FData; }
    QSizeF ViewBoxSize() const { return FViewBoxSize; }

private:
    QByteArray FData;
    QSizeF FViewBoxSize;
};

// An ordered list of pictures. While locked (BeginUpdate .. EndUpdate, nestable) changes are not
// announced; OnChange runs after each change outside a lock, and once at the final EndUpdate
// when the list changed meanwhile.
class TFxnImageList {
public:
    std::function<void()> OnChange;

    int Count() const { return static_cast<int>(FImages.size()); }
    // The image at aIndex (0 .. Count() - 1).
    const TFxnSvgImage& Image(int aIndex) const { return *FImages.at(aIndex); }
    // Appends the image; its index.
    int Add(std::unique_ptr<TFxnSvgImage> aImage);
    void Clear();

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Locked() const { return FUpdateCount > 0; }

private:
    void Changed();

    std::vector<std::unique_ptr<TFxnSvgImage>> FImages;
    int FUpdateCount = 0;
    bool FChangedWhileLocked = false;
};

class TFxnStatusCache {
public:
    // Subscribes to the status list events of the event bus; `aStatus` (not owned) must outlive
    // the cache. The list and the icons stay empty until the first rebuild.
    explicit TFxnStatusCache(TFxnStatus& aStatus);
    ~TFxnStatusCache();
    TFxnStatusCache(const TFxnStatusCache&) = delete;
    TFxnStatusCache& operator=(const TFxnStatusCache&) = delete;

    // Icon i belongs to entry i of StatusList.
    const TFxnImageList& ImgListStatus() const { return *FImgListStatus; }
    TFxnImageList& ImgListStatus() { return *FImgListStatus; }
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
    std::unique_ptr<TFxnImageList> FImgListStatus;
    TFxnStatusInfoArray FStatusList;
    int FStatusListUpdateCount = 0;

    IFxnCliServiceEvents* FSvcEvents = nullptr;  // not owned
    IFxnCliServiceUtils* FSvcUtils = nullptr;    // not owned
    TFxnEventProc<> FOnBeginUpdate, FOnChanged, FOnEndUpdate;
};

}  // namespace fxn

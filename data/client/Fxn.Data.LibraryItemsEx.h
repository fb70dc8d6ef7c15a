// Library item extras over TFxnLibraryItems: the caption filter of the library, the picture of an
// item as a graphic (with a drawn placeholder where the picture cannot be shown) and the setting
// of a variable's value by its name.
//
// Choices made here:
// - SetVariableValueByName finds the variable by the name as given and, failing that, by the name
//   as the caption filter stores it, so a name holding characters the filter drops sets the same
//   variable on every call instead of creating a new one each time.
// - Every table change goes through the TFxnLibraryItems instance given at creation.
// - A graphic is the rich-text model's picture (TRVGraphic: class name and bytes); the
//   placeholder and the 1 by 1 stand-in of paginated builds are "TBitmap" pictures (BMP bytes).
//   SetItemContentGraphic stores a graphic's bytes as they are, which GetItemContentGraphic
//   recognises again.
// - A picture whose bytes are recognised but whose header gives no size counts as unreadable
//   (the "Invalid" placeholder, or the 1 by 1 stand-in while printing).
#pragma once

#include <functional>
#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"
#include "richtext/RVGraphic.h"

namespace fxn {

namespace graphics {
class ImageList;
}
class TFxnLibraryItems;
class IFxnCliServiceGraphics;

// The application's large image list, whose image 32 the placeholder frame shows in its middle.
// The shell sets it when it builds its image lists; while it is unset (or answers null) the frame
// is drawn without that picture.
using TFxnImageListSource = std::function<const graphics::ImageList*()>;
TFxnImageListSource& FxnLargeImageListSource();
inline constexpr int kFxnLibFrameImageIndex = 32;

class TFxnLibraryItemsEx : public TFxnFuncBase {
public:
    // aDataTable: the API libraryitems table (not owned); aLibraryItems: the library items object
    // of the same table (not owned).
    TFxnLibraryItemsEx(dataset::TDAMemTable* aDataTable, TFxnLibraryItems& aLibraryItems);

    // aCaption without the characters a library caption may not hold (see
    // FilterLibraryCaptionString).
    static QString FilterCaptionString(const QString& aCaption);
    // The item's picture, a placeholder bitmap of the display size (320 by 200 where a size is
    // below 1) naming what is wrong, a 1 by 1 bitmap while a paginated build runs, or null (no
    // active table, an HTML-family build running, content that is no known picture).
    TRVGraphic GetItemContentGraphic(const QString& anItemId, int anEditorDisplayWidth = 0,
                                     int anEditorDisplayHeight = 0);
    // Stages the graphic's bytes as the item's content; false for a null or empty graphic.
    bool SetItemContentGraphic(const QString& anItemId, const TRVGraphic& aGraphic);
    // Stores aVariableValue as the content text of the variable item (kind 5) of that caption,
    // created under the root when there is none.
    void SetVariableValueByName(const QString& aVariableName, const QString& aVariableValue);

private:
    TRVGraphic graphicFromBytes(const QByteArray& aBytes);
    TRVGraphic placeholder(const QString& aTitle, const QString& aDescription, bool aDeleted,
                           int aWidth, int aHeight);

    TFxnLibraryItems& FLibraryItems;
    IFxnCliServiceGraphics* FSvcGraphics = nullptr;  // not owned
};

}  // namespace fxn

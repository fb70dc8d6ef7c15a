// The graphic handler of the program's documents (which picture class and extension a picture
// has) and the small utilities the own item kinds and the editor share: item icons, safe file
// names, link recognisers and escapes.
#pragma once

#include <QString>

#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Exception.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVStyle.h"

class QPainter;
class QPointF;

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnEditorIO, Exception);

enum TRVGraphicType { rvgtBitmap, rvgtIcon, rvgtMetafile, rvgtJPEG, rvgtPNG, rvgtOther };

class TFxnRVGraphicHandler {
public:
    // Makes the three PNG class names of older documents known to the picture registry.
    static void Install();
    // "TPNGObject", "TPNGImage", "TdxPNGImage" (any case): the PNG class; else the name.
    static QString GetGraphicClass(const QString& aClassName);
    // The file extension of a picture, without a dot ("png", "jpg", ...); empty when unknown.
    static QString GetGraphicExt(const TRVGraphic& aGraphic);
    static TRVGraphicType GetGraphicType(const TRVGraphic& aGraphic);
};

// The running build as the editor layer sees it (the data layer's seam): whether one runs, its
// family tests, and its log (nothing is logged without a build); FxnBuildRunning() and
// FxnRunningBuild() are the data layer's (data/client/Fxn.Data.RunningBuild.h).
bool FxnBuildIs(TFxnGeneratorFamily aFamily);
// The script HTML family: HTML site, Qt Help, CHM, ePub and Kindle.
bool FxnHtmlScriptBuildRunning();
void FxnBuildLog(const QString& aText, TFxnGeneratorLogType aType);

// The stored form of a new picture library item: optimised (bmp and tif to png, metafiles
// drawn) when the project asks for it; the raw bytes, with the error in the build's log, when
// optimising fails. anExtension with or without its dot; the result's extension follows the
// optimisation (without a dot) or stays as given.
struct TFxnStoredPicture {
    QByteArray Bytes;
    QString Extension;
};
TFxnStoredPicture FxnPictureForLibrary(const QByteArray& aBytes, const QString& anExtension,
                                       bool doCompress);

// One safe path component made from a caption or file name: separators, control characters
// and characters that no file system takes become "_", a name of dots only becomes "_".
QString FxnSafeFileName(const QString& aName);
// Gives a style the project's style templates (copies, ids kept) in place of its own. Nothing
// of the document's look is lost: a template of its own that the project's set holds under
// another id (a document numbered by a reader or another project) is matched by name, one the
// project's set lacks stays with its own definition (with a fresh id when its id is taken), and
// the text and paragraph styles follow the ids.
void FxnTakeProjectStyleTemplates(TRVStyle& aStyle, const TRVStyleTemplateCollection& aProject);
// The index of the paragraph style equal to aPara; a copy marked as not standard is appended when
// there is none.
int FxnFindOrAddParaStyle(TRVStyle& aStyle, TParaInfo aPara);
// The item icons of the placeholder boxes (by their index in the program's icon list), drawn
// centred at a point with the given size.
void FxnDrawItemIcon(QPainter& p, int anIconIndex, const QPointF& aCentre, int aSize);
bool FxnIsUrlVimeo(const QString& anUrl);
bool FxnIsUrlFromYouTube(const QString& anUrl);
// Letters, digits and underscores only, accents stripped.
QString FxnFilterAlphaNumeric(const QString& aText);
QString FxnHtmlEncode(const QString& aText);
QString FxnRecursiveUrlDecode(const QString& anUrl);
// A text inside a single-quoted JavaScript string.
QString FxnJsStringEscape(const QString& aText);
// A text inside a double-quoted HTML attribute.
QString FxnHtmlAttrEscape(const QString& aText);

}  // namespace fxn

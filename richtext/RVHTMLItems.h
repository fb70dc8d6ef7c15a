// Rich-text HTML output: the HTML of the non-text items (pictures, horizontal lines, tabs,
// labels, sequence numbers, note references, list markers as text, tables and their cells) and
// the saving of picture files, each picture saved once per save call and shared.
//
// Picture files are named by a counter ("1.jpg", "2.png", ...) in the saving state's Path with
// the image prefix; PNG and GIF pictures are saved unchanged, JPEG too, every other picture is
// drawn onto its background colour and saved as JPEG. Image-list pictures have no image lists in
// this model: they are written only when OnHTMLSaveImage supplies a location. Items of kinds
// not known here are handed to their own SaveToHTML.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include "richtext/RVHTML.h"

namespace fxn {

// Writes the HTML of a non-text item (or one with an associated text style).
void RVSaveItemToHTML(QIODevice& stream, TCustomRVData& data, int itemNo, TRVHTMLSavingData& sd);

// Built-in kinds are written here; every other kind (the program's own) by its SaveToHTML.
bool RVIsBuiltInItemKind(int styleNo);
// The HTML the writer gives a label (its text in its text style) and a picture item, for own kinds
// derived from them.
void RVSaveLabelToHTML(QIODevice& stream, TCustomRVData& data, int itemNo, TRVHTMLSavingData& sd);
void RVSavePictureToHTML(QIODevice& stream, TCustomRVData& data, int itemNo, TRVHTMLSavingData& sd);

// The location of a picture saved once per save call (empty when it could not be saved).
QString RVSaveSharedImage(TRVHTMLSavingData& sd, const TRVGraphic& graphic, TColor backColor);

// Anchor name of a note: "_footnoteN", "_endnoteN", "_sidenoteN"; empty for other items.
QString RVNoteAnchorName(const TRVHTMLSavingData& sd, const TCustomRVItemInfo& item);

// The CSS of the li element of a list marker.
QByteArray RVMarkerLICSS(TCustomRVData& data, int itemNo, TRVHTMLSavingData& sd);

// The level a marker uses (null for a marker without a list level).
const TRVListLevel* RVMarkerLevel(const TRVStyle& style, const TRVMarkerItemInfo& marker,
                                  int* levelNo = nullptr);

// Percent-encodes CR, LF, space, '"', '%' and '+'.
QString RVPercentEncodeURL(const QString& s);

}  // namespace fxn

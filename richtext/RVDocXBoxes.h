// Rich-text DOCX output: sidenotes and text boxes as floating boxes. Each box is written twice
// inside the body writer's `mc:AlternateContent`: as a DrawingML shape anchored in the text (the
// choice requiring "wps") and as a VML shape (the fallback). Both hold the box's own document
// as the text box content; position (aligned, absolute or percent, relative to the character,
// line, paragraph, page or margins), size (absolute, percent or automatic height), fill with
// opacity, border and padding come from the item's box properties.
#pragma once

#include <QByteArray>

#include "richtext/RVData.h"

namespace fxn {

class TRVDocXSavingData;

// The DrawingML form (`w:drawing`); DrawingIndex has been advanced for the box.
void SaveOOXMLBoxDrawing(TRVSidenoteItemInfo& box, TCustomRVData& data, QByteArray& out,
                         TRVDocXSavingData& sd, bool hidden);
// The VML form (`w:pict`).
void SaveOOXMLBoxVML(TRVSidenoteItemInfo& box, TCustomRVData& data, QByteArray& out,
                     TRVDocXSavingData& sd, bool hidden);

}  // namespace fxn

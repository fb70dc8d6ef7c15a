// Rich-text RTF output: the document writer. A top-level save collects the tables
// (RVRTFSave.h), writes the header (fonts, colours, style sheet, lists, headers and footers,
// background), then the body: one "\pard" group per change of paragraph style or list level,
// one "\plain" group per change of text style, hyperlinks as HYPERLINK fields, checkpoints as
// bookmarks, pictures, and every other item through its RTF writer (RVRTFItems.h). Lines end
// with CR LF where the format places them; they carry no meaning in RTF.
//
// Choices of this implementation:
// * Pictures are never rendered into metafiles: a picture that would be is drawn into a bitmap
//   (PNG with rvrtfPNGInsteadOfBitmap). Stored WMF and EMF pictures keep their own bytes.
// * A document whose page parameters are all at their defaults counts as having none, so its
//   header carries the fixed A4 line.
// * Selections are not part of the headless model: every save writes the whole document.
// * File saves write a temporary file next to the target and replace the target only when the
//   save succeeded.
#pragma once

#include <QIODevice>
#include <QString>

#include "richtext/RVRTFSave.h"

namespace fxn {

// The header and footer documents of a save (any may be null), in slot order.
struct TRVRTFHeaderFooters {
    TCustomRVData* Header = nullptr;
    TCustomRVData* Footer = nullptr;
    TCustomRVData* FirstPageHeader = nullptr;
    TCustomRVData* FirstPageFooter = nullptr;
    TCustomRVData* EvenPagesHeader = nullptr;
    TCustomRVData* EvenPagesFooter = nullptr;
    std::vector<TCustomRVData*> List() const {
        return {Header, Footer, FirstPageHeader, FirstPageFooter, EvenPagesHeader, EvenPagesFooter};
    }
};

// The writer: one document at a nesting level. A call at level 0 with completeDocument is
// top-level: it builds the tables and writes the header and the closing brace (sd then gets its
// tables for the duration of the call). False when writing failed.
bool RVSaveRTFDataToStream(TCustomRVData& data, QIODevice& stream, int level, TColor color,
                           TRVRTFSavingData& sd, TRVRTFDocType docType, bool completeDocument,
                           bool hiddenParent, const TRVRTFHeaderFooters& hf = {});

// A whole control document into a stream, with its header and footer when the options ask for
// them (rvrtfSaveHeaderFooter): the document's own, or the six bands given (a report's). path:
// folder for linked files, may be empty.
bool RVSaveRTFToStream(TRVDocument& doc, QIODevice& stream, const QString& path = {},
                       const TRVRTFHeaderFooters* bands = nullptr);
// The same into a file (replaced only when the save succeeds).
bool RVSaveRTF(TRVDocument& doc, const QString& fileName,
               const TRVRTFHeaderFooters* bands = nullptr);
// A sub-document (cell, note, text box) as an RTF document of its own.
bool RVSaveSubDataRTFToStream(TCustomRVData& data, QIODevice& stream, const QString& path = {});

// A picture group ("{\pict ... }"); width and height in style units, 0 for the natural size;
// objectId below 0 for none. Nothing for an absent picture.
void RVWriteRTFPicture(QIODevice& s, TCustomRVData& data, const TRVGraphic& graphic, int width,
                       int height, int objectId, TRVRTFSavingData& sd);

// The program's editors' writer options (0x398).
constexpr std::uint64_t RVEditorRTFOptionBits = 0x398;

}  // namespace fxn

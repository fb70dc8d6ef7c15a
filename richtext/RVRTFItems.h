// Rich-text RTF output: the RTF of the model's non-text items (tables with nesting and merged
// cells, foot- and endnotes with their note references, sidenotes and text boxes as shapes,
// labels, sequence, page-number and page-count fields, list markers with their list overrides,
// pictures, horizontal lines and tabs) and what each adds to the tables before the header is
// written. Kinds not known here (the program's own items) are handed to their own SaveRTF and
// FillRTFTables, under the same contracts.
#pragma once

#include <QIODevice>
#include <vector>

#include "richtext/RVRTFSave.h"

namespace fxn {

// Table option bits read by the writer.
constexpr int rvtoRTFSaveCellPixelBestWidth = 1 << 6;
constexpr int rvtoRTFAllowAutofit = 1 << 7;
constexpr int rvtoRowsSplit = 1 << 1;  // print option

// The fill pass of one item; tables may be null (list override counting only).
void RVFillItemRTFTables(TCustomRVItemInfo& item, TRVRTFTables* tables,
                         std::vector<int>& overrideCounts, TCustomRVData& data);
// The RTF the writer gives a label (its text in its code page), for own kinds derived from it.
void RVSaveLabelToRTF(QIODevice& stream, TCustomRVData& data, int itemNo, TRVRTFSavingData& sd,
                      bool hidden);
// The RTF and the table entries the writer gives a picture, for own kinds derived from it.
void RVSavePictureToRTF(QIODevice& stream, TCustomRVData& data, int itemNo, TRVRTFSavingData& sd,
                        bool hiddenParent);
void RVFillPictureRTFTables(const TRVRectItemInfo& item, TRVRTFTables& tables);
// Writes one non-text item at the current position of the body.
void RVSaveItemToRTF(QIODevice& s, TCustomRVData& data, int itemNo, int level, TRVRTFSavingData& sd,
                     TRVRTFDocType docType, bool hiddenParent);
// A restart marker: Reset set on an existing numbered level.
bool RVRTFIsRestartMarker(const TRVStyle& st, const TCustomRVItemInfo& item);

}  // namespace fxn

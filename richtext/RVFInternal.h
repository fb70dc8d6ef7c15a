// Native stream internals shared by the writer, the reader and the item classes (not for use
// outside richtext/).
#pragma once

#include <QByteArray>
#include <QIODevice>

#include "richtext/RVData.h"

namespace fxn {

// Writes one data line holding bytes: a binary line (32-bit count and the bytes) with
// rvfoSaveBinary, else a hex line.
void RVFWriteDataLine(QIODevice& stream, const QByteArray& bytes, bool binary);
// Decodes a data line read with the given read type (2 binary, else hex); false when damaged.
bool RVFDecodeDataLine(const QByteArray& line, int readType, QByteArray& bytes);
// The read type of a record whose last line holds bytes: 2 binary, 0 hex.
inline int RVFBodyReadType(TCustomRVData& rvData) {
    return rvData.GetOptions().Has(rvfoSaveBinary) ? 2 : 0;
}
// A sub-document (cell, note) as a complete nested stream.
QByteArray RVFSaveSubDocument(TCustomRVData& sub);
// Reads a nested stream into target within the read active on context's root; false on error.
bool RVFReadSubDocument(TCustomRVData& context, const QByteArray& data, TCustomRVData& target);
// Adds a warning to the read active on the document's root.
void RVFAddWarning(TCustomRVData& rvData, TRVFWarning warning);
// Maps a stream text or list style index through the active read's mappings; false when the
// index cannot be mapped (the item is then dropped or converted by the caller).
bool RVFMapTextStyle(TCustomRVData& rvData, int& styleNo);
bool RVFMapListStyle(TCustomRVData& rvData, int& listNo);
// Checks an image index against the image list the document's owner gives for the tag: an index
// beyond the list adds rvfwConvLargeImageIdx and becomes 0 with rvfoConvLargeImageIdxToZero,
// else fails. Without a handler or list the index stays.
bool RVFCheckImageIndex(TCustomRVData& rvData, int listTag, int& index);
// The flags of the active read.
bool RVFPicturesBodyExpected(TCustomRVData& rvData);

// Extra-property line writers.
void RVFWriteIntProp(QIODevice& stream, const char* name, int value);
void RVFWriteStrProp(QIODevice& stream, const char* name, const QString& value);

}  // namespace fxn

// Native stream internals shared by the writer, the reader and the item classes (not for use
// outside richtext/).
#pragma once

#include <optional>
#include <span>

#include <QByteArray>
#include <QIODevice>

#include "richtext/RVData.h"

namespace fxn {

// The kinds of document records (rvsDocProperty), the last number of their header.
enum class RVFDocRecord {
    TextStyles = 1,           // style block: text styles
    ParaStyles = 2,           // style block: paragraph styles
    ListStyles = 4,           // style block: list styles
    DocProperties = 5,        // one line per document property
    DocParameters = 7,        // page setup: one "key=value" line per key (RVFPageSetupKeys)
    ExtraDocument = 8,        // name line, then a nested stream
    Units = 9,                // style units of the stream (0 pixels, 1 twips, 2 EMU)
    StyleTemplates = 10,      // style component name, then the style template collection
    StyleTemplateNames = 11,  // name and id line pairs of the style templates
    PixelsPerInch = 13,       // the document's pixels per inch
};

// A key of the page-setup record. Write gives the value's text, or nothing when the value is
// the default (TRVDocParameters' own) and the key is left out; Read sets the value from its
// text and leaves the default for a text that does not parse.
struct RVFPageSetupKey {
    const char* name;
    std::optional<QByteArray> (*write)(const TRVDocParameters& p);
    void (*read)(TRVDocParameters& p, const QByteArray& value, bool utf8);
};
// The keys in the order they are written.
std::span<const RVFPageSetupKey> RVFPageSetupKeys();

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

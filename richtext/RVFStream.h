// The native document stream: writing a document (whole, or a range of items) and reading a
// stream into a document (load, insert, append).
//
// Reading is safe on untrusted bytes: every count is checked against the bytes left, nested
// streams (table cells, notes, extra documents) are limited to RVFMaxNestingDepth levels, only
// registered item kinds are created, controls are dropped (never created), pictures whose header
// announces more than the decode limits are replaced by the invalid picture. A bad stream makes
// the read answer false, keeping the items read so far.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include "richtext/RVData.h"

namespace fxn {

constexpr int RVFMaxNestingDepth = 16;

// Writes the whole document at the stream's position. An empty document writes nothing. False
// when writing failed (what was written stays).
bool SaveRVFToStream(TRVDocument& doc, QIODevice& stream);
// Writes the items first..last of a document (the root flag applies to the root document only).
bool SaveRVFItemRangeToStream(TRVDocument& doc, QIODevice& stream, int first, int last);
// Writes a sub-document as a complete nested stream (no style, unit or background records).
bool SaveRVFSubDocument(TCustomRVData& rvData, QIODevice& stream);
QByteArray SaveRVFToBytes(TRVDocument& doc);
// Writes the document into a new file (through a temporary file renamed over the target, so a
// failed save leaves the old file whole); false when the file cannot be written.
bool SaveRVF(TRVDocument& doc, const QString& fileName);

// Clears the document and reads the stream into it, replacing styles and document data.
bool LoadRVFFromStream(TRVDocument& doc, QIODevice& stream);
bool LoadRVFFromBytes(TRVDocument& doc, const QByteArray& data);
// Reads a file; false when it cannot be opened or read.
bool LoadRVF(TRVDocument& doc, const QString& fileName);
// Inserts the stream's items before index, merging styles by the read modes.
bool InsertRVFFromStream(TRVDocument& doc, QIODevice& stream, int index);
// Appends the stream's items; paraNo -1 continues the last paragraph.
bool AppendRVFFromStream(TRVDocument& doc, QIODevice& stream, int paraNo);

}  // namespace fxn

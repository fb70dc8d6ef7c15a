// Rich-text DOCX input: the DOCX reader. It reads a WordprocessingML package into the items of a
// target document (appended at its end) over the target's style collections, as the RTF reader
// does.
//
// What it reads: paragraph and character style chains with the document defaults, numbering
// with level overrides, hyperlinks (w:hyperlink and HYPERLINK fields), PAGE, NUMPAGES and SEQ
// fields, bookmarks ("_GoBack" dropped), tables with gridSpan and vMerge and nesting, DrawingML
// and VML pictures (formats we cannot show are converted to PNG when they can be decoded),
// footnotes and endnotes, text boxes, tracked changes accepted (insertions kept, deletions
// dropped). Dropped: headers and footers, comments, form fields, objects without a picture;
// equations keep their text.
//
// Safe on untrusted packages: at most 20,000 entries and 1 GiB inflated in all, 256 MiB per
// part (a part stops inflating there), a part with a DOCTYPE is refused, part targets resolve
// inside the package, nesting stops at the native stream's depth.
#pragma once

#include <QByteArray>
#include <QString>

#include "richtext/RVData.h"

namespace fxn {

struct TRVDocXReaderProperties {
    // Off: notes are dropped.
    bool ReadNotes = true;
    // On: a numbered list equal to one of the target's reuses its style.
    bool CanReuseNumberedLists = true;
};

bool RVLoadDocXFromFile(TCustomRVData& target, const QString& fileName, QString& error,
                        const TRVDocXReaderProperties& props = {});
// The same from the bytes of a package (kept in a private temporary file while it is read).
bool RVLoadDocXFromBytes(TCustomRVData& target, const QByteArray& docx, QString& error,
                         const TRVDocXReaderProperties& props = {});

}  // namespace fxn

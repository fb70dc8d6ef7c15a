// Rich-text RTF input: the RTF reader. It reads a document into the items of a target document
// (appended at its end) over the target's style collections, adding a style only when no equal
// one exists. The editing layer then inserts those items at the caret.
//
// What it reads: code pages (\ansicpg, font character sets and \cpg, through iconv), \u with
// \uc, the font, colour, style sheet and list tables (and \pn numbering), paragraph and
// character formatting, \trowd tables with horizontal and vertical merges and \itap nesting,
// \pict pictures (PNG, JPEG, EMF, WMF; \shppict preferred), HYPERLINK, PAGE, NUMPAGES and SEQ
// fields, bookmarks, \footnote notes, hidden text, \shptxt text boxes. Dropped: headers and
// footers, comments, form fields, objects without a result picture; unknown \* destinations are
// skipped.
//
// Safe on untrusted bytes: groups deeper than 1,000 are skipped, numeric parameters are clamped
// to 32 bits, \bin and picture data are checked against the bytes left, nested documents stop
// at the native stream's nesting depth (deeper cells come in as paragraphs), time is linear.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "richtext/RVData.h"

namespace fxn {

// Reader settings (one set per editor).
struct TRVRTFReaderProperties {
    // Off: notes are dropped; on: they come in as note items.
    bool ReadNotes = true;
    // Off: hidden text is dropped.
    bool KeepHiddenText = true;
    // On: tables without borders of their own show grid lines (cell borders of 1).
    bool TableGridLines = false;
    // On: a numbered list equal to one of the target's reuses its style; off: each list read
    // gets a list style of its own.
    bool CanReuseNumberedLists = true;
    // On: a paragraph wholly in a fixed-pitch font is a line of code (as office writers put
    // code blocks); off: it stays a paragraph with its own formatting (text that is known to be
    // something else, such as the highlighter's coloured code).
    bool FixedPitchLinesAreCode = true;
};

constexpr int RVRTFMaxGroupDepth = 1000;

// Reads RTF bytes into the target; false with an error text when the bytes are no RTF, too
// large, or the reading failed (what was read before the failure stays).
bool RVLoadRTFFromBytes(TCustomRVData& target, const QByteArray& rtf, QString& error,
                        const TRVRTFReaderProperties& props = {});
bool RVLoadRTFFromFile(TCustomRVData& target, const QString& fileName, QString& error,
                       const TRVRTFReaderProperties& props = {});
// The stream form the highlighter uses: reads the device to its end.
bool LoadRTFFromStream(TCustomRVData& target, QIODevice& stream);

}  // namespace fxn

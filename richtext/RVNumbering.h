// Rich-text document model: numbering of list markers, notes and sequence fields.
//
// List markers (RVUpdateListMarkers), per document in item order; table cells and note documents
// are numbered on their own:
// * A counter is kept per list style and level. A marker with Reset set starts its level at its
//   own StartFrom; otherwise its level counts on from the previous marker of that list and level,
//   or starts at the level's StartFrom when there was none.
// * rvloLevelReset on a level: a marker at that level restarts every deeper level of the list, so
//   the next deeper marker starts again at its level's StartFrom. Without it deeper levels count
//   on.
// * rvloContinuous on a level: the list's numbering at that level runs on across paragraphs that
//   are not list paragraphs of the list. Without it, a paragraph that is not a list paragraph of
//   the list ends the list at that level, and the next marker starts again at StartFrom.
// * The display string is the level's marker format ("%0:s" .. "%8:s" stand for the counters of
//   levels 0 to 8, "%%" for "%"), each counter formatted by its level's ListType; with
//   rvloLegalStyleNumbering the counters of higher levels are written as decimal numbers. Bullet,
//   picture and image-list levels show the format text as it is.
//
// Notes and sequences (RVUpdateSeqNumbers), over the root document and every sub-document in
// document order (a table's cells row by row, a note's document right after the note):
// * Footnotes, endnotes and sidenotes (text boxes included) are counted separately, from 1, and
//   formatted with the style's FootnoteNumbering, EndnoteNumbering and SidenoteNumbering. A note
//   with Reset set starts its kind at StartFrom.
// * Sequence fields are counted per SeqName; Reset restarts at StartFrom. The text is the
//   FormatString with "%s" replaced by the formatted number (the number alone when the format
//   is empty).
#pragma once

#include <QString>

#include "richtext/RVData.h"

namespace fxn {

// A counter value as text: decimal, leading-zero decimal (two digits), letters (a..z, aa..),
// Roman numerals (1 to 3999, decimal beyond), Greek letters.
QString RVFormatListCounter(int value, TRVListType type);
QString RVFormatSeqNumber(int value, TRVSeqType type);

void RVUpdateListMarkers(TCustomRVData& rvData);
void RVUpdateSeqNumbers(TCustomRVData& root);

}  // namespace fxn

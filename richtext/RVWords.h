// The word enumerator: every word of a document, table cells included. A word runs across the
// text items of one line, so a style change inside it does not split it; other items and line
// starts end it. The splitting of a line's text into words is the caller's (the spell checker's
// word rules).
#pragma once

#include <functional>
#include <QStringView>

#include "richtext/RVData.h"

namespace fxn {

// Hands over the words of one run of text as [start, end) offsets.
using TRVWordSplitter = std::function<void(
    QStringView aText, const std::function<void(qsizetype aStart, qsizetype anEnd)>& aWord)>;

// Receives a word with the document data holding it, the item of its first character and its
// start and end offsets counted from that item's start (the end runs past the item's text when
// the word goes on in the next items of the line).
using TRVWordFound = std::function<void(TCustomRVData& aData, const QString& aWord, int anItemNo,
                                        int aStartOffset, int anEndOffset)>;

void EnumerateRVWords(TCustomRVData& aData, const TRVWordSplitter& aSplit,
                      const TRVWordFound& aFound);

}  // namespace fxn

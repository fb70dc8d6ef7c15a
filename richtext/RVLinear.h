// Linear positions: characters counted from the start of a document through its table cells in
// document order. A text item counts its characters, any other item one; an item that starts a
// new line (paragraph or line break) is preceded by one break character; a table counts one
// character before each cell and one after its last cell. The control, find and replace and the
// analyzer share this one mapping.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "richtext/RVData.h"

namespace fxn {

class TRVLinearPositions {
public:
    // Indexes the document once; later changes to it need a new index.
    explicit TRVLinearPositions(TCustomRVData& aRoot);

    // The linear position of (item, offset) of a document data of the indexed document; offsets
    // as the editing layer counts them (0 .. text length, or 0 and 1 for other items). An offset
    // past a text item's end runs on into the following text of the line. -1 for a data or item
    // outside the indexed document.
    int ToLinear(const TCustomRVData& aData, int anItemNo, int anOffset) const;
    // The place of a linear position: the innermost item holding it (clamped to the document).
    struct Place {
        TCustomRVData* Data = nullptr;
        int ItemNo = -1;
        int Offset = 0;
    };
    Place FromLinear(int aPosition) const;
    // The position after the last character.
    int Length() const { return FLength; }
    // The linear text: the characters of text items, a line feed for each line start, cell mark
    // and table end, U+FFFC for every other item; its index i is linear position i.
    const QString& Text() const { return FText; }

private:
    struct Entry {
        TCustomRVData* Data;
        int ItemNo;
        int Start;
        int End;
    };
    void index(TCustomRVData& aData);

    std::vector<Entry> FEntries;                                 // in document order
    QHash<const TCustomRVData*, std::vector<int>> FItemEntries;  // entry of each item
    int FLength = 0;
    QString FText;
};

}  // namespace fxn

// Rich-text DOCX output: the styles part, the numbering part and the font table.
//
// Styles: the document defaults (Arial 10 pt, no spacing), then, with style templates, per
// template N a paragraph style "N" and/or a character style "cN" by the template's kind (a
// paragraph-and-text template gives both, linked, the character style named after the template
// with " Text" appended and made unique), with "def" as the default character style; without
// templates one paragraph style "Normal" with id "0".
//
// Numbering: list style N is abstract numbering N (one level, or nine levels repeating the last
// one); its instances follow in order: first the list's own, then one per restart of that list
// (a marker with Reset on a numbered level) in the order the documents are written: headers
// and footers, then the main document. Picture levels store their picture once as a picture
// bullet.
#pragma once

#include <QByteArray>
#include <utility>
#include <vector>

#include "richtext/RVData.h"

namespace fxn {

class TRVDocXSavingData;

void SaveOOXMLStylesToStream(TCustomRVData& data, QByteArray& out);
void SaveOOXMLFontTableToStream(TCustomRVData& data, QByteArray& out);
// The restarts of each list of a style sheet (markers with Reset on a numbered level) in the
// documents added, in the order they are written: how many the table fill counts (FillRTFTables,
// through tables and notes) and the level and start of each met in the documents and those
// inside their items. Gathered in one walk of each document, so that a document in parts is
// read once for them, or while its parts are read for something else.
class TRVDocXListRestarts {
public:
    explicit TRVDocXListRestarts(const TRVStyle& style);
    // A document written after those added before.
    void Add(TCustomRVData& doc);
    // What another gathered, of documents written after these (a style sheet with fewer lists
    // gives none for the others).
    void Add(const TRVDocXListRestarts& other);
    // Per list, 1 plus the restarts counted: the numbering part's instances.
    std::vector<int> Instances() const;
    const std::vector<std::pair<int, int>>& Of(size_t list) const { return lists_[list]; }

private:
    const TRVStyle& style_;
    std::vector<int> counted_;
    std::vector<std::vector<std::pair<int, int>>> lists_;
};
// Writes the numbering part. On entry ListOverrideOffsetsList1 holds per list 1 plus its
// restarts; afterwards the id of each list's own instance (List2 a copy). restarts: of the header
// and footer documents in slot order, then of the main document.
void SaveOOXMLListTable(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd,
                        const TRVDocXListRestarts& restarts);

}  // namespace fxn

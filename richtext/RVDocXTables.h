// Rich-text DOCX output: tables as WordprocessingML tables. Table properties (width, alignment,
// layout, borders with inside rules when every cell shows the same single-colour border, cell
// margins, spacing, indent, shading), the column grid, rows (heading rows, keep-together,
// height, hidden) and cells (vertical merges as "restart" and continuing cells holding an empty
// paragraph, column spans, widths, borders, alignment, direction, shading); each cell's content
// is written by the body walk. Column widths come from the table's own width rules (RVTable.h)
// for a document 600 pixels wide.
#pragma once

#include <QByteArray>

#include "richtext/RVTable.h"

namespace fxn {

class TRVDocXSavingData;

// Writes a table of data (nothing for a table without rows or columns).
void SaveOOXMLTable(TRVTableItemInfo& table, TCustomRVData& data, QByteArray& out,
                    TRVDocXSavingData& sd, bool hiddenParent);

}  // namespace fxn

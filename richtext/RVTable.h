// Rich-text document model: tables (rows of cells, each cell a document, with spans, colours,
// borders and padding) and the column widths of a table laid into a document of a given width.
//
// Column widths (GetColumnWidths), in the style's length units:
// 1. The table width is BestWidth when above 0, -BestWidth percent of the document width when
//    below 0, and the document width when 0.
// 2. The space for cell contents is the table width less twice BorderWidth, twice
//    BorderHSpacing and CellHSpacing between neighbouring columns (never below 0).
// 3. A cell of column span 1 asks for its BestWidth (above 0: that length; below 0: that percent
//    of the space); a column asks for the largest request of its cells. A wider cell spanning
//    several columns spreads its excess over the columns it spans, equally.
// 4. When the requests exceed the space they are scaled down in proportion. The rest of the
//    space goes to the columns without a request, equally; when every column has a request the
//    rest widens them in proportion. Rounding remainders go to the last column, so the widths
//    always add up to the space.
#pragma once

#include <memory>
#include <vector>

#include "richtext/RVData.h"

namespace fxn {

class TRVTableItemInfo;

// A cell: a document with its own properties. Cells covered by another cell's span do not
// exist (the row holds none at their place).
class TRVTableCellData : public TCustomRVData {
public:
    explicit TRVTableCellData(TRVTableItemInfo* table);
    TCustomRVData* GetParentData() const override { return Parent; }
    TColor GetColor() const override { return Color; }

    TColor Color = clNone;
    TColor BorderColor = clNone;
    TColor BorderLightColor = clNone;
    int Opacity = 100000;
    int BestWidth = 0;  // above 0: length; below 0: percent; 0: automatic
    int BestHeight = 0;
    TRVBooleanRect VisibleBorders;
    TRVCellVAlign VAlign = rvcVDefault;
    int BackgroundStyle = 0;
    QString BackgroundImageFileName;
    TRVGraphic BackgroundImage;
    QString Hint;
    int Rotation = 0;
    QString Tag;
    int Options = 0;
    int RowSpan = 1;
    int ColSpan = 1;
    // Stored cell properties this model does not know, written back unchanged.
    TRVUnknownProps UnknownProps;

    void CopyPropertiesFrom(const TRVTableCellData& o);
};

class TRVTableRow {
public:
    TRVTableRow() = default;
    TRVTableRow(TRVTableRow&&) = default;
    TRVTableRow& operator=(TRVTableRow&&) = default;
    TRVTableRow(const TRVTableRow& o);  // copies the cells deeply
    TRVTableRow& operator=(const TRVTableRow& o);
    std::vector<std::unique_ptr<TRVTableCellData>> Cells;  // null where a span covers
    TRVVAlign VAlign = rvvaBaseline;  // row vertical alignment value (stored as is)
    int VAlignValue = 0;
    // The row's vertical alignment: VAlignValue read as a cell alignment (top, middle, bottom,
    // default); an unknown value counts as top.
    TRVCellVAlign CellVAlign() const {
        return VAlignValue >= 0 && VAlignValue <= 3 ? TRVCellVAlign(VAlignValue) : rvcTop;
    }
    bool PageBreakBefore = false;
    bool KeepTogether = false;
};

class TRVTableItemInfo : public TRVNonTextItemInfo {
public:
    explicit TRVTableItemInfo(TCustomRVData* rvData = nullptr, int rows = 0, int cols = 0);
    std::unique_ptr<TCustomRVItemInfo> Clone() const override;

    std::vector<TRVTableRow> Rows;
    int RowCount() const { return int(Rows.size()); }
    int ColCount() const { return colCount_; }
    // Builds rows x cols of empty cells (each holding one empty text item in style 0).
    void Resize(int rows, int cols);
    TRVTableCellData* Cell(int row, int col) const {
        return Rows[size_t(row)].Cells[size_t(col)].get();
    }
    // Merges the rectangle starting at (row, col): the top-left cell takes the spans, the covered
    // cells are removed. False when the rectangle leaves the table or overlaps another span.
    bool MergeCells(int row, int col, int colSpan, int rowSpan);
    // The cell whose span covers (row, col), with its position.
    TRVTableCellData* GetCellCovering(int row, int col, int* topRow = nullptr,
                                      int* leftCol = nullptr) const;
    // Structure changes that keep spans whole. New cells hold one empty text item in style 0
    // and take the properties of the cell beside them (the row above or below, the column left
    // or right). A span crossing the place of new rows or columns grows over them; deleted rows
    // or columns shrink the spans crossing them, and a cell whose top-left corner goes moves to
    // the first row or column kept. Counts outside the table are cut to it.
    void InsertRows(int index, int count);
    void InsertCols(int index, int count);
    void DeleteRows(int index, int count);
    void DeleteCols(int index, int count);
    // Undoes the merge of the cell at (row, col): every place it covered gets a cell of its own
    // (with its properties, empty). False when no cell starts there.
    bool UnmergeCell(int row, int col);
    // Splits the cell at (row, col) into rows x cols cells over the places it covers; where it
    // covers fewer, rows or columns are added after it that the other cells span. The content
    // stays in the first part.
    bool SplitCell(int row, int col, int rows, int cols);
    // A cell of this table with one empty text item in style 0.
    std::unique_ptr<TRVTableCellData> NewCell() const;

    // Table properties (stored where they differ from these defaults).
    TColor Color = clNone, BorderColor = clBtnShadow, BorderLightColor = clBtnFace,
           CellBorderColor = clBtnShadow, CellBorderLightColor = clBtnFace,
           VRuleColor = clWindowText, HRuleColor = clWindowText, HeadingRowColor = clNone,
           LastRowColor = clNone, OddRowsColor = clNone, EvenRowsColor = clNone,
           FirstColumnColor = clNone, LastColumnColor = clNone, OddColumnsColor = clNone,
           EvenColumnsColor = clNone, CellOverrideColor = clNone;
    int HeadingRowCount = 0, RowBandSize = 1, ColBandSize = 1, Opacity = 100000,
        BackgroundStyle = 0, Options = 0, PrintOptions = 0, BestWidth = 0;
    QString TextRowSeparator, TextColSeparator;
    int BorderWidth = 0, BorderStyle = 0, BorderVSpacing = 2, BorderHSpacing = 2;
    TRVBooleanRect VisibleBorders;
    int CellHPadding = 1, CellVPadding = 1, CellPadding = 1, CellBorderStyle = 0,
        CellBorderWidth = 0, CellVSpacing = 2, CellHSpacing = 2, VRuleWidth = 0, HRuleWidth = 0,
        VOutermostRule = 0, HOutermostRule = 0;
    TRVGraphic BackgroundImage;
    QString BackgroundImageFileName;
    TRVUnknownProps UnknownProps;

    std::vector<int> GetColumnWidths(int documentWidth) const;

    bool GetBoolValue(TRVItemBoolProperty prop) const override;
    std::vector<TCustomRVData*> GetSubRVDataList() override;
    bool GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& value) const override;
    bool SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& value) override;
    int GetRVFExtraPropertyCount() const override;
    void SaveRVFExtraProperties(QIODevice& stream) const override;
    bool SaveRVF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int paraNo,
                 const QString& name, TRVMultiDrawItemPart* part, bool forceSameAsPrev,
                 TRVScreenAndDevice* sad) override;
    bool ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType, int lineNo,
                     int lineCount, QString& name, TRVFReadMode& readMode, TRVFReadState& readState,
                     bool propUTF8, bool nameUTF8, bool& styleNameUsed, int streamPPI) override;
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) override;

    // The table stream (component stream of the table wrapper) and its reader.
    QByteArray SaveTableStream(TCustomRVData& rvData, bool picturesInside) const;
    bool LoadTableStream(const QByteArray& data, TCustomRVData& rvData);

private:
    TCustomRVData* ownerData_ = nullptr;  // the document holding the table (parent of its cells)
    int colCount_ = 0;
    bool picturesNotStored_ = false;
};

}  // namespace fxn

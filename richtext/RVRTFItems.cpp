/*
 * Writes the non-text items of a document as RTF and, in an earlier pass, gathers what those items
 * need from the header tables. RVFillItemRTFTables collects colours and counts list restarts.
 * RVSaveItemToRTF then picks a writer by StyleNo, and the writers look colours up by index in
 * sd.RTFTables, so a colour has to be collected before it is written. Tables, notes and boxes hold
 * documents of their own, so both passes recurse through FillRTFTables and RVSaveRTFDataToStream.
 * A nested write that returns false is turned into an ERichViewError. The same sd travels through
 * the recursion and carries the list, sidenote and page break state.
 */
#include "richtext/RVRTFItems.h"

#include "richtext/RVHTMLItems.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVRTF.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

QByteArray num(int v) {
    return QByteArray::number(v);
}

void put(QIODevice& s, const QByteArray& b) {
    RVRTFPut(s, b);
}

// Border styles of a table and of its cells, compared as plain ints in fillTable, word and border.
// The order must keep matching the numbers stored in the items.
enum { rvtbRaised, rvtbLowered, rvtbColor, rvtbRaisedColor, rvtbLoweredColor };

bool hiddenItem(TCustomRVData& d, int itemNo, bool hiddenParent) {
    return hiddenParent || d.IsHiddenItem(itemNo);
}

const TRVStyle& styleOf(TCustomRVData& d) {
    return *d.GetRVStyle();
}

// The text style a label's text is written in (its own, mapped through the templates).
int labelTextStyle(TCustomRVData& d, const TRVLabelItemInfo& l) {
    const TRVStyle& st = styleOf(d);
    // The default style is resolved through the label's paragraph: a DefStyleNo of -1 is raised to
    // 0, and so is a paragraph number out of range.
    int s = l.TextStyleNo;
    if (s == rvsDefStyle) {
        const int p = l.ParaNo;
        s = p >= 0 && p < int(st.ParaStyles.size())
                ? std::max(0, st.ParaStyles[size_t(p)].DefStyleNo)
                : 0;
    }
    // An index outside TextStyles falls back to 0 before the template mapping sees it.
    if (s < 0 || s >= int(st.TextStyles.size())) s = 0;
    if (RVRTFUsesStyleTemplates(d)) s = st.GetStyleFromStyleTemplate(s, l.ParaNo);
    return s;
}

// Uses the same test as borderGroupOpen, so each border colour written there has been collected
// here. A null table means that only list restarts are being counted.
void addBorderColorOfRect(TRVRTFTables* t, const TRVRectItemInfo& r) {
    if (t && r.BorderWidth > 0 && r.BorderColor != clNone) t->AddColor(r.BorderColor);
}

// Opens a group with a character border and leaves it open: the caller must write the closing
// brace when the result is not empty. Without a border width or colour the result is empty and
// nothing has to be closed.
QByteArray borderGroupOpen(TCustomRVData& d, const TRVRectItemInfo& r, TRVRTFSavingData& sd) {
    if (r.BorderWidth <= 0 || r.BorderColor == clNone) return {};
    const TRVStyle& st = styleOf(d);
    return "{\\chbrdr\\brdrs\\brdrw" + num(st.ToTwips(r.BorderWidth)) + "\\brsp" +
           num(st.ToTwips(r.Spacing)) + "\\brdrcf" +
           num(sd.RTFTables->GetColorIndex(r.BorderColor));
}

// Nests the border group inside the hidden group. The two closing braces follow the same two tests
// as the opening ones, which keeps the groups balanced.
void saveLabel(QIODevice& s, TCustomRVData& d, int itemNo, TRVRTFSavingData& sd, bool hidden) {
    auto& l = static_cast<TRVLabelItemInfo&>(*d.GetItem(itemNo));
    const QByteArray border = borderGroupOpen(d, l, sd);
    QByteArray b;
    if (hidden) b += "{\\v";
    b += border;
    b += EncodeRTFTextEx(l.Text, d.GetStyleCodePage(labelTextStyle(d, l)),
                         sd.Options.Has(rvrtfDuplicateUnicode), false, false, false);
    if (!border.isEmpty()) b += "}";
    if (hidden) b += "}";
    put(s, b);
}

// Keeping \v inside a group ends the hidden state at the closing brace, so the text that follows
// needs no \v0.
QByteArray wrapHidden(const QByteArray& b, bool hidden) {
    return hidden ? "{\\v" + b + "}" : b;
}

// ---- tables ----

TColor cellColor(const TRVTableItemInfo& t, int r, int c, const TRVTableCellData& cell) {
    // The first colour that is set wins, in this order: the cell itself, heading rows, last row,
    // first column, last column, row band, column band. A result of clNone makes rowProps write no
    // fill.
    if (cell.Color != clNone) return cell.Color;
    if (r < t.HeadingRowCount && t.HeadingRowColor != clNone) return t.HeadingRowColor;
    if (r == t.RowCount() - 1 && t.LastRowColor != clNone) return t.LastRowColor;
    if (c == 0 && t.FirstColumnColor != clNone) return t.FirstColumnColor;
    if (c == t.ColCount() - 1 && t.LastColumnColor != clNone) return t.LastColumnColor;
    // A band size of 0 or less would divide by zero below, so 1 is the minimum.
    const int rb = std::max(1, t.RowBandSize), cb = std::max(1, t.ColBandSize);
    // Row bands are counted from the first row after the heading. With one heading row and
    // RowBandSize 2, rows 1 and 2 take OddRowsColor, and rows 3 and 4 take EvenRowsColor.
    const int rr = r - t.HeadingRowCount;
    if (rr >= 0) {
        const TColor rc = (rr / rb) % 2 == 0 ? t.OddRowsColor : t.EvenRowsColor;
        if (rc != clNone) return rc;
    }
    // Column bands are counted from column 0 and matter only where the row band has no colour.
    const TColor cc = (c / cb) % 2 == 0 ? t.OddColumnsColor : t.EvenColumnsColor;
    return cc;
}

// Collects the colours that TableWriter later asks for by index. A new coloured property written
// there needs its AddColor here. With null tables only the list restarts inside the cells are
// counted.
void fillTable(TRVTableItemInfo& t, TRVRTFTables* tables, std::vector<int>& counts) {
    if (tables) {
        tables->AddColor(t.Color);
        auto styleColors = [&](int style, TColor c, TColor light) {
            if (style == rvtbRaised || style == rvtbLowered) {
                tables->AddColor(TColor(0xFF000014));
                tables->AddColor(TColor(0xFF000010));
                tables->AddColor(TColor(0xFF00000F));
            } else if (style == rvtbColor) {
                tables->AddColor(c);
            } else {
                // Two-tone styles draw two sides in the main colour and two in the light one, so
                // both are needed.
                tables->AddColor(c);
                tables->AddColor(light);
            }
        };
        styleColors(t.BorderStyle, t.BorderColor, t.BorderLightColor);
        styleColors(t.CellBorderStyle, t.CellBorderColor, t.CellBorderLightColor);
        if (t.VRuleWidth > 0) tables->AddColor(t.VRuleColor);
        if (t.HRuleWidth > 0) tables->AddColor(t.HRuleColor);
        for (TColor c :
             {t.HeadingRowColor, t.LastRowColor, t.OddRowsColor, t.EvenRowsColor,
              t.FirstColumnColor, t.LastColumnColor, t.OddColumnsColor, t.EvenColumnsColor})
            tables->AddColor(c);
    }
    for (int r = 0; r < t.RowCount(); ++r)
        for (int c = 0; c < t.ColCount(); ++c) {
            TRVTableCellData* cell = t.Cell(r, c);
            if (!cell) continue;
            if (tables) {
                tables->AddColor(cell->Color);
                tables->AddColor(cell->BorderColor);
                tables->AddColor(cell->BorderLightColor);
            }
            // A cell is a document of its own, so its texts, markers and nested tables are
            // collected by the same recursion.
            FillRTFTables(*cell, tables, counts);
        }
}

// Writes one table row by row. The constructor works out indent, alignment and column widths once,
// and Write then alternates row definitions from rowProps with cell contents. Sizes stay in style
// units until tw turns them into twips. The object keeps references to the stream, document and
// sd, so it must not outlive the call that made it.
class TableWriter {
public:
    TableWriter(QIODevice& s, TCustomRVData& d, int itemNo, int level, TRVRTFSavingData& sd,
                TRVRTFDocType dt, bool hiddenParent)
        : s_(s),
          d_(d),
          t_(static_cast<TRVTableItemInfo&>(*d.GetItem(itemNo))),
          st_(*d.GetRVStyle()),
          level_(level),
          sd_(sd),
          dt_(dt),
          hidden_(hiddenParent || t_.Hidden) {
        // RTF rows do not take indent and alignment from a paragraph, so they are read from the
        // table's paragraph style here and written as row properties. An invalid ParaNo falls back
        // to style 0.
        const int p = t_.ParaNo >= 0 && t_.ParaNo < int(st_.ParaStyles.size()) ? t_.ParaNo : 0;
        if (!st_.ParaStyles.empty()) {
            left_ = tw(st_.ParaStyles[size_t(p)].LeftIndent);
            align_ = st_.ParaStyles[size_t(p)].Alignment;
        }
        // Column widths are computed against a nominal document width of 600 pixels, converted to
        // style units, so the output does not depend on the width of a window.
        const int docWidth = RVConvertLength(600, rvstuPixels, st_.Units, st_.UnitsPixelsPerInch);
        widths_ = t_.GetColumnWidths(docWidth);
        tableWidth_ = 0;
        for (int w : widths_) tableWidth_ += w;
        // Adds both outer borders, both outer gaps and the gaps between columns. Two columns of
        // 100 with border 1, BorderHSpacing 2 and CellHSpacing 3 give 200 + 2 + 4 + 3 = 209.
        tableWidth_ += 2 * t_.BorderWidth + 2 * t_.BorderHSpacing +
                       std::max(0, t_.ColCount() - 1) * t_.CellHSpacing;
    }
    void Write();

private:
    int tw(int v) const { return st_.ToTwips(v); }
    void rowProps(int r);
    QByteArray border(const char* prefix, int style, int width, TColor c, TColor light,
                      const TRVBooleanRect& vis, int r, int c0, const TRVTableCellData* cell) const;
    QByteArray word(int style, int w, TColor c) const;
    // Calls f(cell, top row, left column, last column) for each cell placed in row r, left to
    // right; positions covered by a cell of an earlier column are skipped.
    template <typename F>
    void eachCell(int r, F f) const {
        const int cols = t_.ColCount();
        for (int c = 0; c < cols;) {
            int top = r, leftCol = c;
            // top and leftCol receive the origin of the covering cell, so a cell spanning rows is
            // reported again in each row it reaches, with top less than r.
            TRVTableCellData* cell = t_.GetCellCovering(r, c, &top, &leftCol);
            if (!cell) {
                ++c;
                continue;
            }
            // The span is cut at the last column, and the loop goes on right after it. A cell at
            // column 1 with ColSpan 2 gives last 2, and the next position tried is 3.
            const int last = std::min(cols - 1, leftCol + cell->ColSpan - 1);
            f(*cell, top, leftCol, last);
            c = last + 1;
        }
    }

    QIODevice& s_;
    TCustomRVData& d_;
    TRVTableItemInfo& t_;
    const TRVStyle& st_;
    // Nesting depth: 0 for a table of the outer text, more for a table inside a cell. Cell
    // contents are saved at level_ + 1.
    int level_;
    TRVRTFSavingData& sd_;
    TRVRTFDocType dt_;
    // True when the parent or the table itself is hidden; passed on to the cell contents.
    bool hidden_;
    // In twips, unlike widths_ and tableWidth_, which stay in style units.
    int left_ = 0;
    TRVAlignment align_ = rvaLeft;
    std::vector<int> widths_;
    int tableWidth_ = 0;
};

// Raised and lowered borders are written without a colour; the other styles look theirs up among
// the collected ones.
QByteArray TableWriter::word(int style, int w, TColor c) const {
    if (style == rvtbRaised) return "\\brdroutset\\brdrw" + num(w);
    if (style == rvtbLowered) return "\\brdrinset\\brdrw" + num(w);
    return "\\brdrs\\brdrw" + num(w) + "\\brdrcf" + num(sd_.RTFTables->GetColorIndex(c));
}

// Serves both rows and cells: a null cell means the table's own border with prefix "tr", otherwise
// a cell's border with prefix "cl". For a cell, r and c0 must be its origin, because the spans are
// added to them to find the last row and column.
QByteArray TableWriter::border(const char* prefix, int style, int width, TColor c, TColor light,
                               const TRVBooleanRect& vis, int r, int c0,
                               const TRVTableCellData* cell) const {
    if (width <= 0) return {};
    const int w = tw(width);
    // Left and top edges use the first colour, right and bottom the second. rvtbRaisedColor puts
    // the light colour on the first pair, rvtbLoweredColor on the second, and plain rvtbColor uses
    // the main colour for both.
    const TColor first = style == rvtbRaisedColor ? light : c;
    const TColor second = style == rvtbLoweredColor ? light : c;
    QByteArray b;
    const bool isCell = cell != nullptr;
    if (isCell) {
        if (t_.CellHSpacing > 0) b += "\\trbrdrh" + word(style, w, first);
        if (t_.BorderVSpacing > 0) b += "\\trbrdrv" + word(style, w, first);
    }
    const QByteArray p = QByteArray("\\") + prefix;
    const bool lastCol = isCell && c0 + cell->ColSpan >= t_.ColCount();
    const bool lastRow = isCell && r + cell->RowSpan >= t_.RowCount();
    // Without spacing between the cells the table border is not written on its own, so the outer
    // edge of a border cell is thickened to stand for it. At 15 twips a pixel, a table border of
    // 1, a cell border of 1 and a spacing of 2 give 15 + 15 + 30 = 60 twips.
    auto sideWidth = [&](bool horizontalEdge, bool outer, int spacing) {
        if (!isCell || !outer || t_.BorderWidth <= 0) return w;
        if (horizontalEdge ? t_.BorderVSpacing > 0 : t_.CellHSpacing > 0) return w;
        return tw(t_.BorderWidth) + w + tw(spacing);
    };
    // The table's own sides appear only where spacing separates them from the cells; otherwise
    // sideWidth has already merged them into the outer cells.
    const bool tableSides = !isCell;
    if (vis.Left && (!tableSides || t_.CellHSpacing > 0))
        b += p + "brdrl" + word(style, sideWidth(false, c0 == 0, t_.BorderHSpacing), first);
    if (vis.Top && (!tableSides || t_.BorderVSpacing > 0))
        b += p + "brdrt" + word(style, sideWidth(true, r == 0, t_.BorderVSpacing), first);
    if (vis.Right && (!tableSides || t_.CellHSpacing > 0))
        b += p + "brdrr" + word(style, sideWidth(false, lastCol, t_.BorderHSpacing), second);
    if (vis.Bottom && (!tableSides || t_.BorderVSpacing > 0))
        b += p + "brdrb" + word(style, sideWidth(true, lastRow, t_.BorderVSpacing), second);
    return b;
}

// Builds the whole row definition: row properties first, then one block per cell. In RTF the cell
// properties apply to the next \cellx, so that word must stay last in each block.
void TableWriter::rowProps(int r) {
    const int rows = t_.RowCount(), cols = t_.ColCount();
    const TRVTableRow& row = t_.Rows[size_t(r)];
    // \trgaph is half the space between the texts of neighbouring cells. Padding 1, cell border 1
    // and spacing 2 in pixels make 2 * 2 + 2 = 6, or 90 twips, and 45 is written.
    QByteArray b =
        "\\trowd\\trgaph" +
        num(int(std::lround(
            tw(std::max(0, 2 * (t_.CellHPadding + t_.CellBorderWidth) + t_.CellHSpacing)) / 2.0)));
    if (align_ == rvaRight) b += "\\trqr";
    if (align_ == rvaCenter) b += "\\trqc";
    b += "\\trleft" + num(left_);
    if (r < t_.HeadingRowCount) b += "\\trhdr";
    // The tallest preferred height in the row decides. A positive \trrh is a minimum, so longer
    // contents can still grow the row; with no preferred height the word is left out.
    int bestHeight = 0;
    for (int c = 0; c < cols; ++c)
        if (TRVTableCellData* cell = t_.Cell(r, c))
            bestHeight = std::max(bestHeight, cell->BestHeight);
    if (bestHeight > 0) b += "\\trrh" + num(tw(bestHeight));
    const QByteArray hp = num(tw(t_.CellHPadding)), vp = num(tw(t_.CellVPadding));
    b += "\\trpaddl" + hp + "\\trpaddt" + vp + "\\trpaddr" + hp + "\\trpaddb" + vp +
         "\\trpaddfl3\\trpaddft3\\trpaddfr3\\trpaddfb3";
    if (!(t_.CellHSpacing <= 0 && t_.CellVSpacing <= 0 && t_.BorderVSpacing < 0)) {
        // Each cell carries half of a gap, and the halves of two neighbours add up. A gap of 60
        // twips is written as 30 on either side.
        const int h = int(std::lround(tw(t_.CellHSpacing) / 2.0));
        const QByteArray hu = t_.CellHSpacing > 0 ? "3" : "0";
        b += "\\trspdl" + num(h) + "\\trspdfl" + hu + "\\trspdr" + num(h) + "\\trspdfr" + hu;
        // The outer edges of the first and last row use the table's own spacing in place of the
        // spacing between cells.
        const int top = r == 0 ? t_.BorderVSpacing : t_.CellVSpacing;
        const int bottom = r == rows - 1 ? t_.BorderVSpacing : t_.CellVSpacing;
        b +=
            "\\trspdt" + num(int(std::lround(tw(top) / 2.0))) + "\\trspdft" + (top > 0 ? "3" : "0");
        b += "\\trspdb" + num(int(std::lround(tw(bottom) / 2.0))) + "\\trspdfb" +
             (bottom > 0 ? "3" : "0");
    }
    const int totalSpacing = tw(t_.CellHSpacing) * (cols + 1);
    // A negative BestWidth is a percentage, and \trftsWidth2 counts fiftieths of a percent: -40 is
    // written as 2000.
    if (t_.BestWidth < 0) {
        b += "\\trwWidth" + num(-50 * t_.BestWidth) + "\\trftsWidth2";
    } else if (t_.BestWidth == 0) {
        // With no preferred width the table either fits its contents or gets the width computed in
        // the constructor, depending on this option.
        if (t_.Options & rvtoRTFAllowAutofit) {
            b += "\\trftsWidth1\\trautofit1";
        } else {
            int w = tw(tableWidth_) - 2 * tw(t_.CellBorderWidth);
            if (totalSpacing < 0) w -= totalSpacing;
            b += "\\trwWidth" + num(w) + "\\trftsWidth3";
        }
    } else {
        int w = tw(t_.BestWidth + 2 * t_.BorderWidth);
        if (totalSpacing < 1) w -= totalSpacing;
        b += "\\trwWidth" + num(std::max(1, w)) + "\\trftsWidth3";
    }
    // When rows may be split, only rows marked KeepTogether are held on one page. Otherwise each
    // row is also tied to the next one, which keeps the table together.
    if (t_.PrintOptions & rvtoRowsSplit) {
        if (row.KeepTogether) b += "\\trkeep";
    } else {
        b += "\\trkeep\\trkeepfollow";
    }
    if (r == rows - 1 && level_ == 0) b += "\\lastrow";
    // Words outside the RTF standard that carry the preferred width itself; readers that do not
    // know them skip them. The name differs by unit: twips with the "tw" ending, pixels without.
    if (st_.Units != rvstuPixels)
        b += "\\richviewtbwtw" + num(tw(t_.BestWidth));
    else
        b += "\\richviewtbw" + num(t_.BestWidth);
    b += border("tr", t_.BorderStyle, t_.BorderWidth, t_.BorderColor, t_.BorderLightColor,
                t_.VisibleBorders, r, 0, nullptr);
    if (t_.Color != clNone) b += "\\trcbpat" + num(sd_.RTFTables->GetColorIndex(t_.Color));
    b += RVRTFExtraCode(d_, rv_rtfs_RowProps, &t_, r, -1, false);
    const int hs = t_.CellHSpacing;
    eachCell(r, [&](TRVTableCellData& cellRef, int top, int leftCol, int last) {
        TRVTableCellData* cell = &cellRef;
        const int c = leftCol;
        // Vertical merging: a cell with RowSpan 3 starting in row 1 gets \clvmgf there and \clvmrg
        // in rows 2 and 3.
        if (top < r)
            b += "\\clvmrg";
        else if (cell->RowSpan > 1)
            b += "\\clvmgf";
        // Preferred sizes are written only in the row where the cell starts.
        if (top == r) {
            if (cell->BestWidth < 0) {
                // Percentages use the same fiftieths as the table width: -25 gives 1250.
                b += "\\clwWidth" + num(-50 * cell->BestWidth) + "\\clftsWidth2";
            } else if (cell->BestWidth == 0) {
                b += "\\clftsWidth1";
            } else {
                int w;
                if (t_.Options & rvtoRTFSaveCellPixelBestWidth) {
                    w = tw(2 * (t_.CellHPadding + t_.CellBorderWidth) + cell->BestWidth +
                           (hs < 0 ? hs : 0));
                } else {
                    // Without that option the width comes from the computed columns under the
                    // cell, not from its own preferred width.
                    int span = 0;
                    for (int k = leftCol; k <= last; ++k) span += widths_[size_t(k)];
                    w = tw(span) + tw(2 * t_.CellBorderWidth + (hs < 0 ? hs : 0));
                }
                b += "\\clwWidth" + num(w) + "\\clftsWidth3";
            }
            if (st_.Units != rvstuPixels)
                b += "\\richviewcbwtw" + num(tw(cell->BestWidth)) + "\\richviewcbhtw" +
                     num(tw(cell->BestHeight));
            else
                b += "\\richviewcbw" + num(cell->BestWidth) + "\\richviewcbh" +
                     num(cell->BestHeight);
        }
        if (cell->Rotation == 1) b += "\\cltxtbrl";
        if (cell->Rotation == 3) b += "\\cltxbtlr";
        b += border(
            "cl", t_.CellBorderStyle, t_.CellBorderWidth,
            cell->BorderColor != clNone ? cell->BorderColor : t_.CellBorderColor,
            cell->BorderLightColor != clNone ? cell->BorderLightColor : t_.CellBorderLightColor,
            cell->VisibleBorders, top, leftCol, cell);
        const TColor cc = cellColor(t_, r, leftCol, *cell);
        if (cc != clNone) b += "\\clcbpat" + num(sd_.RTFTables->GetColorIndex(cc));
        TRVCellVAlign va = cell->VAlign;
        // The default alignment is that of the row in which the cell starts, so a merged cell
        // keeps one alignment in all its rows.
        if (va == rvcVDefault) {
            va = t_.Rows[size_t(top)].CellVAlign();
        }
        if (va == rvcMiddle) b += "\\clvertalc";
        if (va == rvcBottom) b += "\\clvertalb";
        b += RVRTFExtraCode(d_, rv_rtfs_CellProps, &t_, r, c, false);
        // \cellx is the right edge of the cell measured from the margin, so the widths are summed
        // from column 0 and not from the cell's own left column.
        int span = 0;
        for (int k = 0; k <= last; ++k) span += widths_[size_t(k)];
        // With two columns of 100, padding 1, cell border 1 and spacing 2 in pixels, column 0
        // gives 106 pixels, or 1590 twips, plus half the spacing: 1605. The last column gives 208
        // pixels, or 3120, plus the full spacing: 3150. left_ is then added to both.
        int D = tw(span + last * hs + 2 * (t_.CellHPadding + t_.CellBorderWidth) + hs);
        if (hs > 0) D += last == cols - 1 ? tw(hs) : tw(hs) / 2;
        b += "\\cellx" + num(left_ + D);
    });
    put(s_, b);
}

// Each row is a group of its own: paragraph setup, cells, row definition, end of row. A table
// without rows or columns writes nothing.
void TableWriter::Write() {
    const int rows = t_.RowCount(), cols = t_.ColCount();
    if (rows == 0 || cols == 0) return;
    const bool nested = level_ > 0;
    for (int r = 0; r < rows; ++r) {
        QByteArray b = "{";
        if (hidden_) b += "\\v";
        b += "\\pard\\intbl";
        // A table inside a cell of an outer table has level_ 1 and is written as \itap2.
        if (nested) b += "\\itap" + num(level_ + 1);
        put(s_, b);
        // A top-level row has its definition both before and after the cells. A nested row has it
        // only after them, in the \nesttableprops destination.
        if (!nested) rowProps(r);
        eachCell(r, [&](TRVTableCellData& cell, int top, int leftCol, int) {
            put(s_, "{");
            // Rows reached by a vertical merge write an empty cell, because each \cellx of the
            // definition needs its own end-of-cell mark.
            if (top == r) {
                // The request travels through sd_ to the first cell starting in column 0. It
                // applies only to rows past HeadingRowCount: with one heading row, row 2 is the
                // first that can carry it.
                if (leftCol == 0 && r > t_.HeadingRowCount && t_.Rows[size_t(r)].PageBreakBefore)
                    sd_.SavePageBreakBeforePara = true;
                if (!RVSaveRTFDataToStream(cell, s_, level_ + 1, clNone, sd_, dt_, true, hidden_))
                    throw ERichViewError(QStringLiteral("Error writing a table cell"));
                // Cleared after each cell, so the other cells of the row and the text after the
                // table do not repeat the break.
                sd_.SavePageBreakBeforePara = false;
            }
            put(s_, nested ? "\\nestcell}" : "\\cell}");
        });
        if (nested) {
            put(s_, "{\\*\\nesttableprops");
            rowProps(r);
            put(s_, "\\nestrow}");
        } else {
            rowProps(r);
            put(s_, "\\row");
        }
        put(s_, "}");
    }
    // Makes the body writer treat the paragraph after the table as a first one again.
    if (sd_.Body) sd_.Body->FirstParagraph = true;
}

// ---- notes and boxes ----

QByteArray seqField(TCustomRVData& d, const TRVSeqItemInfo& q, TRVRTFSavingData& sd);

// Writes the note's mark in the text, followed by a \footnote group holding its document.
void saveNote(QIODevice& s, TCustomRVData& d, int itemNo, TRVRTFSavingData& sd, TRVRTFDocType dt,
              bool hidden) {
    // Notes are written only from the main text; in headers, notes and boxes they leave no output.
    if (dt != rvrtfdtMain) return;
    auto& n = static_cast<TCustomRVNoteItemInfo&>(*d.GetItem(itemNo));
    if (hidden) put(s, "{\\v");
    // A one-character format is a custom mark and is written as the label's text; otherwise \chftn
    // lets the reader number the note. saveLabel gets false because the hidden group is already
    // open here.
    if (n.NoteFormat.size() == 1)
        saveLabel(s, d, itemNo, sd, false);
    else
        put(s, "\\chftn");
    // RTF has no separate endnote destination: an endnote is a footnote with \ftnalt.
    put(s, QByteArray("{\\footnote") + (n.StyleNo == rvsEndnote ? "\\ftnalt " : "{}"));
    // Level 0 without completeDocument writes just the contents. The header tables of the outer
    // save stay in use through sd.
    if (n.Document &&
        !RVSaveRTFDataToStream(*n.Document, s, 0, clNone, sd, rvrtfdtNote, false, false))
        throw ERichViewError(QStringLiteral("Error writing a note"));
    put(s, "}");
    if (hidden) put(s, "}");
}

// Writes a sidenote or text box as a shape. A sidenote first gets its number as a SEQ field in the
// text; a text box has no number. The position is given twice, as \shp words and as \sp
// properties.
void saveBox(QIODevice& s, TCustomRVData& d, int itemNo, TRVRTFSavingData& sd, TRVRTFDocType dt) {
    // Relies on the order of TRVRTFDocType: the types from rvrtfdtNote on do not write boxes.
    if (dt >= rvrtfdtNote) return;
    auto& n = static_cast<TRVSidenoteItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    const bool textBox = n.StyleNo == rvsTextBox;
    const TRVBoxPosition& p = n.BoxPosition;
    const TRVBoxProperties& bp = n.BoxProperties;
    auto tw = [&](int v) { return st.ToTwips(v); };
    const int index = n.Counter;
    QByteArray b;
    // The bookmark around the number is the target of the REF field that saveNoteReference writes
    // inside the sidenote. Both build its name from the same counter, so the two must change
    // together.
    if (!textBox) {
        b += "{\\*\\bkmkstart _sidenote" + num(index) + "}";
        b += seqField(d, n, sd);
        b += "{\\*\\bkmkend _sidenote" + num(index) + "}";
    }
    // Local names for the ints stored in the box position. The tables and the vrel switch below
    // depend on these values.
    enum { hChar, hPage, hMain, hLeft, hRight, hInner, hOuter };
    enum { vLine, vPara, vPage, vMain, vTop, vBottom };
    enum { kAlign, kAbs, kPercent };
    // Only absolute offsets and fixed sizes go into the shape rectangle. Aligned, relative and
    // automatic ones become 0 here and are described by the properties below. A height that
    // follows the text starts from 100 pixels.
    const int left = p.HorizontalPositionKind == kAbs ? tw(p.HorizontalOffset) : 0;
    const int width = bp.WidthType == 0 ? tw(bp.Width) : 0;
    const int top = p.VerticalPositionKind == kAbs ? tw(p.VerticalOffset) : 0;
    const int height = bp.HeightType == 0 ? tw(bp.Height)
                       : bp.HeightType == 5
                           ? RVConvertLength(100, rvstuPixels, rvstuTwips, st.UnitsPixelsPerInch)
                           : 0;
    const bool below = p.PositionInText == 1;
    b += "{\\shp{\\*\\shpinst\\shpleft" + num(left);
    if (width > 0) b += "\\shpright" + num(left + width);
    b += "\\shptop" + num(top);
    if (height > 0) b += "\\shpbottom" + num(top + height);
    b += dt == rvrtfdtHeaderFooter ? "\\shpfhdr1" : "\\shpfhdr0";
    b += p.HorizontalAnchor == hPage || p.HorizontalAnchor == hLeft ? "\\shpbxpage"
                                                                    : "\\shpbxcolumn";
    // \shpbxignore and \shpbyignore tell readers that know the posrelh and posrelv properties to
    // use those in place of the \shpbx and \shpby words.
    b += "\\shpbxignore";
    const int va = p.VerticalAnchor;
    b += va == vLine || va == vPara ? "\\shpbypara" : va == vMain ? "\\shpbymargin" : "\\shpbypage";
    b += "\\shpbyignore\\shpwr3\\shpfblwtxt" + num(below ? 1 : 0);
    b += "\\shpfblwtxt0{\\sp{\\sn shapeType}{\\sv 202}}";
    auto sp = [&](const char* name, int v) {
        b += QByteArray("{\\sp{\\sn ") + name + "}{\\sv " + num(v) + "}}";
    };
    // Shape properties are measured in EMU, 635 to a twip: a padding of 75 twips is written as
    // 47625.
    sp("dxTextLeft", tw(bp.PaddingLeft) * 635);
    sp("dyTextTop", tw(bp.PaddingTop) * 635);
    sp("dxTextRight", tw(bp.PaddingRight) * 635);
    sp("dyTextBottom", tw(bp.PaddingBottom) * 635);
    if (bp.WidthType != 0) {
        static const int codes[] = {0, 1, 0, 2, 3, 4, 5};
        // The table turns WidthType into the code of the format, and the clamp keeps a stray value
        // inside it. The size itself is divided by 100, so a Width of 50000 is written as 500.
        sp("sizerelh", codes[std::clamp(bp.WidthType, 0, 6)]);
        sp("pctHoriz", int(std::lround(bp.Width / 100.0)));
    }
    // Type 5 lets the shape grow with its text, so no relative size is written for it.
    if (bp.HeightType == 5) {
        sp("fFitShapeToText", 1);
    } else if (bp.HeightType != 0) {
        static const int codes[] = {0, 1, 0, 2, 3};
        sp("sizerelv", codes[std::clamp(bp.HeightType, 0, 4)]);
        sp("pctVert", int(std::lround(bp.Height / 100.0)));
    }
    sp("fLayoutInCell", p.RelativeToCell ? 1 : 0);
    sp("fBehindDocument", below ? 1 : 0);
    static const int hrel[] = {3, 1, 0, 4, 5, 6, 7};
    sp("posrelh", hrel[std::clamp(p.HorizontalAnchor, 0, 6)]);
    int vrel = 0;
    switch (va) {
        case vLine:
            vrel = 3;
            break;
        case vPara:
            // An aligned box anchored to its paragraph takes the same code as one anchored to the
            // line.
            vrel = p.VerticalPositionKind == kAlign ? 3 : 2;
            break;
        case vPage:
            vrel = 1;
            break;
        case vMain:
            vrel = 0;
            break;
        case vTop:
            vrel = 4;
            break;
        default:
            vrel = 5;
    }
    sp("posrelv", vrel);
    // Zero stands for an absolute position, which the shape rectangle already holds. Alignments
    // are shifted by one to keep 0 free. A relative position is written only if the anchor is not
    // the character.
    if (p.HorizontalPositionKind == kAbs)
        sp("posh", 0);
    else if (p.HorizontalPositionKind == kAlign)
        sp("posh", p.HorizontalAlignment + 1);
    else if (p.HorizontalAnchor != hChar)
        sp("pctHorizPos", int(std::lround(p.HorizontalOffset / 100.0)));
    if (p.VerticalPositionKind == kAbs)
        sp("posv", 0);
    else if (p.VerticalPositionKind == kAlign)
        sp("posv", p.VerticalAlignment + 1);
    else if (va != vLine && va != vPara)
        sp("pctVertPos", int(std::lround(p.VerticalOffset / 100.0)));
    if (bp.Color == clNone) {
        sp("fFilled", 0);
    } else {
        sp("fFilled", 1);
        sp("fillColor", RVColorToRGB(bp.Color));
    }
    // A border needs a style, a width and a colour; if one is absent the line is switched off
    // explicitly.
    if (bp.BorderStyle != 0 && bp.BorderWidth != 0 && bp.BorderColor != clNone) {
        static const int codes[] = {0, 0, 1, 4, 3, 2};
        // The temporary border serves to compute the full thickness of multi-line styles, gaps
        // included.
        TRVBorder br;
        br.Style = TRVBorderStyle(std::clamp(bp.BorderStyle, 0, 5));
        br.Width = bp.BorderWidth;
        br.InternalWidth = bp.BorderInternalWidth;
        const int total = br.TotalWidth();
        sp("fLine", 1);
        sp("lineStyle", codes[int(br.Style)]);
        sp("lineColor", RVColorToRGB(bp.BorderColor));
        sp("lineWidth", tw(total) * 635);
    } else {
        sp("fLine", 0);
    }
    sp("anchorText", bp.ContentVAlign == 1 ? 1 : bp.ContentVAlign == 2 ? 2 : 0);
    b += "{\\shptxt";
    // The nested save writes straight to the stream, so the text gathered so far must go out
    // first.
    put(s, b);
    // References inside the box find their bookmark through this number. It is restored before the
    // error check, so an outer box keeps its own number even on failure.
    const int prev = sd.CurrentSidenote;
    sd.CurrentSidenote = index;
    const bool ok = !n.Document ||
                    RVSaveRTFDataToStream(*n.Document, s, 0, clNone, sd,
                                          textBox ? rvrtfdtTextBox : rvrtfdtSidenote, false, false);
    sd.CurrentSidenote = prev;
    if (!ok) throw ERichViewError(QStringLiteral("Error writing a text box"));
    // Closes the text and the \shpinst group, adds an empty fallback result for readers without
    // shape support, and closes the shape.
    put(s, "\\par}}{\\shprslt}}");
}

// Inside a note the reference is the automatic number; inside a sidenote it is a field pointing at
// the bookmark from saveBox. Other document types get nothing.
void saveNoteReference(QIODevice& s, TCustomRVData& d, int itemNo, TRVRTFSavingData& sd,
                       TRVRTFDocType dt, bool hidden) {
    if (dt == rvrtfdtNote) {
        put(s, hidden ? "{\\v\\chftn}" : "\\chftn ");
    } else if (dt == rvrtfdtSidenote) {
        // The field result shows the owning item's text, or the document's own note text when the
        // owner is not a note item.
        auto* owner = dynamic_cast<TCustomRVNoteItemInfo*>(d.OwnerItem);
        const QString text = owner ? owner->Text : d.GetNoteText();
        put(s, wrapHidden("{\\field{\\*\\fldinst REF _sidenote" + num(sd.CurrentSidenote) +
                              "}{\\fldrslt " +
                              EncodeRTFText(text, styleOf(d).DefCodePage,
                                            sd.Options.Has(rvrtfDuplicateUnicode)) +
                              "}}",
                          hidden));
    }
}

// ---- markers, fields, lines ----

void saveMarker(QIODevice& s, TCustomRVData& d, int itemNo, TRVRTFSavingData& sd) {
    // Writes the marker's visible text for readers that ignore list tables, then the list
    // reference for those that use them. A marker without a valid level writes nothing, and a
    // picture marker writes only its picture.
    auto& m = static_cast<TRVMarkerItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    int ln = 0;
    const TRVListLevel* lv = RVMarkerLevel(st, m, &ln);
    if (!lv) return;
    switch (lv->ListType) {
        case rvlstPicture:
            RVWriteRTFPicture(s, d, lv->Picture, lv->ImageWidth, lv->ImageHeight, -1, sd);
            return;
        case rvlstImageList:
        case rvlstImageListCounter:
            return;  // image lists are not part of this model
        default:
            break;
    }
    // Both override lists must be filled before list words are used; otherwise the marker is plain
    // text in an ordinary group.
    const bool lists = !sd.ListOverrideOffsetsList1.empty() && !sd.ListOverrideOffsetsList2.empty();
    put(s, lists ? "{\\listtext\\pard\\plain" : "{\\pard\\plain");
    if (lv->Font) RVWriteRTFMarkerFont(s, st, sd, *lv->Font);
    const QString text = lv->ListType == rvlstUnicodeBullet ? lv->MarkerFormat() : m.DisplayString;
    // The leading space ends the control word before it, so the marker text is not read as part of
    // that word.
    put(s, " " +
               EncodeRTFTextEx(text, st.DefCodePage, sd.Options.Has(rvrtfDuplicateUnicode), false,
                               false, false) +
               "\\tab}");
    if (lists && m.ListNo >= 0 && size_t(m.ListNo) < sd.ListOverrideOffsetsList1.size()) {
        int ls;
        // Each restarting marker moves on to the next override of its list. If the entry holds 4,
        // the first restart writes \ls5 and the second \ls6. The restarts were counted in
        // RVFillItemRTFTables, so both places must use the same test.
        if (RVRTFIsRestartMarker(st, m))
            ls = ++sd.ListOverrideOffsetsList1[size_t(m.ListNo)];
        else
            ls = sd.ListOverrideOffsetsList2[size_t(m.ListNo)];
        put(s, "\\ls" + num(ls) + "\\ilvl" + num(m.Level) + " ");
    }
}

// The backslash is doubled once for C++ and once for RTF, so the field itself sees a single one.
// Other number types get no switch and stay decimal.
QByteArray seqFormatSwitch(TRVSeqType t) {
    switch (t) {
        case rvseqLowerAlpha:
            return " \\\\* alphabetic";
        case rvseqUpperAlpha:
            return " \\\\* ALPHABETIC";
        case rvseqLowerRoman:
            return " \\\\* roman";
        case rvseqUpperRoman:
            return " \\\\* ROMAN";
        default:
            return {};
    }
}

// Builds a SEQ field whose stored result is the item's current text. Reset adds the \r switch with
// the starting number, so the reader restarts the sequence there.
QByteArray seqField(TCustomRVData& d, const TRVSeqItemInfo& q, TRVRTFSavingData& sd) {
    const TRVStyle& st = styleOf(d);
    const bool dup = sd.Options.Has(rvrtfDuplicateUnicode);
    const QByteArray b =
        "{\\field{\\*\\fldinst {SEQ " + EncodeRTFText(q.SeqName, st.DefCodePage, dup) +
        seqFormatSwitch(q.NumberType) + (q.Reset ? " \\\\r " + num(q.StartFrom) : QByteArray()) +
        " \\\\* MERGEFORMAT }}{\\fldrslt {" + EncodeRTFText(q.Text, st.DefCodePage, dup) + "}}}";
    return b;
}

// RTF has no rule item, so the line is the bottom border of an empty paragraph with a small font.
void saveBreak(QIODevice& s, TCustomRVData& d, int itemNo, int level, TRVRTFSavingData& sd,
               bool hidden) {
    auto& br = static_cast<TRVBreakItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    // \pard also clears table membership, so inside a cell the nesting words are repeated after
    // both \pard words. The second \pard keeps the border off the next paragraph.
    const QByteArray T = level == 0   ? QByteArray()
                         : level == 1 ? QByteArray("\\intbl\\itap1")
                                      : "\\itap" + num(level);
    // Colour index 0 is the reader's automatic colour.
    const int ci = br.Color == clNone ? 0 : sd.RTFTables->GetColorIndex(br.Color);
    // The line is at least 5 twips wide, so a LineWidth of 0 still shows.
    const int w = std::max(st.ToTwips(br.LineWidth), 5);
    put(s, wrapHidden("\\pard" + T + "\\plain\\fs6\\brdrb\\brdrs\\brdrw" + num(w) + "\\brdrcf" +
                          num(ci) + "\\par\\pard" + T,
                      hidden));
}

void savePicture(QIODevice& s, TCustomRVData& d, int itemNo, TRVRTFSavingData& sd, bool hidden) {
    auto& g = static_cast<TRVGraphicItemInfo&>(*d.GetItem(itemNo));
    // Returning before any brace is written leaves no empty border or hidden group for a missing
    // picture.
    if (!g.Image || g.Image->Empty()) return;
    const QByteArray border = borderGroupOpen(d, g, sd);
    if (hidden) put(s, "{\\v");
    put(s, border);
    RVWriteRTFPicture(s, d, g.Image, g.ImageWidth, g.ImageHeight, -1, sd);
    if (!border.isEmpty()) put(s, "}");
    if (hidden) put(s, "}");
}

}  // namespace

// The collecting pass for one item. With null tables it only counts list restarts. An item kind
// whose writer looks up a colour needs a matching case here.
void RVFillItemRTFTables(TCustomRVItemInfo& item, TRVRTFTables* tables, std::vector<int>& counts,
                         TCustomRVData& data) {
    switch (item.StyleNo) {
        case rvsTable:
            fillTable(static_cast<TRVTableItemInfo&>(item), tables, counts);
            return;
        case rvsFootnote:
        case rvsEndnote:
        case rvsSidenote:
        case rvsTextBox: {
            auto& n = static_cast<TCustomRVNoteItemInfo&>(item);
            addBorderColorOfRect(tables, n);
            if (n.Document) FillRTFTables(*n.Document, tables, counts);
            return;
        }
        case rvsLabel:
        case rvsSequence:
        case rvsPageNumber:
        case rvsPageCount:
        case rvsPicture:
        case rvsHotPicture:
        case rvsBullet:
        case rvsHotspot:
            addBorderColorOfRect(tables, static_cast<TRVRectItemInfo&>(item));
            return;
        case rvsNoteReference:
        case rvsTab:
        case rvsComponent:
            return;
        case rvsListMarker: {
            auto& m = static_cast<TRVMarkerItemInfo&>(item);
            const TRVStyle* st = data.GetRVStyle();
            // A negative ListNo turns into a huge size_t and fails the bounds test too.
            if (st && RVRTFIsRestartMarker(*st, m) && size_t(m.ListNo) < counts.size())
                ++counts[size_t(m.ListNo)];
            return;
        }
        case rvsBreak:
            if (tables) tables->AddColor(static_cast<TRVBreakItemInfo&>(item).Color);
            return;
        default:
            if (tables) {
                item.FillRTFTables(*tables, counts, data);
            } else {
                // The item's own method needs real tables, so when only counting, its
                // sub-documents are walked directly.
                for (TCustomRVData* sub : item.GetSubRVDataList())
                    if (sub) FillRTFTables(*sub, nullptr, counts);
            }
    }
}

// Sends an item to its writer; level is the table nesting depth and dt the kind of document being
// written, which decides whether notes, boxes and references appear.
void RVSaveItemToRTF(QIODevice& s, TCustomRVData& d, int itemNo, int level, TRVRTFSavingData& sd,
                     TRVRTFDocType dt, bool hiddenParent) {
    TCustomRVItemInfo& item = *d.GetItem(itemNo);
    const bool hidden = hiddenItem(d, itemNo, hiddenParent);
    switch (item.StyleNo) {
        case rvsPicture:
        case rvsHotPicture:
            savePicture(s, d, itemNo, sd, hidden);
            return;
        case rvsBullet:
        case rvsHotspot:
            return;  // image lists are not part of this model
        case rvsComponent: {
            // The text comes from the application's event; without a handler, or with an empty
            // answer, the component leaves no trace.
            QString text;
            if (TRVDataRootEvents* ev = d.GetRootEvents())
                if (ev->OnSaveComponentToFile)
                    text = ev->OnSaveComponentToFile(sd.Path, item, d, itemNo, rvsfRTF);
            if (!text.isEmpty()) put(s, wrapHidden(RVRTFCodePageBytes(text, 0), hidden));
            return;
        }
        case rvsBreak:
            saveBreak(s, d, itemNo, level, sd, hidden);
            return;
        case rvsTab:
            put(s, hidden ? "{\\v\\tab}" : "\\tab ");
            return;
        case rvsListMarker:
            saveMarker(s, d, itemNo, sd);
            return;
        case rvsTable: {
            // Gets the parent's flag rather than the combined one, as the constructor adds the
            // table's own.
            TableWriter w(s, d, itemNo, level, sd, dt, hiddenParent);
            w.Write();
            return;
        }
        case rvsFootnote:
        case rvsEndnote:
            saveNote(s, d, itemNo, sd, dt, hidden);
            return;
        case rvsSidenote:
        case rvsTextBox:
            saveBox(s, d, itemNo, sd, dt);
            return;
        case rvsNoteReference:
            saveNoteReference(s, d, itemNo, sd, dt, hidden);
            return;
        case rvsSequence:
            put(s, wrapHidden(seqField(d, static_cast<TRVSeqItemInfo&>(item), sd), hidden));
            return;
        case rvsPageNumber: {
            auto& l = static_cast<TRVLabelItemInfo&>(item);
            // The stored field result is shown until the reader recomputes the page; an item
            // without text shows 1.
            const QString text = l.Text.isEmpty() ? QStringLiteral("1") : l.Text;
            put(s, wrapHidden(
                       "{\\field\\fldedit{\\*\\fldinst {PAGE  \\\\* MERGEFORMAT }}{\\fldrslt {" +
                           EncodeRTFText(text, styleOf(d).DefCodePage,
                                         sd.Options.Has(rvrtfDuplicateUnicode)) +
                           "}}}",
                       hidden));
            return;
        }
        case rvsPageCount:
            // The total is not known while writing, so a question mark stands in until the reader
            // updates the field.
            put(s, wrapHidden("{\\field\\fldedit{\\*\\fldinst {NUMPAGES  \\\\* MERGEFORMAT "
                              "}}{\\fldrslt {?}}}",
                              hidden));
            return;
        case rvsLabel:
            saveLabel(s, d, itemNo, sd, hidden);
            return;
        default:
            // Other kinds of item write themselves and get the parent's hidden flag, not the
            // combined one.
            item.SaveRTF(s, d, itemNo, level, sd, dt, hiddenParent);
    }
}

// Lets other item writers reuse the picture output. The item must be a TRVGraphicItemInfo, because
// savePicture casts it unchecked.
void RVSavePictureToRTF(QIODevice& stream, TCustomRVData& data, int itemNo, TRVRTFSavingData& sd,
                        bool hiddenParent) {
    savePicture(stream, data, itemNo, sd, hiddenItem(data, itemNo, hiddenParent));
}

void RVFillPictureRTFTables(const TRVRectItemInfo& item, TRVRTFTables& tables) {
    addBorderColorOfRect(&tables, item);
}

// Takes hidden as the final state, unlike RVSavePictureToRTF, which combines the parent's flag
// with the item's own.
void RVSaveLabelToRTF(QIODevice& stream, TCustomRVData& data, int itemNo, TRVRTFSavingData& sd,
                      bool hidden) {
    saveLabel(stream, data, itemNo, sd, hidden);
}

}  // namespace fxn

/*
 * Appends one table item to the output as a w:tbl element. TableWriter works out the column widths
 * and whether cells are spaced when it is built, then Write emits the table properties, the column
 * grid and the rows in that order. The table's borders have to come before any cell: writing them
 * sets insideRules_, which cellProps reads to leave out cell borders the table already draws. Cell
 * contents go through SaveOOXMLDocumentToStream into the same buffer, and a row's page break
 * reaches it as a flag in the shared saving data.
 */
#include "richtext/RVDocXTables.h"

#include <algorithm>
#include <cmath>

#include "richtext/RVDocX.h"
#include "richtext/RVDocXBody.h"
#include "richtext/RVRTFItems.h"

namespace fxn {

namespace {

// Compared as plain ints with the table's BorderStyle and CellBorderStyle, so the order counts:
// rvtbRaised is 0, rvtbLoweredColor is 4.
enum { rvtbRaised, rvtbLowered, rvtbColor, rvtbRaisedColor, rvtbLoweredColor };

QByteArray num(qint64 v) {
    return QByteArray::number(v);
}

class TableWriter {
public:
    TableWriter(TRVTableItemInfo& t, TCustomRVData& d, QByteArray& out, TRVDocXSavingData& sd,
                bool hiddenParent)
        : t_(t), d_(d), out_(out), sd_(sd), st_(d.GetRVStyle()), hidden_(hiddenParent || t.Hidden) {
        // Without a style sheet, lengths are taken as pixels at 96 per inch.
        const int ppi = st_ ? st_->UnitsPixelsPerInch : 96;
        const int docWidth = RVConvertLength(600, rvstuPixels, st_ ? st_->Units : rvstuPixels, ppi);
        widths_ = t_.GetColumnWidths(docWidth);
        // The format has one spacing value, so both gaps are averaged and halved: 30 and 30 twips
        // give 15. A value that rounds to 0 counts as no spacing, and borderSet then merges the
        // table's frame with the outer cell borders.
        spacing_ = std::llround(double(tw(t_.CellHSpacing) + tw(t_.CellVSpacing)) / 4.0) != 0;
    }

    void Write() {
        const int rows = t_.RowCount(), cols = t_.ColCount();
        if (rows <= 0 || cols <= 0) return;
        out_ += "<w:tbl>";
        tableProps();
        grid();
        for (int r = 0; r < rows; ++r) {
            out_ += "<w:tr>";
            rowProps(r);
            for (int c = 0; c < cols; ++c) {
                int top = r, left = c;
                TRVTableCellData* main = t_.GetCellCovering(r, c, &top, &left);
                if (main && left != c) continue;  // covered by a horizontal merge
                out_ += "<w:tc>";
                if (!main) {
                    // A position no cell covers still needs a w:tc, and a w:tc needs at least one
                    // paragraph.
                    out_ += "<w:p/></w:tc>";
                    continue;
                }
                cellProps(r, c, top, *main);
                // A vertically merged cell puts its content in its first row; the rows below
                // repeat its properties around an empty paragraph.
                if (top == r) {
                    // The break travels through sd_ into the content of column 0. The first row
                    // after the heading rows gets none: with one heading row, row 2 is the first
                    // that can. The flag is cleared after the content so that it cannot reach the
                    // next cell.
                    if (c == 0 && r > t_.HeadingRowCount && t_.Rows[size_t(r)].PageBreakBefore)
                        sd_.SavePageBreakBeforePara = true;
                    SaveOOXMLDocumentToStream(*main, out_, sd_, false, true, hidden_);
                    sd_.SavePageBreakBeforePara = false;
                } else {
                    out_ += "<w:p/>";
                }
                out_ += "</w:tc>";
                // Moves to the last column of the merged cell: column 1 with ColSpan 3 sets c to
                // 3, and the loop goes on at 4. A ColSpan of 0 counts as 1.
                c = std::max(c, left + std::max(1, main->ColSpan) - 1);
            }
            // The table's own checkpoint is written once, inside the first row behind its cells.
            if (r == 0) out_ += OOXMLCheckpoint(t_.Checkpoint.get(), sd_);
            out_ += "</w:tr>";
        }
        out_ += "</w:tbl>";
    }

private:
    qint64 tw(int v) const { return OOXMLTwips(st_, v); }
    // Border sizes are in eighths of a point and a point is 20 twips, so 15 twips give 6. Negative
    // widths become 0.
    qint64 eighths(int v) const { return std::max<qint64>(0, std::llround(tw(v) * 8 / 20.0)); }
    // Null without a style sheet or with ParaNo out of range; the table then gets neither
    // alignment nor indent.
    const TCustomRVParaInfo* para() const {
        if (!st_ || t_.ParaNo < 0 || t_.ParaNo >= int(st_->ParaStyles.size())) return nullptr;
        return &st_->ParaStyles[size_t(t_.ParaNo)];
    }
    int formattedWidth() const {
        int w = 0;
        for (int x : widths_) w += x;
        return w + 2 * t_.BorderWidth + 2 * t_.BorderHSpacing +
               std::max(0, t_.ColCount() - 1) * t_.CellHSpacing;
    }
    static QByteArray shd(TColor c) {
        return "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + OOXMLColor(c, true) + "\"/>";
    }

    void tableProps() {
        QByteArray p = "<w:tblPr><w:tblW w:w=\"";
        if (t_.BestWidth == 0) {
            p += num(tw(formattedWidth())) + "\" w:type=\"dxa\"/>";
        } else if (t_.BestWidth < 0) {
            // A negative BestWidth is a percentage, written in fiftieths of a percent: -50 gives
            // 2500. Widening to qint64 first keeps the negation and product from overflowing an
            // int.
            p += num(-qint64(t_.BestWidth) * 50) + "\" w:type=\"pct\"/>";
        } else {
            qint64 w = tw(t_.BestWidth + 2 * t_.BorderWidth);
            const qint64 gaps = tw(t_.CellHSpacing * (t_.ColCount() + 1));
            // Only negative spacing changes the width: at 15 twips a unit, three columns with
            // spacing -1 give gaps of -60, and w grows by 60.
            if (gaps < 1) w -= gaps;
            p += num(std::max<qint64>(1, w)) + "\" w:type=\"dxa\"/>";
        }
        if (const TCustomRVParaInfo* pi = para()) {
            if (pi->Alignment == rvaRight) p += "<w:jc w:val=\"right\"/>";
            if (pi->Alignment == rvaCenter) p += "<w:jc w:val=\"center\"/>";
        }
        // Fixed layout keeps the word processor from resizing columns to their contents.
        if (!(t_.Options & rvtoRTFAllowAutofit)) p += "<w:tblLayout w:type=\"fixed\"/>";
        // Must run before the first cellProps, since this call decides insideRules_.
        p += borderSet(false, t_.BorderWidth, t_.BorderStyle, t_.BorderColor, t_.BorderLightColor,
                       t_.VisibleBorders);
        const QByteArray v = num(tw(t_.CellVPadding)), h = num(tw(t_.CellHPadding));
        p += "<w:tblCellMar><w:top w:w=\"" + v + "\" w:type=\"dxa\"/><w:left w:w=\"" + h +
             "\" w:type=\"dxa\"/><w:bottom w:w=\"" + v + "\" w:type=\"dxa\"/><w:right w:w=\"" + h +
             "\" w:type=\"dxa\"/></w:tblCellMar>";
        if (spacing_)
            p += "<w:tblCellSpacing w:w=\"" +
                 num(std::llround(double(tw(t_.CellHSpacing + t_.CellVSpacing)) / 4.0)) +
                 "\" w:type=\"dxa\"/>";
        if (const TCustomRVParaInfo* pi = para(); pi && pi->LeftIndent)
            p += "<w:tblInd w:w=\"" + num(tw(pi->LeftIndent)) + "\" w:type=\"dxa\"/>";
        if (t_.Color != clNone) p += shd(t_.Color);
        // The two indexes are column and row: -1, -1 stands for the whole table, while rows pass
        // -1 and r, cells c and r.
        p += OOXMLExtraCode(d_, rv_docxs_TableProps, &t_, -1, -1);
        out_ += p + "</w:tblPr>";
    }

    void grid() {
        out_ += "<w:tblGrid>";
        const int cols = int(widths_.size());
        // Each column includes one gap, but there is one gap more than columns, so the outer two
        // take half of it each: three columns with a gap of 30 take 45, 30 and 45. Negative
        // spacing narrows the columns without this correction.
        const qint64 sp = t_.CellHSpacing > 0 ? tw(t_.CellHSpacing) : 0;
        for (int c = 0; c < cols; ++c) {
            qint64 w = tw(widths_[size_t(c)] + 2 * t_.CellHPadding + 2 * t_.CellBorderWidth +
                          t_.CellHSpacing);
            if (sp > 0) {
                if (cols == 1)
                    w += sp;
                else if (c == 0 || c == cols - 1)
                    w += sp / 2;
            }
            out_ += "<w:gridCol w:w=\"" + num(std::max<qint64>(0, w)) + "\"/>";
        }
        out_ += "</w:tblGrid>";
    }

    void rowProps(int r) {
        QByteArray p;
        const TRVTableRow& row = t_.Rows[size_t(r)];
        if (r < t_.HeadingRowCount) p += "<w:tblHeader/>";
        if (row.KeepTogether) p += "<w:cantSplit/>";
        int height = 0;
        // Cells spanning several rows are left out, as their height does not belong to this row
        // alone. The result is a minimum, so taller content still fits.
        for (const auto& cell : row.Cells)
            if (cell && cell->RowSpan <= 1) height = std::max(height, cell->BestHeight);
        if (height > 0) p += "<w:trHeight w:val=\"" + num(tw(height)) + "\" w:hRule=\"atLeast\"/>";
        if (hidden_) p += "<w:hidden/>";
        p += OOXMLExtraCode(d_, rv_docxs_RowProps, &t_, -1, r);
        if (!p.isEmpty()) out_ += "<w:trPr>" + p + "</w:trPr>";
    }

    // The width of the columns a cell spans, in style units.
    int spannedWidth(int c, const TRVTableCellData& cell) const {
        int w = 0;
        // A span is cut at the last column: c 1 with ColSpan 3 in a three-column table gives last
        // 3, two columns with one gap between them.
        const int last = std::min(int(widths_.size()), c + std::max(1, cell.ColSpan));
        for (int k = c; k < last; ++k) w += widths_[size_t(k)];
        return w + (last - c - 1) * t_.CellHSpacing + (last - c) * 2 * t_.CellHPadding;
    }

    // In the rows below mainRow, cell is still the merged cell, so width, span and borders repeat
    // in each row and the merged pieces line up.
    void cellProps(int r, int c, int mainRow, const TRVTableCellData& cell) {
        QByteArray p;
        if (r != mainRow)
            p += "<w:vMerge/>";
        else if (cell.RowSpan > 1)
            p += "<w:vMerge w:val=\"restart\"/>";
        if (cell.BestWidth != 0) {
            qint64 w;
            QByteArray type = "dxa";
            if (cell.BestWidth < 0) {
                w = -qint64(cell.BestWidth) * 50;
                type = "pct";
            } else {
                // With the option the cell's own width is written, plus padding and border on both
                // sides; otherwise BestWidth only says that a width is wanted, and its value comes
                // from the spanned columns.
                w = (t_.Options & rvtoRTFSaveCellPixelBestWidth)
                        ? tw(cell.BestWidth + 2 * (t_.CellHPadding + t_.CellBorderWidth))
                        : tw(spannedWidth(c, cell)) + 2 * tw(t_.CellBorderWidth);
                if (t_.CellHSpacing < 0) w += tw(t_.CellHSpacing);
            }
            p += "<w:tcW w:w=\"" + num(w) + "\" w:type=\"" + type + "\"/>";
        }
        if (cell.ColSpan > 1) p += "<w:gridSpan w:val=\"" + num(cell.ColSpan) + "\"/>";
        // Cells that look just like the table's inside rules write no borders of their own. A
        // negative CellBorderWidth still enters, and borderSet then writes all four sides as nil.
        if (t_.CellBorderWidth != 0 && (!insideRules_ || differsFromRules(cell)))
            p += borderSet(
                true, t_.CellBorderWidth, t_.CellBorderStyle,
                cell.BorderColor != clNone ? cell.BorderColor : t_.CellBorderColor,
                cell.BorderLightColor != clNone ? cell.BorderLightColor : t_.CellBorderLightColor,
                cell.VisibleBorders);
        if (r == mainRow) {
            TRVCellVAlign va = cell.VAlign;
            // A cell without its own alignment takes the row's; top alignment writes no element.
            if (va == rvcVDefault) va = t_.Rows[size_t(r)].CellVAlign();
            if (va == rvcMiddle) p += "<w:vAlign w:val=\"center\"/>";
            if (va == rvcBottom) p += "<w:vAlign w:val=\"bottom\"/>";
            if (cell.Rotation == 1) p += "<w:textDirection w:val=\"tbRl\"/>";
            if (cell.Rotation == 3) p += "<w:textDirection w:val=\"btLr\"/>";
            // A cell without a colour repeats the table's.
            const TColor color = cell.Color != clNone ? cell.Color : t_.Color;
            if (color != clNone) p += shd(color);
            p += OOXMLExtraCode(d_, rv_docxs_CellProps, &t_, c, r);
        }
        if (!p.isEmpty()) out_ += "<w:tcPr>" + p + "</w:tcPr>";
    }

    // True when the inside rules would draw this cell wrongly: a hidden side, a 3D look, or a
    // colour of its own. The light colour counts only in the two coloured 3D styles, because
    // borderSet uses it in no other.
    bool differsFromRules(const TRVTableCellData& cell) const {
        const TRVBooleanRect& v = cell.VisibleBorders;
        if (!(v.Left && v.Top && v.Right && v.Bottom)) return true;
        const int s = t_.CellBorderStyle;
        if (s == rvtbRaised || s == rvtbLowered) return true;
        const bool colored3D = s == rvtbRaisedColor || s == rvtbLoweredColor;
        if (colored3D && t_.CellBorderColor != t_.CellBorderLightColor) return true;
        if (cell.BorderColor != clNone && cell.BorderColor != t_.CellBorderColor) return true;
        if (colored3D && cell.BorderLightColor != clNone &&
            cell.BorderLightColor != t_.CellBorderLightColor)
            return true;
        return false;
    }

    // Whether some cell along a side of the table shows that side (0 left, 1 top, 2 right,
    // 3 bottom).
    bool cellShowsSide(int side) const {
        const int rows = t_.RowCount(), cols = t_.ColCount();
        auto shows = [&](const TRVTableCellData* cell) {
            if (!cell) return false;
            const TRVBooleanRect& v = cell->VisibleBorders;
            return side == 0 ? v.Left : side == 1 ? v.Top : side == 2 ? v.Right : v.Bottom;
        };
        if (side == 0)
            for (int r = 0; r < rows; ++r)
                if (shows(t_.Cell(r, 0))) return true;
        if (side == 1)
            for (int c = 0; c < cols; ++c)
                if (shows(t_.Cell(0, c))) return true;
        // A merged cell reaching the right or bottom side may start further in, so the covering
        // cell is asked: in three columns, one at column 1 with ColSpan 2 owns the right side.
        if (side == 2)
            for (int r = 0; r < rows; ++r)
                if (shows(t_.GetCellCovering(r, cols - 1))) return true;
        if (side == 3)
            for (int c = 0; c < cols; ++c)
                if (shows(t_.GetCellCovering(rows - 1, c))) return true;
        return false;
    }

    // Builds w:tcBorders in cell mode, else w:tblBorders; k is the main colour, l the light one, v
    // the visible sides. The arrays below share the order of names: left, top, right, bottom.
    QByteArray borderSet(bool cellMode, int w, int style, TColor k, TColor l,
                         const TRVBooleanRect& v) {
        static const char* const names[] = {"left", "top", "right", "bottom"};
        QByteArray r;
        if (w <= 0 && cellMode) {
            for (const char* n : names) r += QByteArray("<w:") + n + " w:val=\"nil\"/>";
            return "<w:tcBorders>" + r + "</w:tcBorders>";
        }
        if (w > 0) {
            const qint64 c = eighths(w);
            qint64 sizes[4] = {c, c, c, c};
            // Without spacing, frame and outer cell border become one line as thick as both and
            // the space between: widths 1 and 1 with spacing 2 make 4 pixels, which is 60 twips or
            // 24 eighths at 96 per inch.
            if (!cellMode && !spacing_) {
                const bool vert = t_.BorderWidth >= 1 && (v.Top || v.Bottom);
                const bool horz = t_.BorderWidth >= 1 && (v.Left || v.Right);
                const qint64 tb =
                    vert ? eighths(t_.CellBorderWidth + t_.BorderWidth + t_.BorderVSpacing) : c;
                const qint64 lr =
                    horz ? eighths(t_.CellBorderWidth + t_.BorderWidth + t_.BorderHSpacing) : c;
                sizes[0] = sizes[2] = std::max<qint64>(0, lr);
                sizes[1] = sizes[3] = std::max<qint64>(0, tb);
            }
            TColor colors[4] = {k, k, k, k};
            // Light falls from the top left: raised styles lighten left and top, lowered ones
            // right and bottom.
            if (style == rvtbRaisedColor) colors[0] = colors[1] = l;
            if (style == rvtbLoweredColor) colors[2] = colors[3] = l;
            const bool shown[4] = {v.Left, v.Top, v.Right, v.Bottom};
            for (int s = 0; s < 4; ++s) {
                // A hidden table side is still drawn when a cell along it shows its border there,
                // as the two share one line.
                const bool drawn = shown[s] || (!cellMode && !spacing_ && t_.CellBorderWidth > 0 &&
                                                cellShowsSide(s));
                if (!drawn) {
                    // A cell must say nil to override the table's inside rules; a table side can
                    // simply be left out.
                    if (cellMode) r += QByteArray("<w:") + names[s] + " w:val=\"nil\"/>";
                    continue;
                }
                r += QByteArray("<w:") + names[s];
                if (style == rvtbRaised)
                    r += " w:val=\"outset\" w:sz=\"" + num(sizes[s]) + "\"/>";
                else if (style == rvtbLowered)
                    r += " w:val=\"inset\" w:sz=\"" + num(sizes[s]) + "\"/>";
                else
                    r += " w:val=\"single\" w:sz=\"" + num(sizes[s]) + "\" w:color=\"" +
                         OOXMLColor(colors[s], true) + "\"/>";
            }
        }
        // Inside rules have one colour for the whole table, so they are used only when the cell
        // borders are plain or both 3D colours are equal. They are written even if the table
        // itself has no frame.
        if (!cellMode && t_.CellBorderWidth > 0 && t_.CellBorderColor != clNone &&
            (t_.CellBorderStyle == rvtbColor ||
             ((t_.CellBorderStyle == rvtbRaisedColor || t_.CellBorderStyle == rvtbLoweredColor) &&
              t_.CellBorderColor == t_.CellBorderLightColor))) {
            const QByteArray rule = " w:val=\"single\" w:sz=\"" + num(eighths(t_.CellBorderWidth)) +
                                    "\" w:color=\"" + OOXMLColor(t_.CellBorderColor, true) + "\"/>";
            r += "<w:insideH" + rule + "<w:insideV" + rule;
            insideRules_ = true;
        }
        // Empty when there is nothing to draw, so no empty element is written.
        if (r.isEmpty()) return r;
        return cellMode ? "<w:tcBorders>" + r + "</w:tcBorders>"
                        : "<w:tblBorders>" + r + "</w:tblBorders>";
    }

    TRVTableItemInfo& t_;
    TCustomRVData& d_;
    QByteArray& out_;
    TRVDocXSavingData& sd_;
    const TRVStyle* st_;
    bool hidden_;
    bool spacing_ = false;
    // Set by borderSet in table mode, read by cellProps.
    bool insideRules_ = false;
    std::vector<int> widths_;
};

}  // namespace

void SaveOOXMLTable(TRVTableItemInfo& table, TCustomRVData& data, QByteArray& out,
                    TRVDocXSavingData& sd, bool hiddenParent) {
    // A new writer for each table, so insideRules_ starts false and the widths are its own.
    TableWriter(table, data, out, sd, hiddenParent).Write();
}

}  // namespace fxn

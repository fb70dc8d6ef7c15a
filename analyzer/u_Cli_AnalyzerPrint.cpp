/*
 * Lays out the analyzer's reports as fixed paper pages and draws them. The constructor does all
 * the layout: it collects the reports in print order, measures their columns and cuts the tables
 * into pages, so the page count is known before anything is drawn. A page entry holds a report's
 * index and a range of its lines, and PaintPage draws one such entry in points from that stored
 * layout. Print and WritePdf both walk the page indexes through PaintPage and differ in the
 * device, the scale and how the result is stored.
 */
#include "analyzer/u_Cli_AnalyzerPrint.h"
#include "platform/files/SaveFile.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

#include "pdf/PdfWriter.h"
#include "pdf/PdfPageRecordPlayer.h"
#include "platform/pagerecord/PageRecorder.h"

namespace fxn {

namespace {

using P = TFxnAnalyzerPage;

QString tr(const char* aText) {
    return QCoreApplication::translate("TwinAnalyzer", aText);
}

// Sizes in points.
constexpr double kTitleSize = 16, kTextSize = 9, kSmallSize = 8, kCoverSize = 28;
constexpr double kRowHeight = 14, kTitleHeight = 30, kCellPad = 3, kDetailIndent = 14;
constexpr double kMaxColumn = 260;
// Columns are measured over the first rows only: long reports cost no more than short ones.
constexpr size_t kMeasuredRows = 400;

// The size is set in pixels because one drawing unit is one point here. A point size would be
// converted again by the resolution of each device, and the text would no longer match the
// measured widths. Fractions are cut off by the conversion to int.
QFont font(double aSize, bool isBold = false, bool isItalic = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(aSize));
    f.setBold(isBold);
    f.setItalic(isItalic);
    return f;
}

// Text measured as a page at one pixel per point shows it, whatever device draws it later.
QFontMetricsF metrics(const QFont& aFont) {
    // Kept to the end of the process: nothing of it runs at exit, after the application.
    static auto* device =
        new pagerecord::TPageRecorder(QSizeF(kFxnAnalyzerPaperWidth, kFxnAnalyzerPaperHeight), 72);
    return QFontMetricsF(aFont, device);
}

// Shortens a text with an ellipsis so that it stays in its cell. The measure is the same one that
// set the column widths, so a text that defined its column's width is not cut unless the column
// was capped or scaled down.
QString elided(const QFont& aFont, const QString& aText, double aWidth) {
    return metrics(aFont).elidedText(aText, Qt::ElideRight, aWidth);
}

// The area inside the margins: 612 - 2 * 36 = 540 wide and 792 - 2 * 36 = 720 high, starting at
// (36, 36). Tables, cover and chart are placed in it, while the header and footer lie outside it.
QRectF body() {
    return {kFxnAnalyzerMargin, kFxnAnalyzerMargin, kFxnAnalyzerPaperWidth - 2 * kFxnAnalyzerMargin,
            kFxnAnalyzerPaperHeight - 2 * kFxnAnalyzerMargin};
}

}  // namespace

QString TFxnAnalyzerPrint::PrintTitle() {
    return tr("Folionix Project Analyzer Report");
}
QString TFxnAnalyzerPrint::PdfTitle() {
    return QStringLiteral("Folionix Project Analyzer");
}

// The logic is read during construction and no reference to it is kept: texts and shown rows are
// copied, so a filter changed later does not alter this print. The chart painter is kept and runs
// when its page is drawn, so what it refers to must still exist then.
TFxnAnalyzerPrint::TFxnAnalyzerPrint(const TFxnAnalyzerWindowLogic& aLogic, const QImage& anIcon,
                                     TChartPainter aChart, bool allPages, TFxnAnalyzerPage aCurrent)
    : FIcon(anIcon), FChart(std::move(aChart)) {
    auto add = [&](P aPage) {
        switch (aPage) {
            case P::apGeneral: {
                const TFxnReportPage general = aLogic.General().Page();
                // No row list is passed, which makes addTable take all rows in their own order.
                addTable(aLogic, general, nullptr, false);
                // Category rows (no value) stand out.
                for (Line& l : FReports.back().Lines)
                    l.Bold = l.Cells.size() > 1 && l.Cells[1].isEmpty();
                break;
            }
            case P::apCharts: {
                Report r;
                r.Kind = TKind::Chart;
                r.Title = tr("Charts");
                FReports.push_back(std::move(r));
                break;
            }
            // The remaining pages are grids. They print the rows their filter leaves, in that
            // order, and for the keywords the linked topics are added.
            default:
                addTable(aLogic, aLogic.Report(aPage), &aLogic.ShownRows(aPage),
                         aPage == P::apKeywords);
        }
    };
    if (allPages) {
        Report cover;
        cover.Kind = TKind::Cover;
        cover.Title = tr("Cover");
        FReports.push_back(std::move(cover));
        // The page order is the numeric order of the enum, whose values must therefore run from 0
        // without gaps.
        for (int p = 0; p < kFxnAnalyzerPageCount; ++p) add(P(p));
    } else {
        add(aCurrent);
    }
    // Must come last, as the page ranges are computed from the finished line lists.
    paginate();
}

// Copies the visible columns of a page into lines of text, then fixes the column widths. aShown
// lists the row indexes to print, and null stands for all rows.
void TFxnAnalyzerPrint::addTable(const TFxnAnalyzerWindowLogic& aLogic, const TFxnReportPage& aPage,
                                 const std::vector<size_t>* aShown, bool withKeywords) {
    Report r;
    r.Title = aPage.Caption;
    std::vector<size_t> columns;
    for (size_t c = 0; c < aPage.Columns.size(); ++c)
        if (aPage.Columns[c].Visible) columns.push_back(c);
    // Captions stays empty for a page without them, and that emptiness is what paginate and
    // paintTable test to leave out the caption row. Both must agree, or the lines would not fit
    // the room counted for them.
    if (aPage.HasCaptions)
        for (size_t c : columns) r.Captions << aPage.Columns[c].Caption;
    // -1 switches the linked topics off, both for other pages and for a page without an Id column.
    const int idColumn = withKeywords ? aPage.ColumnIndex(QStringLiteral("Id")) : -1;
    const size_t count = aShown ? aShown->size() : aPage.Rows.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t row = aShown ? (*aShown)[i] : i;
        // An index past the report's rows is skipped, so a list that does not match the rows
        // cannot read outside them.
        if (row >= aPage.Rows.size()) continue;
        Line line;
        for (size_t c : columns) line.Cells << aPage.DisplayText(row, c);
        r.Lines.push_back(std::move(line));
        if (idColumn < 0) continue;
        const TFxnReportPage detail = aLogic.KeywordDetail(aPage.Rows[row][idColumn].toString());
        const int caption = detail.ColumnIndex(QStringLiteral("Linked topics"));
        if (caption < 0) continue;
        for (size_t d = 0; d < detail.Rows.size(); ++d) {
            Line topic;
            // A detail line has a single cell that is not tied to the columns. It follows its
            // keyword's line directly and counts as a line of its own when pages are cut.
            topic.Detail = true;
            topic.Cells << detail.DisplayText(d, size_t(caption));
            r.Lines.push_back(std::move(topic));
        }
    }
    // Each column as wide as its caption and the widest of its first rows, then all scaled
    // down together when they do not fit the page.
    const QFontMetricsF text = metrics(font(kTextSize)), bold = metrics(font(kTextSize, true));
    // Each column starts at 20 points, and there is at least one width even when no column is
    // visible, so the total below is never zero.
    r.Widths.assign(size_t(std::max<qsizetype>(columns.size(), 1)), 20.0);
    // A caption is measured in bold, as it is drawn, and is not held to kMaxColumn, unlike the
    // cells below: a cell of 300 points asks for 260, a caption of 300 points for 306 with its
    // padding.
    for (int c = 0; c < r.Captions.size(); ++c)
        r.Widths[c] = std::max(r.Widths[c], bold.horizontalAdvance(r.Captions[c]) + 2 * kCellPad);
    size_t measured = 0;
    for (const Line& l : r.Lines) {
        // Linked topics are drawn across the whole width, so they neither widen the first column
        // nor use up the measured rows.
        if (l.Detail) continue;
        if (++measured > kMeasuredRows) break;
        for (int c = 0; c < l.Cells.size() && c < int(r.Widths.size()); ++c)
            r.Widths[c] =
                std::max(r.Widths[c],
                         std::min(kMaxColumn, (l.Bold ? bold : text).horizontalAdvance(l.Cells[c]) +
                                                  2 * kCellPad));
    }
    double total = 0;
    for (double w : r.Widths) total += w;
    // One common factor keeps the proportions: widths of 260, 260 and 200 add up to 720, the
    // factor is 540 / 720 = 0.75, and they become 195, 195 and 150. Narrower tables are left as
    // they are, not stretched.
    if (total > body().width())
        for (double& w : r.Widths) w *= body().width() / total;
    FReports.push_back(std::move(r));
}

// Cuts each report into pages, in report order, so a page's place in FPages is also its number in
// the print, less one.
void TFxnAnalyzerPrint::paginate() {
    for (int i = 0; i < int(FReports.size()); ++i) {
        const Report& r = FReports[i];
        // The cover and the chart take one page each and have no lines.
        if (r.Kind != TKind::Table) {
            FPages.push_back({i, 0, 0, true});
            continue;
        }
        size_t first = 0;
        bool firstPage = true;
        // The body runs at least once, so a table without rows still gets a page with its title
        // and captions.
        do {
            double room = body().height() - (firstPage ? kTitleHeight : 0) -
                          (r.Captions.isEmpty() ? 0 : kRowHeight);
            // With captions the first page has 720 - 30 - 14 = 676 points, which is 48 lines of
            // 14, and later pages have 706, which is 50. A table of 100 lines gives pages of 48,
            // 50 and 2. The minimum of one line guarantees that the loop advances.
            const size_t fits = std::max<size_t>(1, size_t(room / kRowHeight));
            const size_t count = std::min(fits, r.Lines.size() - first);
            FPages.push_back({i, first, count, firstPage});
            first += count;
            firstPage = false;
        } while (first < r.Lines.size());
    }
}

QString TFxnAnalyzerPrint::PageReportTitle(int anIndex) const {
    if (anIndex < 0 || anIndex >= PageCount()) return {};
    return FReports[FPages[anIndex].Report].Title;
}

void TFxnAnalyzerPrint::paintHeaderFooter(QPainter& aPainter, int anIndex) const {
    const double w = kFxnAnalyzerPaperWidth, h = kFxnAnalyzerPaperHeight;
    const double side = kFxnAnalyzerMargin, edge = kFxnAnalyzerHeaderFooter;
    aPainter.setPen(QColor(90, 90, 90));
    aPainter.setFont(font(kSmallSize));
    const QRectF header(side, edge, w - 2 * side, kSmallSize + 4);
    aPainter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, PrintTitle());
    if (FReports[FPages[anIndex].Report].Kind != TKind::Cover)
        aPainter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, PageReportTitle(anIndex));
    // The footer's top is 792 - 14.4 - 8 - 4 = 765.6, below the body's end at 756, so a full table
    // does not run into it.
    const QRectF footer(side, h - edge - kSmallSize - 4, w - 2 * side, kSmallSize + 4);
    aPainter.drawText(footer, Qt::AlignCenter,
                      tr("Page %1 of %2").arg(anIndex + 1).arg(PageCount()));
}

// Draws the page's range of lines from top to bottom. The heights added to y must be the ones
// paginate subtracts, otherwise the last lines would leave the body.
void TFxnAnalyzerPrint::paintTable(QPainter& aPainter, const Page& aPage) const {
    const Report& r = FReports[aPage.Report];
    const QRectF area = body();
    double y = area.top();
    if (aPage.FirstOfReport) {
        aPainter.setPen(Qt::black);
        aPainter.setFont(font(kTitleSize, true));
        aPainter.drawText(QRectF(area.left(), y, area.width(), kTitleHeight - 8),
                          Qt::AlignLeft | Qt::AlignVCenter, r.Title);
        y += kTitleHeight;
    }
    // Draws one row with the painter's current font, which also decides where texts are cut, so
    // the caller sets the font first.
    auto cells = [&](const QStringList& aCells, double aTop, bool isDetail) {
        double x = area.left();
        if (isDetail) {
            const QRectF cell(x + kDetailIndent, aTop, area.width() - kDetailIndent, kRowHeight);
            aPainter.drawText(
                cell.adjusted(kCellPad, 0, -kCellPad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                elided(aPainter.font(), aCells.value(0), cell.width() - 2 * kCellPad));
            return;
        }
        // The pen is remembered because a broken mark switches it to red for its own cell.
        const QPen pen = aPainter.pen();
        for (int c = 0; c < aCells.size() && c < int(r.Widths.size()); ++c) {
            const QRectF cell(x, aTop, r.Widths[c], kRowHeight);
            // The broken mark stands out in red, as on screen.
            aPainter.setPen(aCells[c] == FxnAnalyzerBrokenMark() ? QPen(Qt::red) : pen);
            aPainter.drawText(cell.adjusted(kCellPad, 0, -kCellPad, 0),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              elided(aPainter.font(), aCells[c], cell.width() - 2 * kCellPad));
            x += r.Widths[c];
        }
        aPainter.setPen(pen);
    };
    double tableWidth = 0;
    for (double w : r.Widths) tableWidth += w;
    if (!r.Captions.isEmpty()) {
        aPainter.fillRect(QRectF(area.left(), y, tableWidth, kRowHeight), QColor(225, 230, 238));
        aPainter.setPen(Qt::black);
        aPainter.setFont(font(kTextSize, true));
        cells(r.Captions, y, false);
        y += kRowHeight;
    }
    aPainter.setPen(QPen(QColor(200, 200, 200), 0.5));
    for (size_t i = aPage.First; i < aPage.First + aPage.Count; ++i) {
        const Line& l = r.Lines[i];
        // Set again for each line, since the rule drawn under the line before leaves a grey pen.
        aPainter.setPen(Qt::black);
        aPainter.setFont(font(kTextSize, l.Bold, l.Detail));
        cells(l.Cells, y, l.Detail);
        y += kRowHeight;
        aPainter.setPen(QPen(QColor(210, 210, 210), 0.5));
        aPainter.drawLine(QPointF(area.left(), y), QPointF(area.left() + tableWidth, y));
    }
}

void TFxnAnalyzerPrint::PaintPage(QPainter& aPainter, int anIndex) const {
    if (anIndex < 0 || anIndex >= PageCount()) return;
    // Font and pen changes are undone at the end, so the caller gets its painter back as it was.
    // The white fill covers whatever the device held.
    aPainter.save();
    aPainter.fillRect(QRectF(0, 0, kFxnAnalyzerPaperWidth, kFxnAnalyzerPaperHeight), Qt::white);
    const Page& page = FPages[anIndex];
    const Report& r = FReports[page.Report];
    const QRectF area = body();
    switch (r.Kind) {
        case TKind::Cover: {
            // A square of 250 points centred across the body. The icon is stretched to fill it,
            // and the title starts 30 points below.
            const QRectF picture(area.center().x() - 125, area.top() + 150, 250, 250);
            if (!FIcon.isNull()) aPainter.drawImage(picture, FIcon);
            aPainter.setPen(Qt::black);
            aPainter.setFont(font(kCoverSize, true));
            aPainter.drawText(QRectF(area.left(), picture.bottom() + 30, area.width(), 80),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, PrintTitle());
            break;
        }
        case TKind::Chart: {
            aPainter.setPen(Qt::black);
            aPainter.setFont(font(kTitleSize, true));
            aPainter.drawText(QRectF(area.left(), area.top(), area.width(), kTitleHeight - 8),
                              Qt::AlignLeft | Qt::AlignVCenter, r.Title);
            // The chart gets the body without its title strip, 540 by 690 points. Without a
            // painter the page keeps its title, header and footer.
            if (FChart) FChart(aPainter, area.adjusted(0, kTitleHeight, 0, 0));
            break;
        }
        case TKind::Table:
            paintTable(aPainter, page);
            break;
    }
    paintHeaderFooter(aPainter, anIndex);
    aPainter.restore();
}

void TFxnAnalyzerPrint::Print(QPagedPaintDevice& aDevice) const {
    QPainter painter;
    if (!painter.begin(&aDevice)) throw std::runtime_error("Cannot start printing");
    for (int i = 0; i < PageCount(); ++i) {
        // A page is asked for between pages and not before the first, because beginning to paint
        // already opens that one.
        if (i > 0 && !aDevice.newPage()) break;
        // The device's drawable page in its pixels.
        const QRectF target(0, 0, aDevice.width(), aDevice.height());
        // The smaller factor keeps the proportions and fits both directions: 4958 by 7016 pixels
        // give about 8.10 and 8.86, so 8.10 is used.
        const double scale = std::min(target.width() / kFxnAnalyzerPaperWidth,
                                      target.height() / kFxnAnalyzerPaperHeight);
        // Without the save and restore the scale would multiply from page to page.
        painter.save();
        painter.scale(scale, scale);
        PaintPage(painter, i);
        painter.restore();
    }
    painter.end();
}

void TFxnAnalyzerPrint::WritePdf(const QString& aFileName) const {
    TPdfDocument doc;
    doc.SetDefaultPageWidth(int(kFxnAnalyzerPaperWidth));
    doc.SetDefaultPageHeight(int(kFxnAnalyzerPaperHeight));
    doc.Info()->SetTitle(PdfTitle());
    doc.Info()->SetCreator(QStringLiteral("Folionix"));
    // A temporary file beside the target, renamed over it once whole.
    QSaveFile file(aFileName);
    // Where no temporary file can be made, opening fails instead of writing straight into the
    // target and risking the earlier file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot write \"%1\"").arg(aFileName).toStdString());
    try {
        doc.SaveToStreamDirectBegin(&file);
        // One point per pixel.
        pagerecord::TPageRecorder recorder(QSizeF(kFxnAnalyzerPaperWidth, kFxnAnalyzerPaperHeight),
                                           72);
        for (int i = 0; i < PageCount(); ++i) {
            doc.AddPage();
            {
                // The inner block ends the painter before the record is taken, so the drawing is
                // complete by then and the recorder is free for the next page.
                QPainter painter(&recorder);
                PaintPage(painter, i);
            }
            const pagerecord::TPageRecord record = recorder.Take();
            RenderMetaFile(*doc.Canvas(), record);
            doc.SaveToStreamDirectPageFlush();
        }
        doc.SaveToStreamDirectEnd();
    } catch (...) {
        // Discards the temporary file, so the target stays as it was, and lets the caller see the
        // original error.
        file.cancelWriting();
        throw;
    }
    if (QString error; !files::CommitSaveFile(file, &error))
        throw std::runtime_error(
            QStringLiteral("Cannot replace \"%1\": %2").arg(aFileName, error).toStdString());
}

}  // namespace fxn

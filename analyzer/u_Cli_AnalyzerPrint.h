// The analyzer's printed report: the pages of one report or of all of them (cover, general
// information, the chart fitted to a page, then each grid as a table of its visible columns with
// its caption row on every page, images as their descriptions and each keyword followed by its
// linked topics), on letter paper with half-inch margins, a header and a footer at 0.2 inch from
// the edges and one page numbering through the whole print. Pages are drawn with QPainter in
// points, so the same drawing serves the preview, a printer and the PDF written from page records.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "analyzer/u_Cli_AnalyzerWindowLogic.h"

class QPainter;
class QPagedPaintDevice;

namespace fxn {

// Letter paper in points, the margins and the header and footer distance.
inline constexpr double kFxnAnalyzerPaperWidth = 612;
inline constexpr double kFxnAnalyzerPaperHeight = 792;
inline constexpr double kFxnAnalyzerMargin = 36;
inline constexpr double kFxnAnalyzerHeaderFooter = 14.4;

class TFxnAnalyzerPrint {
public:
    // Draws the chart into a rectangle of the page (scaled to fit it).
    using TChartPainter = std::function<void(QPainter&, const QRectF&)>;

    // All pages in the window's order after the cover, or only aCurrent. The rows are those the
    // views show (their filters applied).
    TFxnAnalyzerPrint(const TFxnAnalyzerWindowLogic& aLogic, const QImage& anIcon,
                      TChartPainter aChart, bool allPages, TFxnAnalyzerPage aCurrent);

    // "Folionix Project Analyzer Report".
    static QString PrintTitle();
    // "Folionix Project Analyzer": the PDF's title.
    static QString PdfTitle();

    int PageCount() const { return int(FPages.size()); }
    // The title of the report a page belongs to.
    QString PageReportTitle(int anIndex) const;
    // Draws a page; the painter's coordinates are points of the paper (612 × 792).
    void PaintPage(QPainter& aPainter, int anIndex) const;
    // Prints every page on a paged device (a printer), scaled to its page.
    void Print(QPagedPaintDevice& aDevice) const;
    // Writes the PDF through page records; the file is replaced only once the new one is whole.
    // Raises on failure.
    void WritePdf(const QString& aFileName) const;

private:
    struct Line {
        QStringList Cells;
        bool Bold = false;
        bool Detail = false;  // a keyword's linked topic, below its keyword
    };
    enum class TKind { Cover, Chart, Table };
    struct Report {
        TKind Kind = TKind::Table;
        QString Title;
        QStringList Captions;  // empty: no caption row
        std::vector<double> Widths;
        std::vector<Line> Lines;
    };
    struct Page {
        int Report = 0;
        size_t First = 0, Count = 0;  // lines of a table
        bool FirstOfReport = true;
    };
    void addTable(const TFxnAnalyzerWindowLogic& aLogic, const TFxnReportPage& aPage,
                  const std::vector<size_t>* aShown, bool withKeywords);
    void paginate();
    void paintHeaderFooter(QPainter& aPainter, int anIndex) const;
    void paintTable(QPainter& aPainter, const Page& aPage) const;

    QImage FIcon;
    TChartPainter FChart;
    std::vector<Report> FReports;
    std::vector<Page> FPages;
};

}  // namespace fxn

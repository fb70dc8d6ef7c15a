// Builds about 1,000 A4 pages of mixed content (paragraphs, nested lists, a table every few
// pages) in the document model, then: "layout" lays it out and paginates it, "pdf" also writes
// the PDF, "html" writes the same document through our HTML writer. Prints time and pages.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "pdf/PdfPageRecordPlayer.h"
#include "pdf/PdfWriter.h"
#include "richtext/RVHTML.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVReportHelper.h"

namespace {

using namespace fxn;

// Gives the same text for the same arguments, so runs are comparable. As 7 and 15 share no factor,
// 15 words in a row use the whole table once. Seed 1 picks the indexes 3, 10, 2: "sit eiusmod
// dolor". Seeds that differ by 5 give equal text.
QString Words(int count, int seed) {
    static const char* const kWords[] = {
        "lorem", "ipsum", "dolor",   "sit",    "amet",       "consectetur", "adipiscing", "elit",
        "sed",   "do",    "eiusmod", "tempor", "incididunt", "labore",      "magna"};
    QStringList out;
    for (int k = 0; k < count; ++k) out << QString::fromLatin1(kWords[(k * 7 + seed * 3) % 15]);
    return out.join(QLatin1Char(' '));
}

// Appends the given number of equal units to doc: four paragraphs of 90 words, a list item on each
// of three levels, and a table after every third unit.
void Build(TRVStyle& style, TRVDocument& doc, int units) {
    style.TextStyles[0].FontName = QStringLiteral("Liberation Serif");
    style.TextStyles[0].SizeDouble = 24;
    TRVListInfo list;
    for (int level = 0; level < 3; ++level) {
        TRVListLevel lv;
        lv.ListType = level == 1 ? rvlstLowerAlpha : rvlstDecimal;
        lv.FormatString = level == 1 ? QStringLiteral("%1:s)") : QStringLiteral("%0:s.");
        // The text starts at 36, 60 and 84 and the marker at 12, 36 and 60, so each marker stands
        // 24 before its text and under the text of the level above.
        lv.LeftIndent = 36 + 24 * level;
        lv.MarkerIndent = 12 + 24 * level;
        list.Levels.push_back(lv);
    }
    style.ListStyles.push_back(list);
    for (int u = 0; u < units; ++u) {
        for (int p = 0; p < 4; ++p) doc.AddText(Words(90, u + p), 0, 0);
        for (int level = 0; level < 3; ++level) {
            auto m = std::make_unique<TRVMarkerItemInfo>(&doc);
            // Refers to the list style by index: 0 is the list added above, provided that the
            // style had none before.
            m->ListNo = 0;
            m->Level = level;
            doc.AddItem(std::move(m), 0);
            // Paragraph number -1 continues the current line, so the text stands beside its
            // marker; 0 would start a new paragraph.
            doc.AddText(Words(12, u + level), 0, -1);
        }
        // True for units 2, 5, 8 and so on, which makes 421 tables in the default 1265 units.
        if (u % 3 == 2) {
            auto t = std::make_unique<TRVTableItemInfo>(&doc, 6, 3);
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 3; ++c) t->Cell(r, c)->GetItem(0)->ItemText = Words(4, r + c);
            doc.AddItem(std::move(t), 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("layout");
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int units = argc > 3 ? atoi(argv[3]) : 1265;
    TRVStyle style;
    TRVDocument doc(&style);
    Build(style, doc, units);
    // This mode leaves before the timer starts and prints no figures; its exit code tells whether
    // the file was written. It needs an output path, as there is no fallback here.
    if (mode == QLatin1String("html")) {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        TRVSaveOptions options{rvsoMarkersAsText, rvsoUTF8};
        return RVSaveHTMLToStreamEx(doc, f, QStringLiteral("."), "bench", "img", {}, {}, {},
                                    options)
                   ? 0
                   : 1;
    }
    QElapsedTimer timer;
    timer.start();
    // The pages are measured at 96 units an inch. Constructing the print document counts as layout
    // time.
    TRVPrintDocument pages(doc, 96);
    pages.Paginate();
    const double layout = timer.elapsed() / 1000.0;
    double pdfTime = 0;
    if (mode == QLatin1String("pdf")) {
        TPdfDocument pdf;
        const QSizeF size = pages.PageSize();
        // Converts from 96 units an inch to PDF points at 72, rounded to the nearest whole point:
        // 800 becomes 600.
        pdf.SetDefaultPageWidth(int(size.width() * 72 / 96 + 0.5));
        pdf.SetDefaultPageHeight(int(size.height() * 72 / 96 + 0.5));
        QFile f(out.isEmpty() ? QStringLiteral("/dev/null") : out);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        // From here to SaveToStreamDirectEnd the pages go straight to the file. Each one is added,
        // played onto the canvas and flushed, in that order, before the next begins, so only one
        // page record is held at a time.
        pdf.SaveToStreamDirectBegin(&f);
        // One page's records at a time.
        QElapsedTimer part;
        qint64 drawing = 0, playing = 0;
        for (int n = 1; n <= pages.PageCount(); ++n) {
            pdf.AddPage();
            part.start();
            const pagerecord::TPageRecord record = pages.PageRecord(n);
            drawing += part.nsecsElapsed();
            part.start();
            RenderMetaFile(*pdf.Canvas(), record);
            pdf.SaveToStreamDirectPageFlush();
            playing += part.nsecsElapsed();
        }
        pdf.SaveToStreamDirectEnd();
        std::printf("drawing the records %.2f s, playing and writing them %.2f s\n", drawing / 1e9,
                    playing / 1e9);
        // The timer has run on since before the layout, so the layout is taken off. The rest also
        // covers opening the file and finishing the document, which the two part times leave out.
        pdfTime = timer.elapsed() / 1000.0 - layout;
    }
    std::printf("pages %d  layout+pagination %.2f s  pdf %.2f s\n", pages.PageCount(), layout,
                pdfTime);
    return 0;
}

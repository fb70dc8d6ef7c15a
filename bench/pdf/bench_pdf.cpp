// Writes the same 1,000 pages of wrapped text in one embedded TrueType font with our writer and
// with Qt's QPdfWriter, and prints the time and size ratios.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <cstdio>

#include "pdf/PdfWriter.h"

namespace {

// Times two PDF writers on identical text, working in memory. main builds the page texts once and
// passes them through Best to QtWriter and then to Ours; both return a finished PDF as bytes, so
// disk access stays outside the timing. The fastest run and the byte count of each side give the
// ratios and decide the exit status.
const int kPages = 1000;
const char* const kFamily = "Liberation Serif";

// A page of words drawn from a fixed list with a fixed seed, so both writers get the same text.
std::vector<QByteArray> PageTexts() {
    static const char* const words[] = {
        "lorem",  "ipsum", "dolor",   "sit",    "amet",       "consectetur", "adipiscing",  "elit",
        "sed",    "do",    "eiusmod", "tempor", "incididunt", "labore",      "dolore",      "magna",
        "aliqua", "enim",  "minim",   "veniam", "quis",       "nostrud",     "exercitation"};
    QRandomGenerator random(42);
    std::vector<QByteArray> pages;
    for (int p = 0; p < kPages; ++p) {
        QByteArray text;
        for (int w = 0; w < 380; ++w) {
            text += words[random.bounded(int(std::size(words)))];
            text += ' ';
        }
        pages.push_back(text);
    }
    return pages;
}

QByteArray Ours(const std::vector<QByteArray>& pages) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    fxn::TPdfDocument doc;
    // The stream is given before the first page, each page is flushed once its text is placed, and
    // the End call comes before out.data() is read.
    doc.SaveToStreamDirectBegin(&out);
    for (const QByteArray& text : pages) {
        doc.AddPage();
        fxn::TPdfCanvas* c = doc.Canvas();
        c->SetFont(kFamily, 11, 0);
        c->SetLeading(13.5);
        // The edges 56 to 539 and 786 to 56 span 483 by 730, the size of the rectangle in
        // QtWriter, so both sides wrap to the same width.
        c->MultilineTextRect({56, 786, 539, 56}, text, true);
        doc.SaveToStreamDirectPageFlush();
    }
    doc.SaveToStreamDirectEnd();
    return out.data();
}

QByteArray QtWriter(const std::vector<QByteArray>& pages) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch a pixel is one point, so pixel size 11 below matches the 11 given to our
    // canvas.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(kFamily);
    font.setPixelSize(11);
    painter.setFont(font);
    bool first = true;
    for (const QByteArray& text : pages) {
        // Painting starts on an open first page; asking for a new one there would leave a blank
        // page in front.
        if (!first) writer.newPage();
        first = false;
        painter.drawText(QRectF(56, 56, 483, 730), Qt::TextWordWrap, QString::fromLatin1(text));
    }
    // Ending the painter completes the PDF in the buffer, so it must precede the copy returned
    // below.
    painter.end();
    return out.data();
}

template <class F>
double Best(F f, QByteArray& result, int runs) {
    double best = 1e30;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer t;
        t.start();
        result = f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const auto pages = PageTexts();
    // atoi gives 0 for text that is not a number; max turns that into one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QByteArray ours, qt;
    const double tq = Best([&] { return QtWriter(pages); }, qt, runs);
    const double to = Best([&] { return Ours(pages); }, ours, runs);
    std::printf("pages: %d, font: %s (embedded subset)\n", kPages, kFamily);
    std::printf("ours:       %8.1f ms  %9lld bytes\n", to, static_cast<long long>(ours.size()));
    std::printf("QPdfWriter: %8.1f ms  %9lld bytes\n", tq, static_cast<long long>(qt.size()));
    std::printf("time ratio (ours/QPdfWriter): %.3f\n", to / tq);
    std::printf("size ratio (ours/QPdfWriter): %.3f\n", double(ours.size()) / double(qt.size()));
    if (argc > 2) {
        QFile a(QString::fromLocal8Bit(argv[2]) + "/ours.pdf"),
            b(QString::fromLocal8Bit(argv[2]) + "/qt.pdf");
        a.open(QIODevice::WriteOnly), a.write(ours);
        b.open(QIODevice::WriteOnly), b.write(qt);
    }
    // Returns 0 only if ours is strictly both faster and smaller; a tie gives 1.
    return to < tq && ours.size() < qt.size() ? 0 : 1;
}

// Generates 1,000 Markdown topics (a heading, paragraphs, a list, a table and a note each) and
// reads files with our readers into the model.
// Usage: bench_readers gen FOLDER        writes FOLDER/t0000.md ... and FOLDER/all.md
//        bench_readers md FOLDER [runs]  reads every FOLDER/t*.md into a document of its own
//        bench_readers docx|rtf|html FILE [runs]
// Reading prints the best time in seconds over the runs.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

#include "richtext/RVDocXReader.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVMarkdownReader.h"
#include "richtext/RVRTFReader.h"
#include "richtext/RVStyle.h"

using namespace fxn;

namespace {

// Builds a reproducible Markdown corpus and times how long the readers take to turn file bytes
// into a TRVDocument. In gen mode topic() makes the texts from one running random state and main
// writes them out. In the other modes the input is loaded into memory first, then best() repeats
// the parsing and keeps the shortest time. A failed read travels back as -1 seconds and becomes
// exit status 1.
const char* const kWords[] = {"the",    "project", "topic", "builds", "output", "help",
                              "author", "writes",  "pages", "with",   "links",  "tables",
                              "lists",  "and",     "notes", "every",  "format", "keeps"};
constexpr int kTopics = 1000;

// Draws words with a linear congruential generator whose state x belongs to the caller, so
// consecutive topics differ while a whole gen run repeats exactly. From x = 12345 the first step
// gives 3554416254; shifted right by 16 that is 54236, and 54236 % 18 = 2 picks "topic".
QByteArray topic(int n, quint32& x) {
    auto word = [&]() {
        x = x * 1103515245u + 12345u;
        return QByteArray(kWords[(x >> 16) % (sizeof kWords / sizeof *kWords)]);
    };
    QByteArray md = "# Topic " + QByteArray::number(n) + "\n\n";
    for (int p = 0; p < 5; ++p) {
        for (int w = 0; w < 100; ++w) {
            const QByteArray t = word();
            // Of the 100 words, 6 turn bold (w = 3, 20, 37, 54, 71, 88) and 5 italic (w = 5, 28,
            // 51, 74, 97).
            md += (w % 17 == 3 ? "**" + t + "**" : w % 23 == 5 ? "*" + t + "*" : t) + ' ';
        }
        // The label carries the topic number so that notes stay distinct when all topics are
        // joined in all.md; its definition is added at the end of the topic.
        md += p == 0 ? "[^n" + QByteArray::number(n) + "]\n\n" : "\n\n";
    }
    for (int i = 0; i < 5; ++i) md += "- " + word() + ' ' + word() + '\n';
    md += "\n| a | b | c |\n|---|---|---|\n";
    for (int r = 0; r < 4; ++r) md += "| " + word() + " | " + word() + " | " + word() + " |\n";
    md += "\n[^n" + QByteArray::number(n) + "]: a note " + word() + "\n\n";
    return md;
}

bool readFile(const QString& path, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll();
    return true;
}

template <class Read>
double best(int runs, Read read) {
    double result = 1e9;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        if (!read()) return -1;
        result = std::min(result, t.nsecsElapsed() / 1e9);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) return 2;
    const QByteArray kind = argv[1];
    const QString target = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    if (kind == "gen") {
        QDir().mkpath(target);
        quint32 x = 12345;
        QFile all(target + "/all.md");
        if (!all.open(QIODevice::WriteOnly)) return 1;
        for (int n = 0; n < kTopics; ++n) {
            const QByteArray md = topic(n, x);
            // Padding to four digits, as in t0007.md, makes name order equal to number order. The
            // name all.md does not match t*.md, so md mode leaves it out.
            QFile f(target + QStringLiteral("/t%1.md").arg(n, 4, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly)) return 1;
            f.write(md);
            all.write(md);
        }
        return 0;
    }
    double seconds = -1;
    if (kind == "md") {
        std::vector<QByteArray> files;
        for (const QString& name : QDir(target).entryList({"t*.md"}, QDir::Files, QDir::Name)) {
            QByteArray b;
            if (!readFile(target + u'/' + name, b)) return 1;
            files.push_back(b);
        }
        // The files are already in memory, so the timing covers parsing plus creating and
        // destroying the style and document.
        seconds = best(runs, [&] {
            for (const QByteArray& b : files) {
                // The document holds a pointer to the style, so the style is declared first and
                // destroyed last.
                TRVStyle style;
                TRVDocument doc(&style);
                QString error;
                if (!RVLoadMarkdownFromBytes(doc, b, error, {}, {})) return false;
            }
            return true;
        });
    } else {
        QByteArray bytes;
        if (!readFile(target, bytes)) return 1;
        seconds = best(runs, [&] {
            TRVStyle style;
            TRVDocument doc(&style);
            QString error;
            if (kind == "docx") return RVLoadDocXFromBytes(doc, bytes, error);
            if (kind == "rtf") return RVLoadRTFFromBytes(doc, bytes, error);
            if (kind == "html") return RVLoadHTMLFromBytes(doc, bytes, error);
            // An unknown kind ends here, after the file has been loaded, and leads to exit status
            // 1.
            return false;
        });
    }
    if (seconds < 0) return 1;
    std::printf("%.4f\n", seconds);
    return 0;
}

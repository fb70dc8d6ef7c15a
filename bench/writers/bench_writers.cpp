// Writes one document of 1,000 topics' content (about 500 words, a list and a table each) as RTF
// or Markdown with our writers, or the same content as pandoc's JSON form for comparison.
// Usage: bench_writers rtf|md|docx|json FILE [runs]. Prints the best write time in seconds.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <memory>
#include <vector>

#include "richtext/RVDocX.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVRTF.h"
#include "richtext/RVTable.h"

using namespace fxn;

namespace {

// makeContent picks with a remainder of 32, the number of words here; the two must change
// together. The words must also stay free of quotes and backslashes, since pandocJson puts them in
// unescaped.
const char* const kWords[] = {
    "the",    "project", "topic",  "builds",  "output",  "help",   "author", "writes",
    "pages",  "with",    "links",  "tables",  "lists",   "and",    "notes",  "every",
    "format", "keeps",   "styles", "while",   "search",  "index",  "shows",  "content",
    "from",   "one",     "file",   "quickly", "readers", "follow", "steps",  "clearly"};
constexpr int kTopics = 1000;

// The common source of makeDoc and pandocJson, so that what is compared holds the same titles,
// words, items and cells.
struct Content {
    // Per topic: paragraphs of (word, emphasis 0 plain, 1 bold, 2 italic).
    struct Topic {
        QString title;
        std::vector<std::vector<std::pair<QString, int>>> paras;
        std::vector<QString> items;
        std::vector<QString> cells;
    };
    std::vector<Topic> topics;
};

Content makeContent() {
    Content c;
    // A fixed seed: each start makes the same content, so times of different starts can be
    // compared.
    quint32 x = 12345;
    // A linear congruential generator that relies on unsigned wrap-around at 32 bits. The comma
    // makes the second expression the result: bits 16 to 30, a number from 0 to 32767. The low
    // bits are dropped because they repeat after short periods.
    auto next = [&]() { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
    for (int t = 0; t < kTopics; ++t) {
        Content::Topic topic;
        topic.title = QStringLiteral("Topic %1").arg(t + 1);
        for (int p = 0; p < 5; ++p) {
            std::vector<std::pair<QString, int>> words;
            for (int w = 0; w < 100; ++w) {
                // Drawn before the word, so each word takes two numbers. A value of 0 to 3 gives
                // bold, 4 to 7 italic and the rest plain: about 4, 4 and 92 words in a hundred.
                const int r = int(next() % 100);
                words.emplace_back(QString::fromLatin1(kWords[next() % 32]), r < 4   ? 1
                                                                             : r < 8 ? 2
                                                                                     : 0);
            }
            topic.paras.push_back(std::move(words));
        }
        for (int i = 0; i < 5; ++i)
            topic.items.push_back(QStringLiteral("List item %1").arg(i + 1));
        for (int i = 0; i < 9; ++i) topic.cells.push_back(QStringLiteral("Cell %1").arg(i + 1));
        c.topics.push_back(std::move(topic));
    }
    return c;
}

// The document is given the address of style, so style is declared first: it exists before the
// document and is destroyed after it. Moving a Doc would leave that address pointing to the old
// place, which is why makeDoc returns it by pointer.
struct Doc {
    TRVStyle style;
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(&style);
};

std::unique_ptr<Doc> makeDoc(const Content& c) {
    auto d = std::make_unique<Doc>();
    TRVStyle& st = d->style;
    // The positions match the emphasis numbers of Content (0 plain, 1 bold, 2 italic), so a word's
    // number can be passed on as its text style.
    st.TextStyles.assign(3, TFontInfo());
    st.TextStyles[1].Style.Include(fsBold);
    st.TextStyles[2].Style.Include(fsItalic);
    st.ParaStyles.assign(2, TParaInfo());
    // Style 0 is for body text and style 1, with outline level 1, for the titles; the JSON form
    // has them as headers of level 1.
    st.ParaStyles[1].OutlineLevel = 1;
    TRVListInfo list;
    list.Levels.resize(1);
    list.Levels[0].FormatString = QString(QChar(0x2022));
    st.ListStyles.push_back(list);
    TRVDocument& doc = *d->doc;
    doc.RootProperties.UseStyleTemplates = false;
    doc.RootProperties.RTFOptions = TRVRTFOptions::FromBits(RVEditorRTFOptionBits);
    for (const auto& t : c.topics) {
        doc.AddText(t.title, 0, 1);
        for (const auto& p : t.paras) {
            QString run;
            // No word has this number, so the first word always sets the style; the flush before
            // that finds an empty run and does nothing.
            int style = -1;
            bool first = true;
            // Adds the collected words as one item. Only the first item of a paragraph starts it;
            // the later ones are marked as continuing the one before, or each change of emphasis
            // would begin a new paragraph.
            auto flush = [&]() {
                if (run.isEmpty()) return;
                auto& item = doc.AddText(run, style, 0);
                if (!first) item.SetSameAsPrev(true);
                first = false;
                run.clear();
            };
            for (size_t w = 0; w < p.size(); ++w) {
                if (p[w].second != style) {
                    // Must come before style changes, as the collected words still belong to the
                    // old one. Plain "the", plain "topic" and bold "links" give the items "the
                    // topic " and "links".
                    flush();
                    style = p[w].second;
                }
                run += p[w].first;
                // The space goes with the word before it, and so takes its emphasis; the last word
                // gets none.
                if (w + 1 < p.size()) run += u' ';
            }
            // The last run is followed by no change of style, so it has to be added here.
            flush();
        }
        for (const QString& i : t.items) {
            // The marker begins the paragraph and the item's text joins it through SetSameAsPrev;
            // without that the bullet and its text would be two paragraphs.
            auto m = std::make_unique<TRVMarkerItemInfo>(&doc);
            m->ListNo = 0;
            doc.AddItem(std::move(m), 0);
            doc.AddText(i, 0, 0).SetSameAsPrev(true);
        }
        auto table = std::make_unique<TRVTableItemInfo>(&doc, 3, 3);
        // Fills row by row: k = 5 is row 1, column 2. It relies on a new cell already holding an
        // item whose text can be set.
        for (int k = 0; k < 9; ++k)
            table->Cell(k / 3, k % 3)->GetItem(0)->ItemText = t.cells[size_t(k)];
        doc.AddItem(std::move(table), 0);
    }
    return d;
}

// pandoc's JSON form of the same content.
QByteArray pandocJson(const Content& c) {
    // The JSON is put together as text, without escaping. That holds as long as titles, words,
    // items and cells consist of letters, digits and spaces.
    QByteArray j = "{\"pandoc-api-version\":[1,22,2,1],\"meta\":{},\"blocks\":[";
    // Turns each space into an element of its own: "List item 1" becomes three Str elements with
    // two Space elements between them.
    auto inlines = [](const QString& text) {
        QByteArray r;
        const QStringList words = text.split(u' ');
        for (int i = 0; i < words.size(); ++i) {
            if (i) r += ",{\"t\":\"Space\"},";
            r += "{\"t\":\"Str\",\"c\":\"" + words[i].toUtf8() + "\"}";
        }
        return r;
    };
    const QByteArray attr = "[\"\",[],[]]";
    bool firstBlock = true;
    // Puts the comma before each block but the first, as JSON allows none after the last.
    auto block = [&](const QByteArray& b) {
        if (!firstBlock) j += ',';
        firstBlock = false;
        j += b;
    };
    for (const auto& t : c.topics) {
        block("{\"t\":\"Header\",\"c\":[1," + attr + ",[" + inlines(t.title) + "]]}");
        for (const auto& p : t.paras) {
            QByteArray para;
            for (size_t w = 0; w < p.size(); ++w) {
                if (w) para += ",{\"t\":\"Space\"},";
                const QByteArray s = "{\"t\":\"Str\",\"c\":\"" + p[w].first.toUtf8() + "\"}";
                // Each word is wrapped by itself, so two bold words in a row make two Strong
                // elements with a plain Space between, where makeDoc joins them into one run.
                para += p[w].second == 1   ? "{\"t\":\"Strong\",\"c\":[" + s + "]}"
                        : p[w].second == 2 ? "{\"t\":\"Emph\",\"c\":[" + s + "]}"
                                           : s;
            }
            block("{\"t\":\"Para\",\"c\":[" + para + "]}");
        }
        QByteArray items;
        for (size_t i = 0; i < t.items.size(); ++i) {
            if (i) items += ',';
            items += "[{\"t\":\"Plain\",\"c\":[" + inlines(t.items[i]) + "]}]";
        }
        block("{\"t\":\"BulletList\",\"c\":[" + items + "]}");
        QByteArray rows;
        for (int r = 0; r < 3; ++r) {
            if (r) rows += ',';
            rows += "[" + attr + ",[";
            for (int k = 0; k < 3; ++k) {
                if (k) rows += ',';
                // Cell r * 3 + k is the same row-by-row order as in makeDoc: row 1, column 2 takes
                // cell 5.
                rows += "[" + attr + ",{\"t\":\"AlignDefault\"},1,1,[{\"t\":\"Plain\",\"c\":[" +
                        inlines(t.cells[size_t(r * 3 + k)]) + "]}]]";
            }
            rows += "]]";
        }
        const QByteArray col = "[{\"t\":\"AlignDefault\"},{\"t\":\"ColWidthDefault\"}]";
        // The column description is repeated three times to match the three cells of a row.
        // Caption, head and foot are empty, so all three rows are in the body.
        block("{\"t\":\"Table\",\"c\":[" + attr + ",[null,[]],[" + col + "," + col + "," + col +
              "],[" + attr + ",[]],[[" + attr + ",0,[],[" + rows + "]]],[" + attr + ",[]]]}");
    }
    return j + "]}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_writers rtf|md|docx|json FILE [runs]\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    // One run by default; a number below 1, or text that is no number, also gives one.
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    const Content content = makeContent();
    QFile out(QString::fromLocal8Bit(argv[2]));
    // Opening for writing empties an existing file, so a writer that fails later leaves an empty
    // file behind.
    if (!out.open(QIODevice::WriteOnly)) return 1;
    // This form is only written for another program to convert: nothing is timed or printed, and
    // the number of runs has no effect.
    if (mode == "json") {
        out.write(pandocJson(content));
        return 0;
    }
    // Built once and outside the clock, so the runs time the writer alone.
    auto doc = makeDoc(content);
    double best = 1e9;
    QByteArray bytes;
    for (int r = 0; r < runs; ++r) {
        // A new buffer in memory for each run: the bytes do not add up over the runs, and no disk
        // time is counted.
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        QElapsedTimer t;
        t.start();
        // A mode other than json, rtf or docx is written as Markdown; there is no error for an
        // unknown word.
        const bool ok =
            mode == "rtf" ? RVSaveRTFToStream(*doc->doc, b)
            : mode == "docx"
                ? SaveDocXToStream(*doc->doc, b)
                : RVSaveMarkdownToStream(*doc->doc, b, {}, TRVMarkdownProperties::ProgramEditors());
        best = std::min(best, t.nsecsElapsed() / 1e9);
        if (!ok) return 1;
        bytes = b.data();
    }
    // The output of the last run, written once after all the timing is done.
    out.write(bytes);
    std::printf("%.3f\n", best);
    return 0;
}

// The analyzer benchmark's project, made through data access: topics of about 500 words with 1%
// misspelled, a bulleted list, a table, links (their texts spelled right), placeholders of a
// variable, and style changes inside words; and the plain text of its topics, one line per
// paragraph, for the command-line checker. The analyzer tests check the spelling on it too.
#pragma once

#include <utility>
#include <vector>
#include <QBuffer>
#include <QString>
#include <QStringList>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVFStream.h"
#include "richtext/RVTable.h"
#include "richtext/RVText.h"

namespace fxn::bench {

inline const char* const kAnalyzerBenchWords[] = {
    "the",     "project", "topic",   "builds",  "output",   "help",     "pages",   "with",
    "links",   "tables",  "lists",   "and",     "notes",    "every",    "style",   "search",
    "index",   "content", "author",  "writes",  "reader",   "finds",    "answer",  "quickly",
    "chapter", "section", "picture", "shows",   "window",   "button",   "opens",   "menu",
    "don't",   "it's",    "version", "release", "settings", "language", "example", "people"};
// Each misspelled once in a hundred words; none of them is a word of the dictionary.
inline const char* const kAnalyzerBenchMisspelled[] = {"recieve",  "teh",    "wrld", "seperate",
                                                       "occured",  "untill", "wich", "becuase",
                                                       "tommorow", "adress"};

// A small generator of the same numbers on every machine.
struct BenchRandom {
    quint32 x;
    explicit BenchRandom(quint32 aSeed) : x(aSeed * 7919u + 1u) {}
    quint32 next() { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; }
};

// One topic: 9 paragraphs of 50 words, 5 list items, a 2 x 3 table, 3 links to aLinkTarget
// and a placeholder of aVariableId.
inline QByteArray AnalyzerBenchTopic(int aTopic, const QString& aVariableId,
                                     const QString& aLinkTarget) {
    TRVStyle style;
    style.TextStyles.resize(3);
    style.TextStyles[1].Style.Include(fsBold);
    style.TextStyles[2].Jump = true;
    TRVListInfo list;
    list.Levels.resize(1);
    list.Levels[0].FormatString = QString(QChar(0x2022));
    style.ListStyles.push_back(list);
    TRVDocument doc(&style);
    BenchRandom random(quint32(aTopic) + 1u);
    int counter = 0;
    auto word = [&] {
        const bool wrong = ++counter % 100 == 37;
        return QString::fromLatin1(wrong ? kAnalyzerBenchMisspelled[random.next() % 10]
                                         : kAnalyzerBenchWords[random.next() % 40]);
    };
    doc.AddText(QStringLiteral("Topic %1 for version ").arg(aTopic + 1), 0, 0);
    auto var = std::make_unique<TFxnRVItemLibVariable>(&doc, "version", 0);
    var->SetLibItemId(aVariableId);
    doc.AddItem(std::move(var), -1);
    for (int p = 0; p < 9; ++p) {
        // Text runs of the paragraph; a style change falls inside its 21st word.
        std::vector<std::pair<QString, int>> runs{{QString(), 0}};
        for (int w = 0; w < 50; ++w) {
            const QString next = word();
            if (w == 20 && next.size() > 3) {
                runs.back().first += next.left(2);
                runs.push_back({next.mid(2) + u' ', 1});
                runs.push_back({QString(), 0});
                continue;
            }
            runs.back().first += next + u' ';
        }
        bool first = true;
        for (const auto& [text, styleNo] : runs)
            if (!text.isEmpty()) {
                doc.AddText(text, styleNo, first ? 0 : -1);
                first = false;
            }
        if (p % 3 == 1) {
            doc.AddText(QStringLiteral("see the "), 0, 0);
            doc.AddText(QStringLiteral("chapter links"), 2, -1).Tag =
                QStringLiteral("topic://") + aLinkTarget;
            doc.AddText(QStringLiteral(" here"), 0, -1);
        }
    }
    for (int i = 0; i < 5; ++i) {
        auto m = std::make_unique<TRVMarkerItemInfo>(&doc);
        m->ListNo = 0;
        doc.AddItem(std::move(m), 0);
        doc.AddText(word() + u' ' + word() + u' ' + word(), 0, -1);
    }
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 2, 3);
    for (int k = 0; k < 6; ++k)
        table->Cell(k / 3, k % 3)->GetItem(0)->ItemText = word() + u' ' + word();
    doc.AddItem(std::move(table), 0);
    return SaveRVFToBytes(doc);
}

// aTopics topics and one variable in the open project; answers the topic ids.
inline QStringList MakeAnalyzerBenchProject(TmodDataConnection& c, int aTopics) {
    const QString variable = c.LibraryItems().CreateItem();
    c.LibraryItems().SetItemCaption(variable, QStringLiteral("version"));
    c.LibraryItems().SetItemKind(variable, 5);
    c.LibraryItems().SetItemContentFromText(variable, QStringLiteral("seven"));
    QStringList ids;
    for (int t = 0; t < aTopics; ++t) ids << c.Topics().CreateTopic();
    for (int t = 0; t < aTopics; ++t) {
        c.Topics().SetTopicCaption(ids[t], QStringLiteral("Topic %1").arg(t + 1));
        QBuffer b;
        b.setData(AnalyzerBenchTopic(t, variable, ids[(t + 1) % aTopics]));
        b.open(QIODevice::ReadOnly);
        c.Topics().SetTopicContent(ids[t], &b);
    }
    return ids;
}

// The plain text of the topics' stored documents, a line per line of each.
inline QString AnalyzerBenchPlainText(TmodDataConnection& c, const QStringList& aTopicIds) {
    QString out;
    for (const QString& id : aTopicIds) {
        auto stream = c.Topics().GetTopicContent(id);
        TRVStyle style;
        TRVDocument doc(&style);
        if (!stream || !LoadRVFFromBytes(doc, stream->data())) continue;
        TRVTextSavingData sd;
        out += RVDocumentText(doc, sd, true);
        out += QStringLiteral("\n");
    }
    return out;
}

}  // namespace fxn::bench

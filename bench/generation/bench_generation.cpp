// Converts 1,000 topics (about 500 words, a list, a table, a conditional section and a variable
// each) through the editor facade as an HTML build does: one reused hidden editor, the topic's
// stream loaded, conditions applied, library items replaced, HTML with CSS written.
// Usage: bench_generation html | md FILE. "html" prints the conversion time in seconds and the
// peak memory in MiB; "md" writes the same topics as one Markdown file for the comparison.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>

#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVFStream.h"
#include "richtext/RVTable.h"

using namespace fxn;

namespace {

// Makes a fixed set of topic streams in memory, then loads each into one hidden editor, resolves
// its conditions and library items and converts the result. BenchProject answers the editor's
// questions about library items, tags and topics, almost entirely from constants, so no project
// file is needed. It and the callbacks of the running build have to be in place before the first
// topic is processed. Both modes take the same path up to the final conversion; only html is
// timed, with the making of the topics left out.
constexpr int kTopics = 1000;
// makeTopic() picks with % 18, the number of entries here; both have to change together.
const char* const kWords[] = {"the",   "project", "topic", "builds", "output", "help",
                              "pages", "with",    "links", "tables", "lists",  "and",
                              "notes", "every",   "style", "search", "index",  "content"};

// One variable library item; everything else is absent.
struct BenchProject : IFxnEditorProject {
    std::optional<TFxnEditorCachedItem> GetItemFromCache(const QString&) override {
        return TFxnEditorCachedItem{"Version", "", "", 0, 0};
    }
    QString GetItemCaption(const QString&) override { return "Version"; }
    int GetItemKind(const QString&) override { return fxnLibVariable; }
    int GetItemSource(const QString&) override { return fxnSrcStored; }
    QString GetItemExtension(const QString&) override { return {}; }
    QString GetItemUrlLink(const QString&) override { return {}; }
    QString GetItemUrlFileAbsolute(const QString&) override { return {}; }
    std::optional<QByteArray> GetItemContent(const QString&) override { return QByteArray("7.0"); }
    QString GetItemContentAsText(const QString&) override { return "7.0"; }
    QString GetItemMetaStringValue(const QString&, const QString&, const QString& d) override {
        return d;
    }
    int GetItemMetaIntValue(const QString&, const QString&, int d) override { return d; }
    QString CreateItem(const QString&, int, int, const QString&, const QByteArray&) override {
        return {};
    }
    bool GetCompressIncludedPics() override { return false; }
    QString GetTopicCaption(const QString& id) override { return id; }
    QString GetTopicHelpId(const QString& id) override { return id; }
    int GetTopicKind(const QString&) override { return 0; }
    QByteArray GetTopicContent(const QString&) override { return {}; }
    QString GetTopicLinkedFile(const QString&) override { return {}; }
    void SetTopicContent(const QString&, const QByteArray&) override {}
    QString GetCurrentTopic() override { return current; }
    void SetCurrentTopic(const QString& id) override { current = id; }
    QString GetNavigationTopic(const QString&, const QString&, bool) override { return {}; }
    QString GetProjectFolder() override { return {}; }
    QStringList GetTagListAll() override { return {"WEB"}; }
    // The section in makeTopic() asks for PDF, which is not among these tags, so its condition
    // does not hold in this build.
    QStringList GetTagsAssociatedWithBuild(const QString&) override { return {"WEB"}; }
    QString FormatCounterCaption(const QString& f, const QString&, int, const QString&,
                                 const QString&, bool) override {
        return f;
    }
    QString current;
};

QByteArray makeTopic(int t) {
    TRVStyle style;
    // Style 0 keeps its defaults, 1 is bold and 2 italic; the runs below draw one of the three by
    // index.
    style.TextStyles.resize(3);
    style.TextStyles[1].Style.Include(fsBold);
    style.TextStyles[2].Style.Include(fsItalic);
    TRVListInfo list;
    list.Levels.resize(1);
    list.Levels[0].FormatString = QString(QChar(0x2022));
    style.ListStyles.push_back(list);
    TRVDocument doc(&style);
    quint32 x = 7919u * quint32(t + 1);
    // Seeded from the topic number alone, so topics differ while each run of the program gets the
    // same texts. Unsigned arithmetic wraps by definition, and the upper bits are taken because
    // the low bits of such a generator repeat quickly. For topic 0, x starts at 7919 and the first
    // call returns 9556; % 18 gives 16, the word "index".
    auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
    doc.AddText(QStringLiteral("Topic %1 of version ").arg(t + 1), 0, 0);
    auto var = std::make_unique<TFxnRVItemLibVariable>(&doc, "Version", 0);
    var->SetLibItemId("VAR");
    doc.AddItem(std::move(var), -1);
    // Five paragraphs of ten runs of ten words give the 500 words. The paragraph at index 3 stands
    // between the IF and END items and forms the conditional section.
    for (int p = 0; p < 5; ++p) {
        if (p == 3) {
            auto c = std::make_unique<TFxnRVItemConditional>(&doc);
            c->SetOperation(p == 3 ? "IF" : "END");
            c->SetCondition("PDF");
            doc.AddItem(std::move(c), 0);
        }
        for (int w = 0; w < 10; ++w) {
            QString run;
            for (int k = 0; k < 10; ++k) run += QString::fromLatin1(kWords[next() % 18]) + u' ';
            // The style is drawn after the words of the run; another order of the calls to next()
            // would change the texts that follow.
            auto& item = doc.AddText(run, int(next() % 3), 0);
            // Runs after the first continue the paragraph; otherwise each would start its own.
            if (w > 0) item.SetSameAsPrev(true);
        }
        if (p == 3) {
            auto c = std::make_unique<TFxnRVItemConditional>(&doc);
            c->SetOperation("END");
            doc.AddItem(std::move(c), 0);
        }
    }
    for (int i = 0; i < 5; ++i) {
        auto m = std::make_unique<TRVMarkerItemInfo>(&doc);
        // Index of the bullet list pushed into ListStyles above. The text added next shares the
        // paragraph of this marker.
        m->ListNo = 0;
        doc.AddItem(std::move(m), 0);
        doc.AddText(QStringLiteral("List item %1").arg(i + 1), 0, 0).SetSameAsPrev(true);
    }
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 3, 3);
    for (int k = 0; k < 9; ++k)
        table->Cell(k / 3, k % 3)->GetItem(0)->ItemText = QStringLiteral("Cell %1").arg(k + 1);
    doc.AddItem(std::move(table), 0);
    return SaveRVFToBytes(doc);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_generation html | md FILE\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    // Comes before the topics are made and loaded, since they hold library variable and
    // conditional items.
    FxnRegisterRVItems();
    BenchProject project;
    FxnSetEditorProject(&project);
    std::vector<QByteArray> topics;
    // Made up front to keep this work out of the time. The streams stay in memory, so they count
    // in the peak printed at the end.
    for (int t = 0; t < kTopics; ++t) topics.push_back(makeTopic(t));

    TFxnRunningBuildScope running;
    TFxnRunningBuild& build = running.Build();
    build.Family = [] { return gfHtml; };
    build.Kind = [] { return QString("html"); };
    build.CurrentBuildId = [] { return QString("B"); };
    build.LinkFormat = [](bool) { return QString("%helpid%.html"); };

    TFxnEditor& editor = TFxnEditor::Instance();
    TRVEditor* ed = editor.CreateTemporaryEditor();
    if (mode == "md") {
        QFile out(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("topics.md"));
        if (!out.open(QIODevice::WriteOnly)) return 1;
        for (QByteArray& bytes : topics) {
            QBuffer b(&bytes);
            b.open(QIODevice::ReadOnly);
            editor.SetContent(ed, &b);
            editor.ProcessConditionalsForCurrentBuild(ed);
            editor.ReplaceLibraryItems(ed);
            out.write(editor.GetContentAsMarkdown(&ed->Document()).toUtf8() + "\n\n");
        }
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 htmlBytes = 0;
    for (QByteArray& bytes : topics) {
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        editor.SetContent(ed, &b);
        editor.ProcessConditionalsForCurrentBuild(ed);
        editor.ReplaceLibraryItems(ed);
        QString css;
        htmlBytes += editor.GetContentAsHtml(&ed->Document(), css).size() + css.size();
    }
    const double secs = clock.nsecsElapsed() / 1e9;
    // Linux reports ru_maxrss in KiB, so the division below gives MiB. It is the peak of the whole
    // process, not of the conversion alone.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %lld\n", secs, usage.ru_maxrss / 1024, static_cast<long long>(htmlBytes));
    editor.DestroyTemporaryEditor(ed);
    // Clears the callbacks while the running build scope still exists.
    build = {};
    return 0;
}

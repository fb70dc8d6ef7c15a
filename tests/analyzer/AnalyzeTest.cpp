// The analyzer engine over a real project: walk order, kinds, snippets, stops, save-back and
// failures, told through a recording reporter.
#include <stdexcept>

#include "Project.h"
#include "analyzer/u_Cli_Func_Analyze.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Writes the walk into a log as "name:text" lines, so a test compares the whole order of calls as
// one list. The constructor alone joins the reporter to its engine, and the later fields steer one
// run.
struct Recorder : TFxnAnalyzerReporter {
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    QString name = "R";
    bool snippets = false, saveBack = false;
    // Leave these unset only where no item text is empty: a null QString equals an empty one, so
    // such an item would match both.
    QString stopAt, failAt;  // item texts
    // Must be set before Analyze(), since it is used unchecked; two recorders sharing one list
    // show how their calls interleave.
    QStringList* log = nullptr;

    void CallBack(const QString& ItemId, TCustomRVData&, TCustomRVItemInfo& Item, int,
                  bool& doContinue) override {
        const QString text = Item.StyleNo >= 0 ? Item.ItemText : QStringLiteral("T");
        *log << name + ":" + text;
        // Thrown after the log entry but before the "!" is added, so the failing item is logged
        // and its text stays as it was.
        if (text == failAt) throw std::runtime_error("fault");
        if (text == stopAt) doContinue = false;
        if (saveBack) Item.ItemText += "!";
        Q_UNUSED(ItemId);
    }
    bool DoProcessSnippets() override { return snippets; }
    bool DoSaveBack() override { return saveBack; }
    void ProcessWholeDocument(TRVEditor&) override {
        *log << name + ":doc " + Parent()->CurrentItemId();
    }
    void Starting() override { *log << name + ":start"; }
    void Finished() override { *log << name + ":end"; }
};

// A, B, a table with cells (c1a, c1b) and (c2), D.
void tableDoc(TRVDocument& d) {
    d.AddText("A", 0, 0);
    // Paragraph -1 continues the paragraph of A, so A and B are two items on one line.
    d.AddText("B", 0, -1);
    auto table = std::make_unique<TRVTableItemInfo>(&d, 1, 2);
    // A new cell already holds one item, so its text is replaced; adding one would leave an extra
    // item in front.
    table->Cell(0, 0)->GetItem(0)->ItemText = "c1a";
    table->Cell(0, 0)->AddText("c1b", 0, 0);
    table->Cell(0, 1)->GetItem(0)->ItemText = "c2";
    d.AddItem(std::move(table), 0);
    d.AddText("D", 0, 0);
}

}  // namespace

using Analyze = AnalyzerFixture;

TEST_F(Analyze, AnEmptyProjectStillStartsAndReportsProgressOnce) {
    TFxnAnalyzer engine;
    QStringList log;
    Recorder r(&engine);
    r.log = &log;
    std::vector<std::pair<int, int>> steps;
    engine.OnProgress = [&](TFxnAnalyzer*, int p, int m) { steps.emplace_back(p, m); };
    EXPECT_TRUE(engine.Analyze());
    EXPECT_EQ(log, (QStringList{"R:start", "R:end"}));
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(Analyze, WalksLastToFirstCellsBeforeTheirTable) {
    const QString t1 = topic("Intro", tableDoc);
    // No expected list names t2, so this topic, made with 1 as its last argument, must not be
    // walked.
    const QString t2 = topic("Chapter", texts({"x"}), 1);
    const QString t3 = topic("Blank", nullptr);  // a new topic: an empty document
    const QString t4 = topic("Guide", texts({"g1", "g2"}));
    const QString s = snippet("S", texts({"s1"}));
    struct Case {
        const char* name;
        bool snippets;
        QString stopAt;
        QStringList expected;
    } cases[] = {
        {"plain", false, {}, {"R:start", "R:doc " + t1, "R:D",         "Q:D",  "R:c1b",
                              "Q:c1b",   "R:c1a",       "Q:c1a",       "R:c2", "Q:c2",
                              "R:T",     "Q:T",         "R:B",         "Q:B",  "R:A",
                              "Q:A",     "R:doc " + t3, "R:doc " + t4, "R:g2", "Q:g2",
                              "R:g1",    "Q:g1",        "R:end"}},
        // A stop in a cell ends that document at once (its table and the rest included) and
        // skips the later reporters; the next document is walked.
        {"stop in a cell",
         false,
         "c1a",
         {"R:start", "R:doc " + t1, "R:D", "Q:D", "R:c1b", "Q:c1b", "R:c1a", "R:doc " + t3,
          "R:doc " + t4, "R:g2", "Q:g2", "R:g1", "Q:g1", "R:end"}},
        {"snippets", true, "g2", {"R:start", "R:doc " + t1, "R:D",         "Q:D",  "R:c1b",
                                  "Q:c1b",   "R:c1a",       "Q:c1a",       "R:c2", "Q:c2",
                                  "R:T",     "Q:T",         "R:B",         "Q:B",  "R:A",
                                  "Q:A",     "R:doc " + t3, "R:doc " + t4, "R:g2", "R:doc " + s,
                                  "R:s1",    "Q:s1",        "R:end"}},
    };
    // No recorder saves back here, so the same project serves every case unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFxnAnalyzer engine;
        QStringList log;
        Recorder r(&engine), q(&engine);
        // If this second registration counted, every "R:" line would appear twice.
        engine.RegisterReporter(&r);  // once only
        r.log = q.log = &log;
        q.name = "Q";
        r.stopAt = c.stopAt;
        // Only R asks for snippets, yet "Q:s1" is expected: one asking reporter is enough for all
        // of them.
        r.snippets = c.snippets;
        std::vector<std::pair<int, int>> steps;
        engine.OnProgress = [&](TFxnAnalyzer*, int p, int m) { steps.emplace_back(p, m); };
        EXPECT_TRUE(engine.Analyze());
        // Runs and documents are told to Q as to R: keep R's only, so the table stays short.
        log.removeIf([](const QString& s) {
            return s == "Q:start" || s == "Q:end" || s.startsWith("Q:doc");
        });
        EXPECT_EQ(log, c.expected);
        // The totals match the four topics, t2 included, plus the one snippet when asked for;
        // steps then run from (0, 4) to (4, 4), one more than the total.
        const int total = c.snippets ? 5 : 4;
        ASSERT_EQ(int(steps.size()), total + 1);
        for (int i = 0; i <= total; ++i) EXPECT_EQ(steps[size_t(i)], std::make_pair(i, total));
        EXPECT_EQ(engine.GetTopicCaptionForTopicId(t4), "Guide");
        EXPECT_EQ(engine.GetTopicCaptionForTopicId("nope"), "");
        EXPECT_EQ(engine.GetLibItemKindFromLibItemId(s), 7);
        EXPECT_EQ(engine.GetLibItemKindFromLibItemId("nope"), -1);
        // The caption is known only after a run that took in snippets, while the kind above is
        // found either way.
        EXPECT_EQ(engine.GetSnippetCaptionForLibItemId(s), c.snippets ? "S" : "");
        EXPECT_EQ(engine.Mode(), amSnippets);
    }
    Q_UNUSED(t2);
}

TEST_F(Analyze, SavesBackEveryDocumentAndAFailureKeepsWhatWasStored) {
    const QString t1 = topic("One", texts({"a"}));
    const QString t2 = topic("Two", texts({"b", "boom"}));
    TFxnAnalyzer engine;
    QStringList log;
    // Held by pointer so that it can be destroyed while the engine lives on.
    auto r = std::make_unique<Recorder>(&engine);
    r->log = &log;
    r->saveBack = true;
    // Items are walked last to first, so "boom" fails before "b" is reached and nothing of the
    // second topic is stored, while the first is already saved as "a!".
    r->failAt = "boom";
    EXPECT_FALSE(engine.Analyze());
    EXPECT_EQ(storedTexts(t1), (QStringList{"a!"}));
    EXPECT_EQ(storedTexts(t2), (QStringList{"b", "boom"}));
    EXPECT_FALSE(log.contains("R:end"));
    // A destroyed reporter leaves its engine.
    r.reset();
    EXPECT_TRUE(engine.Reporters().empty());
    // The earlier failure leaves the engine usable: a new run, now without reporters, succeeds.
    EXPECT_TRUE(engine.Analyze());
}

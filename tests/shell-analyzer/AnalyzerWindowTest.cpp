// The analyzer window in the running program over a small project (links, a broken one, an
// anchor, pictures of which two hold the same bytes, keywords with a child, a condition): the
// navigation rule and each page's place as tables, the toolbar's enabling, the actions of the
// library items and keywords pages through a host that records what the window would do, the
// merge dialog's rules, the window's life (one instance, the empty state after closing, the run,
// the chart, closing with the project), and the workbook written whole or not at all.
#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <deque>

#include "../TestFiles.h"
#include "../shell-import/Windows.h"
#include "../shell-main/MainFixture.h"
#include "analyzer/u_Cli_AnalyzerMergeLogic.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/ui/OrgChart.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"
#include "shell/w_Cli_Analyzer.h"
#include "shell/w_Cli_Analyzer_Merge.h"

using namespace fxn;
using namespace shelltest;
using namespace fxn::test;

namespace {

using P = TFxnAnalyzerPage;
using K = TFxnAnalyzerTarget;

QString link(TFxnHyperlinkKind aKind, const QString& aTarget) {
    TFxnHyperlinkInfo info;
    info.Kind = aKind;
    info.Param1 = aTarget;
    return TFxnEditorHelper::SetHyperlinkInfoToString(info);
}

// What the window would do, recorded; questions answered from a queue (no answer: No).
struct RecordingHost : IFxnAnalyzerWindowHost {
    std::deque<bool> answers;
    QStringList asked, told, commands, events;
    std::vector<TFxnAnalyzerTarget> places;
    QStringList merged;
    bool Ask(const QString& aText, bool) override {
        asked << aText;
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(const QString& aText, bool) override { told << aText; }
    void RunCommand(const QString& aName) override { commands << aName; }
    void HideWindow() override { events << "hide"; }
    void ShowWindow() override { events << "show"; }
    void SaveFrameContent() override { events << "save"; }
    void UpdateFrameContent() override { events << "update"; }
    void GoTo(const TFxnAnalyzerTarget& aPlace) override {
        places.push_back(aPlace);
        events << "goto";
    }
    bool MergeItems(const QStringList& anIds) override {
        merged = anIds;
        return true;
    }
    void Progress(int, int) override {}
};

class Analyzer : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        FxnRegisterRVItems();
        // A project with a file, saved at the end, so the server knows the pictures' contents.
        const QStringList lines = {"Intro", "Guide", "\tDetails"};
        ASSERT_TRUE(general->NewProject("Handbook", 1033, &lines, path("handbook.fxn"), false));
        for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
        TFxnLibraryItems& lib = connection->LibraryItems();
        for (const char* caption : {"P1", "P2", "P3"}) {
            const QString id = lib.CreateItem();
            lib.SetItemCaption(id, QLatin1String(caption));
            lib.SetItemKind(id, 1);
            lib.SetItemSource(id, 1);
            lib.SetItemContentFromBytes(id, caption[1] == '2' ? "other bytes" : "same bytes");
            pictures << id;
        }
        const QString gone = connection->Topics().CreateTopic();
        connection->Topics().DeleteTopic(gone);
        setContent(ids["Intro"], [&](TRVDocument& d) {
            TFontInfo jump;
            jump.Jump = true;
            d.GetRVStyle()->TextStyles.push_back(jump);
            const int j = int(d.GetRVStyle()->TextStyles.size()) - 1;
            d.AddText("Read the ", 0, 0);
            d.AddText("guide", j, -1).Tag = link(TFxnHyperlinkKind::hlkTopic, ids["Guide"]);
            d.AddText(" or the ", 0, -1);
            d.AddText("lost page", j, -1).Tag = link(TFxnHyperlinkKind::hlkTopic, gone);
            auto& mark = d.AddText("here", 0, 0);
            mark.Checkpoint = std::make_unique<TRVCPInfo>();
            mark.Checkpoint->Name = "start";
            for (const QString& p : {pictures[0], pictures[0], pictures[2]}) {
                auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
                pic->ItemText = p;
                d.AddItem(std::move(pic), 0);
            }
            auto cond = std::make_unique<TFxnRVItemConditional>(&d, "IF", 0);
            cond->SetCondition("pro");
            d.AddItem(std::move(cond), 0);
        });
        TFxnKeywords& k = connection->Keywords();
        parent = k.CreateKeyword();
        k.SetKeywordCaption(parent, "Parent");
        child = k.CreateKeyword();
        k.SetKeywordCaption(child, "Child");
        k.MoveKeyword(child, parent, fkamAddChild);
        connection->TopicsKeywords().AssociateTopicWithKeyword(ids["Intro"], parent);
        connection->Projects().SaveProject();
        settle();
    }
    void TearDown() override {
        FxnFreeAnalyzerWindow();
        MainWindow::TearDown();
    }
    template <class Build>
    void setContent(const QString& aTopic, Build aBuild) {
        TRVStyle style;
        TRVDocument doc(&style);
        aBuild(doc);
        QBuffer b;
        b.setData(SaveRVFToBytes(doc));
        b.open(QIODevice::ReadOnly);
        connection->Topics().SetTopicContent(aTopic, &b);
    }
    // The row of a page whose visible cells hold aText.
    static int rowWith(const TFxnReportPage& aPage, const QString& aText) {
        for (size_t r = 0; r < aPage.Rows.size(); ++r)
            for (size_t c = 0; c < aPage.Columns.size(); ++c)
                if (aPage.DisplayText(r, c) == aText) return int(r);
        return -1;
    }
    static std::vector<size_t> rowsWith(const TFxnReportPage& aPage, const QString& aColumn,
                                        const QString& aText) {
        std::vector<size_t> out;
        for (size_t r = 0; r < aPage.Rows.size(); ++r)
            if (aPage.Cell(r, aColumn).toString() == aText) out.push_back(r);
        return out;
    }
    QStringList pictures;
    QString parent, child;
};

}  // namespace

TEST(AnalyzerNavigation, ThePlaceOfAnIdAndThreePositions) {
    struct Case {
        QVariant id, linear, start, length;
        K::TKind kind;
    } cases[] = {
        {QVariant(), 1, 2, 3, K::pkNothing},
        {QString(), 1, 2, 3, K::pkNothing},
        {42, 1, 2, 3, K::pkNothing},
        {QStringLiteral("T"), 5, 2, 0, K::pkRange},
        {QStringLiteral("T"), 5, 2, -1, K::pkCaret},
        {QStringLiteral("T"), 5, QVariant(), 3, K::pkCaret},
        {QStringLiteral("T"), -1, -1, -1, K::pkTopic},
        {QStringLiteral("T"), QVariant(), QVariant(), QVariant(), K::pkTopic},
    };
    for (const Case& c : cases) {
        const TFxnAnalyzerTarget p = FxnAnalyzerNavigate(c.id, c.linear, c.start, c.length);
        EXPECT_EQ(p.Kind, c.kind) << c.id.toString().toStdString() << c.linear.toInt()
                                  << c.start.toInt() << c.length.toInt();
    }
}

TEST(AnalyzerNavigation, EachPageLeadsToItsPlace) {
    auto page = [](std::vector<const char*> aNames, std::vector<QVariant> aRow) {
        TFxnReportPage p;
        for (const char* n : aNames) p.Columns.push_back({QLatin1String(n), QLatin1String(n)});
        p.Rows.push_back(std::move(aRow));
        return p;
    };
    const QStringList positions = {"LinearPos", "SelStart", "SelLength"};
    struct Case {
        const char* name;
        P page;
        TFxnReportPage report;
        TFxnAnalyzerTarget place;
    } cases[] = {
        {"link", P::apHyperlinks,
         page({"Topic ID", "LinearPos", "SelStart", "SelLength"}, {"T1", 9, 4, 5}),
         {K::pkRange, "T1", -1, 4, 5}},
        {"anchor", P::apAnchors, page({"Topic ID", "LinearPos"}, {"T1", 9}),
         {K::pkCaret, "T1", 9, -1, -1}},
        {"library item in a topic", P::apLibraryItems,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"}, {"topic://T2#3|3|1", 3, 3, 1}),
         {K::pkRange, "T2", -1, 3, 1}},
        {"library item in a build", P::apLibraryItems,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"}, {"build://B1", -1, -1, -1}),
         {}},
        {"unused library item", P::apLibraryItems,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"},
              {QString(), QVariant(), QVariant(), QVariant()}),
         {}},
        {"condition", P::apConditions,
         page({"Topic Id", "LinearPos", "SelStart", "SelLength"}, {"T3", 1, 1, 1}),
         {K::pkRange, "T3", -1, 1, 1}},
        {"misspelling in a topic", P::apSpelling,
         page({"Topic Id", "Snippet Id", "ItemNo", "StartOffs"}, {"T4", QString(), 7, 3}),
         {K::pkRange, "T4", -1, 7, 3}},
        {"misspelling in a snippet", P::apSpelling,
         page({"Topic Id", "Snippet Id", "ItemNo", "StartOffs"}, {QString(), "S1", 2, 4}),
         {K::pkSnippet, "S1", -1, 2, 4}},
        {"keyword", P::apKeywords, page({"Id"}, {"K1"}), {K::pkKeyword, "K1"}},
        {"general information", P::apGeneral, page({"Name"}, {"x"}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxnAnalyzerRowPlace(c.page, c.report, 0), c.place) << c.name;
}

TEST(AnalyzerToolbars, EntriesFollowTheSelectionAndTheFilter) {
    struct Case {
        const char* name;
        int selected;
        bool filtered;
        bool enabled;
    } cases[] = {
        {"actnLinksLocate", 0, false, false},      {"actnLinksLocate", 1, false, true},
        {"actnLinksFilterClear", 0, false, true},  {"actnAnchorsFilterClear", 0, false, false},
        {"actnAnchorsFilterClear", 0, true, true}, {"actnLibMerge", 1, false, false},
        {"actnLibMerge", 2, false, true},          {"actnLibDelete", 1, false, true},
        {"actnKeywordsManage", 0, false, false},   {"actnSpellingOptions", 0, false, true},
    };
    for (const Case& c : cases) {
        const TFxnAnalyzerToolRow* row = nullptr;
        for (const TFxnAnalyzerToolRow& r : FxnAnalyzerToolRows())
            if (QLatin1String(r.Name) == QLatin1String(c.name)) row = &r;
        ASSERT_NE(row, nullptr) << c.name;
        const TFxnAnalyzerToolState state{c.selected, c.filtered, true};
        EXPECT_EQ(!row->Enabled || row->Enabled(state), c.enabled)
            << c.name << " " << c.selected << " " << c.filtered;
    }
    int shortcuts = 0;
    for (const TFxnAnalyzerToolRow& r : FxnAnalyzerToolRows())
        if (r.Shortcut) ++shortcuts;
    EXPECT_EQ(shortcuts, 2);  // both deletions
}

TEST_F(Analyzer, TheRunFillsThePagesAndTheFiltersNarrowThem) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    EXPECT_EQ(logic.AnalyzeCaption(), QStringLiteral("Analyze"));
    EXPECT_EQ(logic.General().Value("rowNbOfTopics"), QStringLiteral("<unknown>"));
    ASSERT_TRUE(logic.Analyze());
    EXPECT_EQ(logic.AnalyzeCaption(), QStringLiteral("Refresh"));
    EXPECT_EQ(logic.General().Value("rowProjectTitle"), QStringLiteral("Handbook"));
    EXPECT_EQ(logic.General().Value("rowNbOfTopics"), QStringLiteral("3"));
    EXPECT_EQ(logic.General().Value("rowNbOfHyperlinks"), QStringLiteral("2"));
    EXPECT_EQ(logic.General().Value("rowNbOfPictures"), QStringLiteral("3"));

    struct Case {
        P page;
        TFxnAnalyzerFilter filter;
        int before, after;
    } cases[] = {
        {P::apHyperlinks, TFxnAnalyzerFilter::afBrokenLinks, 2, 1},
        {P::apConditions, TFxnAnalyzerFilter::afConditionIf, 1, 1},
        {P::apConditions, TFxnAnalyzerFilter::afConditionEnd, 1, 0},
        {P::apKeywords, TFxnAnalyzerFilter::afUnusedKeywords, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.filter));
        EXPECT_EQ(int(logic.ShownRows(c.page).size()), c.before);
        logic.ApplyFilter(c.page, c.filter);
        EXPECT_TRUE(logic.Filtered(c.page));
        EXPECT_FALSE(logic.FilterText(c.page).isEmpty());
        EXPECT_EQ(int(logic.ShownRows(c.page).size()), c.after);
        logic.ClearFilter(c.page);
        EXPECT_EQ(logic.FilterText(c.page), QString());
        EXPECT_EQ(int(logic.ShownRows(c.page).size()), c.before);
    }
    // The broken link stays listed with the broken mark as its action.
    const TFxnReportPage& links = logic.Report(P::apHyperlinks);
    EXPECT_GE(rowWith(links, QStringLiteral("<Broken>")), 0);
    // Locating the link to the guide selects its range in the holding topic.
    const int guide = rowWith(links, QStringLiteral("guide"));
    ASSERT_GE(guide, 0);
    logic.Locate(P::apHyperlinks, size_t(guide));
    ASSERT_EQ(host.places.size(), 1u);
    EXPECT_EQ(host.places[0].Kind, K::pkRange);
    EXPECT_EQ(host.places[0].Id, ids["Intro"]);
    EXPECT_EQ(host.places[0].SelLength, 5);
    // The closed window's state.
    logic.Closed();
    EXPECT_EQ(logic.AnalyzeCaption(), QStringLiteral("Analyze"));
    EXPECT_EQ(logic.General().Value("rowNbOfTopics"), QStringLiteral("<unknown>"));
    EXPECT_TRUE(logic.Report(P::apHyperlinks).Rows.empty());
    EXPECT_EQ(host.events.last(), QStringLiteral("update"));
}

TEST_F(Analyzer, LibraryItemActionsCountWhatTheyDid) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    ASSERT_TRUE(logic.Analyze());
    const TFxnReportPage& lib = logic.Report(P::apLibraryItems);
    const std::vector<size_t> p1 = rowsWith(lib, "Id", pictures[0]);
    const std::vector<size_t> p2 = rowsWith(lib, "Id", pictures[1]);
    const std::vector<size_t> p3 = rowsWith(lib, "Id", pictures[2]);
    ASSERT_EQ(p1.size(), 2u);  // used twice
    ASSERT_EQ(p2.size(), 1u);  // unused: one row
    ASSERT_EQ(p3.size(), 1u);

    // One row: the entry is disabled and does nothing.
    struct MergeCase {
        const char* name;
        std::vector<size_t> rows;
        QString told;
        QStringList merged;
    } merges[] = {
        {"one row", {p1[0]}, QString(), {}},
        {"two rows of one item and another", {p1[0], p1[1], p3[0]}, QString(),
         {pictures[0], pictures[0], pictures[2]}},
    };
    for (const MergeCase& c : merges) {
        SCOPED_TRACE(c.name);
        host.told.clear();
        host.merged.clear();
        logic.Execute(P::apLibraryItems, "actnLibMerge", c.rows, int(c.rows.front()));
        EXPECT_EQ(host.told, c.told.isEmpty() ? QStringList() : QStringList{c.told});
        EXPECT_EQ(host.merged, c.merged);
    }

    // Similar items: the two pictures with the same bytes, both rows of the first selected.
    host.told.clear();
    const std::vector<size_t> similar =
        logic.Execute(P::apLibraryItems, "actnLibSelectSimilar", {p1[0]}, int(p1[0]));
    EXPECT_EQ(host.told, QStringList{"2 similar items have been found and selected."});
    EXPECT_EQ(similar.size(), 3u);

    // Deleting one item through two rows: one deletion, one duplicate; No to the refresh.
    host.asked.clear();
    host.answers = {true, false};
    logic.Execute(P::apLibraryItems, "actnLibDelete", {p1[0], p1[1]}, int(p1[0]));
    ASSERT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(host.asked[1], QStringLiteral("1 library items were deleted (1 duplicate instances "
                                            "were ignored).\nRefresh the project analyzer ?"));
    EXPECT_TRUE(connection->LibraryItems().GetItemCaption(pictures[0]).isEmpty());
    EXPECT_EQ(connection->LibraryItems().GetItemCaption(pictures[1]), QStringLiteral("P2"));
}

TEST_F(Analyzer, DeletingAKeywordWithItsSelectedChildRefusesNothing) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    ASSERT_TRUE(logic.Analyze());
    const TFxnReportPage& kw = logic.Report(P::apKeywords);
    std::vector<size_t> both = rowsWith(kw, "Id", parent);
    for (size_t r : rowsWith(kw, "Id", child)) both.push_back(r);
    ASSERT_EQ(both.size(), 2u);
    host.answers = {true};
    logic.Execute(P::apKeywords, "actnKeywordsDelete", both, int(both.front()));
    EXPECT_EQ(host.told, QStringList());
    EXPECT_EQ(connection->Keywords().GetKeywordLevel(parent), -1);
    EXPECT_EQ(connection->Keywords().GetKeywordLevel(child), -1);

    // Managing associated topics locates the keyword with the window hidden meanwhile.
    host.events.clear();
    connection->Keywords().SetKeywordCaption(connection->Keywords().CreateKeyword(), "Other");
    ASSERT_TRUE(logic.Analyze());
    logic.Execute(P::apKeywords, "actnKeywordsManage", {0}, 0);
    EXPECT_EQ(host.events, QStringList({"goto", "hide", "show"}));
    EXPECT_EQ(host.commands, QStringList{"actnKeywordAssociatedTopics"});
}

TEST_F(Analyzer, TheMergeKeepsOnlyTheChosenItem) {
    std::unique_ptr<IFxnAnalyzerProject> project = FxnAnalyzerConnectionProject();
    TFxnAnalyzerMergeLogic merge(*project);
    QStringList told;
    merge.OnMessage = [&](const QString& aText, bool) { told << aText; };
    merge.SetItems({pictures[2], pictures[0], pictures[0].toUpper(), pictures[0]});
    ASSERT_EQ(merge.Items().size(), 2u);
    EXPECT_FALSE(merge.Merge());
    EXPECT_EQ(told, QStringList{"No item has been selected. Select an item to merge to."});
    const int keep = merge.Items()[0].Id == pictures[2] ? 0 : 1;
    merge.Choose(keep);
    told.clear();
    ASSERT_TRUE(merge.Merge());
    EXPECT_EQ(told, QStringList{"Items have been merged throughout the project."});
    EXPECT_EQ(connection->LibraryItems().GetItemCaption(pictures[2]), QStringLiteral("P3"));
    EXPECT_TRUE(connection->LibraryItems().GetItemCaption(pictures[0]).isEmpty());

    TwinAnalyzerMerge dialog(window.get(), *project);
    dialog.FillList({pictures[1], pictures[2]});
    dialog.show();
    settle();
    EXPECT_EQ(dialog.tvItems->topLevelItemCount(), 2);
    EXPECT_TRUE(dialog.btnCancel->isDefault());
    dialog.tvItems->setCurrentItem(dialog.tvItems->topLevelItem(1));
    EXPECT_EQ(dialog.tvItems->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(dialog.tvItems->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(unnamedControls(&dialog), QStringList());
    saveScreenshot(&dialog, QStringLiteral("analyzer-merge"));
    dialog.done(QDialog::Rejected);
}

TEST_F(Analyzer, OneWindowShowsTheRunAndClosesWithTheProject) {
    ASSERT_TRUE(enabled("actnAnalyze"));
    action("actnAnalyze")->trigger();
    settle();
    TwinAnalyzer& w = FxnAnalyzerWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.parentWidget(), nullptr);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    action("actnTopicStats")->trigger();
    settle();
    EXPECT_EQ(&FxnAnalyzerWindow(), &w);
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Analyze"));
    EXPECT_FALSE(w.chtTopics->isEnabled());

    w.btnAnalyze->click();
    settle();
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Refresh"));
    EXPECT_TRUE(w.chtTopics->isEnabled());
    EXPECT_EQ(w.chtTopics->NodeCount(), 4);  // the project and its three topics
    QTreeWidgetItem* project = w.vgGeneral->topLevelItem(0);
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->font(0).bold());
    EXPECT_EQ(project->child(1)->text(1), QStringLiteral("3"));  // number of topics
    EXPECT_EQ(w.Model(P::apHyperlinks)->rowCount(), 2);
    EXPECT_EQ(unnamedControls(&w), QStringList());
    saveScreenshot(&w, QStringLiteral("analyzer-general"));
    for (P page : {P::apCharts, P::apHyperlinks, P::apLibraryItems, P::apKeywords}) {
        w.galReports->setCurrentRow(int(page));
        settle();
        EXPECT_EQ(w.CurrentPage(), page);
        saveScreenshot(&w, QStringLiteral("analyzer-page-%1").arg(int(page)));
    }
    // A filter names itself under the grid; its entry acts on its own page.
    w.ShowPage(P::apHyperlinks);
    w.Actions().action(QStringLiteral("actnLinksFilterBroken"))->trigger();
    EXPECT_EQ(w.Model(P::apHyperlinks)->rowCount(), 1);
    EXPECT_FALSE(w.FilterLine(P::apHyperlinks)->isHidden());
    saveScreenshot(&w, QStringLiteral("analyzer-filtered"));
    // Keywords: expanding a row fills its linked topics, collapsing drops them.
    TFxnAnalyzerReportModel* kw = w.Model(P::apKeywords);
    int parentRow = -1;
    for (int r = 0; r < kw->rowCount(); ++r)
        if (kw->data(kw->index(r, 0), Qt::DisplayRole).toString() == QStringLiteral("Parent"))
            parentRow = r;
    ASSERT_GE(parentRow, 0);
    w.Grid(P::apKeywords)->expand(kw->index(parentRow, 0));
    settle();
    ASSERT_EQ(kw->rowCount(kw->index(parentRow, 0)), 1);
    EXPECT_EQ(kw->data(kw->index(0, 0, kw->index(parentRow, 0)), Qt::DisplayRole).toString(),
              QStringLiteral("Intro"));
    w.Grid(P::apKeywords)->collapse(kw->index(parentRow, 0));
    EXPECT_EQ(kw->rowCount(kw->index(parentRow, 0)), 0);

    // Closing hides the window and empties it; reopening shows the empty report.
    w.close();
    settle();
    EXPECT_FALSE(w.isVisible());
    action("actnAnalyze")->trigger();
    settle();
    EXPECT_EQ(w.btnAnalyze->text(), QStringLiteral("Analyze"));
    EXPECT_EQ(w.vgGeneral->topLevelItem(0)->child(1)->text(1), QStringLiteral("<unknown>"));
    EXPECT_EQ(w.CurrentPage(), P::apGeneral);
    // Closing the project closes the window.
    projects().SetProjectModified(false);
    general->actnCloseExecute();
    settle();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Analyzer, AWorkbookIsWrittenWholeOrNotAtAll) {
    RecordingHost host;
    TFxnAnalyzerWindowLogic logic(host, FxnAnalyzerConnectionProject());
    ASSERT_TRUE(logic.Analyze());
    const QString file = path("report.xlsx");
    logic.ExportWorkbook(file, true, P::apGeneral);
    const QByteArray first = readFile(file);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith("PK"));
    // A page that is no grid, and a target that cannot be replaced: the earlier file stays and
    // no temporary file is left beside it.
    EXPECT_THROW(logic.ExportWorkbook(file, false, P::apCharts), std::runtime_error);
    QDir().mkpath(path("taken.xlsx"));
    EXPECT_THROW(logic.ExportWorkbook(path("taken.xlsx"), false, P::apHyperlinks),
                 std::runtime_error);
    EXPECT_EQ(readFile(file), first);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.xlsx.*"}, QDir::Files | QDir::Hidden), QStringList());
}

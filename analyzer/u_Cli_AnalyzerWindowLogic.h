// The analyzer window's rules without widgets: the engine with its six reporters, the run that
// fills the general information and the six report pages, each page's filter (a list of row
// indexes and a line naming its criteria), the toolbars as rows with enabling predicates, the
// place a row locates, and the actions on library items, keywords and misspelled words. What
// only the window can do (questions, messages, commands by name, hiding and showing, the
// current frame, going to a place, the merge dialog) goes through IFxnAnalyzerWindowHost;
// what the project holds through IFxnAnalyzerProject (data/client/Fxn.Data.AnalyzerProject).
#pragma once

#include <array>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>

#include "analyzer/u_Cli_Func_Analyze_Report.h"
#include "data/client/Fxn.Data.AnalyzerProject.h"

namespace fxn {

// The window's pages in the gallery's order.
enum class TFxnAnalyzerPage {
    apGeneral,
    apCharts,
    apHyperlinks,
    apAnchors,
    apLibraryItems,
    apKeywords,
    apConditions,
    apSpelling
};
inline constexpr int kFxnAnalyzerPageCount = 8;

// Where a row leads: a range or the caret in a topic, the topic alone, a range in a snippet (the
// popup editor), a keyword of the keyword panel, or nowhere.
struct TFxnAnalyzerTarget {
    enum TKind { pkNothing, pkRange, pkCaret, pkTopic, pkSnippet, pkKeyword };
    TKind Kind = pkNothing;
    QString Id;
    int LinearPos = -1, SelStart = -1, SelLength = -1;
    bool operator==(const TFxnAnalyzerTarget&) const = default;
};

// The navigation rule: nothing without a text id; a range when start and length are both 0 or
// more; else the caret when the linear position is; else the topic.
TFxnAnalyzerTarget FxnAnalyzerNavigate(const QVariant& anId, const QVariant& aLinearPos,
                                       const QVariant& aSelStart, const QVariant& aSelLength);
// The place row aRow of a page leads to (its locate command and a double click).
TFxnAnalyzerTarget FxnAnalyzerRowPlace(TFxnAnalyzerPage aPage, const TFxnReportPage& aReport,
                                       size_t aRow);

// What the window does for the logic; tests record it.
class IFxnAnalyzerWindowHost {
public:
    virtual ~IFxnAnalyzerWindowHost() = default;
    // A question with Yes and No (a warning when asked); true for Yes.
    virtual bool Ask(const QString& aText, bool isWarning) = 0;
    // Information, or an error.
    virtual void Tell(const QString& aText, bool isError) = 0;
    // Runs a command of the program's command set by name ("actnSave", ...).
    virtual void RunCommand(const QString& aName) = 0;
    virtual void HideWindow() = 0;
    virtual void ShowWindow() = 0;
    // The current frame stores its pending edits, or reads the project again.
    virtual void SaveFrameContent() = 0;
    virtual void UpdateFrameContent() = 0;
    virtual void GoTo(const TFxnAnalyzerTarget& aPlace) = 0;
    // The merge dialog over the ids; true when it merged.
    virtual bool MergeItems(const QStringList& anIds) = 0;
    virtual void Progress(int aPosition, int aMax) = 0;
};

// The state a toolbar entry's enabling reads.
struct TFxnAnalyzerToolState {
    int Selected = 0;
    bool Filtered = false;
    bool HasResults = false;
};

// One toolbar entry: its page, name, caption, group (a new group starts a new section), key,
// the filter it applies (filter entries only) and when it is enabled.
struct TFxnAnalyzerToolRow {
    TFxnAnalyzerPage Page;
    const char* Name;
    const char* Caption;
    int Group = 0;
    const char* Shortcut = nullptr;
    int Filter = -1;                                          // a TFxnAnalyzerFilter, or -1
    bool (*Enabled)(const TFxnAnalyzerToolState&) = nullptr;  // null: always
};
const std::vector<TFxnAnalyzerToolRow>& FxnAnalyzerToolRows();

class TFxnAnalyzerWindowLogic {
public:
    TFxnAnalyzerWindowLogic(IFxnAnalyzerWindowHost& aHost,
                            std::unique_ptr<IFxnAnalyzerProject> aProject);
    ~TFxnAnalyzerWindowLogic();

    // "Analyze" until the first run, "Refresh" after it (also after a failed one).
    const QString& AnalyzeCaption() const { return FAnalyzeCaption; }
    bool AnalyzeEnabled() const { return FAnalyzeEnabled; }
    bool HasResults() const { return FHasResults; }

    // The run: the library items reporter restricted to every kind but folders, then the
    // engine; on success the general information and the six pages are filled (filters
    // cleared), on failure the error is told and the pages stay as they were.
    bool Analyze();
    // Showing: the current frame stores its edits first. Closing: the frame reads the project
    // again; the pages, values and caption go back to their empty state.
    void Shown();
    void Closed();

    const TFxnAnalyzerGeneralInformation& General() const { return FGeneral; }
    // The report of a grid page (an empty page before a run).
    const TFxnReportPage& Report(TFxnAnalyzerPage aPage) const;
    // The rows a grid page shows: every row, or those its filter keeps.
    const std::vector<size_t>& ShownRows(TFxnAnalyzerPage aPage) const;
    bool Filtered(TFxnAnalyzerPage aPage) const;
    // The line under a filtered grid naming its criteria; empty when none.
    QString FilterText(TFxnAnalyzerPage aPage) const;
    void ApplyFilter(TFxnAnalyzerPage aPage, TFxnAnalyzerFilter aFilter);
    void ClearFilter(TFxnAnalyzerPage aPage);
    // The linked topics of a keyword row (the keywords page's detail).
    TFxnReportPage KeywordDetail(const QString& aKeywordId) const;

    // The toolbar state of a page with that many rows selected.
    TFxnAnalyzerToolState ToolState(TFxnAnalyzerPage aPage, int aSelected) const;
    // Runs a toolbar entry by name over the page's selected rows (row indexes of the report, in
    // selection order) and its focused row (-1: none). Answers the rows to select afterwards
    // when the entry selects (select similar), else nothing.
    std::vector<size_t> Execute(TFxnAnalyzerPage aPage, const QString& aName,
                                const std::vector<size_t>& aSelected, int aFocused);
    // The locate command of a page (a double click) on one row.
    void Locate(TFxnAnalyzerPage aPage, size_t aRow);

    // Writes the current grid page, or all seven pages, to a workbook as the views show them.
    // Raises on failure; the file is replaced only when the new one is whole.
    void ExportWorkbook(const QString& aFileName, bool allPages, TFxnAnalyzerPage aCurrent) const;

    const TFxnAnalyzer& Engine() const { return *FAnalyzer; }

private:
    struct PageState {
        TFxnReportPage Report;
        std::vector<size_t> Shown;
        std::vector<TFxnAnalyzerFilter> Criteria;
    };
    PageState& state(TFxnAnalyzerPage aPage);
    const PageState& state(TFxnAnalyzerPage aPage) const;
    void fillPages();
    void selectSimilar(const std::vector<size_t>& aSelected, int aFocused,
                       std::vector<size_t>& aResult);
    void mergeSelected(const std::vector<size_t>& aSelected);
    void deleteLibraryItems(const std::vector<size_t>& aSelected);
    void deleteKeywords(const std::vector<size_t>& aSelected);
    bool saveFirst();
    // The page with only the rows its view shows.
    TFxnReportPage shownPage(TFxnAnalyzerPage aPage) const;

    IFxnAnalyzerWindowHost& FHost;
    std::unique_ptr<IFxnAnalyzerProject> FProject;
    std::unique_ptr<TFxnAnalyzer> FAnalyzer;
    std::unique_ptr<TFxnAnalyzerReporterConditions> FReporterConditions;
    std::unique_ptr<TFxnAnalyzerReporterCounter> FReporterCounter;
    std::unique_ptr<TFxnAnalyzerReporterLinks> FReporterLinks;
    std::unique_ptr<TFxnAnalyzerReporterLibraryItems> FReporterLibraryItems;
    std::unique_ptr<TFxnAnalyzerReporterKeywords> FReporterKeywords;
    std::unique_ptr<TFxnAnalyzerReporterWordsAndSpelling> FReporterWordsAndSpelling;
    TFxnAnalyzerGeneralInformation FGeneral;
    std::array<PageState, kFxnAnalyzerPageCount> FPages;
    QString FAnalyzeCaption;
    bool FAnalyzeEnabled = true;
    bool FHasResults = false;
};

}  // namespace fxn

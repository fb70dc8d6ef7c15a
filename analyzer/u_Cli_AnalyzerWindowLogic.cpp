// The analyzer window's rules.
#include "analyzer/u_Cli_AnalyzerWindowLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <cstdio>
#include <stdexcept>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"

namespace fxn {

namespace {

QString tr(const char* aText) {
    return QCoreApplication::translate("Analyzer", aText);
}

using P = TFxnAnalyzerPage;
using F = TFxnAnalyzerFilter;

// Reads a cell as a number and gives the default for an absent value, an empty text or a text that
// is no number: "12" gives 12, "abc" gives the default. A real 0 is kept apart from a missing
// value, because callers pass -1 as the default and accept positions from 0 up.
int intOr(const QVariant& aValue, int aDefault) {
    bool ok = false;
    const int v = aValue.toInt(&ok);
    return ok && aValue.isValid() && !aValue.toString().isEmpty() ? v : aDefault;
}

// This and the next two are the conditions the tool rows point to. Execute tests them again before
// it acts, so they guard the actions as well as the buttons.
bool selected(const TFxnAnalyzerToolState& s) {
    return s.Selected > 0;
}
bool twoSelected(const TFxnAnalyzerToolState& s) {
    return s.Selected > 1;
}
bool filtered(const TFxnAnalyzerToolState& s) {
    return s.Filtered;
}

// The criteria line of each filter.
QString criteriaText(F aFilter) {
    const QString broken = FxnAnalyzerBrokenMark();
    switch (aFilter) {
        case F::afBrokenLinks:
            return tr("\"Action\" equals \"%1\"").arg(broken);
        case F::afUnusedLibraryItems:
            return tr("\"Kind\" is not \"System Variable\" and \"Used by\" is empty");
        case F::afBrokenLibraryItems:
            return tr("\"Caption\" equals \"%1\"").arg(broken);
        case F::afUnusedKeywords:
            return tr("\"Associated topics\" equals \"NONE\"");
        case F::afConditionIf:
            return tr("\"Operation\" equals \"IF\"");
        case F::afConditionIfNot:
            return tr("\"Operation\" equals \"IF NOT\"");
        case F::afConditionElse:
            return tr("\"Operation\" equals \"ELSE\"");
        case F::afConditionEnd:
            return tr("\"Operation\" equals \"END\"");
        case F::afSpellingTopics:
            return tr("\"Found in\" begins with \"Topic\"");
        case F::afSpellingSnippets:
            return tr("\"Found in\" begins with \"Snippet\"");
    }
    return {};
}

// A lasting object, so that Report can return a reference while there are no results.
const TFxnReportPage& emptyPage() {
    static const TFxnReportPage page;
    return page;
}

}  // namespace

// Picks the most exact place the values allow: a range when start and length are both present,
// else a caret at the linear position, else the topic as a whole. With start 5, no length and
// position 40, the result is a caret at 40. Start 5 with length 0 is still a range.
TFxnAnalyzerTarget FxnAnalyzerNavigate(const QVariant& anId, const QVariant& aLinearPos,
                                       const QVariant& aSelStart, const QVariant& aSelLength) {
    TFxnAnalyzerTarget place;
    // Without a text id there is nothing to go to, and the place keeps its default values.
    if (anId.typeId() != QMetaType::QString || anId.toString().isEmpty()) return place;
    place.Id = anId.toString();
    const int start = intOr(aSelStart, -1), length = intOr(aSelLength, -1);
    const int linear = intOr(aLinearPos, -1);
    if (start >= 0 && length >= 0) {
        place.Kind = TFxnAnalyzerTarget::pkRange;
        place.SelStart = start;
        place.SelLength = length;
    } else if (linear >= 0) {
        place.Kind = TFxnAnalyzerTarget::pkCaret;
        place.LinearPos = linear;
    } else {
        place.Kind = TFxnAnalyzerTarget::pkTopic;
    }
    return place;
}

// Turns a report row into a place, reading the columns that its page uses. aRow counts in the
// report's own rows, not in the filtered list. A row without a usable id gives a default place,
// which callers have to expect.
TFxnAnalyzerTarget FxnAnalyzerRowPlace(TFxnAnalyzerPage aPage, const TFxnReportPage& r,
                                       size_t aRow) {
    if (aRow >= r.Rows.size()) return {};
    auto cell = [&](const char* aName) { return r.Cell(aRow, QString::fromLatin1(aName)); };
    switch (aPage) {
        case P::apHyperlinks:
            return FxnAnalyzerNavigate(cell("Topic ID"), cell("LinearPos"), cell("SelStart"),
                                       cell("SelLength"));
        case P::apConditions:
            return FxnAnalyzerNavigate(cell("Topic Id"), cell("LinearPos"), cell("SelStart"),
                                       cell("SelLength"));
        case P::apAnchors:
            // Anchors have no selection, so the two -1 values leave a choice between caret and
            // topic.
            return FxnAnalyzerNavigate(cell("Topic ID"), cell("LinearPos"), -1, -1);
        case P::apLibraryItems: {
            const TFxnAnalyzerPlaceKey key = FxnAnalyzerReadPlaceKey(cell("Topic Id").toString());
            // The cell holds a key made of a kind and an id. Uses found elsewhere than in a topic
            // have no place to go to from here.
            if (key.Kind != QLatin1String("topic")) return {};
            return FxnAnalyzerNavigate(key.Id, cell("LinearPos"), cell("SelStart"),
                                       cell("SelLength"));
        }
        case P::apSpelling: {
            TFxnAnalyzerTarget place;
            // On this page SelStart carries ItemNo and SelLength carries StartOffs, not a start
            // and a length, and either is -1 when its cell has no number. Whoever handles the
            // place must know this.
            place.SelStart = intOr(cell("ItemNo"), -1);
            place.SelLength = intOr(cell("StartOffs"), -1);
            const QString topic = cell("Topic Id").toString();
            const QString snippet = cell("Snippet Id").toString();
            // The topic comes first, so the snippet is looked at when the topic cell is empty. A
            // word with neither has no place.
            if (!topic.isEmpty()) {
                place.Kind = TFxnAnalyzerTarget::pkRange;
                place.Id = topic;
            } else if (!snippet.isEmpty()) {
                place.Kind = TFxnAnalyzerTarget::pkSnippet;
                place.Id = snippet;
            } else {
                return {};
            }
            return place;
        }
        case P::apKeywords: {
            const QString id = cell("Id").toString();
            if (id.isEmpty()) return {};
            TFxnAnalyzerTarget place;
            place.Kind = TFxnAnalyzerTarget::pkKeyword;
            place.Id = id;
            return place;
        }
        // These two pages have no rows that lead to a place.
        case P::apGeneral:
        case P::apCharts:
            break;
    }
    return {};
}

// The table of all tools, built once and shared. Execute finds a row by page and name, then acts
// on the filter number or on the name itself, where the endings "FilterClear" and "Locate" are
// matched for all pages and the rest in full. A name changed here must be changed there too, or
// the tool does nothing.
const std::vector<TFxnAnalyzerToolRow>& FxnAnalyzerToolRows() {
    static const std::vector<TFxnAnalyzerToolRow> rows = {
        {P::apHyperlinks, "actnLinksLocate", "Locate and select", 0, nullptr, -1, selected},
        {P::apHyperlinks, "actnLinksFilterBroken", "Show broken items only", 1, nullptr,
         int(F::afBrokenLinks)},
        {P::apHyperlinks, "actnLinksFilterClear", "Clear filter", 2},
        {P::apAnchors, "actnAnchorsLocate", "Locate in topic", 0},
        {P::apAnchors, "actnAnchorsFilterClear", "Clear filter", 1, nullptr, -1, filtered},
        {P::apLibraryItems, "actnLibLocate", "Locate and select", 0, nullptr, -1, selected},
        {P::apLibraryItems, "actnLibFilterUnused", "Show un-used items only", 1, nullptr,
         int(F::afUnusedLibraryItems)},
        {P::apLibraryItems, "actnLibFilterBroken", "Show broken items only", 1, nullptr,
         int(F::afBrokenLibraryItems)},
        {P::apLibraryItems, "actnLibFilterClear", "Clear filter", 2},
        {P::apLibraryItems, "actnLibSelectSimilar", "Select similar items", 3, nullptr, -1,
         selected},
        {P::apLibraryItems, "actnLibMerge", "Merge selected items", 3, nullptr, -1, twoSelected},
        {P::apLibraryItems, "actnLibDelete", "Delete selected items", 3, "Ctrl+Del", -1, selected},
        {P::apKeywords, "actnKeywordsLocate", "Locate keyword", 0, nullptr, -1, selected},
        {P::apKeywords, "actnKeywordsFilterUnused", "Show un-used items only", 1, nullptr,
         int(F::afUnusedKeywords)},
        {P::apKeywords, "actnKeywordsFilterClear", "Clear filter", 2},
        {P::apKeywords, "actnKeywordsManage", "Manage associated topics", 3, nullptr, -1, selected},
        {P::apKeywords, "actnKeywordsDelete", "Delete selected items", 3, "Ctrl+Del", -1, selected},
        {P::apConditions, "actnConditionsLocate", "Locate and select", 0, nullptr, -1, selected},
        {P::apConditions, "actnConditionsFilterIf", "Show only \"IF\"", 1, nullptr,
         int(F::afConditionIf)},
        {P::apConditions, "actnConditionsFilterIfNot", "Show only \"IF NOT\"", 1, nullptr,
         int(F::afConditionIfNot)},
        {P::apConditions, "actnConditionsFilterElse", "Show only \"ELSE\"", 1, nullptr,
         int(F::afConditionElse)},
        {P::apConditions, "actnConditionsFilterEnd", "Show only \"END\"", 1, nullptr,
         int(F::afConditionEnd)},
        {P::apConditions, "actnConditionsFilterClear", "Clear filter", 2, nullptr, -1, filtered},
        {P::apSpelling, "actnSpellingLocate", "Locate and select", 0, nullptr, -1, selected},
        {P::apSpelling, "actnSpellingFilterTopics", "Show topics only", 1, nullptr,
         int(F::afSpellingTopics)},
        {P::apSpelling, "actnSpellingFilterSnippets", "Show snippets only", 1, nullptr,
         int(F::afSpellingSnippets)},
        {P::apSpelling, "actnSpellingFilterClear", "Clear filter", 2, nullptr, -1, filtered},
        {P::apSpelling, "actnSpellingAddToDictionary", "Add to Dictionary", 3, nullptr, -1,
         selected},
        {P::apSpelling, "actnSpellingOptions", "Spelling options...", 3},
    };
    return rows;
}

TFxnAnalyzerWindowLogic::TFxnAnalyzerWindowLogic(IFxnAnalyzerWindowHost& aHost,
                                                 std::unique_ptr<IFxnAnalyzerProject> aProject)
    : FHost(aHost), FProject(std::move(aProject)), FAnalyzer(std::make_unique<TFxnAnalyzer>()) {
    // The callback captures this object's address, so the logic must stay where it was made for as
    // long as its engine can run.
    FAnalyzer->OnProgress = [this](TFxnAnalyzer*, int aPosition, int aMax) {
        FHost.Progress(aPosition, aMax);
    };
    // The engine's list holds them in this order.
    FReporterConditions = std::make_unique<TFxnAnalyzerReporterConditions>(FAnalyzer.get());
    FReporterCounter = std::make_unique<TFxnAnalyzerReporterCounter>(FAnalyzer.get());
    FReporterLinks = std::make_unique<TFxnAnalyzerReporterLinks>(FAnalyzer.get());
    FReporterLibraryItems = std::make_unique<TFxnAnalyzerReporterLibraryItems>(FAnalyzer.get());
    FReporterKeywords = std::make_unique<TFxnAnalyzerReporterKeywords>(FAnalyzer.get());
    FReporterWordsAndSpelling =
        std::make_unique<TFxnAnalyzerReporterWordsAndSpelling>(FAnalyzer.get());
    FAnalyzeCaption = tr("Analyze");
}

TFxnAnalyzerWindowLogic::~TFxnAnalyzerWindowLogic() {
    // The reporters go before their engine, in the reverse order of their making.
    FReporterWordsAndSpelling.reset();
    FReporterKeywords.reset();
    FReporterLibraryItems.reset();
    FReporterLinks.reset();
    FReporterCounter.reset();
    FReporterConditions.reset();
}

// The enum value is the index and is not checked, so FPages needs an entry for each page of the
// enum.
TFxnAnalyzerWindowLogic::PageState& TFxnAnalyzerWindowLogic::state(P aPage) {
    return FPages[size_t(aPage)];
}
const TFxnAnalyzerWindowLogic::PageState& TFxnAnalyzerWindowLogic::state(P aPage) const {
    return FPages[size_t(aPage)];
}

// Runs the engine with the reporters attached to it and turns what they collected into pages. The
// button is disabled for the run and enabled again whether it worked or not. Afterwards the
// caption reads "Refresh", after a failure too.
bool TFxnAnalyzerWindowLogic::Analyze() {
    FAnalyzeEnabled = false;
    FReporterLibraryItems->IncludeOnly({1, 2, 3, 4, 5, 6, 7, 9, 10, 11});
    bool ok = false;
    try {
        ok = FAnalyzer->Analyze();
        if (ok) {
            FGeneral.Fill(*FAnalyzer, *FReporterCounter, *FReporterWordsAndSpelling,
                          FProject->ProjectTitle());
            fillPages();
            // Set after both fills, so an exception in the first run leaves the window without
            // results instead of with half of them.
            FHasResults = true;
        }
    } catch (const std::exception&) {
        // An exception from the engine or from filling the pages counts as a failed run, so the
        // message and the enabling of the button below are still reached.
        ok = false;
    }
    if (!ok) FHost.Tell(tr("An error occurred while analyzing this project"), true);
    FAnalyzeEnabled = true;
    FAnalyzeCaption = tr("Refresh");
    return ok;
}

void TFxnAnalyzerWindowLogic::fillPages() {
    // All the pages are built before the first is stored, so an exception from one of the builders
    // leaves the earlier pages untouched. The general page is kept in FGeneral and the charts have
    // no grid, so neither is listed.
    std::pair<P, TFxnReportPage> pages[] = {
        {P::apHyperlinks, FxnAnalyzerHyperlinksPage(*FAnalyzer, *FReporterLinks)},
        {P::apAnchors, FxnAnalyzerAnchorsPage(*FAnalyzer, *FReporterLinks)},
        {P::apLibraryItems, FxnAnalyzerLibraryItemsPage(*FAnalyzer, *FReporterLibraryItems)},
        {P::apKeywords, FxnAnalyzerKeywordsPage(*FReporterKeywords)},
        {P::apConditions, FxnAnalyzerConditionsPage(*FAnalyzer, *FReporterConditions)},
        {P::apSpelling, FxnAnalyzerSpellingPage(*FAnalyzer, *FReporterWordsAndSpelling)},
    };
    for (auto& [page, report] : pages) {
        PageState& s = state(page);
        s.Report = std::move(report);
        // New rows make the old indexes meaningless, so the filter is dropped and all rows are
        // shown: three rows give 0, 1, 2.
        s.Criteria.clear();
        s.Shown.resize(s.Report.Rows.size());
        for (size_t i = 0; i < s.Shown.size(); ++i) s.Shown[i] = i;
    }
}

// Counterpart of Closed: the frame's content is saved when the window appears and brought up to
// date when it closes, so that edits and changes made by the tools do not overwrite each other's
// view of the project.
void TFxnAnalyzerWindowLogic::Shown() {
    FHost.SaveFrameContent();
}

void TFxnAnalyzerWindowLogic::Closed() {
    FHost.UpdateFrameContent();
    FAnalyzeCaption = tr("Analyze");
    FGeneral.Clear();
    // The shown rows and filters go with the reports, so no index is left that points into a
    // report already dropped.
    for (PageState& s : FPages) s = PageState();
    FHasResults = false;
}

// The reference leads to stored state whose content changes with the next Analyze or Closed. Keep
// no rows or cells of it across those calls.
const TFxnReportPage& TFxnAnalyzerWindowLogic::Report(P aPage) const {
    return FHasResults ? state(aPage).Report : emptyPage();
}

// These are indexes into the report's rows. A view has to translate its own line through this list
// before it passes a row to Locate or Execute.
const std::vector<size_t>& TFxnAnalyzerWindowLogic::ShownRows(P aPage) const {
    return state(aPage).Shown;
}

bool TFxnAnalyzerWindowLogic::Filtered(P aPage) const {
    return !state(aPage).Criteria.empty();
}

// Builds the line from the criteria in force, for example: Filter: "Operation" equals "IF".
// Without criteria the text is empty, which tells the view that there is nothing to show.
QString TFxnAnalyzerWindowLogic::FilterText(P aPage) const {
    QStringList parts;
    for (F f : state(aPage).Criteria) parts << criteriaText(f);
    return parts.isEmpty() ? QString() : tr("Filter: ") + parts.join(tr(" and "));
}

void TFxnAnalyzerWindowLogic::ApplyFilter(P aPage, F aFilter) {
    PageState& s = state(aPage);
    // Replaces the earlier filter instead of adding to it. The rows are picked from the whole
    // report, not from those shown now, so going from "IF" to "END" needs no clearing in between.
    s.Criteria = {aFilter};
    s.Shown = FxnAnalyzerFilteredRows(s.Report, FxnAnalyzerFilter(aFilter));
}

void TFxnAnalyzerWindowLogic::ClearFilter(P aPage) {
    PageState& s = state(aPage);
    s.Criteria.clear();
    s.Shown.resize(s.Report.Rows.size());
    for (size_t i = 0; i < s.Shown.size(); ++i) s.Shown[i] = i;
}

TFxnReportPage TFxnAnalyzerWindowLogic::KeywordDetail(const QString& aKeywordId) const {
    return FxnAnalyzerKeywordDetailPage(*FReporterKeywords, aKeywordId);
}

// Gathers what the conditions of the tool rows look at. Both the view and Execute can ask for it,
// so a button and its action follow the same rule.
TFxnAnalyzerToolState TFxnAnalyzerWindowLogic::ToolState(P aPage, int aSelected) const {
    return {aSelected, Filtered(aPage), FHasResults};
}

// Goes to the place behind a report row, and does nothing when the row has none. aRow counts in
// the unfiltered report.
void TFxnAnalyzerWindowLogic::Locate(P aPage, size_t aRow) {
    const TFxnAnalyzerTarget place = FxnAnalyzerRowPlace(aPage, state(aPage).Report, aRow);
    if (place.Kind == TFxnAnalyzerTarget::pkNothing) return;
    if (place.Kind != TFxnAnalyzerTarget::pkSnippet) {
        FHost.GoTo(place);
        return;
    }
    // The popup editor opens while the window is hidden.
    FHost.HideWindow();
    try {
        FHost.GoTo(place);
    } catch (...) {
        // Without this an error in the editor would leave the window hidden.
        FHost.ShowWindow();
        throw;
    }
    FHost.ShowWindow();
}

// Runs a tool by its name. The rows given are indexes into the report, aFocused is -1 when no row
// has the focus. The result lists the rows the view should select, and is filled by the search for
// similar items alone, so an empty result is normal for the other tools.
std::vector<size_t> TFxnAnalyzerWindowLogic::Execute(P aPage, const QString& aName,
                                                     const std::vector<size_t>& aSelected,
                                                     int aFocused) {
    std::vector<size_t> result;
    const TFxnAnalyzerToolRow* row = nullptr;
    for (const TFxnAnalyzerToolRow& r : FxnAnalyzerToolRows())
        if (r.Page == aPage && aName == QLatin1String(r.Name)) row = &r;
    // A name that does not belong to this page is ignored.
    if (!row) return result;
    // Checked here too because an action may be started without its button. The branches below
    // rely on it: the keywords' manage tool takes the first selected row without looking whether
    // there is one.
    if (row->Enabled && !row->Enabled(ToolState(aPage, int(aSelected.size())))) return result;
    // Filter tools are completely described by their number and need no branch by name.
    if (row->Filter >= 0) {
        ApplyFilter(aPage, F(row->Filter));
        return result;
    }
    const QString name = aName;
    if (name.endsWith(QLatin1String("FilterClear"))) {
        ClearFilter(aPage);
    } else if (name.endsWith(QLatin1String("Locate"))) {
        // The keywords' locate takes the first selected row, the others the focused one.
        const int at =
            aPage == P::apKeywords ? (aSelected.empty() ? -1 : int(aSelected.front())) : aFocused;
        // -1 means that no row was focused or selected, and must not reach the conversion to an
        // unsigned index.
        if (at >= 0) Locate(aPage, size_t(at));
    } else if (name == QLatin1String("actnLibSelectSimilar")) {
        selectSimilar(aSelected, aFocused, result);
    } else if (name == QLatin1String("actnLibMerge")) {
        mergeSelected(aSelected);
    } else if (name == QLatin1String("actnLibDelete")) {
        deleteLibraryItems(aSelected);
    } else if (name == QLatin1String("actnKeywordsDelete")) {
        deleteKeywords(aSelected);
    } else if (name == QLatin1String("actnKeywordsManage")) {
        // The command gets no keyword id, so the host is first brought to the keyword and the
        // command starts from there.
        Locate(aPage, aSelected.front());
        FHost.HideWindow();
        try {
            FHost.RunCommand(QStringLiteral("actnKeywordAssociatedTopics"));
        } catch (...) {
            // The window comes back before the error goes on, as in Locate.
            FHost.ShowWindow();
            throw;
        }
        FHost.ShowWindow();
    } else if (name == QLatin1String("actnSpellingAddToDictionary")) {
        // The word comes from the focused row, not from the selection. Without focus the value is
        // invalid and fails the type test below, so nothing is added.
        const QVariant word =
            aFocused >= 0
                ? state(aPage).Report.Cell(size_t(aFocused), QStringLiteral("Misspelled word"))
                : QVariant();
        if (word.typeId() == QMetaType::QString && !word.toString().isEmpty())
            FProject->AddToUserDictionary(word.toString());
    } else if (name == QLatin1String("actnSpellingOptions")) {
        FHost.HideWindow();
        try {
            FHost.RunCommand(QStringLiteral("actnSpellOptions"));
        } catch (...) {
            FHost.ShowWindow();
            throw;
        }
        FHost.ShowWindow();
    }
    return result;
}

bool TFxnAnalyzerWindowLogic::saveFirst() {
    if (!FProject->ProjectModified()) return true;
    if (FHost.Ask(tr("The project needs to be saved first. Save the project now ?"), false))
        FHost.RunCommand(QStringLiteral("actnSave"));
    return true;
}

// Takes the focused item, asks for the ids similar to it and returns the rows that show them. The
// view does the selecting.
void TFxnAnalyzerWindowLogic::selectSimilar(const std::vector<size_t>& aSelected, int aFocused,
                                            std::vector<size_t>& aResult) {
    if (aFocused < 0) {
        FHost.Tell(tr("No item selected. Select at least one item."), true);
        return;
    }
    saveFirst();
    const TFxnReportPage& r = state(P::apLibraryItems).Report;
    const QVariant id = r.Cell(size_t(aFocused), QStringLiteral("Id"));
    // An id that is missing or not a text cannot be searched for, so this ends with a message
    // before the search.
    if (id.typeId() != QMetaType::QString || id.toString().isEmpty()) {
        FHost.Tell(tr("An error occurred while getting information about this item."), true);
        return;
    }
    // Ids are compared in lower case. As this is a set, an id counts once in the message, even if
    // several rows show it.
    QSet<QString> similar;
    for (const QString& s : FxnAnalyzerSimilarItems(id.toString())) similar.insert(s.toLower());
    // Walks the shown rows, so a row hidden by the filter is not returned, and the result follows
    // the order on screen.
    for (size_t row : state(P::apLibraryItems).Shown)
        if (similar.contains(r.Cell(row, QStringLiteral("Id")).toString().toLower()))
            aResult.push_back(row);
    FHost.Tell(tr("%1 similar items have been found and selected.").arg(similar.size()), false);
}

// Checks that the selection can be merged and passes the ids to the host, which carries out the
// merge.
void TFxnAnalyzerWindowLogic::mergeSelected(const std::vector<size_t>& aSelected) {
    if (aSelected.size() < 2) {
        FHost.Tell(tr("Not enough items selected. Select at least two items."), true);
        return;
    }
    saveFirst();
    // Held until the method returns, so it covers the host's merge as well as the checks.
    TFxnDataControlsLock lock(data::dcgAll);
    const TFxnReportPage& r = state(P::apLibraryItems).Report;
    int kind = -1;
    bool mixed = false;
    QStringList ids;
    for (size_t row : aSelected) {
        const int rowKind = r.Cell(row, QStringLiteral("Kind")).toInt();
        // -1 stands for no kind seen yet, so the first row sets the kind and the others are
        // compared with it: kinds 5, 5, 7 stop at the third row.
        if (kind < 0) {
            kind = rowKind;
        } else if (rowKind != kind) {
            mixed = true;
            break;
        }
        const QString id = r.Cell(row, QStringLiteral("Id")).toString();
        // Rows are uses of items, so the same id can be added more than once. Rows without an id
        // are left out.
        if (!id.isEmpty()) ids << id;
    }
    if (mixed) {
        FHost.Tell(tr("Only items of the same kind can be merged. Please select items of the "
                      "same kind only."),
                   true);
        return;
    }
    // All rows are known to have the same kind at this point, so one test covers the whole
    // selection.
    if (kind == 4) {
        FHost.Tell(tr("System variables can't be merged. Please select other library items to "
                      "merge."),
                   true);
        return;
    }
    FHost.MergeItems(ids);
}

// Deletes the items behind the selected rows, once each, then reports the counts and offers a new
// analysis.
void TFxnAnalyzerWindowLogic::deleteLibraryItems(const std::vector<size_t>& aSelected) {
    if (!FHost.Ask(tr("Are you sure you want to delete the selected library items ? This action "
                      "can't be undone."),
                   false))
        return;
    int deleted = 0, duplicates = 0, failed = 0;
    {
        // The block releases the lock before the closing question and before Analyze, which would
        // otherwise run under it.
        TFxnDataControlsLock lock(data::dcgAll);
        const TFxnReportPage& r = state(P::apLibraryItems).Report;
        QSet<QString> done;
        for (size_t row : aSelected) {
            const QString id = r.Cell(row, QStringLiteral("Id")).toString();
            if (id.isEmpty()) continue;
            // An item used in several places has several rows. With rows A, A, B, two items are
            // deleted and one duplicate is counted, where a second attempt on A would have counted
            // as a failure.
            if (done.contains(id)) {
                ++duplicates;
                continue;
            }
            done.insert(id);
            // A refusal does not stop the loop, so the rest of the selection is still handled.
            if (FProject->DeleteLibraryItem(id))
                ++deleted;
            else
                ++failed;
        }
    }
    QString text = tr("%1 library items were deleted (%2 duplicate instances were ignored).")
                       .arg(deleted)
                       .arg(duplicates);
    if (failed)
        text += QLatin1Char('\n') + tr("%1 library items couldn't be deleted. Some items such as "
                                       "the system variables are read-only.")
                                        .arg(failed);
    text += QLatin1Char('\n') + tr("Refresh the project analyzer ?");
    // Deleting does not touch the stored report. Its rows still name the deleted items until a new
    // analysis replaces them.
    if (FHost.Ask(text, true)) Analyze();
}

// Deletes the selected keywords one by one. A parent takes its children along, so a later row may
// name a keyword that no longer exists: with a parent and then its child selected, the child is
// skipped and not counted as refused.
void TFxnAnalyzerWindowLogic::deleteKeywords(const std::vector<size_t>& aSelected) {
    if (!FHost.Ask(tr("Are you sure you want to delete the selected keywords and their children ? "
                      "This action can't be undone."),
                   false))
        return;
    int refused = 0;
    {
        TFxnDataControlsLock lock(data::dcgAll);
        const TFxnReportPage& r = state(P::apKeywords).Report;
        for (size_t row : aSelected) {
            const QString id = r.Cell(row, QStringLiteral("Id")).toString();
            // A keyword already gone with its selected parent is no refusal.
            if (id.isEmpty() || !FProject->KeywordExists(id)) continue;
            if (!FProject->DeleteKeyword(id)) ++refused;
        }
    }
    // Told after the lock is released. When all went well there is no message.
    if (refused) FHost.Tell(tr("%1 keywords couldn't be deleted.").arg(refused), true);
}

// Copies a report with its columns and caption but with the filtered rows only, in the order
// shown, so an export matches the screen.
TFxnReportPage TFxnAnalyzerWindowLogic::shownPage(P aPage) const {
    const PageState& s = state(aPage);
    TFxnReportPage page = s.Report;
    page.Rows.clear();
    for (size_t row : s.Shown) page.Rows.push_back(s.Report.Rows[row]);
    return page;
}

void TFxnAnalyzerWindowLogic::ExportWorkbook(const QString& aFileName, bool allPages,
                                             P aCurrent) const {
    std::vector<TFxnReportPage> pages;
    if (allPages) {
        // For all pages the general page comes first and the grids follow in a fixed order. The
        // charts are left out because they have no rows to write.
        pages.push_back(FGeneral.Page());
        for (P p : {P::apHyperlinks, P::apAnchors, P::apLibraryItems, P::apKeywords,
                    P::apConditions, P::apSpelling})
            pages.push_back(shownPage(p));
    } else if (aCurrent == P::apGeneral) {
        pages.push_back(FGeneral.Page());
    } else if (aCurrent == P::apCharts) {
        // A chart has no grid to export, so callers must not ask for this page alone.
        throw std::runtime_error("Internal Error: Unknown grid type specified");
    } else {
        pages.push_back(shownPage(aCurrent));
    }
    // A temporary file beside the target, renamed over it once whole: a failure leaves the
    // earlier file as it was.
    const QFileInfo target(aFileName);
    // The temporary file lies in the target's own folder because a rename cannot be relied on
    // across file systems. The Xs are replaced to give a unique name.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw std::runtime_error(
            QStringLiteral("Cannot write into \"%1\"").arg(target.absolutePath()).toStdString());
    // Opening reserves the name. The file is closed again because the export writes to it by name.
    temp.close();
    FxnAnalyzerExportWorkbook(temp.fileName(), pages);
    // Both paths are encoded the way Qt names files on this system, so names with other than plain
    // letters refer to the same files as above.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw std::runtime_error(
            QStringLiteral("Cannot replace \"%1\"").arg(target.absoluteFilePath()).toStdString());
    // Switched off after the rename has succeeded. Until then an exception lets the destructor
    // remove the temporary file, so a failed export leaves nothing behind.
    temp.setAutoRemove(false);
}

}  // namespace fxn

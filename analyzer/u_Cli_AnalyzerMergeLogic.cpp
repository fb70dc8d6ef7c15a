// The merge dialog's rules.
#include "analyzer/u_Cli_AnalyzerMergeLogic.h"

#include <QCoreApplication>
#include <algorithm>

#include "analyzer/u_Cli_AnalyzerWindowLogic.h"
#include "analyzer/u_Cli_Func_Analyze_Modifiers.h"
#include "data/client/Fxn.Data.Connection.h"

namespace fxn {

namespace {

QString tr(const char* aText) {
    return QCoreApplication::translate("Analyzer", aText);
}

}  // namespace

void TFxnAnalyzerMergeLogic::SetItems(const QStringList& anIds) {
    FMergedItems = anIds;
    // Stable, so ids that differ only in case keep their incoming order and the removal below
    // retains the first: {"b", "A", "a"} sorts to A, a, b and leaves A, b.
    std::stable_sort(
        FMergedItems.begin(), FMergedItems.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    FMergedItems.erase(std::unique(FMergedItems.begin(), FMergedItems.end(),
                                   [](const QString& a, const QString& b) {
                                       return a.compare(b, Qt::CaseInsensitive) == 0;
                                   }),
                       FMergedItems.end());
    FItems.clear();
    for (const QString& id : FMergedItems)
        FItems.push_back({id, FProject.LibraryItemCaption(id), FProject.LibraryItemKind(id)});
    // A choice is an index into the list just replaced, so an old one would point at another item.
    FChosen = -1;
}

bool TFxnAnalyzerMergeLogic::Merge() {
    if (FChosen < 0 || FChosen >= int(FItems.size())) {
        tell(tr("No item has been selected. Select an item to merge to."), true);
        return false;
    }
    const QString selected = FItems[size_t(FChosen)].Id;
    if (selected.isEmpty()) {
        tell(tr("Unable to get item's ID. Select an item to merge to."), true);
        return false;
    }
    bool ok = false;
    {
        TFxnAnalyzer engine;
        TFxnAnalyzerModifierMergeLibItems modifier(&engine);
        modifier.ItemListToMerge() = FMergedItems;
        modifier.SetFinalItem(selected);
        // The lock is a member, so it is taken before OnRunBegin and released after OnRunEnd.
        // Being declared after the engine and modifier, the frame ends before they are destroyed,
        // on return and on an exception alike.
        struct Frame {
            TFxnAnalyzerMergeLogic& logic;
            TFxnDataControlsLock lock{data::dcgAll};
            explicit Frame(TFxnAnalyzerMergeLogic& l) : logic(l) {
                if (logic.OnRunBegin) logic.OnRunBegin();
            }
            ~Frame() {
                if (logic.OnRunEnd) logic.OnRunEnd();
            }
        } frame(*this);
        try {
            ok = engine.Analyze();
        } catch (const std::exception&) {
            // A failed run and a thrown std::exception end in the same message, told once the
            // frame and its lock are gone.
            ok = false;
        }
    }
    if (!ok) {
        tell(tr("An error occurred while analyzing this project"), true);
        return false;
    }
    // The project is read again before the message, so the window behind it already shows the
    // merged state.
    if (OnMerged) OnMerged();
    tell(tr("Items have been merged throughout the project."), false);
    return true;
}

}  // namespace fxn

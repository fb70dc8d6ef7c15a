// The merge dialog's rules without widgets: the items offered (ids sorted without case and
// listed once, with caption and kind), the one chosen, and the merge run over the analyzer
// engine with the merge modifier, with its messages.
#pragma once

#include <functional>
#include <vector>
#include <QString>
#include <QStringList>

namespace fxn {

class IFxnAnalyzerProject;

class TFxnAnalyzerMergeLogic {
public:
    struct TItem {
        QString Id, Caption;
        int Kind = -1;
    };
    // aProject is not owned and must outlive the logic.
    explicit TFxnAnalyzerMergeLogic(IFxnAnalyzerProject& aProject) : FProject(aProject) {}

    // The ids to offer: sorted and without duplicates (compared without case).
    void SetItems(const QStringList& anIds);
    const std::vector<TItem>& Items() const { return FItems; }
    const QStringList& MergedItems() const { return FMergedItems; }
    // The item chosen to remain (an index into Items, -1 for none).
    void Choose(int anIndex) { FChosen = anIndex; }
    int Chosen() const { return FChosen; }

    // "Merge items": the messages of a missing choice, else the run; true when it merged (the
    // dialog closes), false when it stays open.
    bool Merge();

    // The window's part: a message (error or information); the run's frame (the dialog is
    // disabled under the wait window "Merging"); the current frame reads the project again.
    std::function<void(const QString& aText, bool isError)> OnMessage;
    std::function<void()> OnRunBegin;
    std::function<void()> OnRunEnd;
    std::function<void()> OnMerged;

private:
    void tell(const QString& aText, bool isError) {
        if (OnMessage) OnMessage(aText, isError);
    }

    IFxnAnalyzerProject& FProject;
    QStringList FMergedItems;
    std::vector<TItem> FItems;
    int FChosen = -1;
};

}  // namespace fxn

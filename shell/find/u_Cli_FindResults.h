// The matches of a find run and the model of the main window's "Find results" list: a header
// line, then one line per match, its text made when it is painted.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace fxn {

// One match: the topic (id and caption at the time of the search), the caret's line and column
// after the match was selected, and the match's linear start and length in the topic's text.
struct TFxnFindResult {
    QString NodeId;
    QString NodeCaption;
    int SelLine = 0;
    int SelColumn = 0;
    int SelStart = 0;
    int SelLength = 0;
    bool operator==(const TFxnFindResult&) const = default;
};
using TFxnFindResultList = std::vector<TFxnFindResult>;

class TFxnFindResultsModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit TFxnFindResultsModel(QObject* aParent = nullptr);

    // Replaces the lines by the header and one line per result.
    void ShowResults(TFxnFindResultList aResults);
    // Removes every line ("Clear results").
    void Clear();
    // The result of a line; none for the header and outside the list.
    const TFxnFindResult* Result(int aRow) const;
    // The selected line as the list view tells it (-1: none).
    int CurrentRow() const { return FCurrentRow; }
    void SetCurrentRow(int aRow) { FCurrentRow = aRow; }

    // The texts of the lines.
    static QString HeaderText(int aCount);
    static QString LineText(const TFxnFindResult& aResult);

    int rowCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& anIndex, int aRole) const override;

private:
    TFxnFindResultList FResults;
    bool FHasHeader = false;
    int FCurrentRow = -1;
};

// The model of the running main window (none outside a graphical run).
TFxnFindResultsModel* FxnFindResults();
void SetFxnFindResults(TFxnFindResultsModel* aModel);

}  // namespace fxn

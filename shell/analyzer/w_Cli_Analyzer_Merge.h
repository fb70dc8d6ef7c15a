// The dialog "Merge library items": the items offered as radio rows, the warning that the others
// go, "Merge items" and "Cancel" (the default). Its rules are TFxnAnalyzerMergeLogic's; the
// widgets only show them.
#pragma once

#include "analyzer/u_Cli_AnalyzerMergeLogic.h"
#include "core/Fxn.Cli.Forms.h"

class QPushButton;
class QTreeWidget;

namespace fxn {

class TwinAnalyzerMerge : public TFxnForm {
    Q_OBJECT

public:
    TwinAnalyzerMerge(QWidget* aParent, IFxnAnalyzerProject& aProject);

    // Lists the ids (once each, by caption) and shows the dialog modally; its result.
    int MergeItems(const QStringList& anIdList);
    void FillList(const QStringList& anIdList);
    TFxnAnalyzerMergeLogic& Logic() { return FLogic; }

    QTreeWidget* tvItems;
    QPushButton* btnMerge;
    QPushButton* btnCancel;

    void done(int aResult) override;

private:
    TFxnAnalyzerMergeLogic FLogic;
};

}  // namespace fxn

// The dialog "Insert / Edit conditional section": the operation (If, Else, End) on the left,
// the page of the chosen operation (IF or IF NOT over the build tags to check, or the
// explanation of Else and End), "Manage tags", OK and Cancel. Its rules are
// ConditionDialogLogic's.
#pragma once

#include <functional>

#include "core/Fxn.Cli.Forms.h"
#include "shell/tree/u_Cli_ConditionLogic.h"

class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace fxn {

class TFxnRVItemConditional;

class TwinCondition : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinCondition(QWidget* aParent = nullptr);

    // A new marker's operation and condition; the dialog's result (1 OK, 2 Cancel).
    int InsertOperation(QString& anOperation, QString& aCondition);
    // Edits a marker; OK stores the operation and condition into it. Cancel without a marker.
    int EditCondition(TFxnRVItemConditional* anItem);

    // Where the tags come from (the open project's tags table unless a test gives its own).
    IFxnConditionTagSource* TagSource = nullptr;
    // Runs the build tag manager (unset: the link does nothing); true when it closed with OK.
    static inline std::function<bool(QWidget* anOwner)> ManageBuildTagsHook;

    ConditionDialogLogic& Logic() { return FLogic; }
    void ShowPage(ConditionDialogLogic::TPage aPage);
    void accept() override;

    QToolButton* galItemIf = nullptr;
    QToolButton* galItemElse = nullptr;
    QToolButton* galItemEnd = nullptr;
    QStackedWidget* pcHyperlink = nullptr;
    QRadioButton* rbIf = nullptr;
    QRadioButton* rbIfNot = nullptr;
    QListWidget* lbConditions = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FillTags(const QString& aCondition);
    void ReadControls();
    void ManageTags();
    int Run();

    ConditionDialogLogic FLogic;
};

}  // namespace fxn

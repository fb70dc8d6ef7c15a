// The dialog "Manage build tags": the project's custom tags in a list, "Delete tag" beside it,
// "Add a tag :" with its "Add" button, OK and Cancel. The project's tags change on OK only; its
// rules are BuildTagsDialogLogic's.
#pragma once

#include <functional>

#include "core/Fxn.Cli.Forms.h"
#include "shell/tree/u_Cli_BuildTagsLogic.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace fxn {

class TmodGeneral;
class TFxnTags;

class TwinManageBuildTags : public TFxnForm {
    Q_OBJECT

public:
    TwinManageBuildTags(IFxnBuildTagStore& aStore, QWidget* aParent = nullptr);

    // Fills the list (pending edits of the current frame saved first) and shows the dialog
    // modally; true when it closed with OK and the tags were written.
    bool Execute();
    // Fills the list without showing the dialog (Execute does it first).
    void Prepare();

    BuildTagsDialogLogic& Logic() { return FLogic; }
    void AddClicked();
    void DeleteClicked();
    void accept() override;

    QListWidget* lbTagList = nullptr;
    QToolButton* lblDeleteTag = nullptr;
    QLineEdit* edAddTag = nullptr;
    QToolButton* btnAdd = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ShowItems();

    IFxnBuildTagStore& FStore;
    BuildTagsDialogLogic FLogic;
};

// Joins "Manage build tags..." (and the condition dialog's "Manage tags") to the manager over the
// tags table the getter gives (none: no project, nothing happens).
void JoinBuildTagsCommands(TmodGeneral& aGeneral, std::function<TFxnTags*()> aTags);

}  // namespace fxn

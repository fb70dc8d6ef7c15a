// The list editor "List editor": a header, the toolbar "List Editor Toolbar" (Add, Rename,
// Delete, then Move up and Move down in a group of their own), the list box and "OK" and
// "Cancel". It edits a list of strings in place: EditList copies the list in, shows the dialog
// modally and, on "OK", copies the edited items back. Every rule is ListEditorLogic's
// (core/Fxn.Cli.ListEditor); the widgets only show it and ask the input box for names. Its
// size and place are kept under its name "winListEditor" (TFxnForm::KeepFormSize).
#pragma once

#include <QStringList>

#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.ListEditor.h"

class QAction;
class QListWidget;
class QPushButton;
class QToolBar;

namespace fxn {

class TwinListEditor : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinListEditor(QWidget* aParent = nullptr);
    ~TwinListEditor() override;

    // Raises "Internal Error: List is not assigned." without a list, before anything shows.
    // Answers the modal result; on QDialog::Accepted aList holds the edited items.
    int EditList(QStringList* aList);

    const ListEditorLogic& Logic() const { return logic_; }

    QToolBar* tbItems = nullptr;
    QListWidget* lbItems = nullptr;
    QAction* actnAddItem = nullptr;
    QAction* actnRenameItem = nullptr;
    QAction* actnRemoveItem = nullptr;
    QAction* actnMoveUp = nullptr;
    QAction* actnMoveDown = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    // Runs a command on the selected item; without one the user is told to select one first.
    template <class F>
    void onItem(F&& command);
    void showItems();
    void updateActions();

    ListEditorLogic logic_;
};

}  // namespace fxn

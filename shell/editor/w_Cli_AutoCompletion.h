// The auto-completion window: a small list opened at the word being typed in the topic editor
// (Ctrl+Space), with a filter box above it. It offers topics to link to, library items to
// insert (a word starting with "!") or a hyperlink to a typed address, and hands the chosen row
// to the caller's callback. One window serves every request: shown and hidden, never freed
// between uses. Its rules are TFxnAutoCompletionLogic's.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "editor/u_Fxn_AutoCompletionLogic.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace fxn {

class TwinAutoCompletion;
using TwinAutoCompletionDone =
    std::function<void(TwinAutoCompletion* aSender, const TwinAutoCompletionAction& anAction)>;

class TwinAutoCompletion : public QWidget {
    Q_OBJECT

public:
    explicit TwinAutoCompletion(QWidget* aParent = nullptr);

    // The one window, made on first use under the given owner (the main window).
    static TwinAutoCompletion* Instance(QWidget* anOwner);

    // Opens the window under the caret of the editor for the typed word; the callback gets the
    // row the user picks.
    void ShowAutoCompleteFor(QWidget* anEditor, const QString& aWord,
                             TwinAutoCompletionDone aDoneMethod);

    // The lists the rows come from (unset or none: no rows).
    static inline std::function<IFxnEditorItemLists*()> ItemListsSource;

    TFxnAutoCompletionLogic& Logic() { return FLogic; }
    // Picks the selected row: the callback runs with its action, then the window closes.
    void PickSelected();
    // Hides the window and gives the focus back to the editor.
    void CloseWindow();

    QLabel* lblFilter = nullptr;
    QLineEdit* edFilter = nullptr;
    QListWidget* grdItems = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void changeEvent(QEvent* anEvent) override;

private:
    void ShowRows();
    void PlaceAt(QWidget* anEditor);

    TFxnAutoCompletionLogic FLogic;
    TwinAutoCompletionDone FDoneMethode;
    QPointer<QWidget> FEditor;
    bool FFilling = false;
};

}  // namespace fxn

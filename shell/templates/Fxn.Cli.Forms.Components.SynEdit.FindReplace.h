// The program's find and replace dialog for code editors, "Find and Replace...": "Search for:",
// "Replace with:", the options (case, whole words, the selection only), the direction, and
// "Find Next", "Replace" and "Close". One instance for the program, resolved from the service
// locator (IFxnCliFormSynEditFindReplace) and shown modeless on an editor. The search is
// platform/codeedit/CodeSearch's; its size and place are kept under "winSynEditFindAndReplace".
#pragma once

#include <QPointer>

#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/codeedit/CodeSearch.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fxn {

namespace container {
class Container;
}
namespace codeedit {
class CodeEditor;
}

class IFxnCliFormSynEditFindReplace : public virtual IFxnForm {
public:
    // Works on that editor from now on and shows the dialog; raises "Invalid SynEdit control
    // parameter" for anything that is not a code editor.
    virtual void ShowFindReplaceDialog(QObject* aSynEditControl) = 0;
};

class TwinSynEditFindAndReplace : public TFxnForm, public IFxnCliFormSynEditFindReplace {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Find and Replace...";
    static constexpr const char* kNoMore = "No more results found";
    static constexpr const char* kReplaceQuestion = "Replace this occurrence of \"%s\" ?";

    explicit TwinSynEditFindAndReplace(QWidget* aParent = nullptr);

    void ShowFindReplaceDialog(QObject* aSynEditControl) override;
    codeedit::SearchOptions Options() const;
    // "Find Next" and "Replace".
    void FindNext();
    void Replace();

    // Answers the messages in place of the user (tests): the message, its kind and buttons.
    std::function<int(const QString&, TMsgDlgType, TMsgDlgButtons)> OnNotify;

    QLineEdit* edSearchFor = nullptr;
    QLineEdit* edReplaceWith = nullptr;
    QCheckBox* cbCaseSensitivity = nullptr;
    QCheckBox* cbWholeWords = nullptr;
    QCheckBox* cbSelectionOnly = nullptr;
    QRadioButton* rbForward = nullptr;
    QRadioButton* rbBackward = nullptr;
    QPushButton* btnFind = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnClose = nullptr;

private:
    int Notify(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons);

    QPointer<codeedit::CodeEditor> FSynEditControl;
};

namespace forms_synedit_findreplace {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn

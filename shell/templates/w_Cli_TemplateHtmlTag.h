// "HTML Tag": the kind of a tag snippet, its extensions (edited in the list editor through a
// click on them) and its content, with the placeholders it may use. Its rules are
// TFxnTemplateHtmlTagLogic's (templates/u_Cli_TemplateDialogsLogic); its size and place are kept
// under its name "winTemplateHtmlTag".
#pragma once

#include <functional>

#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.Services.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace fxn {

class TwinTemplateHtmlTag : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinTemplateHtmlTag(QWidget* aParent = nullptr);

    int NewHtmlTag(TFxnCliServiceTemplateHtmlTagKind aTagKind,
                   TFxnCliServiceTemplateHtmlTag& aNewTag);
    int EditHtmlTag(TFxnCliServiceTemplateHtmlTag& anHtmlTag);
    // Shows the tag without running the dialog (tests, EditHtmlTag).
    void Prepare(const TFxnCliServiceTemplateHtmlTag& aTag);
    // The extensions' click: the list editor on them (tests replace the editor).
    void EditExtensions();
    std::function<int(QStringList*)> OnEditList;

    QLabel* lblKind = nullptr;
    // Shows the extensions label ("mp4,webm" or "<all>"); a click edits them.
    QPushButton* btnExtensions = nullptr;
    QPlainTextEdit* memContent = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
};

}  // namespace fxn

// "Duplicate template": "New template name :" and, for Word and PDF templates, "New template
// kind :" ("PDF", "Word"). Its rules are TFxnTemplateDuplicateLogic's
// (templates/u_Cli_TemplateDialogsLogic).
#pragma once

#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.Types.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fxn {

class TwinTemplateDuplicate : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinTemplateDuplicate(QWidget* aParent = nullptr);

    // The modal result; after OK the new name and kind.
    int DuplicateTemplate(const TFxnTemplateInfo& aTemplate, QString& aNewTemplateName,
                          QString& aNewTemplateKind);
    // Shows the template without running the dialog (tests, DuplicateTemplate).
    void Prepare(const TFxnTemplateInfo& aTemplate);
    QString ChosenKind() const;

    QLineEdit* edName = nullptr;
    QGroupBox* grpKind = nullptr;
    QRadioButton* rbPdf = nullptr;
    QRadioButton* rbWord = nullptr;
    QPushButton* btnDuplicate = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;

private:
    TFxnTemplateInfo FTemplate;
};

}  // namespace fxn

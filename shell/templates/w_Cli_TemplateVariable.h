// The template variable dialog "Template Variable": "Id :", "Name :", "Description :", "Kind :",
// "Default value :", "Options :" (enum only) and the German, French and Spanish name and
// description. Its rules are TFxnTemplateVariableLogic's (templates/u_Cli_TemplateDialogsLogic);
// its size and place are kept under its name "winTemplateVariable".
#pragma once

#include <optional>

#include "core/Fxn.Cli.Forms.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fxn {

class TwinTemplateVariable : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinTemplateVariable(QWidget* aParent = nullptr);

    // A new variable after "Save", none after "Cancel".
    std::optional<TFxnHtmlBasedTemplateVariable> NewVariable(
        const TFxnHtmlBasedTemplateVariableList& aVariableList);
    // True after "Save", the variable updated.
    bool EditVariable(const TFxnHtmlBasedTemplateVariableList& aVariableList,
                      TFxnHtmlBasedTemplateVariable& aVariable);

    TFxnTemplateVariableFields Fields() const;

    QLineEdit* edId = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edDescription = nullptr;
    QComboBox* cbKind = nullptr;
    QLineEdit* edDefault = nullptr;
    QLabel* lblOptions = nullptr;
    QLineEdit* edOptions = nullptr;
    QLineEdit* edNameDE = nullptr;
    QLineEdit* edDescriptionDE = nullptr;
    QLineEdit* edNameFR = nullptr;
    QLineEdit* edDescriptionFR = nullptr;
    QLineEdit* edNameES = nullptr;
    QLineEdit* edDescriptionES = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;

private:
    void Show(const TFxnHtmlBasedTemplateVariable& aVariable, bool isNew);

    const TFxnHtmlBasedTemplateVariableList* FList = nullptr;
    bool FIsNew = false;
};

}  // namespace fxn

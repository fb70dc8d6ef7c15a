// The template variable dialog.
#include "shell/templates/w_Cli_TemplateVariable.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

using uitext::T;

}  // namespace

// Builds the fields once; Show fills them for each run and Fields reads them back. The row of
// "Options :" is built by hand, since its label has to be hidden together with its field.
TwinTemplateVariable::TwinTemplateVariable(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winTemplateVariable"));
    setWindowTitle(T("Template Variable"));
    setAccessibleName(windowTitle());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(
        this, T("Manage a template variable"), T("Setup the template variable's properties."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 135)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    auto* form = new QFormLayout;
    // Adds one labelled line edit to the given layout and returns it. The caption serves as both
    // the row's label and the accessible name, so a screen reader hears what is shown.
    const auto line = [this](QFormLayout* f, const char* name, const char* caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(T(caption));
        f->addRow(T(caption), e);
        return e;
    };
    edId = line(form, "edId", "Id :");
    edName = line(form, "edName", "Name :");
    edDescription = line(form, "edDescription", "Description :");
    cbKind = new QComboBox(this);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbKind->setAccessibleName(T("Kind :"));
    cbKind->addItems(TFxnTemplateVariableLogic::Kinds());
    form->addRow(T("Kind :"), cbKind);
    edDefault = line(form, "edDefault", "Default value :");
    edOptions = new QLineEdit(this);
    edOptions->setObjectName(QStringLiteral("edOptions"));
    edOptions->setAccessibleName(T("Options :"));
    lblOptions = new QLabel(T("Options :"), this);
    form->addRow(lblOptions, edOptions);
    body->addLayout(form);
    // The table holds the addresses of the member pointers, so the loop below can create the
    // widgets and store them in the right members. Its order is the order of the groups in the
    // dialog.
    const std::tuple<const char*, QLineEdit**, QLineEdit**> languages[] = {
        {"German Translation", &edNameDE, &edDescriptionDE},
        {"French Translation", &edNameFR, &edDescriptionFR},
        {"Spanish Translation", &edNameES, &edDescriptionES}};
    // The captions "Name :" and "Description :" repeat in each group, so the accessible names are
    // set again with the language in front, such as "German Translation Name :".
    for (const auto& [caption, name, description] : languages) {
        auto* group = new QGroupBox(T(caption), this);
        group->setAccessibleName(T(caption));
        auto* f = new QFormLayout(group);
        *name = line(f, "edName", "Name :");
        (*name)->setAccessibleName(T(caption) + QStringLiteral(" ") + T("Name :"));
        *description = line(f, "edDescription", "Description :");
        (*description)->setAccessibleName(T(caption) + QStringLiteral(" ") + T("Description :"));
        body->addWidget(group);
    }
    // The options belong to the kind "enum" alone. Hiding them does not clear them: Fields still
    // returns their text for the other kinds.
    const auto optionsShown = [this] {
        const bool shown = cbKind->currentText() == QLatin1String("enum");
        lblOptions->setVisible(shown);
        edOptions->setVisible(shown);
    };
    // The signal comes only when the text really changes, so the first state is set by the direct
    // call at the end of the constructor.
    connect(cbKind, &QComboBox::currentTextChanged, this, optionsShown);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnSave, btnCancel) = ui::addOkCancelButtons(this, footer, T("Save"), T("Cancel"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    body->addStretch(1);
    body->addLayout(footer);
    root->addLayout(body, 1);
    resize(460, 560);
    KeepFormSize();
    optionsShown();
}

// Takes the texts as they stand, without trimming or checking. Both the check in done and the
// final Apply work on this snapshot, so a new field has to be added here and in Show.
TFxnTemplateVariableFields TwinTemplateVariable::Fields() const {
    TFxnTemplateVariableFields f;
    f.Id = edId->text();
    f.Name = edName->text();
    f.Description = edDescription->text();
    f.Kind = cbKind->currentText();
    f.DefaultValue = edDefault->text();
    f.Options = edOptions->text();
    f.NameDE = edNameDE->text();
    f.DescriptionDE = edDescriptionDE->text();
    f.NameFR = edNameFR->text();
    f.DescriptionFR = edDescriptionFR->text();
    f.NameES = edNameES->text();
    f.DescriptionES = edDescriptionES->text();
    return f;
}

// Fills the widgets and does not open the window; the callers run exec() afterwards. FIsNew is
// remembered because done needs it for the check.
void TwinTemplateVariable::Show(const TFxnHtmlBasedTemplateVariable& aVariable, bool isNew) {
    const TFxnTemplateVariableFields f = TFxnTemplateVariableLogic::FieldsOf(aVariable);
    FIsNew = isNew;
    edId->setText(f.Id);
    // The id can be typed only for a new variable; for an existing one it is shown but locked.
    edId->setEnabled(isNew);
    edName->setText(f.Name);
    edDescription->setText(f.Description);
    // On a list that cannot be edited this selects the matching entry, and a text not in the list
    // leaves the selection as it was. A change of kind also shows or hides the options through the
    // signal.
    cbKind->setCurrentText(f.Kind);
    edDefault->setText(f.DefaultValue);
    edOptions->setText(f.Options);
    edNameDE->setText(f.NameDE);
    edDescriptionDE->setText(f.DescriptionDE);
    edNameFR->setText(f.NameFR);
    edDescriptionFR->setText(f.DescriptionFR);
    edNameES->setText(f.NameES);
    edDescriptionES->setText(f.DescriptionES);
}

// Starts from a default variable, so the form shows that variable's own defaults. The list is only
// pointed to for the check in done and must live until the dialog closes.
std::optional<TFxnHtmlBasedTemplateVariable> TwinTemplateVariable::NewVariable(
    const TFxnHtmlBasedTemplateVariableList& aVariableList) {
    FList = &aVariableList;
    TFxnHtmlBasedTemplateVariable v;
    Show(v, true);
    if (exec() != QDialog::Accepted) return std::nullopt;
    TFxnTemplateVariableLogic::Apply(Fields(), true, v);
    return v;
}

// The variable is changed only after an accepted dialog. On "Cancel" it keeps its values, whatever
// was typed.
bool TwinTemplateVariable::EditVariable(const TFxnHtmlBasedTemplateVariableList& aVariableList,
                                        TFxnHtmlBasedTemplateVariable& aVariable) {
    FList = &aVariableList;
    Show(aVariable, false);
    if (exec() != QDialog::Accepted) return false;
    TFxnTemplateVariableLogic::Apply(Fields(), false, aVariable);
    return true;
}

// QDialog ends through done for accepting as well as rejecting, so the check sits here. Returning
// without the base call leaves the dialog open and exec() running, with the user's input still in
// the fields.
void TwinTemplateVariable::done(int result) {
    // Only saving is checked, so "Cancel" closes the dialog even with bad input. Without a list,
    // when neither NewVariable nor EditVariable has run, there is nothing to check against.
    if (result == QDialog::Accepted && FList) {
        const QString error = TFxnTemplateVariableLogic::Error(*FList, Fields(), FIsNew);
        if (!error.isEmpty()) {
            auto& c = container::ServiceLocator::global();
            // The notification service is optional. Without it no message appears, but the bad
            // input still keeps the dialog open.
            if (c.isRegistered<IFxnCliServiceUserNotification>())
                c.resolve<IFxnCliServiceUserNotification>().NotifyUser(error, TMsgDlgType::mtError,
                                                                       {TMsgDlgBtn::mbOK}, -1);
            return;
        }
    }
    TFxnForm::done(result);
}

}  // namespace fxn

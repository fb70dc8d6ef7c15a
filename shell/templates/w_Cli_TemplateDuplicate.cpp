// The duplicate template dialog.
#include "shell/templates/w_Cli_TemplateDuplicate.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"

namespace fxn {

namespace {

using uitext::T;

}  // namespace

// Builds the controls without any template data; Prepare has to run before the dialog is shown, as
// DuplicateTemplate does. OK and Cancel both end in done(), where an accepted entry is checked.
TwinTemplateDuplicate::TwinTemplateDuplicate(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winTemplateDuplicate"));
    setWindowTitle(T("Duplicate template"));
    setAccessibleName(windowTitle());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(
        this, T("Duplicate a template"), T("Specify the new template's properties"),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 135)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    auto* form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setAccessibleName(T("New template name :"));
    form->addRow(T("New template name :"), edName);
    body->addLayout(form);
    grpKind = new QGroupBox(T("New template kind :"), this);
    grpKind->setObjectName(QStringLiteral("grpKind"));
    grpKind->setAccessibleName(T("New template kind :"));
    auto* kinds = new QHBoxLayout(grpKind);
    // Both radio buttons have grpKind as parent, which makes them exclusive: checking one unchecks
    // the other.
    rbPdf = new QRadioButton(T("PDF"), grpKind);
    rbPdf->setObjectName(QStringLiteral("rbPdf"));
    rbPdf->setAccessibleName(T("PDF"));
    rbWord = new QRadioButton(T("Word"), grpKind);
    rbWord->setObjectName(QStringLiteral("rbWord"));
    rbWord->setAccessibleName(T("Word"));
    kinds->addWidget(rbPdf);
    kinds->addWidget(rbWord);
    kinds->addStretch(1);
    body->addWidget(grpKind);
    body->addStretch(1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnDuplicate, btnCancel) =
        ui::addOkCancelButtons(this, footer, T("Duplicate"), T("Cancel"));
    btnDuplicate->setObjectName(QStringLiteral("btnDuplicate"));
    body->addLayout(footer);
    root->addLayout(body, 1);
    resize(440, 260);
}

// Keeps the template in FTemplate, because done() and DuplicateTemplate need it again after the
// user has answered. The name starts empty on each call, so one typed for an earlier template is
// not carried over.
void TwinTemplateDuplicate::Prepare(const TFxnTemplateInfo& aTemplate) {
    FTemplate = aTemplate;
    edName->clear();
    const bool offered = TFxnTemplateDuplicateLogic::OffersKind(aTemplate);
    grpKind->setVisible(offered);
    const bool word =
        TFxnTemplateDuplicateLogic::PreselectedKind(aTemplate) == QLatin1String("word");
    // When the kind is offered, only a preselected "word" checks Word; any other answer checks
    // PDF.
    rbWord->setChecked(offered && word);
    rbPdf->setChecked(offered && !word);
}

// Gives the kind as the identifier the logic works with, not the translated caption. It is empty
// when neither button is checked.
QString TwinTemplateDuplicate::ChosenKind() const {
    if (rbPdf->isChecked()) return QStringLiteral("pdf");
    if (rbWord->isChecked()) return QStringLiteral("word");
    return QString();
}

int TwinTemplateDuplicate::DuplicateTemplate(const TFxnTemplateInfo& aTemplate,
                                             QString& aNewTemplateName, QString& aNewTemplateKind) {
    // Cleared before the dialog runs, so after a cancel the caller finds both strings empty and
    // not its earlier values.
    aNewTemplateName.clear();
    aNewTemplateKind.clear();
    Prepare(aTemplate);
    const int result = exec();
    // Acceptance means that done() found no error for this same template, name and kind. The
    // controls can still be read because exec() only hides the dialog.
    if (result == QDialog::Accepted)
        TFxnTemplateDuplicateLogic::Results(FTemplate, edName->text(), ChosenKind(),
                                            aNewTemplateName, aNewTemplateKind);
    return result;
}

// Checks the entry before an accept goes through. With an error it returns without the inherited
// done(), so exec() keeps running and the user can correct the name or kind. Cancelling skips the
// check.
void TwinTemplateDuplicate::done(int result) {
    if (result == QDialog::Accepted) {
        const QString error =
            TFxnTemplateDuplicateLogic::Error(FTemplate, edName->text(), ChosenKind());
        if (!error.isEmpty()) {
            auto& c = container::ServiceLocator::global();
            // The message needs the notification service, but the refusal does not: without a
            // registered service the dialog still stays open.
            if (c.isRegistered<IFxnCliServiceUserNotification>())
                c.resolve<IFxnCliServiceUserNotification>().NotifyUser(error, TMsgDlgType::mtError,
                                                                       {TMsgDlgBtn::mbOK}, -1);
            return;
        }
    }
    TFxnForm::done(result);
}

}  // namespace fxn

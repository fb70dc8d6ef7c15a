// The HTML tag dialog.
#include "shell/templates/w_Cli_TemplateHtmlTag.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/main/w_Cli_ListEditor.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"

namespace fxn {

namespace {

using uitext::T;

// The extensions come from the template's files: an "&" in them is shown, not a mnemonic.
void SetLabel(QPushButton* aButton, QString aLabel) {
    // The unescaped label goes into the property first, because replace() then changes aLabel in
    // place. "a&b" is thus kept as "a&b" while the button's text becomes "a&&b".
    aButton->setProperty("extensions", aLabel);
    aButton->setText(aLabel.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

// Reads the property and not text(), which would give every "&" doubled. Before the first SetLabel
// the result is an empty string.
QString Label(const QPushButton* aButton) {
    return aButton->property("extensions").toString();
}

}  // namespace

// Only builds the form; the values come with Prepare. The widgets belong to their Qt parents, so
// the dialog needs no cleanup of its own.
TwinTemplateHtmlTag::TwinTemplateHtmlTag(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winTemplateHtmlTag"));
    setWindowTitle(T("HTML Tag"));
    setAccessibleName(windowTitle());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(
        this, T("Define custom HTML tag"),
        T("Update custom HTML settings such as handled extensions and tag content."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 135)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    auto* form = new QFormLayout;
    lblKind = new QLabel(this);
    lblKind->setObjectName(QStringLiteral("lblKind"));
    lblKind->setAccessibleName(T("Kind :"));
    form->addRow(T("Kind :"), lblKind);
    // A flat button: the extensions read like a label and a click edits them.
    btnExtensions = new QPushButton(this);
    btnExtensions->setObjectName(QStringLiteral("btnExtensions"));
    btnExtensions->setAccessibleName(T("Extensions :"));
    btnExtensions->setFlat(true);
    btnExtensions->setCursor(Qt::PointingHandCursor);
    btnExtensions->setStyleSheet(QStringLiteral("text-align: left; text-decoration: underline;"));
    // A push button in a dialog is an auto-default button unless told otherwise, so Enter could
    // open the list editor instead of pressing "Save".
    btnExtensions->setAutoDefault(false);
    form->addRow(T("Extensions :"), btnExtensions);
    body->addLayout(form);
    body->addWidget(new QLabel(T("Tag content :"), this));
    memContent = new QPlainTextEdit(this);
    memContent->setObjectName(QStringLiteral("memContent"));
    memContent->setAccessibleName(T("Tag content :"));
    memContent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->addWidget(memContent, 1);
    auto* placeholders = new QGroupBox(T("Available placeholders:"), this);
    placeholders->setAccessibleName(T("Available placeholders:"));
    auto* list = new QFormLayout(placeholders);
    // The placeholder names are shown exactly as a tag must spell them, so only the descriptions
    // go through T().
    for (const auto& [name, text] : {std::pair{"%LOCATION%", "Final URL of the HTML element"},
                                     std::pair{"%WIDTH%", "Width of the HTML element"},
                                     std::pair{"%HEIGHT%", "Height of the HTML element"}}) {
        auto* label = new QLabel(QLatin1String(name), placeholders);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->addRow(label, new QLabel(T(text), placeholders));
    }
    body->addWidget(placeholders);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnSave, btnClose) = ui::addOkCancelButtons(this, footer, T("Save"), T("Close"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnExtensions, &QPushButton::clicked, this, [this] { EditExtensions(); });
    body->addLayout(footer);
    root->addLayout(body, 1);
    // The size set here is the starting size. KeepFormSize comes after it and after the object
    // name, under which size and place are kept.
    resize(560, 480);
    KeepFormSize();
}

// Copies the tag into the widgets and holds no reference to it. The kind goes into a plain label,
// so the dialog cannot change it.
void TwinTemplateHtmlTag::Prepare(const TFxnCliServiceTemplateHtmlTag& aTag) {
    lblKind->setText(aTag.KindAsString());
    SetLabel(btnExtensions, TFxnTemplateHtmlTagLogic::ExtensionsLabel(aTag));
    memContent->setPlainText(aTag.Content);
}

// The button itself holds the extensions while the dialog is open: its label is turned into a
// list, edited, and turned back into a label. The tag is not touched here, so closing the dialog
// without "Save" drops the edit.
void TwinTemplateHtmlTag::EditExtensions() {
    QStringList list = TFxnTemplateHtmlTagLogic::EditorList(Label(btnExtensions));
    int result;
    // A set OnEditList replaces the editor and must return a dialog code: with any result but
    // QDialog::Accepted the changed list is dropped and the label stays.
    if (OnEditList) {
        result = OnEditList(&list);
    } else {
        TwinListEditor editor(this);
        result = editor.EditList(&list);
    }
    if (result == QDialog::Accepted)
        SetLabel(btnExtensions, TFxnTemplateHtmlTagLogic::LabelOf(list));
}

int TwinTemplateHtmlTag::NewHtmlTag(TFxnCliServiceTemplateHtmlTagKind aTagKind,
                                    TFxnCliServiceTemplateHtmlTag& aNewTag) {
    // The kind is written before the dialog runs and stays in aNewTag even after "Close", so a
    // caller must go by the result and not by the tag.
    aNewTag.Kind = aTagKind;
    return EditHtmlTag(aNewTag);
}

// Fills the form, runs it modally and writes the extensions and the content back only when it was
// accepted; otherwise anHtmlTag keeps its values.
int TwinTemplateHtmlTag::EditHtmlTag(TFxnCliServiceTemplateHtmlTag& anHtmlTag) {
    Prepare(anHtmlTag);
    const int result = exec();
    if (result == QDialog::Accepted)
        TFxnTemplateHtmlTagLogic::Apply(Label(btnExtensions), memContent->toPlainText(), anHtmlTag);
    return result;
}

}  // namespace fxn

// The conditional-section dialog.
#include "shell/tree/w_Cli_Condition.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Container.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

// Runs the modal dialog that makes or edits one conditional marker. The constructor builds three
// operation buttons and a stack with one page for each; FLogic holds the chosen page, the IF NOT
// flag and the tag marks that the widgets show. InsertOperation and EditCondition fill the tags,
// set the controls and then run the dialog. On OK, accept reads the controls back into FLogic and
// validates them before closing, and the entry methods take the operation and condition from
// FLogic once Run has returned.
TwinCondition::TwinCondition(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winCondition"));
    setWindowTitle(FxnTr("Insert / Edit conditional section"));
    auto* root = new QVBoxLayout(this);
    auto* header = new QLabel(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(FxnTr("Insert / Edit conditional section").toHtmlEscaped(),
                 FxnTr("Specify the kind of conditional operation and its associated condition.")
                     .toHtmlEscaped()),
        this);
    root->addWidget(header);

    auto* body = new QHBoxLayout;
    // The operations: one checked at a time.
    auto* operations = new QVBoxLayout;
    auto* caption = new QLabel(FxnTr("Operation"), this);
    operations->addWidget(caption);
    auto* group = new QButtonGroup(this);
    // Checking one button unchecks the others, by click or by code, so ShowPage only has to check
    // the button it wants.
    group->setExclusive(true);
    auto entry = [&](const char* aName, const char* aCaption, const char* aHint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(aName));
        b->setText(FxnTr(aCaption));
        b->setToolTip(FxnTr(aHint));
        b->setAccessibleName(b->text());
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        group->addButton(b);
        operations->addWidget(b);
        return b;
    };
    galItemIf = entry("galItemIf", "If", "Insert a IF or IF NOT statement");
    galItemElse = entry("galItemElse", "Else", "Insert an ELSE statement");
    galItemEnd = entry("galItemEnd", "End", "Close the previous statement");
    operations->addStretch(1);
    body->addLayout(operations);

    pcHyperlink = new QStackedWidget(this);
    pcHyperlink->setObjectName(QStringLiteral("pcHyperlink"));
    auto* tsIf = new QWidget(pcHyperlink);
    auto* ifLayout = new QVBoxLayout(tsIf);
    rbIf = new QRadioButton(FxnTr("IF: the following tags are included"), tsIf);
    rbIfNot = new QRadioButton(FxnTr("IF NOT: the following tags are not included"), tsIf);
    // Both radio buttons have tsIf as parent, which makes them auto-exclusive: checking one clears
    // the other, and ReadControls needs to look at rbIfNot alone.
    rbIf->setChecked(true);
    ifLayout->addWidget(rbIf);
    ifLayout->addWidget(rbIfNot);
    auto* listCaption = new QLabel(FxnTr("Current build tags include:"), tsIf);
    ifLayout->addWidget(listCaption);
    lbConditions = new QListWidget(tsIf);
    lbConditions->setObjectName(QStringLiteral("lbConditions"));
    lbConditions->setAccessibleName(listCaption->text());
    ifLayout->addWidget(lbConditions, 1);
    auto* manage = new QLabel(
        QStringLiteral("<a href=\"#\">%1</a>").arg(FxnTr("Manage tags").toHtmlEscaped()), tsIf);
    manage->setObjectName(QStringLiteral("lblManageTags"));
    manage->setAccessibleName(FxnTr("Manage tags"));
    ifLayout->addWidget(manage);
    connect(manage, &QLabel::linkActivated, this, [this] { ManageTags(); });
    // ShowPage uses the TPage value as the stack index, so pages have to be added in the order of
    // that enumeration: the If page here, then Else and End from the loop below.
    pcHyperlink->addWidget(tsIf);
    for (const char* text :
         {"Follows an If operation. Content defined after an Else operation will be included "
          "only if the previous If operation is False.",
          "Closes and clears any open conditional section. All content after the End operation "
          "will be included everywhere."}) {
        auto* label = new QLabel(FxnTr(text), pcHyperlink);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        pcHyperlink->addWidget(label);
    }
    body->addWidget(pcHyperlink, 1);
    root->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnOk, btnCancel) = ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"));
    root->addLayout(footer);
    connect(galItemIf, &QToolButton::clicked, this,
            [this] { ShowPage(ConditionDialogLogic::TPage::If); });
    connect(galItemElse, &QToolButton::clicked, this,
            [this] { ShowPage(ConditionDialogLogic::TPage::Else); });
    connect(galItemEnd, &QToolButton::clicked, this,
            [this] { ShowPage(ConditionDialogLogic::TPage::End); });
    resize(520, 360);
    setMinimumSize(520, 360);
    // Runs after the buttons and the stack exist, because it uses both. It puts FLogic, the
    // checked button and the visible page in agreement from the start.
    ShowPage(ConditionDialogLogic::TPage::If);
    KeepFormSize();
}

void TwinCondition::ShowPage(ConditionDialogLogic::TPage aPage) {
    FLogic.Page = aPage;
    QToolButton* entry = aPage == ConditionDialogLogic::TPage::If     ? galItemIf
                         : aPage == ConditionDialogLogic::TPage::Else ? galItemElse
                                                                      : galItemEnd;
    // setChecked emits toggled but not clicked, so the lambdas connected in the constructor do not
    // call ShowPage again.
    entry->setChecked(true);
    pcHyperlink->setCurrentIndex(int(aPage));
}

// Makes one row per entry of FLogic.Tags, in the same order. ReadControls relies on row i being
// Tags[i], so sorting or filtering the list would put marks on the wrong tags.
void TwinCondition::FillTags(const QString& aCondition) {
    FLogic.Fill(TagSource ? *TagSource : FxnConnectionConditionTags(), aCondition);
    lbConditions->clear();
    for (const ConditionDialogLogic::Tag& tag : FLogic.Tags) {
        auto* item = new QListWidgetItem(tag.Name, lbConditions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Setting a check state is what makes the box appear, so it is set for unchecked tags as
        // well.
        item->setCheckState(tag.Checked ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, tag.System ? 1 : 0);
    }
}

// Copies the marks back by row number, stopping at the shorter of list and tags. The page is not
// read here because ShowPage has already stored it.
void TwinCondition::ReadControls() {
    for (int i = 0; i < lbConditions->count() && size_t(i) < FLogic.Tags.size(); ++i)
        FLogic.Tags[size_t(i)].Checked = lbConditions->item(i)->checkState() == Qt::Checked;
    FLogic.IfNot = rbIfNot->isChecked();
}

// The controls are read first because FillTags rebuilds both FLogic.Tags and the list. The marks
// survive as a condition text: they are remembered before the manager opens and handed to FillTags
// after it closed with OK. Any other ending leaves the list untouched.
void TwinCondition::ManageTags() {
    if (!ManageBuildTagsHook) return;
    ReadControls();
    const QString remembered = FLogic.CheckedTags();
    if (ManageBuildTagsHook(this)) FillTags(remembered);
}

void TwinCondition::accept() {
    // Validate judges FLogic and not the widgets, so the controls have to be read before it.
    ReadControls();
    const QString error = FLogic.Validate();
    // The returned text only tells that validation failed; the user sees the kNoTagChecked
    // message. Returning without the inherited accept keeps the dialog open with its marks.
    if (!error.isEmpty()) {
        container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
            FxnTr(ConditionDialogLogic::kNoTagChecked), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
            -1);
        return;
    }
    TFxnForm::accept();
}

// Anything but OK gives 2, including Escape and the window's close button.
int TwinCondition::Run() {
    return exec() == QDialog::Accepted ? 1 : 2;
}

// Resets tags, radio buttons and page, so nothing from an earlier run of the same dialog remains.
// Both output parameters are written after Cancel too, so the caller has to check for 1 before
// using them.
int TwinCondition::InsertOperation(QString& anOperation, QString& aCondition) {
    setWindowTitle(FxnTr("Insert conditional operation"));
    FillTags(QString());
    rbIf->setChecked(true);
    ShowPage(ConditionDialogLogic::TPage::If);
    const int result = Run();
    anOperation = FLogic.Operation();
    aCondition = FLogic.Condition();
    return result;
}

int TwinCondition::EditCondition(TFxnRVItemConditional* anItem) {
    if (!anItem) return 2;
    setWindowTitle(FxnTr("Edit conditional operation"));
    FillTags(anItem->Condition());
    // Present has to come before the next two steps, which read the IfNot and Page that belong to
    // the marker's operation.
    FLogic.Present(anItem->Operation());
    (FLogic.IfNot ? rbIfNot : rbIf)->setChecked(true);
    ShowPage(FLogic.Page);
    const int result = Run();
    // The marker is changed only after OK; until then the edits live in FLogic and the controls.
    if (result == 1) {
        anItem->SetOperation(FLogic.Operation());
        anItem->SetCondition(FLogic.Condition());
    }
    return result;
}

}  // namespace fxn

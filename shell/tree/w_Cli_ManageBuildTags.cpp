// The build tag manager.
#include "shell/tree/w_Cli_ManageBuildTags.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Tags.h"
#include "platform/container/Container.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/w_Cli_Condition.h"

namespace fxn {

// Lets the user add and delete build tags and stores the outcome on OK. Execute first calls
// Prepare, which saves the current frame's content and fills FLogic from the store, then shows the
// dialog. AddClicked and DeleteClicked change FLogic and the visible list in step, and accept
// passes the store to FLogic.Apply. JoinBuildTagsCommands offers the same dialog to the condition
// dialog's link and to the program's action. The store is held by reference and has to outlive the
// dialog.
TwinManageBuildTags::TwinManageBuildTags(IFxnBuildTagStore& aStore, QWidget* aParent)
    : TFxnForm(aParent), FStore(aStore) {
    setObjectName(QStringLiteral("winManageBuildTags"));
    setWindowTitle(FxnTr("Manage build tags"));
    auto* root = new QVBoxLayout(this);
    auto* header = new QLabel(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(FxnTr("Insert / Delete build tags").toHtmlEscaped(),
                 FxnTr("Create new tags for conditional generation or delete existing tags.")
                     .toHtmlEscaped()),
        this);
    header->setWordWrap(true);
    root->addWidget(header);
    auto* listRow = new QHBoxLayout;
    auto* listCaption = new QLabel(FxnTr("Tag list :"), this);
    listRow->addWidget(listCaption);
    listRow->addStretch(1);
    lblDeleteTag = new QToolButton(this);
    lblDeleteTag->setObjectName(QStringLiteral("lblDeleteTag"));
    lblDeleteTag->setText(FxnTr("Delete tag"));
    lblDeleteTag->setAutoRaise(true);
    lblDeleteTag->setAccessibleName(lblDeleteTag->text());
    listRow->addWidget(lblDeleteTag);
    root->addLayout(listRow);
    lbTagList = new QListWidget(this);
    lbTagList->setObjectName(QStringLiteral("lbTagList"));
    lbTagList->setAccessibleName(FxnTr("Tag list"));
    root->addWidget(lbTagList, 1);
    auto* addCaption = new QLabel(FxnTr("Add a tag :"), this);
    root->addWidget(addCaption);
    auto* addRow = new QHBoxLayout;
    edAddTag = new QLineEdit(this);
    edAddTag->setObjectName(QStringLiteral("edAddTag"));
    edAddTag->setAccessibleName(FxnTr("Add a tag"));
    btnAdd = new QToolButton(this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setText(FxnTr("Add"));
    btnAdd->setAccessibleName(btnAdd->text());
    addRow->addWidget(edAddTag, 1);
    addRow->addWidget(btnAdd);
    root->addLayout(addRow);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnOk, btnCancel) =
        ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"), false);
    root->addLayout(footer);
    connect(btnAdd, &QToolButton::clicked, this, &TwinManageBuildTags::AddClicked);
    // Enter in the edit is the "Add" button, not OK.
    connect(edAddTag, &QLineEdit::returnPressed, this, &TwinManageBuildTags::AddClicked);
    connect(lblDeleteTag, &QToolButton::clicked, this, &TwinManageBuildTags::DeleteClicked);
    resize(360, 380);
    setMinimumSize(360, 380);
    KeepFormSize();
}

// Row i of the list is FLogic.Items[i]; DeleteClicked depends on this when it passes a row number.
void TwinManageBuildTags::ShowItems() {
    lbTagList->clear();
    lbTagList->addItems(FLogic.Items);
}

void TwinManageBuildTags::Prepare() {
    IFxnCliMainWindow* main = FxnMainWindow();
    // Without a main window, or with a frame that lacks this interface, the save is skipped. It
    // comes before Fill so that the tags are read after the frame's content has been stored.
    if (auto* frame =
            main ? dynamic_cast<IFxnCliImplementsFramesSupport*>(main->CurrentFrame()) : nullptr)
        frame->SaveContentToDb(false);
    FLogic.Fill(FStore);
    ShowItems();
}

bool TwinManageBuildTags::Execute() {
    Prepare();
    return exec() == QDialog::Accepted;
}

void TwinManageBuildTags::AddClicked() {
    // A tag that FLogic accepts is the last of its items, so appending it to the list keeps the
    // rows aligned. A refused text adds no row.
    if (FLogic.Add(edAddTag->text())) lbTagList->addItem(FLogic.Items.last());
    // The text stays but is selected, so typing the next tag replaces it.
    edAddTag->selectAll();
    edAddTag->setFocus(Qt::OtherFocusReason);
}

void TwinManageBuildTags::DeleteClicked() {
    // A list can have a current row with nothing selected, so the selection is tested first; -1
    // tells FLogic that there is no tag to delete.
    const int row = lbTagList->selectedItems().isEmpty() ? -1 : lbTagList->currentRow();
    const QString error = FLogic.Delete(row);
    if (!error.isEmpty()) {
        auto& locator = container::ServiceLocator::global();
        // Without a registered notification service the failure passes silently, and the list
        // stays as it was.
        if (locator.isRegistered<IFxnCliServiceUserNotification>())
            locator.resolve<IFxnCliServiceUserNotification>().NotifyUser(
                FxnTr(BuildTagsDialogLogic::kNoTagSelected), TMsgDlgType::mtError,
                {TMsgDlgBtn::mbOK}, -1);
        return;
    }
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete lbTagList->takeItem(row);
}

void TwinManageBuildTags::accept() {
    FLogic.Apply(FStore);
    TFxnForm::accept();
}

void JoinBuildTagsCommands(TmodGeneral& aGeneral, std::function<TFxnTags*()> aTags) {
    // The lambda holds its own copy of aTags, since the hook and the action handler keep it after
    // this function returns. The tags are asked for at each run; without them no dialog opens and
    // the answer is false.
    auto run = [aTags](QWidget* anOwner) {
        TFxnTags* tags = aTags ? aTags() : nullptr;
        if (!tags) return false;
        // Declared before the dialog so that it is destroyed after it.
        TFxnProjectBuildTagStore store(*tags);
        TwinManageBuildTags dialog(store, anOwner);
        return dialog.Execute();
    };
    // The hook is static, so it serves every condition dialog, and a later call of this function
    // replaces it. Its true result makes ManageTags refill the tag list.
    TwinCondition::ManageBuildTagsHook = run;
    aGeneral.SetActionHandler(QStringLiteral("actnManageBuildTags"), [run] {
        IFxnCliMainWindow* main = FxnMainWindow();
        run(main ? main->Window() : nullptr);
    });
}

}  // namespace fxn

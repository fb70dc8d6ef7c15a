// The merge library items dialog.
#include "shell/analyzer/w_Cli_Analyzer_Merge.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

// Builds the dialog and ties it to FLogic. The list only tells FLogic which item was chosen;
// FLogic does the merge and answers through the hooks set below, which show messages, lock the
// window during the run and refresh the main window's frame.
TwinAnalyzerMerge::TwinAnalyzerMerge(QWidget* aParent, IFxnAnalyzerProject& aProject)
    : TFxnForm(aParent), FLogic(aProject) {
    setObjectName(QStringLiteral("winAnalyzerMerge"));
    setWindowTitle(FxnTr("Merge library items"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Merge multiple library items into one"),
        FxnTr("All the listed library items will be replaced by the selected one."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 177)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    auto* label = new QLabel(FxnTr("Select the final library item to merge to:"), this);
    body->addWidget(label);
    tvItems = new QTreeWidget(this);
    tvItems->setObjectName(QStringLiteral("tvItems"));
    tvItems->setAccessibleName(label->text());
    tvItems->setHeaderHidden(true);
    tvItems->setRootIsDecorated(false);
    // The second column holds the item's id and stays hidden; the user sees captions only.
    tvItems->setColumnCount(2);
    tvItems->setColumnHidden(1, true);
    tvItems->setSelectionMode(QAbstractItemView::SingleSelection);
    tvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    body->addWidget(tvItems, 1);
    auto* warning = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 190).pixmap(32, 32));
    warning->addWidget(picture, 0, Qt::AlignTop);
    auto* text = new QLabel(
        FxnTr("Only the selected item will remain in the project: merged library items will be "
              "removed and replaced in the library and topics' contents. This action can't be "
              "undone."),
        this);
    text->setWordWrap(true);
    warning->addWidget(text, 1);
    body->addLayout(warning);
    root->addLayout(body, 1);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 0, 10, 10);
    footer->addStretch(1);
    btnMerge = new QPushButton(FxnTr("Merge items"), this);
    btnMerge->setObjectName(QStringLiteral("btnMerge"));
    btnMerge->setAutoDefault(false);
    btnCancel = new QPushButton(FxnTr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter falls to Cancel, even with the focus on "Merge items", because that button is not
    // auto-default. A merge that can't be undone thus needs a deliberate click or the space bar.
    btnCancel->setDefault(true);
    footer->addWidget(btnMerge);
    footer->addWidget(btnCancel);
    root->addLayout(footer);
    connect(btnMerge, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // One ticked row at a time: ticking or focusing a row makes it the choice.
    auto choose = [this](QTreeWidgetItem* anItem) {
        // The current item is null when the list loses its current row.
        if (!anItem) return;
        // setCheckState() emits itemChanged, which would call this function again for the row
        // being ticked. Only the tree widget's own signals are blocked; its model still tells the
        // view to repaint.
        const QSignalBlocker block(tvItems);
        for (int i = 0; i < tvItems->topLevelItemCount(); ++i)
            tvItems->topLevelItem(i)->setCheckState(
                0, tvItems->topLevelItem(i) == anItem ? Qt::Checked : Qt::Unchecked);
        // The stored number is the item's index in FLogic.Items(), not the row's place in the
        // sorted list.
        FLogic.Choose(anItem->data(0, Qt::UserRole).toInt());
    };
    connect(tvItems, &QTreeWidget::currentItemChanged, this,
            [choose](QTreeWidgetItem* anItem) { choose(anItem); });
    // itemChanged also comes for a cleared tick or another change of the row, so only a ticked row
    // counts as a choice.
    connect(tvItems, &QTreeWidget::itemChanged, this, [choose](QTreeWidgetItem* anItem, int) {
        if (anItem->checkState(0) == Qt::Checked) choose(anItem);
    });
    FLogic.OnMessage = [](const QString& aText, bool isError) {
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnCliServiceUserNotification>())
            locator.resolve<IFxnCliServiceUserNotification>().NotifyUser(
                aText, isError ? TMsgDlgType::mtError : TMsgDlgType::mtInformation,
                {TMsgDlgBtn::mbOK}, -1);
    };
    // Called by FLogic before the merge. Disabling the whole window keeps the choice and the
    // buttons out of reach while library items are being replaced.
    FLogic.OnRunBegin = [this] {
        btnMerge->setEnabled(false);
        btnCancel->setEnabled(false);
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnCliFormWaitStatus>()) {
            auto& wait = locator.resolve<IFxnCliFormWaitStatus>();
            wait.SetPopupParent(this);
            wait.ShowMessage(FxnTr("Merging"), FxnTr("Merging selected library items"));
        }
        setEnabled(false);
    };
    // Undoes OnRunBegin and must follow it on every path, or the window stays disabled and the
    // wait message open.
    FLogic.OnRunEnd = [this] {
        setEnabled(true);
        btnMerge->setEnabled(true);
        btnCancel->setEnabled(true);
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnCliFormWaitStatus>())
            locator.resolve<IFxnCliFormWaitStatus>().ForceClose();
    };
    // The merge changes library items and topics, so the open frame may show old content. Without
    // a main window or a current frame, or with a frame that lacks this interface, nothing is
    // refreshed.
    FLogic.OnMerged = [] {
        IFxnCliMainWindow* main = FxnMainWindow();
        if (auto* f = main ? dynamic_cast<IFxnCliImplementsFramesSupport*>(main->CurrentFrame())
                           : nullptr)
            f->UpdateContent();
    };
    resize(554, 490);
}

// FLogic gets the ids first, because the rows are made from its Items(). Signals are blocked while
// filling, so neither clearing nor the initial unticked states count as a choice, and the list
// starts with no row ticked.
void TwinAnalyzerMerge::FillList(const QStringList& anIdList) {
    FLogic.SetItems(anIdList);
    const QSignalBlocker block(tvItems);
    tvItems->clear();
    for (size_t i = 0; i < FLogic.Items().size(); ++i) {
        const auto& item = FLogic.Items()[i];
        auto* row = new QTreeWidgetItem(tvItems, {item.Caption, item.Id});
        row->setIcon(0, shell::FxnImageListIcon(shell::TFxnImageListKind::Small,
                                                shell::kLargeImageLibraryItem));
        // Ties the row to its item before sorting moves it. With the items "Zebra" (0) and "Apple"
        // (1), "Apple" ends up in the first row but still carries 1, which is what Choose()
        // receives.
        row->setData(0, Qt::UserRole, int(i));
        row->setCheckState(0, Qt::Unchecked);
        row->setToolTip(0, item.Caption);
    }
    tvItems->sortItems(0, Qt::AscendingOrder);
}

// Returns the modal result: Accepted means that the merge was carried out, since done() lets that
// result through only after FLogic.Merge() succeeded.
int TwinAnalyzerMerge::MergeItems(const QStringList& anIdList) {
    FillList(anIdList);
    return ShowModal();
}

// Both buttons, Esc and the window's close button end here. The merge runs while the dialog is
// still open, so the hooks can use its widgets; when it returns false the dialog stays and the
// user can choose again or cancel. Other results close it without touching the project.
void TwinAnalyzerMerge::done(int aResult) {
    if (aResult == QDialog::Accepted && !FLogic.Merge()) return;
    TFxnForm::done(aResult);
}

}  // namespace fxn

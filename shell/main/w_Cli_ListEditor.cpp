// The list editor dialog.
#include "shell/main/w_Cli_ListEditor.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/InputBox.h"

namespace fxn {
namespace {

using uitext::T;

// Shows a modal dialog in which the user adds, renames, deletes and reorders strings, working on a
// copy of the caller's list. EditList loads that copy into logic_ and runs the dialog; the toolbar
// commands change logic_, and showItems then rebuilds the list box from it. The list box reports
// row changes back through Select, so logic_ decides both the items and the selection. Names come
// from an input box helper whose empty optional means the user cancelled, while an empty string is
// still an answer.
std::optional<QString> ask(QWidget* parent, const char* prompt, const QString& start) {
    QString value = start;
    if (!ui::InputBox::Ask(parent, T(ListEditorLogic::kAskTitle), T(prompt), value)) return {};
    return value;
}

}  // namespace

TwinListEditor::TwinListEditor(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winListEditor"));
    setWindowTitle(T(ListEditorLogic::kCaption));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(this, T(ListEditorLogic::kTitle),
                                         T(ListEditorLogic::kSubtitle),
                                         style()->standardIcon(QStyle::SP_FileDialogListView)));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 10);
    tbItems = new QToolBar(T(ListEditorLogic::kToolbar), this);
    tbItems->setObjectName(QStringLiteral("tbItems"));
    tbItems->setAccessibleName(T(ListEditorLogic::kToolbar));
    const auto action = [this](const char* name, const char* caption, QStyle::StandardPixmap icon) {
        auto* a = new QAction(style()->standardIcon(icon), T(caption), this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    actnAddItem = action("actnAddItem", ListEditorLogic::kAdd, QStyle::SP_FileDialogNewFolder);
    actnRenameItem =
        action("actnRenameItem", ListEditorLogic::kRename, QStyle::SP_FileDialogDetailedView);
    actnRemoveItem = action("actnRemoveItem", ListEditorLogic::kDelete, QStyle::SP_TrashIcon);
    actnMoveUp = action("actnMoveUp", ListEditorLogic::kMoveUp, QStyle::SP_ArrowUp);
    actnMoveDown = action("actnMoveDown", ListEditorLogic::kMoveDown, QStyle::SP_ArrowDown);
    // The first three show caption and image; the moves their image, in a group of their own.
    tbItems->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The style is set per button after addAction, since the button exists only then. It must also
    // follow the toolbar's own setToolButtonStyle, because the buttons take over the toolbar's
    // style whenever that changes.
    for (QAction* a : {actnAddItem, actnRenameItem, actnRemoveItem}) {
        tbItems->addAction(a);
        if (auto* button = tbItems->widgetForAction(a))
            qobject_cast<QToolButton*>(button)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    tbItems->addSeparator();
    tbItems->addAction(actnMoveUp);
    tbItems->addAction(actnMoveDown);
    for (QAction* a : tbItems->actions())
        if (QWidget* w = tbItems->widgetForAction(a)) w->setAccessibleName(a->text());
    body->addWidget(tbItems);

    lbItems = new QListWidget(this);
    lbItems->setObjectName(QStringLiteral("lbItems"));
    lbItems->setAccessibleName(T(ListEditorLogic::kCaption));
    body->addWidget(lbItems, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(T(ListEditorLogic::kOk), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(T(ListEditorLogic::kCancel), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    btnOK->setAccessibleName(btnOK->text());
    btnCancel->setAccessibleName(btnCancel->text());
    body->addWidget(buttons);
    root->addLayout(body, 1);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only changes made by the user or by Qt itself arrive here; showItems blocks this signal
    // while it refills the list.
    connect(lbItems, &QListWidget::currentRowChanged, this, [this](int row) {
        logic_.Select(row);
        updateActions();
    });
    connect(actnAddItem, &QAction::triggered, this, [this] {
        // A cancelled input box passes an empty optional to Add, so the logic, not this handler,
        // decides what a cancel means.
        logic_.Add(ask(this, ListEditorLogic::kAskAddPrompt, QString()));
        showItems();
    });
    connect(actnRenameItem, &QAction::triggered, this, [this] {
        onItem([this] {
            const QString current = logic_.Items()[logic_.Selected()];
            if (logic_.Rename(ask(this, ListEditorLogic::kAskRenamePrompt, current))) showItems();
        });
    });
    connect(actnRemoveItem, &QAction::triggered, this,
            [this] { onItem([this] { logic_.Delete(); }); });
    connect(actnMoveUp, &QAction::triggered, this, [this] { onItem([this] { logic_.MoveUp(); }); });
    connect(actnMoveDown, &QAction::triggered, this,
            [this] { onItem([this] { logic_.MoveDown(); }); });

    resize(420, 380);
    // The designed size is the least one; the stored size and place follow.
    setMinimumSize(size());
    KeepFormSize();
    updateActions();
}

TwinListEditor::~TwinListEditor() = default;

// Guards the commands that need a selected item: the rename command indexes Items() with
// Selected(), which is valid only with a selection. Without one the command is dropped, and the
// message appears only if a notification service is registered.
template <class F>
void TwinListEditor::onItem(F&& command) {
    if (!logic_.HasSelection()) {
        auto& services = container::ServiceLocator::global();
        if (services.isRegistered<IFxnCliServiceUserNotification>())
            services.resolve<IFxnCliServiceUserNotification>().NotifyUser(
                T(ListEditorLogic::kNoItemSelected), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
        return;
    }
    command();
    showItems();
}

void TwinListEditor::showItems() {
    // Clearing the list moves the current row to -1. Unblocked, that would reach logic_.Select(-1)
    // and lose the selection that setCurrentRow is about to restore. As the blocked signal cannot
    // refresh the actions either, updateActions is called by hand at the end.
    const QSignalBlocker block(lbItems);
    lbItems->clear();
    lbItems->addItems(logic_.Items());
    lbItems->setCurrentRow(logic_.Selected());
    updateActions();
}

void TwinListEditor::updateActions() {
    const bool selected = logic_.HasSelection();
    for (QAction* a : {actnRenameItem, actnRemoveItem, actnMoveUp, actnMoveDown})
        a->setEnabled(selected);
}

int TwinListEditor::EditList(QStringList* aList) {
    // The null check comes before logic_ is touched, so a failed call leaves the editor as it was.
    // The caller's list is written only on Accepted; after "Cancel" or Escape it still holds its
    // old strings.
    if (!aList) throw Exception(T(ListEditorLogic::kListNotAssigned));
    logic_ = ListEditorLogic(*aList);
    showItems();
    const int result = exec();
    if (result == QDialog::Accepted) *aList = logic_.Items();
    return result;
}

}  // namespace fxn

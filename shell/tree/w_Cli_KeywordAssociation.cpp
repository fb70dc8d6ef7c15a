// The keyword association dialog.
#include "shell/tree/w_Cli_KeywordAssociation.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TreeList.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {
// Shows a checkable copy of the topic tree and edits which topics are linked to one keyword.
// LoadAssociation reads the caption and links from FStore, with FAssociatedTopics as the working
// set, and fill builds the items from FTopicTree. A click on a check box goes through ToggleTopic,
// which changes the working set and then refreshes the count and the filter. Only accept hands the
// result to the store. FFilling is set while code changes the items, so that itemChanged is not
// taken for a click.
constexpr int kIdRole = Qt::UserRole;
constexpr int kHeaderImage = 200;
}  // namespace

// The dialog owns its store but only points to the topic tree. That tree has to be alive whenever
// LoadAssociation runs; afterwards the copied items are enough.
TwinKeywordAssociation::TwinKeywordAssociation(const ui::TreeList* aTopicTree, QWidget* aParent)
    : TFxnForm(aParent), FStore(FxnKeywordAssociationStore()), FTopicTree(aTopicTree) {
    setObjectName(QStringLiteral("winKeywordAssociation"));
    setWindowTitle(FxnTr("Manage keyword association"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)
                           .pixmap(QSize(32, 32)));
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(FxnTr("Manage keyword and topic association"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    texts->addWidget(new QLabel(
        FxnTr("Check each topic which should be associated with the selected keyword."), this));
    header->addWidget(picture, 0, Qt::AlignTop);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    tvTopicLink = new QTreeWidget(this);
    tvTopicLink->setObjectName(QStringLiteral("tvTopicLink"));
    tvTopicLink->setAccessibleName(FxnTr("Topics"));
    tvTopicLink->setHeaderHidden(true);
    tvTopicLink->setColumnCount(1);
    tvTopicLink->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvTopicLink->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTopicLink->setDragEnabled(false);
    tvTopicLink->header()->setStretchLastSection(true);
    layout->addWidget(tvTopicLink, 1);
    // itemChanged reports any change of an item's data, not just its check box. The box is
    // therefore compared with the working set, and a topic is toggled only when the two differ.
    connect(tvTopicLink, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (FFilling) return;
        const QString id = item->data(0, kIdRole).toString();
        // The check box was toggled: the working set follows it.
        if ((item->checkState(0) == Qt::Checked) != IsAssociated(id)) ToggleTopic(id);
    });

    cbFilterTopics = new QCheckBox(FxnTr("Only show associated topics"), this);
    cbFilterTopics->setObjectName(QStringLiteral("cbFilterTopics"));
    connect(cbFilterTopics, &QCheckBox::toggled, this, [this] { applyFilter(); });
    layout->addWidget(cbFilterTopics);
    lblStats = new QLabel(this);
    lblStats->setObjectName(QStringLiteral("lblStats"));
    lblStats->setTextFormat(Qt::PlainText);
    layout->addWidget(lblStats);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"));
    layout->addLayout(footer);
    resize(460, 520);
    KeepFormSize();
    setMinimumSize(360, 360);
}

int TwinKeywordAssociation::ShowAssociation(const QString& aKeywordId) {
    LoadAssociation(aKeywordId);
    return exec();
}

// The links have to be read before fill, because each item takes its check mark from IsAssociated.
// A second call replaces the keyword and drops unsaved changes.
void TwinKeywordAssociation::LoadAssociation(const QString& aKeywordId) {
    FCurrentKeywordId = aKeywordId;
    FAssociatedTopics.clear();
    FCurrentKeywordCaption = FStore->KeywordCaption(aKeywordId);
    FAssociatedTopics = FStore->TopicsAssociatedWithKeyword(aKeywordId);
    fill();
    updateStats();
}

void TwinKeywordAssociation::fill() {
    FFilling = true;
    tvTopicLink->setUpdatesEnabled(false);
    tvTopicLink->clear();
    // The tree has just deleted its items, so the pointers kept here have to go as well.
    FItems.clear();
    if (FTopicTree) {
        const QStringList top = FTopicTree->ChildIds(QString());
        // Only the first top node is copied, with everything below it. An empty topic tree leaves
        // the dialog without items.
        if (!top.isEmpty()) addNode(nullptr, top.first());
    }
    tvTopicLink->expandAll();
    tvTopicLink->setUpdatesEnabled(true);
    FFilling = false;
    // New items start visible, so a filter that is still checked has to be applied again.
    applyFilter();
}

void TwinKeywordAssociation::addNode(QTreeWidgetItem* aParent, const QString& aTopicId) {
    // Depth-first with an explicit stack: a deep table of contents cannot exhaust the call stack.
    std::vector<std::pair<QTreeWidgetItem*, QString>> pending{{aParent, aTopicId}};
    const std::vector<QIcon> icons = shell::FxnImageListIcons(shell::TFxnImageListKind::Topics);
    while (!pending.empty()) {
        auto [parent, id] = pending.back();
        pending.pop_back();
        // The item joins the tree as it is constructed, so the order of construction is the order
        // shown. The settings below also emit itemChanged, which FFilling mutes.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvTopicLink);
        item->setText(0, FTopicTree->CellText(id, 0));
        item->setData(0, kIdRole, id);
        const int image = FTopicTree->ImageIndexOf(id);
        // An index outside the image list leaves the item without an icon.
        if (image >= 0 && std::size_t(image) < icons.size()) item->setIcon(0, icons[image]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, IsAssociated(id) ? Qt::Checked : Qt::Unchecked);
        // Keys are upper case so that ToggleTopic finds an item whatever the case of the id,
        // matching the comparison in IsAssociated.
        FItems.insert(id.toUpper(), item);
        const QStringList children = FTopicTree->ChildIds(id);
        // The stack gives back the last entry first, so children are pushed in reverse: A, B, C go
        // on as C, B, A, and A is taken next, with its own subtree before B.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            pending.emplace_back(item, *it);
    }
}

// The test for an empty id is needed because unlinked entries stay in the list as empty strings;
// without it an empty id would count as linked after the first removal.
bool TwinKeywordAssociation::IsAssociated(const QString& aTopicId) const {
    return !aTopicId.isEmpty() && FAssociatedTopics.contains(aTopicId, Qt::CaseInsensitive);
}

int TwinKeywordAssociation::AssociatedCount() const {
    int n = 0;
    for (const QString& id : FAssociatedTopics)
        if (!id.isEmpty()) ++n;
    return n;
}

// Unlinking empties each matching entry, and linking appends a new one. From [A, B], toggling b
// gives [A, empty]; toggling B again gives [A, empty, B], and AssociatedCount answers 2.
void TwinKeywordAssociation::ToggleTopic(const QString& aTopicId) {
    if (aTopicId.isEmpty()) return;
    const bool linked = IsAssociated(aTopicId);
    if (linked) {
        for (QString& id : FAssociatedTopics)
            if (id.compare(aTopicId, Qt::CaseInsensitive) == 0) id.clear();
    } else {
        FAssociatedTopics << aTopicId;
    }
    // A topic without an item in the tree still changes the working set; there is just no box to
    // update.
    if (QTreeWidgetItem* item = FItems.value(aTopicId.toUpper())) {
        FFilling = true;
        item->setCheckState(0, linked ? Qt::Unchecked : Qt::Checked);
        FFilling = false;
    }
    updateStats();
    applyFilter();
}

QString TwinKeywordAssociation::StatsText() const {
    return FxnTr("Keyword \"%1\" is associated with %2 topics.")
        .arg(FCurrentKeywordCaption)
        .arg(AssociatedCount());
}

void TwinKeywordAssociation::updateStats() {
    lblStats->setText(StatsText());
}

// An item shows when the filter is off, it is linked or a topic below it is.
void TwinKeywordAssociation::applyFilter() {
    std::vector<QTreeWidgetItem*> order;
    for (int i = 0; i < tvTopicLink->topLevelItemCount(); ++i)
        order.push_back(tvTopicLink->topLevelItem(i));
    // The list grows while it is walked, which gives parents before children. Indexes are used
    // because push_back may invalidate iterators.
    for (std::size_t i = 0; i < order.size(); ++i)
        for (int c = 0; c < order[i]->childCount(); ++c) order.push_back(order[i]->child(c));
    const bool filtered = cbFilterTopics->isChecked();
    // Children come after their parents in the list: the walk back sees them first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        QTreeWidgetItem* item = *it;
        bool shown = !filtered || IsAssociated(item->data(0, kIdRole).toString());
        // The children's hidden state was already set in this pass. If only a grandchild is
        // linked, it shows its parent, which in turn shows the grandparent; an unlinked topic
        // below a linked one is hidden.
        for (int c = 0; c < item->childCount() && !shown; ++c) shown = !item->child(c)->isHidden();
        item->setHidden(!shown);
    }
}

// The store receives a test by topic id instead of a list, so the empty entries never reach it. It
// runs before the inherited accept closes the dialog.
void TwinKeywordAssociation::accept() {
    FStore->WriteAssociations(FCurrentKeywordId,
                              [this](const QString& aTopicId) { return IsAssociated(aTopicId); });
    TFxnForm::accept();
}

}  // namespace fxn

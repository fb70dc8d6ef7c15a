// Rows to an indented outline.
#include "server/Fxn.Services.Database.h"

#include <algorithm>
#include <vector>
#include <QHash>

#include "platform/container/Container.h"
#include "server/Fxn.Svr.Services.h"

namespace fxn {

// Builds one tree per call in three steps: rows are hung below their parents as they are read,
// rows that came before their parent are moved, then the sorted tree is walked into text. The root
// row is looked up first, since everything else hangs from it. The tree owns its items; the map,
// the lists and the items link to them by plain pointers, which die when the tree is cleared. The
// tree belongs to the service object, so calls on one instance must not overlap.
FXN_DECLARE_EXCEPTION(EFxnTreeError, Exception);

// Parent and Children only point at items the tree owns. Parent is null for the root, and that
// null ends each climb towards it.
struct TFxnServiceDatabase::TTreeItem {
    QString Id;
    QString ParentId;
    qint32 Order = 0;
    QString Caption;
    TTreeItem* Parent = nullptr;
    std::vector<TTreeItem*> Children;  // in order
};

// An ordered tree that owns its items.
class TFxnServiceDatabase::TTree {
public:
    // Frees the items, so root_ and any pointer handed out earlier must go with them.
    void Clear() {
        items_.clear();
        root_ = nullptr;
    }
    TTreeItem* SetRoot(TTreeItem aItem) {
        root_ = add(std::move(aItem));
        return root_;
    }
    TTreeItem* AppendChild(TTreeItem* aParent, TTreeItem aItem) {
        TTreeItem* item = add(std::move(aItem));
        item->Parent = aParent;
        aParent->Children.push_back(item);
        return item;
    }
    // Moves the item with its subtree to be the last child of aParent.
    void MoveToLastChild(TTreeItem* aItem, TTreeItem* aParent) {
        // Climbs from the target to the root. With A below B, moving B below A meets B on the way
        // and raises; otherwise the two would form a ring that the walk from the root never
        // reaches.
        for (TTreeItem* p = aParent; p; p = p->Parent)
            if (p == aItem)
                throw EFxnTreeError(
                    QStringLiteral("Item \"%1\" can't be moved below itself").arg(aItem->Id));
        // The item needs a parent, so the root can't be moved. Both links change together here and
        // in AppendChild, which is why the search below finds the item.
        auto& siblings = aItem->Parent->Children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), aItem));
        aItem->Parent = aParent;
        aParent->Children.push_back(aItem);
    }
    // Sorts the children of every item below aItem by order; the sort is stable.
    static void SortBelow(TTreeItem* aItem) {
        std::stable_sort(
            aItem->Children.begin(), aItem->Children.end(),
            [](const TTreeItem* a, const TTreeItem* b) { return a->Order < b->Order; });
        // The recursion goes as deep as the tree does.
        for (TTreeItem* c : aItem->Children) SortBelow(c);
    }
    // Counts the steps up to the root: the root is 0, its children are 1.
    static int Level(const TTreeItem* aItem) {
        int level = 0;
        for (const TTreeItem* p = aItem->Parent; p; p = p->Parent) ++level;
        return level;
    }
    TTreeItem* Root() const { return root_; }

private:
    TTreeItem* add(TTreeItem aItem) {
        // Each item has its own allocation, so growing the vector moves only the owning pointers
        // and the plain pointers to items stay valid.
        items_.push_back(std::make_unique<TTreeItem>(std::move(aItem)));
        return items_.back().get();
    }
    std::vector<std::unique_ptr<TTreeItem>> items_;
    TTreeItem* root_ = nullptr;
};

TFxnServiceDatabase::TFxnServiceDatabase() : FTree(std::make_unique<TTree>()) {}
// Defined here because TTree is only declared in the header, and the unique_ptr needs the whole
// type to delete it.
TFxnServiceDatabase::~TFxnServiceDatabase() = default;

void TFxnServiceDatabase::inject(fxn::container::Container& aContainer) {
    FSvcDebugLogging = svr::ResolveDebugLogging(aContainer);
}

QString TFxnServiceDatabase::DataSetToTreeStringIndented(
    svr::IDADataset& aDataSet, const QString& aFieldId, const QString& aFieldParentId,
    const QString& aFieldOrder, const QString& aFieldCaption, const QString& aRootId) {
    QString result;
    FTree->Clear();
    // Placed items by id (without case), and the items placed under the root for now.
    QHash<QString, TTreeItem*> placed;
    std::vector<TTreeItem*> provisional;
    try {
        // A filter left on the dataset would hide rows from the lookup and the loop.
        aDataSet.SetFilter(QString());
        aDataSet.SetFiltered(false);
        auto readItem = [&] {
            TTreeItem item;
            item.Id = aDataSet.FieldValue(aFieldId).toString();
            item.ParentId = aDataSet.FieldValue(aFieldParentId).toString();
            const QVariant order = aDataSet.FieldValue(aFieldOrder);
            item.Order = order.isValid() ? order.toInt() : 0;
            item.Caption = aDataSet.FieldValue(aFieldCaption).toString();
            return item;
        };
        if (aDataSet.Locate(aFieldId, aRootId, true)) {
            TTreeItem rootItem = readItem();
            rootItem.Id = aRootId;
            TTreeItem* root = FTree->SetRoot(std::move(rootItem));
            placed.insert(aRootId.toLower(), root);

            for (aDataSet.First(); !aDataSet.Eof(); aDataSet.Next()) {
                TTreeItem item = readItem();
                // The root was placed above; read again here, it would count as a duplicate id.
                if (item.Id.compare(aRootId, Qt::CaseInsensitive) == 0) continue;
                // Finds only parents read so far. With the rows C (parent B) and then B, C goes
                // under the root for now and below B in the second pass.
                TTreeItem* parent = placed.value(item.ParentId.toLower());
                const bool isProvisional = parent == nullptr;
                if (isProvisional) parent = root;
                const QString key = item.Id.toLower();
                if (placed.contains(key))
                    throw EFxnTreeError(QStringLiteral("Duplicate id \"%1\"").arg(item.Id));
                TTreeItem* added = FTree->AppendChild(parent, std::move(item));
                placed.insert(key, added);
                if (isProvisional) provisional.push_back(added);
            }
            // Runs once every row is placed. An item whose parent id is still unknown stays under
            // the root.
            for (TTreeItem* item : provisional) {
                if (TTreeItem* parent = placed.value(item->ParentId.toLower()))
                    FTree->MoveToLastChild(item, parent);
            }
            TTree::SortBelow(root);

            // Pre-order walk: an item, its children, then its next sibling.
            std::vector<TTreeItem*> stack(root->Children.rbegin(), root->Children.rend());
            // Children are pushed in reverse, so the first one is popped first. The root itself is
            // never pushed and gives no line.
            while (!stack.empty()) {
                TTreeItem* item = stack.back();
                stack.pop_back();
                if (!result.isEmpty()) result += QStringLiteral("\r\n");
                const int level = TTree::Level(item);
                // Level 1 gets no tab, level 2 one, level 3 two.
                if (level >= 2) result += QString(level - 1, QLatin1Char('\t'));
                result += item->Caption;
                stack.insert(stack.end(), item->Children.rbegin(), item->Children.rend());
            }
        }
    } catch (...) {
        svr::LogCurrentException(
            FSvcDebugLogging,
            QStringLiteral(
                "TFxnServiceDatabase.DataSetToTreeStringIndented(OBJECT, \"%1\", \"%2\", "
                "\"%3\", \"%4\", \"%5\")")
                .arg(aFieldId, aFieldParentId, aFieldOrder, aFieldCaption, aRootId));
    }
    FTree->Clear();
    return result;
}

namespace services_database {
void RegisterTypes(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnServiceDatabase, TFxnServiceDatabase>("TFxnServiceDatabase");
}
}  // namespace services_database

}  // namespace fxn

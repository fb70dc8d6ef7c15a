// The dialog "Manage keyword association": the whole topic tree with a mark per topic linked to
// one keyword; OK writes the links of every topic, Cancel none.
//
// Choices made here:
// - A topic's mark is its check box (a click on it or Space toggles it); the node shows the
//   topic's own icon from the table of contents.
// - "Only show associated topics" keeps the linked topics and the topics above them.
#pragma once

#include "core/Fxn.Cli.Forms.h"
#include "data/client/Fxn.Data.KeywordAssociation.h"
#include <QHash>
#include <QStringList>
#include <memory>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace fxn {

namespace ui {
class TreeList;
}

class TwinKeywordAssociation : public TFxnForm {
    Q_OBJECT

public:
    // The topic tree is copied when the dialog fills; it is not owned and may be null (then
    // the dialog shows no topic).
    explicit TwinKeywordAssociation(const ui::TreeList* aTopicTree, QWidget* aParent = nullptr);

    // Reads the keyword's caption and links, fills the tree and shows the dialog modally;
    // answers the dialog's result.
    int ShowAssociation(const QString& aKeywordId);
    // The same without showing (ShowAssociation runs it first).
    void LoadAssociation(const QString& aKeywordId);

    // Links or unlinks a topic in the working set (nothing is stored before OK).
    void ToggleTopic(const QString& aTopicId);
    bool IsAssociated(const QString& aTopicId) const;
    int AssociatedCount() const;
    QString StatsText() const;

    QTreeWidget* tvTopicLink = nullptr;
    QCheckBox* cbFilterTopics = nullptr;
    QLabel* lblStats = nullptr;

public slots:
    void accept() override;

private:
    void fill();
    void addNode(QTreeWidgetItem* aParent, const QString& aTopicId);
    void updateStats();
    void applyFilter();

    std::unique_ptr<IFxnKeywordAssociationStore> FStore;
    const ui::TreeList* FTopicTree;
    QString FCurrentKeywordId;
    QString FCurrentKeywordCaption;
    // Removing empties an entry in place; the count is that of the non-empty entries.
    QStringList FAssociatedTopics;
    QHash<QString, QTreeWidgetItem*> FItems;
    bool FFilling = false;
};

}  // namespace fxn

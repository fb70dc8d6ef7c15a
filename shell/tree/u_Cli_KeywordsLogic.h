// The rules of the keyword panel without its widgets: the focused keyword, which keywords are
// linked with the current topic, what a toggle, an edit, a move and the tree's keys do, over the
// panel's store.
//
// Choices made here:
// - The current topic is the caller's (the panel asks its host) and is handed to each call.
// - Errors of the store reach the caller; the keywords table's controls locked around a move are
//   unlocked also when it fails.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <Qt>

#include "data/client/Fxn.Data.TreePanelStores.h"

namespace fxn {

// What a key on the keyword tree runs.
enum class TFxnKeywordsKeyCommand {
    None,
    Add,
    AddChild,
    Delete,
    MoveLeft,
    MoveRight,
    ToggleAssociation,
};

// The image of a keyword node.
enum class TFxnKeywordImage { Root, Keyword, Linked };

class TFxnKeywordsLogic {
public:
    // The store is not owned and must outlive the logic.
    explicit TFxnKeywordsLogic(IFxnKeywordsStore& aStore);

    static TFxnKeywordsKeyCommand CommandForKey(int aKey, Qt::KeyboardModifiers aModifiers);

    // The focused keyword (empty for none); the main window's current keyword is none for a
    // top-level node.
    QString CurrentIdKeyword() const { return FCurrentIdKeyword; }
    static QString KeywordForMainWindow(const QString& aFocusedId, bool isTopLevel);
    void SetCurrentIdKeyword(const QString& anId) { FCurrentIdKeyword = anId; }

    // The links again from the store for the current topic (none without one); answers whether
    // the association check (the focused keyword linked with the topic) changed.
    bool UpdateAssociation(const QString& aTopicId);
    bool IsLinked(const QString& aKeywordId) const { return FLinked.contains(aKeywordId); }
    bool AssociationChecked() const { return FChecked; }
    TFxnKeywordImage ImageOf(const QString& aKeywordId, bool isTopLevel) const;

    // Links the keyword with the topic or unlinks it; nothing without a topic or a keyword.
    // Answers whether it wrote.
    bool ToggleLink(const QString& aTopicId, const QString& aKeywordId);
    void StoreCaption(const QString& aKeywordId, const QString& aCaption);
    // Moves every dragged keyword to the reference (nothing without one), the keywords table's
    // controls locked meanwhile.
    void MoveKeywords(const QString& anAttachId, TFxnKeywordsAttachMode aMode,
                      const QStringList& aDraggedIds);

private:
    IFxnKeywordsStore& FStore;
    QString FCurrentIdKeyword;
    QSet<QString> FLinked;
    bool FChecked = false;
};

}  // namespace fxn

// Bulk creation of topics for importers (TFxnTopics_Fast): help ids, help contexts and the
// greatest order are kept in memory, so a new topic costs one append however large the project.
//
// Choices made here:
// - The caches hold what RefreshCache loaded plus what CreateTopic_Fast added since; nothing
//   else updates them. An importer calls RefreshCache before its first topic so that the new
//   help ids and contexts are unique against the topics the project already holds.
// - RefreshCache tolerates topics that share a help id (in any letter case) or a help context:
//   the first in document order is kept, and the caches are always loaded whole.
// - Without an open project CreateTopic_Fast creates nothing and answers an empty id.
#pragma once

#include <QHash>
#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

class IFxnCliServiceStrings;
class TFxnTopics;

class TFxnTopics_Fast : public TFxnFuncBase {
public:
    // aDataTable: the API topics table (not owned); aTopics: the topics class, for the tree walk.
    TFxnTopics_Fast(dataset::TDAMemTable* aDataTable, TFxnTopics& aTopics);

    // Reloads the caches from every topic but the root.
    void RefreshCache();
    // A new last child of the root with the caption, kind (low 8 bits), URL link (when not empty),
    // a help id unique among the cached ones (made from aTopicHelpId, else from the caption) and
    // aTopicHelpContext, or the greatest cached context plus 1 when it is negative or cached.
    // Leaves the API cursor on the new row.
    QString CreateTopic_Fast(const QString& aTopicCaption, int aTopicKind,
                             const QString& aTopicUrlLink, const QString& aTopicHelpId,
                             int aTopicHelpContext);

    int CachedMaxOrder() const { return FCachedMaxOrder; }
    int CachedMaxHelpContext() const { return FCachedMaxHelpContext; }

private:
    TFxnTopics& FTopics;
    IFxnCliServiceStrings* FSvcStrings = nullptr;  // not owned
    QHash<QString, QString> FCachedHelpIds;        // case-folded help id -> topic id
    QHash<int, QString> FCachedHelpContext;        // help context -> topic id
    int FCachedMaxHelpContext = 0;
    int FCachedMaxOrder = 0;
};

}  // namespace fxn

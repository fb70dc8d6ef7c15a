// Bulk creation of topics for importers (TFxnTopics_Fast): help ids, help contexts and the
// greatest order are kept in memory, so a new topic costs one append however large the project.
//
// Choices made here:
// - The caches belong to the open project: OnBeforeProjectClose empties them, and the first
//   CreateTopic_Fast after a project opens loads them (unless RefreshCache ran since), so new
//   help ids and contexts are unique against the topics the project already holds. After that
//   they hold what was loaded plus what CreateTopic_Fast added; nothing else updates them.
// - RefreshCache tolerates topics that share a help id (in any letter case) or a help context:
//   the first in document order is kept, and the caches are always loaded whole.
// - Without an open project CreateTopic_Fast creates nothing and answers an empty id.
#pragma once

#include <QHash>
#include <QString>

#include "core/base/Fxn.Services.h"
#include "data/client/Fxn.Data.FuncBase.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn {

class IFxnCliServiceEvents;
class IFxnCliServiceStrings;
class TFxnTopics;

class TFxnTopics_Fast : public TFxnFuncBase {
public:
    // aDataTable: the API topics table (not owned); aTopics: the topics class, for the tree walk.
    TFxnTopics_Fast(dataset::TDAMemTable* aDataTable, TFxnTopics& aTopics);
    ~TFxnTopics_Fast() override;
    TFxnTopics_Fast(const TFxnTopics_Fast&) = delete;
    TFxnTopics_Fast& operator=(const TFxnTopics_Fast&) = delete;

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
    void ClearCache();

    TFxnTopics& FTopics;
    IFxnCliServiceStrings* FSvcStrings = nullptr;  // not owned
    IFxnCliServiceEvents* FSvcEvents = nullptr;    // not owned
    TFxnEventProc<> FOnBeforeProjectClose;
    bool FCacheLoaded = false;
    QHash<QString, QString> FCachedHelpIds;  // case-folded help id -> topic id
    QHash<int, QString> FCachedHelpContext;  // help context -> topic id
    TFxnHelpIdRanges FHelpIdRanges;          // over FCachedHelpIds, which only grows
    int FCachedMaxHelpContext = 0;
    int FCachedMaxOrder = 0;
};

}  // namespace fxn

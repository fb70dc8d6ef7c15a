// Bulk creation of topics for importers.
#include "data/client/Fxn.Data.Topics_Fast.h"

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"

namespace fxn {

// Appends topics to the topics table for bulk imports and keeps in memory what is needed to make
// each new row unique. CreateTopic_Fast loads the caches through RefreshCache when they are not
// loaded, takes the order, help id and help context from them, posts the row and then adds the new
// values, so the next call sees them. The project-close event runs ClearCache, which forces a
// reload on the next creation. The table and both services are held as plain pointers and must
// stay alive as long as this object.
TFxnTopics_Fast::TFxnTopics_Fast(dataset::TDAMemTable* aDataTable, TFxnTopics& aTopics)
    : TFxnFuncBase(aDataTable), FTopics(aTopics) {
    FSvcStrings = &container::ServiceLocator::global().resolve<IFxnCliServiceStrings>();
    FCachedHelpIds.reserve(100);
    FCachedHelpContext.reserve(100);
    FSvcEvents = &container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    FOnBeforeProjectClose = FSvcEvents->OnBeforeProjectClose().Add([this] { ClearCache(); });
}

TFxnTopics_Fast::~TFxnTopics_Fast() {
    // The handler captures this, so it must be unhooked before the object goes; otherwise closing
    // a project would call into a destroyed object.
    FSvcEvents->OnBeforeProjectClose().Remove(FOnBeforeProjectClose);
}

void TFxnTopics_Fast::ClearCache() {
    FCachedHelpIds.clear();
    FCachedHelpContext.clear();
    FHelpIdRanges.Clear();
    FCachedMaxOrder = 0;
    FCachedMaxHelpContext = 0;
    FCacheLoaded = false;
}

void TFxnTopics_Fast::RefreshCache() {
    // The list is read before the caches are emptied, so if reading throws, the old caches stay as
    // they were.
    const TFxnTopicsInfoArray all = FTopics.GetTopicList(false);
    ClearCache();
    // ClearCache has just reset the flag. With a closed table it stays false, and the next
    // creation loads again.
    FCacheLoaded = FDataTable && FDataTable->Active();
    for (const TFxnTopicsInfo& info : all) {
        if (info.Id.isEmpty()) continue;  // a row the tree walk does not reach
        FCachedMaxOrder = std::max(FCachedMaxOrder, info.Order);
        FCachedMaxHelpContext = std::max(FCachedMaxHelpContext, info.HelpContext);
        const QString key = info.HelpId.toCaseFolded();
        if (!FCachedHelpIds.contains(key)) FCachedHelpIds.insert(key, info.Id);
        if (!FCachedHelpContext.contains(info.HelpContext))
            FCachedHelpContext.insert(info.HelpContext, info.Id);
    }
}

QString TFxnTopics_Fast::CreateTopic_Fast(const QString& aTopicCaption, int aTopicKind,
                                          const QString& aTopicUrlLink, const QString& aTopicHelpId,
                                          int aTopicHelpContext) {
    if (!FDataTable || !FDataTable->Active()) return QString();
    if (!FCacheLoaded) RefreshCache();
    const QString id = NewItemId(32);
    try {
        FDataTable->Append();
        FDataTable->SetValue(QStringLiteral("caption"), aTopicCaption);
        FDataTable->SetValue(QStringLiteral("idtopics"), id);
        FDataTable->SetValue(QStringLiteral("idparent"), QString::fromLatin1(kFxnRootTopicId));
        FDataTable->SetValue(QStringLiteral("kind"), aTopicKind & 0xFF);
        if (!aTopicUrlLink.isEmpty())
            FDataTable->SetValue(QStringLiteral("urllink"), aTopicUrlLink);
        // The counter itself is raised after Post, so a failed append leaves this order number
        // free for the next topic.
        FDataTable->SetValue(QStringLiteral("order"), FCachedMaxOrder + 1);

        const QString base = aTopicHelpId.isEmpty() ? aTopicCaption : aTopicHelpId;
        FDataTable->SetValue(QStringLiteral("helpid"),
                             FxnUniqueHelpId(FSvcStrings->FilterHelpId(base),
                                             [&](const QString& c) {
                                                 return FCachedHelpIds.contains(c.toCaseFolded());
                                             },
                                             &FHelpIdRanges, {}));

        // With contexts 3 and 12 cached, a request for 12 or -1 gets 13, while a request for 40 is
        // kept and lifts the maximum to 40, so the next generated one is 41.
        int helpContext = aTopicHelpContext;
        if (helpContext < 0 || FCachedHelpContext.contains(helpContext))
            helpContext = ++FCachedMaxHelpContext;
        else
            FCachedMaxHelpContext = std::max(FCachedMaxHelpContext, helpContext);
        FDataTable->SetValue(QStringLiteral("helpcontext"), helpContext);
        FDataTable->Post();
    } catch (...) {
        // A failure in Cancel is swallowed so that the first exception is the one logged and
        // rethrown.
        try {
            if (FDataTable->State() != dataset::TDATableState::dsBrowse) FDataTable->Cancel();
        } catch (...) {
        }
        LogCurrentException(
            QStringLiteral("TFxnTopics_Fast.CreateTopic_Fast(\"%s\", %d, \"%s\", \"%s\", %d)"),
            {aTopicCaption, aTopicKind, aTopicUrlLink, aTopicHelpId, aTopicHelpContext});
        throw;
    }
    // Both keys are read back from the posted row, so the caches hold what the table stores. The
    // help id is folded as in RefreshCache, or the lookup above would miss it.
    FCachedHelpContext.insert(FDataTable->Value(QStringLiteral("helpcontext")).toInt(), id);
    FCachedHelpIds.insert(FDataTable->Value(QStringLiteral("helpid")).toString().toCaseFolded(),
                          id);
    ++FCachedMaxOrder;
    return id;
}

}  // namespace fxn

// The keyword association's store over the data connection.
#include "data/client/Fxn.Data.KeywordAssociation.h"

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"

namespace fxn {

namespace {

// Carries the keyword association's reads and writes over to the keyword, topic and link classes
// of the data connection. Each method asks for the connection anew, so the store holds no state
// and keeps working when the connection comes or goes between calls; without one the reads answer
// empty values.
class TFxnConnectionKeywordAssociationStore : public IFxnKeywordAssociationStore {
public:
    QString KeywordCaption(const QString& aKeywordId) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c ? c->Keywords().GetKeywordCaption(aKeywordId) : QString();
    }
    QStringList TopicsAssociatedWithKeyword(const QString& aKeywordId) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c ? c->TopicsKeywords().GetTopicsAssociatedWithKeyword(aKeywordId) : QStringList();
    }
    void WriteAssociations(const QString& aKeywordId,
                           const std::function<bool(const QString&)>& isAssociated) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        if (!c) return;
        // Held until the method returns, also when a link operation raises, so the controls stay
        // locked across all topics and not once per link.
        TFxnDataControlsLock lock;
        TFxnTopicsKeywords& links = c->TopicsKeywords();
        for (const auto& topic : c->Topics().GetTopicList(false)) {
            if (isAssociated(topic.Id))
                links.AssociateTopicWithKeyword(topic.Id, aKeywordId);
            else
                links.DissociateTopicFromKeyword(topic.Id, aKeywordId);
        }
    }
};

}  // namespace

std::unique_ptr<IFxnKeywordAssociationStore> FxnKeywordAssociationStore() {
    return std::make_unique<TFxnConnectionKeywordAssociationStore>();
}

}  // namespace fxn

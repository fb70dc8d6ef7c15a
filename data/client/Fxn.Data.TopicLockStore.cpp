// The lock panel's store over a data connection.
#include "data/client/Fxn.Data.TopicLockStore.h"

#include "data/FxnServer_Intf.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn {

// Passes lock requests and questions to the connection given at construction, which must outlive
// this store because only a reference is held.
bool TFxnTopicLockStore::LockTopic(const QString& aTopicId, bool doForce) {
    return FConnection.Projects().LockResource(FxnResourceType::Topic, aTopicId, doForce);
}

QString TFxnTopicLockStore::LockHolder(const QString& aTopicId) {
    QString user;
    double when = 0;
    // The call also requires a place for the time, which is dropped here.
    return FConnection.Topics().GetTopicIsLocked(aTopicId, user, when) ? user : QString();
}

}  // namespace fxn

// The stores over the open project's tags table.
#include "data/client/Fxn.Data.TagStores.h"

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Tags.h"

namespace fxn {

// Passes tag requests on to the project's tags object. The build store keeps to the TFxnTags it
// was given, while ConnectionTags looks up the data connection at each call and so follows the
// current one.
QStringList TFxnProjectBuildTagStore::CustomTags() {
    return FTags.GetTagListCustom();
}
void TFxnProjectBuildTagStore::CreateTag(const QString& aName) {
    FTags.CreateTag(aName);
}
void TFxnProjectBuildTagStore::DeleteCustomTag(const QString& aName) {
    FTags.DeleteCustomTag(aName);
}

namespace {

class ConnectionTags : public IFxnConditionTagSource {
public:
    QStringList SystemTags() override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        // Without a connection the answer is an empty list.
        return c ? c->Tags().GetTagListSystem() : QStringList();
    }
    QStringList CustomTags() override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c ? c->Tags().GetTagListCustom() : QStringList();
    }
};

}  // namespace

IFxnConditionTagSource& FxnConnectionConditionTags() {
    // Created at the first call and kept until the program ends, so callers may hold the
    // reference.
    static ConnectionTags tags;
    return tags;
}

}  // namespace fxn

// The migration step to schema 6000: tag tables and topics in the new layout, the topic
// properties table, and the default statuses.
#pragma once

#include "server/Fxn.Svr.Services.h"

namespace fxn::container {
class Container;
}

namespace fxn::svr {

class IFxnSvrServiceMigrations;

class TFxnSvrServiceMigration_V5ToV6 : public TFxnSvrMigration,
                                       public IFxnSvrServiceMigration_V5ToV6 {
public:
    FXN_CLASS_NAME(TFxnSvrServiceMigration_V5ToV6)
    void inject(fxn::container::Container& aContainer);
    void ApplyMigration(IDAConnection& aConnection, int aSchemaVersion) override;

    IFxnSvrServiceMigrations* FSvcMigrations = nullptr;
};

namespace svr_services_migrations_v5tov6 {
void RegisterTypes(fxn::container::Container& aContainer);
}

}  // namespace fxn::svr

// The migration step to schema 7000: library items get a valid source.
#pragma once

#include "server/Fxn.Svr.Services.h"

namespace fxn::container {
// Declares the step that ApplyMigrations calls last, after V4ToV5 and V5ToV6, and that the
// container hands out as a singleton.
class Container;
}

namespace fxn::svr {

class IFxnSvrServiceMigrations;

class TFxnSvrServiceMigration_V6ToV7 : public TFxnSvrMigration,
                                       public IFxnSvrServiceMigration_V6ToV7 {
public:
    FXN_CLASS_NAME(TFxnSvrServiceMigration_V6ToV7)
    void inject(fxn::container::Container& aContainer);
    void ApplyMigration(IDAConnection& aConnection, int aSchemaVersion) override;

    // Not owned; inject stores the address of the service the container resolves.
    IFxnSvrServiceMigrations* FSvcMigrations = nullptr;
};

namespace svr_services_migrations_v6tov7 {
void RegisterTypes(fxn::container::Container& aContainer);
}

}  // namespace fxn::svr

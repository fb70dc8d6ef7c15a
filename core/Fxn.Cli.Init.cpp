// Start-up of the program: the ordered registration of every unit's services.
#include "core/Fxn.Cli.Init.h"

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Services.DebugLogging.h"
#include "core/Fxn.Services.FileLocking.h"
#include "core/Fxn.Services.Files.h"
#include "core/Fxn.Services.ResourceLocking.h"
#include "core/Fxn.Services.Settings.h"
#include "core/Fxn.Services.Xml.h"

namespace fxn {

namespace {

struct UnitRegistration {
    const char* unit;
    void (*registerTypes)(container::Container&);
};

// One row per unit, in the program's registration order: option models, base services, client
// services, then the forms and frames resolved as services. A unit joins when it is built.
const UnitRegistration kUnits[] = {
    {"Fxn.Services.DebugLogging", services_debuglogging::RegisterTypes},
    {"Fxn.Services.FileLocking", services_filelocking::RegisterTypes},
    {"Fxn.Services.Files", services_files::RegisterTypes},
    {"Fxn.Services.ResourceLocking", services_resourcelocking::RegisterTypes},
    {"Fxn.Services.Settings", services_settings::RegisterTypes},
    {"Fxn.Services.Xml", services_xml::RegisterTypes},
    {"Fxn.Cli.Services.Events", cli_services_events::RegisterTypes},
};

}  // namespace

void TFxnCliInit::BuildDiContainer() {
    BuildDiContainer(container::ServiceLocator::global());
}

void TFxnCliInit::BuildDiContainer(container::Container& c) {
    for (const UnitRegistration& u : kUnits)
        if (u.registerTypes) u.registerTypes(c);
    c.build();
}

std::vector<std::string> TFxnCliInit::RegisteredUnits() {
    std::vector<std::string> units;
    for (const UnitRegistration& u : kUnits)
        if (u.unit) units.push_back(u.unit);
    return units;
}

}  // namespace fxn

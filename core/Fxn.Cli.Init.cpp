// Start-up of the program: the ordered registration of every unit's services.
#include "core/Fxn.Cli.Init.h"

namespace fxn {

namespace {

struct UnitRegistration {
    const char* unit;
    void (*registerTypes)(container::Container&);
};

// One row per unit, in the program's registration order.
const UnitRegistration kUnits[] = {
    {nullptr, nullptr},
};

}  // namespace

void TFxnCliInit::BuildDiContainer() { BuildDiContainer(container::ServiceLocator::global()); }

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

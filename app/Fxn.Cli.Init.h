// Start-up of the program: the ordered registration of every unit's services.
#pragma once

#include <string>
#include <vector>

#include "platform/container/Container.h"

namespace fxn {

class TFxnCliInit {
public:
    // Calls the registration routine of every unit, in the program's fixed order, with the global
    // container, then builds the container.
    static void BuildDiContainer();
    static void BuildDiContainer(container::Container& c);
    // The units whose routines BuildDiContainer calls, in call order.
    static std::vector<std::string> RegisteredUnits();
};

}  // namespace fxn

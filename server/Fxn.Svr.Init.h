// The server library's registration list: every server unit registers its classes, in a fixed
// order, as single instances of the library's own container.
#pragma once

#include "platform/container/Container.h"

namespace fxn::svr {

struct TFxnSvrInit {
    // Registers every unit in order, then builds the container.
    static void BuildDiContainer(container::Container& c);
};

}  // namespace fxn::svr

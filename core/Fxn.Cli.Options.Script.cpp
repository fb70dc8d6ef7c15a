// Options of the script command.
#include "core/Fxn.Cli.Options.Script.h"

namespace fxn::options_script {

void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliOptionsScript, TFxnCliOptionsScript>("TFxnCliOptionsScript");
}

}  // namespace fxn::options_script

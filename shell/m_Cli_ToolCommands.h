// The handlers of the tools, search and spelling commands, joined to their rows of the command
// set once, when the command module is built.
#pragma once

namespace fxn {

class TmodGeneral;

void JoinToolCommands(TmodGeneral& aGeneral);

}  // namespace fxn

// The handlers of the tools, search and spelling commands, joined to their rows of the command
// set once, when the command module is built.
#pragma once

#include <QString>

namespace fxn {

class IFxnDictionaries;
class TmodGeneral;

void JoinToolCommands(TmodGeneral& aGeneral);

// The spell command's caption: the active dictionaries' names joined by "; ", or "No
// dictionaries enabled" (also without dictionaries at all).
QString FxnActiveDictionaryCaption(IFxnDictionaries* aDictionaries);
// Shows it on the spell command; an error is logged as the command module's and passed on.
void UpdateActiveDictionaryList(TmodGeneral& aGeneral, IFxnDictionaries* aDictionaries);

}  // namespace fxn

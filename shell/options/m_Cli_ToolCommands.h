// The handlers of the tools, search and spelling commands, joined to their rows of the command
// set once, when the command module is built.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace fxn {

class IFxnDictionaries;
class TmodGeneral;

// aDictionaries answers the open project's dictionary manager (none without one).
void JoinToolCommands(TmodGeneral& aGeneral, std::function<IFxnDictionaries*()> aDictionaries);

// The spelling options dialog over the manager's checker: the dictionaries checked become the
// active ones (stored in the project), and "check as you type" the checker's. True when confirmed.
bool FxnEditSpellingOptions(QWidget* aParent, IFxnDictionaries& aDictionaries);
// The spell command's caption: the active dictionaries' names joined by "; ", or "No
// dictionaries enabled" (also without dictionaries at all).
QString FxnActiveDictionaryCaption(IFxnDictionaries* aDictionaries);
// Shows it on the spell command; an error is logged as the command module's and passed on.
void UpdateActiveDictionaryList(TmodGeneral& aGeneral, IFxnDictionaries* aDictionaries);

}  // namespace fxn

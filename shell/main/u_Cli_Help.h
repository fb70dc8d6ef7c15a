// The program's help on F1 and the help command: the page of the window the author is in (see
// u_Cli_HelpLogic), shown in Qt Assistant over the manual's help collection when the viewer is
// installed, else the manual's web page in the desktop's browser.
#pragma once

#include <QString>
#include <functional>

#include "shell/main/u_Cli_HelpLogic.h"

class QWidget;

namespace fxn {

class TmodGeneral;

// Gives "actnHelp" its handler and has F1 show help in every window of the program (the main
// window's own F1 is the command's key).
void JoinHelpCommands(TmodGeneral& aGeneral);
// Shows the page of the window holding aFocus (the focused widget when null).
void FxnShowHelp(QWidget* aFocus = nullptr);
// The manual's folder: "Help" beside the program unless set (tests set it).
QString FxnHelpFolder();
void FxnSetHelpFolder(const QString& aFolder);
// The viewer: $FXN_ASSISTANT when set (empty: none), else Qt Assistant where it is installed.
QString FxnHelpViewer();
// What shows a launch; true when it started. Tests replace it; by default the viewer is started
// detached, the address given to the desktop's first browser.
extern std::function<bool(const TFxnHelpLaunch&)> FxnHelpStarter;

}  // namespace fxn

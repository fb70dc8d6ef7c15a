// The Tools tab's template and script commands: "Script Editor" opens a new script editor, its
// drop-down lists the scripts of the system and user folders and runs the one picked, and
// "Templates Editor" opens the template editor.
#pragma once

namespace fxn {

class IFxnCliMainWindow;
class TmodGeneral;

// The handlers of actnScriptEditor and actnReportTemplateEditor.
void JoinTemplateToolCommands(TmodGeneral& aGeneral);
// The scripts drop-down of the script editor button, refilled each time it opens.
void JoinScriptsMenu(IFxnCliMainWindow& aMain);

}  // namespace fxn

// The editor commands that hand the rich-text actions' default editor to the editor facade: the
// nine cell alignments of the "Table Tools" tab, the page break before the caret's paragraph,
// the paragraphs of the selection joined by line breaks, and the non-printing characters shown
// or hidden. Each change is one undo step of the editor, laid out and reported as the editor's
// own edits are; without a writable editor the commands do nothing.
#pragma once

namespace fxn {

class TmodGeneral;

// Joins the handlers of these commands to the command module.
void JoinEditorFormatCommands(TmodGeneral& aGeneral);

}  // namespace fxn

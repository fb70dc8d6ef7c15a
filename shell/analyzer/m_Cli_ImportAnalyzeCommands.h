// The import and analyzer commands: "Import" shows the import dialog modally; "Analyze project"
// and the status bar's topic statistics show the one analyzer window.
#pragma once

namespace fxn {

class TmodGeneral;

// Gives actnImport, actnAnalyze and actnTopicStats their handlers.
void JoinImportAnalyzeCommands(TmodGeneral& aGeneral);

}  // namespace fxn

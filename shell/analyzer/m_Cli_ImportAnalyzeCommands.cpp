// The import and analyzer commands.
#include "shell/analyzer/m_Cli_ImportAnalyzeCommands.h"

#include "shell/main/m_Cli_General.h"
#include "shell/analyzer/w_Cli_Analyzer.h"
#include "shell/analyzer/w_Cli_Import.h"

namespace fxn {

void JoinImportAnalyzeCommands(TmodGeneral& aGeneral) {
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"actnImport",
         [&aGeneral] {
             TwinImport dialog(aGeneral.MainWindow());
             dialog.ShowModal();
         }},
        // The topic statistics of the status bar open the same window.
        {"actnAnalyze", [] { FxnAnalyzerWindow().ShowAndFocus(); }},
        {"actnTopicStats", [] { FxnAnalyzerWindow().ShowAndFocus(); }},
    };
    for (const auto& [name, handler] : commands)
        aGeneral.SetActionHandler(QLatin1String(name), handler);
}

}  // namespace fxn

// The tools, search and spelling commands.
#include "shell/m_Cli_ToolCommands.h"

#include <functional>
#include <utility>

#include "shell/m_Cli_General.h"
#include "shell/u_Cli_FindResults.h"
#include "shell/w_Cli_FindAndReplace.h"

namespace fxn {

namespace {

// Gives the find window and the find results list their commands. JoinToolCommands hands three
// handlers over under their action names; each handler asks for the window or the results model
// when it runs, so nothing is held in between and a command does nothing while what it needs is
// absent.
void showFindAndReplace() {
    if (TwinFindAndReplace* window = FxnFindAndReplaceWindow()) window->ShowWindow();
}

void clearResults() {
    if (TFxnFindResultsModel* model = FxnFindResults()) model->Clear();
}

void locate() {
    TFxnFindResultsModel* model = FxnFindResults();
    // Without a model the result stays null, and the test below then skips the jump.
    const TFxnFindResult* result = model ? model->Result(model->CurrentRow()) : nullptr;
    TwinFindAndReplace* window = FxnFindAndReplaceWindow();
    if (result && window) window->Locate(*result);
}

}  // namespace

void JoinToolCommands(TmodGeneral& aGeneral) {
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"actnSearchFindAndReplace", showFindAndReplace},
        {"actnSearchClearResults", clearResults},
        {"actnSearchLocate", locate},
    };
    for (const auto& [name, handler] : handlers)
        aGeneral.SetActionHandler(QLatin1String(name), handler);
}

}  // namespace fxn

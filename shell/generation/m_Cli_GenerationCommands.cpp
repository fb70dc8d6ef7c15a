// The generation commands.
#include "shell/generation/m_Cli_GenerationCommands.h"

#include "data/client/Fxn.Data.Connection.h"
#include "generators/u_Fxn_GeneratorPdf.h"
#include "shell/main/m_Cli_General.h"
#include "shell/generation/w_Cli_Generator.h"
#include "shell/tree/u_Cli_StatusListLogic.h"
#include "shell/generation/w_Cli_HttpServer.h"
#include "shell/tree/w_Cli_Status.h"

namespace fxn {

// Each row ties an action name to a build kind, and JoinGenerationCommands turns every row into a
// handler. The table is a function-local static, so the returned reference stays valid after the
// call.
const std::vector<TFxnQuickGenerationCommand>& FxnQuickGenerationCommands() {
    static const std::vector<TFxnQuickGenerationCommand> commands{
        {"actnGenerateChmDoc", "chm"},    {"actnGenerateHtmlDoc", "html"},
        {"actnGenerateWordDoc", "word"},  {"actnGeneratePdfDoc", "pdf"},
        {"actnGenerateEpubDoc", "epub"},  {"actnGenerateMobiDoc", "mobi"},
        {"actnGenerateQtHelp", "qthelp"}, {"actnGenerateMarkdown", "markdown"},
    };
    return commands;
}

TFxnGeneratorBase::TFxnGeneratorClass FxnQuickGenerationClass(const QString& aKind) {
    if (aKind == u"pdf") return GetPdfGeneratorClass();
    return TFxnGeneratorBase::GetGeneratorClassFromBuildKind(aKind);
}

bool FxnRunQuickGeneration(
    const QString& aKind,
    const std::function<bool(const TFxnGeneratorBase::TFxnGeneratorClass&)>& aQuickGenerate) {
    const TFxnGeneratorBase::TFxnGeneratorClass generatorClass = FxnQuickGenerationClass(aKind);
    // A kind without a generator class ends here with false, before any control is locked.
    if (!generatorClass) return false;
    TFxnDataControlsLock lock(data::dcgAll);
    return aQuickGenerate(generatorClass);
}

void JoinGenerationCommands(TmodGeneral& aGeneral) {
    aGeneral.SetActionHandler(QStringLiteral("actnGenerate"), [] {
        if (TwinGenerator* window = FxnGenerationWindow()) {
            // RunQuickBuild leaves the window in log mode, so the settings page has to be switched
            // back on before the window is shown.
            window->SetLogMode(false);
            window->exec();
        }
    });
    aGeneral.SetActionHandler(QStringLiteral("actnStatusManage"), [] {
        TwinGenerator* window = FxnGenerationWindow();
        if (!window) return;
        // The status list belongs to the project the window is connected to. The store is declared
        // before the dialog so that it outlives it.
        TFxnStatusListProjectStore store(window->Connection().Status());
        TwinStatus dialog(store);
        dialog.exec();
    });
    aGeneral.SetActionHandler(QStringLiteral("actnLaunchWebServer"), [] {
        TwinHttpServer server;
        server.LaunchServer();
    });
    for (const TFxnQuickGenerationCommand& c : FxnQuickGenerationCommands()) {
        const QString kind = QString::fromLatin1(c.Kind);
        // The handler outlives the loop, so it holds its own copy of the kind. The window is
        // looked up on each run, which lets the handlers be joined before the window exists;
        // without a window the command does nothing.
        aGeneral.SetActionHandler(QLatin1String(c.Action), [kind] {
            TwinGenerator* window = FxnGenerationWindow();
            if (!window) return;
            FxnRunQuickGeneration(kind, [window](const auto& aClass) {
                return window->RunQuickBuild(aClass, QString());
            });
        });
    }
}

}  // namespace fxn

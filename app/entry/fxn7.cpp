// The program's main block: fill and build the service container, run the application service,
// and answer its result as the exit code.
#include <cstdio>
#include <exception>

#include "app/Fxn.Cli.Init.h"
#include "app/Fxn.Cli.Services.Application.h"

int main(int argc, char** argv) {
    fxn::TFxnCliServiceApplication::PrepareProcess(argc, argv);
    fxn::TFxnCliInit::BuildDiContainer();
    int exitCode = 1;
    {
        auto& app =
            fxn::container::ServiceLocator::global().resolve<fxn::IFxnCliServiceApplication>();
        try {
            exitCode = app.Run();
        } catch (const std::exception& e) {
            // An error while reporting an error (a log that cannot be written) still ends with 1.
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    // The single instances end now, newest first: settings are saved, the marker released.
    fxn::container::ServiceLocator::global().tearDown();
    return exitCode;
}

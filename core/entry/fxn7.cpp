// The program's main block: fill and build the service container, then run.
#include <cstdio>

#include "core/Fxn.Cli.Init.h"

int main(int argc, char** argv) {
    fxn::TFxnCliInit::BuildDiContainer();
    std::printf("Folionix %s\n", FXN_VERSION);
    return 0;
}

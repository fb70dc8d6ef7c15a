// Entry of the server program fxn7svr.
#include "server/program/Fxn.Svr.Program.h"

int main(int argc, char** argv) {
    return fxn::svr::RunServerProgram(argc, argv);
}

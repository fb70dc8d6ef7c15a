// Test entry of the code builds on a real project (a GUI application: the library draws its
// placeholder pictures with fonts).
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators.log", DataTestApp::Gui);
}

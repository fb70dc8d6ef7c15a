// Test entry of this folder's data-access tests.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "library.log", DataTestApp::Gui);
}

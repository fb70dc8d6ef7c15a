// Test entry of this folder's data-access tests: a GUI application for the clipboard.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "clipboard.log", DataTestApp::Gui);
}

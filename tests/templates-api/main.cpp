// Test entry of the script API tests (a widget application: the debug family's window cases).
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "api.log", DataTestApp::Widgets);
}

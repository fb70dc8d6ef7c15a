// Test entry of the shell's command module tests.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    // A widget application: the rich-text commands act on an editing control.
    return RunDataAccessTests(argc, argv, "shell.log", DataTestApp::Widgets);
}

// Test entry of the core's window bases and UI conventions: the program's services in the global
// container and a widget application on the offscreen platform.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "core-ui.log", true);
}

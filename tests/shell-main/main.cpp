// Test entry of the main window tests: a widget application on the offscreen platform.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "shell-main.log", true);
}

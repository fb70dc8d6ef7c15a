// Test entry of the shell's command module tests.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "shell.log");
}

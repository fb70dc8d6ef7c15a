// Test entry of the generation window: a widget application on the offscreen platform.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "shell-generator.log", true);
}

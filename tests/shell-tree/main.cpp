// Test entry of the tree panel tests: a widget application on the offscreen platform.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "shelltree.log", true);
}

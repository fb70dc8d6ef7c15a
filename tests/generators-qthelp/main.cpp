// Test entry of the Qt Help builds on a real project.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators-qthelp.log");
}

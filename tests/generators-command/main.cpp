// Test entry of the code builds through the build command.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators-command.log");
}

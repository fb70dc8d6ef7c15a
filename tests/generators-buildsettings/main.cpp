// Test entry of the build list and build settings rules on a real project.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators-buildsettings.log");
}

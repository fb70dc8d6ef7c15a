// Test entry of the rules and facade tests: a widget application, so posted window messages reach
// the forms of a test.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "rules.log", true);
}

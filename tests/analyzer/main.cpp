// Test entry of the dictionary tests.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "dictionaries.log");
}

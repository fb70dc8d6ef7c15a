// Test entry of the Word builds on a real project.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators-word.log", true);
}

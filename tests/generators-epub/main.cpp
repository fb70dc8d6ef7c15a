// Test entry of the e-book builds on a real project.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators-epub.log");
}

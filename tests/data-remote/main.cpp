// Test entry of the remote-mode tests.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "connection.log");
}

// The entry of the screenshot tool: the shell tests' program set-up, a widget application.
#include "DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "screenshots.log", true);
}

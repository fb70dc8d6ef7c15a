// Test entry of the topic editor tests: a widget application on the offscreen platform.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "shell-editor.log", true);
}

// Test entry of the shared widgets: the program's services in the global container and a widget
// application on the offscreen platform (or the display given, e.g. under xvfb-run).
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "ui-widgets.log", true);
}

// Test entry of the corpus tests.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "corpus.log", DataTestApp::Gui);  // builds draw text
}

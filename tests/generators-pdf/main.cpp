// Test entry of the PDF builds on a real project.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators-pdf.log", true);
}

// Test entry of the Markdown builds on a real project.
#include "../DataAccessMain.h"

int main(int argc, char** argv) {
    return RunDataAccessTests(argc, argv, "generators-markdown.log");
}

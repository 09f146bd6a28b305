// setup: edits the display and serial-port settings of the client in vornakel.ini, in the
// current directory. It takes no arguments.
#include "setup/Dialogue.h"

int main() {
    Console console{stdin, stdout};
    return runSetup(console, stderr, "vornakel.ini");
}

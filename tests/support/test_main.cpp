// The main of every test program: the machine starts as it does in a program, then the tests
// run.
#include "platform/machine.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    pc_start();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

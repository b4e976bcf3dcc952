// main() of the test programs that need nothing made before GoogleTest runs:
// the program runs in a home of its own.

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
    const testsupport::TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The main of every test suite. A stop that no test catches (one raised
// outside a test body, or any stop when exceptions are passed through with
// --gtest_catch_exceptions=0) ends the suite as it ends a program: its
// message is on standard output and the status is 1, never an abort.
#include <gtest/gtest.h>

#include "platform/stop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    try {
        return RUN_ALL_TESTS();
    } catch (const tallix::stop_error&) {
        return 1;
    }
}

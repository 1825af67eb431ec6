// A test that stops: run with --gtest_catch_exceptions=0, the stop leaves the
// test and reaches the suite's main.
#include <gtest/gtest.h>

#include "platform/stop.h"

TEST(UncaughtStop, ReachesTheMain) { tallix::stop("ERROR: probe stopped"); }

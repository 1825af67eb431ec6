// Helpers of the random tests: a fixture that gives each test a fresh
// random-number state, a way to put a chosen integer next in the stream,
// sample moments and a check of relative accuracy.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "random/generator.h"

namespace tallix::random::testing {

// Every test starts and ends with the state of a fresh process.
class FreshGenerator : public ::testing::Test {
protected:
    void SetUp() override { reset_random_number_state(); }
    void TearDown() override { reset_random_number_state(); }
};

// Gives the current generator initial seeds whose first step returns z
// (1..2147483562), from the modular inverses of the multipliers (the moduli
// are prime).
void seed_for_next_int(std::int32_t z);

// Number of generator steps fn takes on the current generator.
std::int64_t steps_taken(const std::function<void()>& fn);

struct moments {
    double mean = 0.0;
    double variance = 0.0;
    double mean_se = 0.0;      // standard error of the mean
    double variance_se = 0.0;  // standard error of the variance (from the fourth central moment)
};
moments sample_moments(const std::vector<double>& x);

// Expects |got - want| <= tol * |want|.
void expect_relative(double got, double want, double tol);

}  // namespace tallix::random::testing

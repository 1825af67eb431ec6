#include "random_test_support.h"

#include <cmath>

namespace tallix::random::testing {

namespace {

std::uint64_t power_mod(std::uint64_t a, std::uint64_t e, std::uint64_t m) {
    std::uint64_t r = 1;
    a %= m;
    while (e > 0) {
        if (e & 1) r = r * a % m;
        a = a * a % m;
        e >>= 1;
    }
    return r;
}

// s with a*s = target (mod m).
std::int32_t preimage(std::uint64_t a, std::uint64_t target, std::uint64_t m) {
    return static_cast<std::int32_t>(target * power_mod(a, m - 2, m) % m);
}

}  // namespace

void seed_for_next_int(std::int32_t z) {
    constexpr std::uint64_t m1 = 2147483563, m2 = 2147483399;
    // Next states s1 and s2 with s1 - s2 = z (or 0 for the largest z).
    const std::uint64_t s2 = 1;
    const std::uint64_t s1 = z == 2147483562 ? 1 : static_cast<std::uint64_t>(z) + 1;
    // Seeded first, so that the first-use seeding does not undo these seeds.
    if (!rng_initialized()) set_all_seeds(default_seed1, default_seed2);
    SETSD(preimage(40014, s1, m1), preimage(40692, s2, m2));
}

std::int64_t steps_taken(const std::function<void()>& fn) {
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    fn();
    std::int32_t e1 = 0, e2 = 0;
    GETSD(e1, e2);
    // Step the copy of the state until it meets the end state.
    std::int64_t n = 0;
    while (s1 != e1 || s2 != e2) {
        s1 = static_cast<std::int32_t>(40014LL * s1 % 2147483563);
        s2 = static_cast<std::int32_t>(40692LL * s2 % 2147483399);
        ++n;
    }
    return n;
}

moments sample_moments(const std::vector<double>& x) {
    const double n = static_cast<double>(x.size());
    double mean = 0.0;
    for (const double v : x) mean += v;
    mean /= n;
    double m2 = 0.0, m4 = 0.0;
    for (const double v : x) {
        const double d = (v - mean) * (v - mean);
        m2 += d;
        m4 += d * d;
    }
    m2 /= n;
    m4 /= n;
    return {mean, m2, std::sqrt(m2 / n), std::sqrt((m4 - m2 * m2) / n)};
}

void expect_relative(double got, double want, double tol) {
    EXPECT_NEAR(got, want, tol * std::abs(want)) << "want " << want;
}

}  // namespace tallix::random::testing

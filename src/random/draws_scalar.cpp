// Scalar double-precision draws, the seeding call, and the normal density,
// distribution function, inverse and lower tail of the random-draws module.
#include <cmath>
#include <limits>
#include <string>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "random/cdf.h"
#include "random/detail.h"
#include "random/deviates.h"
#include "random/draws.h"
#include "random/generator.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

constexpr double one_over_root_2pi = 0.3989422804014327;

// s * chi-square(df) with the shape and the doubling in single precision.
double scaled_chisq(const char* routine, double s, std::int32_t df) {
    // A shape that is not positive has no gamma law (the deviate stops too,
    // but the message names this routine).
    if (df <= 0) stop(free_line_of(std::string(routine) + ": df <= 0: ", df));
    const float g = standard_gamma_deviate(static_cast<float>(df) * 0.5f);
    return s * static_cast<double>(2.0f * g);
}

// Ranges of up to 2^24 integers take floor(u n) of one single-precision
// uniform, whose 24 bits reach every integer of such a range.
constexpr std::int64_t single_uniform_range = std::int64_t{1} << 24;

// An integer in 0..n-1, n up to 2^32, each with the same probability. Two
// integers of the current generator, z1 then z2 (each in 1..base), are the
// digits of v = (z1 - 1) + base (z2 - 1), uniform in 0..base^2 - 1 (base^2 <
// 2^62). v mod n is uniform once v is drawn again, from two new integers,
// when it falls in the last base^2 mod n values, which no whole copy of
// 0..n-1 fills (a chance below 10^-9).
std::int64_t wide_uniform_index(std::int64_t n) {
    constexpr std::uint64_t base = 2147483562;
    constexpr std::uint64_t values = base * base;
    const auto count = static_cast<std::uint64_t>(n);
    const std::uint64_t accepted = values - values % count;
    std::uint64_t v = 0;
    do {
        const auto low = static_cast<std::uint64_t>(random_int()) - 1;
        v = low + base * (static_cast<std::uint64_t>(random_int()) - 1);
    } while (v >= accepted);
    return static_cast<std::int64_t>(v % count);
}

}  // namespace

namespace detail {

void check_normal_parameters(const char* routine, double mean, double var) {
    if (!std::isfinite(mean)) stop(free_line_of(std::string(routine) + ": mean =", mean, " is not finite"));
    if (std::isnan(var) || var == std::numeric_limits<double>::infinity())
        stop(free_line_of(std::string(routine) + ": variance =", var, " is not finite"));
}

}  // namespace detail

void SET_RANDOM_SEED(std::int32_t seed) {
    if (seed < 1 || seed > 2147483398) stop(free_line_of("SET_RANDOM_SEED: seed out of range 1..m-1: ", seed));
    init_generator_constants();
    random_uniform01();
    SETSD(seed, seed);
}

double GEN_UNIFORM01() { return static_cast<double>(random_uniform01()); }

double GEN_UNIFORM(double a, double b) { return a + static_cast<double>(random_uniform01()) * (b - a); }

std::int32_t GEN_INT_UNIFORM(std::int32_t lo, std::int32_t hi) {
    // hi < lo has no integer to give (lo + floor(u n) with n <= 0 lies below lo).
    if (hi < lo) stop(free_line_of("GEN_INT_UNIFORM: bound hi =", hi, " < bound lo =", lo));
    // n in 64 bits: hi - lo + 1 may exceed the 32-bit range.
    const std::int64_t n = static_cast<std::int64_t>(hi) - lo + 1;
    if (n > single_uniform_range) return static_cast<std::int32_t>(lo + wide_uniform_index(n));
    const double u = static_cast<double>(random_uniform01());
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(std::floor(u * static_cast<double>(n))));
}

double GEN_NORMAL(double mean, double var) {
    detail::check_normal_parameters("GEN_NORMAL", mean, var);
    if (var <= 0.0) return mean;
    return mean + std::sqrt(var) * static_cast<double>(normal_deviate());
}

double GEN_SCALED_CHISQ(double s, std::int32_t df) { return scaled_chisq("GEN_SCALED_CHISQ", s, df); }

double GEN_INV_SCALED_CHISQ(double s, std::int32_t df) { return 1.0 / scaled_chisq("GEN_INV_SCALED_CHISQ", s, df); }

double NORMAL_DENSITY(double x) { return std::exp(-0.5 * x * x) * one_over_root_2pi; }

double NORMALCDF(double x, double mean, double sd) {
    double p = 0.0, q = 0.0, bound = 0.0;
    std::int32_t status = 0;
    cdf_normal(1, p, q, x, mean, sd, status, bound);
    if (status != 0) stop(free_line_of("Parameters for NORMALCDF incorrect"));
    return p;
}

double NORMAL_INVCDF(double& p, double mean, double sd) {
    if (p > detail::inverse_upper_clamp) p = detail::inverse_upper_clamp;
    if (p < detail::inverse_lower_clamp) p = detail::inverse_lower_clamp;
    double pp = p;
    double q = 1.0 - p;
    double x = 0.0, bound = 0.0;
    std::int32_t status = 0;
    cdf_normal(2, pp, q, x, mean, sd, status, bound);
    if (status != 0) stop(free_line_of("Parameters for NORMAL_INVCDF incorrect"));
    return x;
}

double NORMAL_LOWER_TAIL(double x, bool log_p) {
    // NaN would fall through every region test to the lower limit.
    if (std::isnan(x)) stop(free_line_of("Parameters for NORMAL_LOWER_TAIL incorrect"));
    const double y = std::abs(x);
    if (y <= 0.66291) {
        const double p = 0.5 + detail::cody_inner_ratio(x);
        return log_p ? std::log(p) : p;
    }
    // The smaller tail is r e^(-zr^2/2) e^(-del/2); the outer region splits
    // the exponent at the signed x.
    const bool middle = y <= 5.656854248;
    if (!middle && !((-37.519 <= x && x < 8.572) || (log_p && y < 1.0e20))) {
        if (log_p) return x > 0.0 ? 0.0 : -std::numeric_limits<double>::infinity();
        return x > 0.0 ? 1.0 : 0.0;
    }
    const double z = middle ? y : x;
    const double r = middle ? detail::cody_middle_ratio(y) : detail::cody_outer_ratio(x);
    if (!log_p) {
        const double cum = r * detail::split_gaussian(z);
        return x > 0.0 ? 1.0 - cum : cum;
    }
    double zr = 0.0, del = 0.0;
    detail::gaussian_split(z, zr, del);
    if (x < 0.0) return std::log(r) - zr * zr * 0.5 - del * 0.5;
    if (middle) return std::log(1.0 - r * detail::split_gaussian(z));
    return log_one_plus(-std::exp(std::log(r) - del * 0.5 - zr * zr * 0.5));
}

}  // namespace tallix::random

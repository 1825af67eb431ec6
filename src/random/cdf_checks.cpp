// Argument checks and search outcomes shared by the distribution-function
// drivers.
#include <cfloat>
#include <cmath>

#include "random/detail.h"
#include "random/special_functions.h"

namespace tallix::random::detail {

namespace {

// Records the failing code and the violated limit, and returns true so that every check can end
// with `return reject(...)` as its failing result.
bool reject(std::int32_t code, double limit, std::int32_t& status, double& bound) {
    status = code;
    bound = limit;
    return true;
}

}  // namespace

// Each test is negated so that NaN fails the first one and reports lo as its bound. For example, v
// = 1.2 on [0, 1] passes the first test and fails the second with bound 1.
bool fails_closed(double v, double lo, double hi, std::int32_t code, std::int32_t& status, double& bound) {
    if (!(v >= lo)) return reject(code, lo, status, bound);
    if (!(v <= hi)) return reject(code, hi, status, bound);
    return false;
}

// Same as the closed test except that v equal to lo fails, which is how q = 0 or a shape of 0 gets
// rejected.
bool fails_open_low(double v, double lo, double hi, std::int32_t code, std::int32_t& status, double& bound) {
    if (!(v > lo)) return reject(code, lo, status, bound);
    if (!(v <= hi)) return reject(code, hi, status, bound);
    return false;
}

// With DBL_MAX as the upper limit, +infinity fails the second test and reports DBL_MAX as its
// bound.
bool fails_above(double v, double lo, std::int32_t code, std::int32_t& status, double& bound) {
    return fails_open_low(v, lo, DBL_MAX, code, status, bound);
}

bool fails_at_least(double v, double lo, std::int32_t code, std::int32_t& status, double& bound) {
    return fails_closed(v, lo, DBL_MAX, code, status, bound);
}

// -infinity and NaN fail the first test with bound -DBL_MAX, and +infinity fails the second with
// bound DBL_MAX.
bool fails_finite(double v, std::int32_t code, std::int32_t& status, double& bound) {
    return fails_closed(v, -DBL_MAX, DBL_MAX, code, status, bound);
}

// Subtracting 0.5 twice keeps the test centred on 1. For p = 0.3 and q = 0.6 the sum is 0.9 and
// the deviation 0.1, so the check fails with bound 1; a sum of -0.2 would report bound 0.
bool fails_sum(double u, double v, std::int32_t code, std::int32_t& status, double& bound) {
    const double sum = u + v;
    if (!(std::abs((sum - 0.5) - 0.5) > 3.0 * real_machine_constant(1))) return false;
    return reject(code, sum < 0.0 ? 0.0 : 1.0, status, bound);
}

// For example, cdf_beta called with which = 5 fails with status -1 and bound 4, and which = 0
// fails with bound 1.
bool fails_which(std::int32_t which, std::int32_t largest, std::int32_t& status, double& bound) {
    if (which < 1) return reject(-1, 1.0, status, bound);
    if (which > largest) return reject(-1, largest, status, bound);
    return false;
}

// Only the below and above ends write bound. A found search or a ratio error leaves bound as the
// caller passed it.
void set_search_status(search_end end, double low, double high, std::int32_t& status, double& bound) {
    switch (end) {
        case search_end::found:
            status = 0;
            return;
        case search_end::below:
            status = 1;
            bound = low;
            return;
        case search_end::above:
            status = 2;
            bound = high;
            return;
        case search_end::ratio_error:
            status = 10;
            return;
    }
}

}  // namespace tallix::random::detail

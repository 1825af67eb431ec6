// Uniform deviates on an interval and uniform integers.
#include <cstdint>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "random/detail.h"
#include "random/deviates.h"

namespace tallix::random {

// The uniform is taken even when low equals high, so the stream advances by one whatever the
// width.
float GENUNF(float low, float high) {
    if (low > high) {
        stop({free_line_of("LOW > HIGH in GENUNF: LOW ", low, " HIGH: ", high), free_line_of("Abort"),
              "LOW > High in GENUNF - Abort"});
    }
    return low + (high - low) * detail::next_uniform();
}

std::int32_t IGNUIN(std::int32_t low, std::int32_t high) {
    constexpr std::int64_t maxnum = 2147483561;
    const auto fail = [&](std::string_view first) {
        stop({free_line_of(first), free_line_of(" LOW: ", low, " HIGH: ", high), free_line_of(" Abort on Fatal ERROR"),
              first});
    };
    if (low > high) fail("LOW > HIGH in IGNUIN");
    // The difference is taken in 64 bits, so a range such as INT32_MIN..INT32_MAX cannot overflow
    // before the width test.
    const std::int64_t width = static_cast<std::int64_t>(high) - low;
    if (width > maxnum) fail(" ( HIGH - LOW ) > 2,147,483,561 in IGNUIN");
    if (low == high) return low;
    // Accept ign in 0..maxnow, a whole number of copies of 0..width.
    const std::int64_t ranp1 = width + 1;
    // For low = 1, high = 10: ranp1 = 10 and maxnow = 2147483560, so only ign above that is
    // redrawn.
    const std::int64_t maxnow = maxnum / ranp1 * ranp1;
    std::int64_t ign = 0;
    do {
        ign = detail::step_current_generator() - 1;
    } while (ign > maxnow);
    // The result lies in low..high, so narrowing back to 32 bits is exact.
    return static_cast<std::int32_t>(low + ign % ranp1);
}

}  // namespace tallix::random

// Doubling of two int32 arrays kept in step: both new arrays are made before
// either old one is given up, so a failed allocation changes nothing.
#include <algorithm>
#include <limits>
#include <new>

#include "pedigree/pedigreesub_detail.h"

namespace tallix::pedigreesub {

void double_paired_arrays(bounded_int_array& first, bounded_int_array& second, std::int32_t& size,
                          std::int32_t& status) {
    if (!first.allocated || !second.allocated) {
        status = -1;
        return;
    }
    if (first.values.size() != second.values.size()) {
        status = -2;
        return;
    }
    // Twice the size in single precision, truncated: above 2^24 it may fall a
    // few short of twice the size.
    const auto doubled = static_cast<std::int64_t>(2.0f * static_cast<float>(size));
    if (doubled >= std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
        status = 2;
        return;
    }
    // Both are indexed from first's lower bound c; entries c..size are kept,
    // each read within its own array's bounds.
    const std::int32_t lower = first.values.empty() ? 1 : first.lower;
    const std::int64_t kept = std::int64_t{size} - lower + 1;
    auto holds_kept = [&](const bounded_int_array& a) {
        const std::int64_t from = std::int64_t{lower} - (a.values.empty() ? 1 : a.lower);
        return kept == 0 || (kept > 0 && from >= 0 && from + kept <= std::ssize(a.values));
    };
    if (kept < 0 || !holds_kept(first) || !holds_kept(second)) {
        status = -3;
        return;
    }
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(doubled - lower + 1, 0));
    decltype(first.values) grown_first, grown_second;
    try {
        grown_first.assign(length, 0);
        grown_second.assign(length, 0);
    } catch (const std::bad_alloc&) {
        status = 1;
        return;
    }
    const std::size_t copied = std::min(static_cast<std::size_t>(kept), length);
    if (copied > 0) {
        std::copy_n(first.values.begin(), copied, grown_first.begin());
        std::copy_n(second.values.begin() + (lower - second.lower), copied, grown_second.begin());
    }
    first.values.swap(grown_first);
    second.values.swap(grown_second);
    first.lower = lower;
    second.lower = lower;
    size = static_cast<std::int32_t>(doubled);
    status = 0;
}

}  // namespace tallix::pedigreesub

// Descending quicksort, median, percentile and four-number summaries.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/statistics.h"

namespace tallix::utilities {

namespace {

// Sorts x(lo..hi), 1-based, largest first. The smaller part is sorted by
// recursion and the larger one by the loop, so the depth stays below log2(n).
void sort_descending(double* x1, std::int64_t lo, std::int64_t hi) {
    auto x = [x1](std::int64_t p) -> double& { return x1[p - 1]; };
    // This is a Hoare partition around the middle value. The inner scans are bounded by `lo` and
    // `hi` so they never leave the range.
    while (lo <= hi) {
        const double pivot = x((lo + hi) / 2);
        std::int64_t i = lo, j = hi;
        while (true) {
            while (x(i) > pivot && i < hi) ++i;
            while (x(j) < pivot && j > lo) --j;
            // After a swap both indices move past the swapped pair, so equal values still split
            // the range.
            if (i > j) break;
            std::swap(x(i), x(j));
            ++i;
            --j;
            if (i > j) break;
        }
        // Parts i..hi and lo..j.
        if (hi - i < j - lo) {
            if (i < hi) sort_descending(x1, i, hi);
            if (!(lo < j)) return;
            hi = j;
        } else {
            if (lo < j) sort_descending(x1, lo, j);
            if (!(i < hi)) return;
            lo = i;
        }
    }
}

// Sorting a copy leaves the caller's values in their order.
std::vector<double> sorted_copy(std::span<const double> x) {
    std::vector<double> copy(x.begin(), x.end());
    sort_descending(copy.data(), 1, static_cast<std::int64_t>(copy.size()));
    return copy;
}

// The descending order does not matter for the median. An empty input gives NaN, and an even count
// averages the two middle values, for example s[1] and s[2] when n is 4.
double median_of_sorted(const std::vector<double>& s) {
    const std::size_t n = s.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    if (n % 2 == 1) return s[n / 2];
    return (s[n / 2 - 1] + s[n / 2]) * 0.5;
}

}  // namespace

// An empty range returns before the bounds are checked. Any other range must lie within 1..size.
void quicksort_real(std::span<double> x, std::optional<std::int32_t> lo, std::optional<std::int32_t> hi) {
    const std::int64_t first = lo.value_or(1), last = hi ? *hi : static_cast<std::int64_t>(x.size());
    if (first > last) return;
    if (first < 1 || last > static_cast<std::int64_t>(x.size()))
        stop("quicksort_real: positions " + i0(first) + " to " + i0(last) + " outside the vector");
    sort_descending(x.data(), first, last);
}

double median_real(std::span<const double> x) { return median_of_sorted(sorted_copy(x)); }

// Fewer than 100 values print a line and give 0. The rank n × p is truncated, and values are
// sorted largest first, so the result is the k-th largest. Example: n = 200, p = 0.1 gives rank 20
// and returns s[19].
double percentile_real(std::span<const double> x, double p) {
    const auto n = static_cast<std::int64_t>(x.size());
    if (n < 100) {
        print("less than n=100 to compute percentile, returning 0");
        return 0;
    }
    const std::vector<double> s = sorted_copy(x);
    // Ranks outside 1..n (p below 1/n or above 1, or NaN) are held to the ends.
    const double rank = static_cast<double>(n) * p;
    std::int64_t k = 1;
    if (rank >= 1) k = rank >= static_cast<double>(n) ? n : static_cast<std::int64_t>(rank);
    return s[static_cast<std::size_t>(k - 1)];
}

// Empty input leaves lowest at the largest double and highest at its negative, and the median is
// NaN.
summary4 summary_real(std::span<const double> x) {
    double lowest = std::numeric_limits<double>::max(), highest = -std::numeric_limits<double>::max();
    for (double v : x) {
        if (v < lowest) lowest = v;
        if (v > highest) highest = v;
    }
    return {lowest, median_real(x), mean_real(x), highest};
}

// `a` is an n × n column-major matrix, and element (i, j) is at (j - 1) × n + (i - 1). The
// off-diagonal set is the n(n - 1)/2 elements above the diagonal. Example: n = 3 takes the
// diagonal from a[0], a[4], a[8] and the rest from a[3], a[6], a[7].
std::array<summary4, 2> diag_offdiag_summary(std::span<const double> a, std::int32_t n) {
    const std::int64_t rows = std::max(n, 0);
    if (static_cast<std::int64_t>(a.size()) < rows * rows)
        stop("diag_offdiag_summary: matrix smaller than " + i0(rows) + " x " + i0(rows));
    std::vector<double> diag(static_cast<std::size_t>(rows));
    std::vector<double> off(static_cast<std::size_t>(rows * (rows - 1) / 2 > 0 ? rows * (rows - 1) / 2 : 0));
    std::size_t k = 0;
    for (std::int64_t i = 1; i <= rows; ++i) {
        diag[static_cast<std::size_t>(i - 1)] = a[static_cast<std::size_t>((i - 1) * rows + (i - 1))];
        for (std::int64_t j = i + 1; j <= rows; ++j) off[k++] = a[static_cast<std::size_t>((j - 1) * rows + (i - 1))];
    }
    return {summary_real(diag), summary_real(off)};
}

// Prints two headings, each followed by its four values in the format "(4f20.10)".
void print_diag_offdiag_summary(std::span<const double> a, std::int32_t n) {
    const std::array<summary4, 2> s = diag_offdiag_summary(a, n);
    write_line(stdout_unit, "diagonal min, median, mean, max");
    print_formatted("(4f20.10)", {std::span<const double>(s[0])});
    write_line(stdout_unit, "offdiagonal min, median, mean, max");
    print_formatted("(4f20.10)", {std::span<const double>(s[1])});
}

}  // namespace tallix::utilities

// The statistics table of a genomic matrix.
#include "genomic/grm/matrix_statistics.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "dense/diagonals.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"

namespace tallix::genomic {

namespace {

// Doubles as the result over no values and as the sentinel that hides the diagonal from the
// off-diagonal scans.
constexpr double largest_double = std::numeric_limits<double>::max();

// Smallest and largest value skipping NaN, NaN when every value is NaN;
// over no values the largest double and its negative.
struct value_extremes {
    double min = largest_double;
    double max = -largest_double;
};
// For {NaN, 2, -1} this gives min -1 and max 2. For {NaN} it gives NaN and NaN. For an empty span
// it gives the largest double and its negative.
value_extremes nan_skipping_extremes(std::span<const double> x) {
    value_extremes e;
    bool number = false;
    for (const double v : x) {
        if (std::isnan(v)) continue;
        number = true;
        e.min = std::min(e.min, v);
        e.max = std::max(e.max, v);
    }
    if (!number && !x.empty()) e.min = e.max = std::numeric_limits<double>::quiet_NaN();
    return e;
}

// Sum of squares over count - 1; not a number over no values.
double sample_variance(double sum_of_squares, std::int64_t count) {
    return count > 0 ? sum_of_squares / static_cast<double>(count - 1) : std::numeric_limits<double>::quiet_NaN();
}

struct statistics_row {
    std::int64_t count;
    double mean, min, max, var;
};

// Steps 1 to 5 on the n x n array x, whose diagonal is set out of reach of
// the off-diagonal scans and then restored.
void diagonal_offdiagonal_statistics(std::span<double> x, std::int64_t n, statistics_row& diagonal,
                                     statistics_row& off) {
    // The diagonal is copied before any masking, because this copy is what restores x at the end.
    const std::vector<double> d = dense::diag_r8({x.data(), n, n});
    double sd = 0.0, s = 0.0;
    for (const double v : d) sd += v;
    // s runs over all n * n elements, so the off-diagonal total is s - sd and needs no index test.
    for (const double v : x) s += v;

    const double nd = static_cast<double>(n);
    diagonal.count = n;
    diagonal.mean = sd / nd;
    const value_extremes de = nan_skipping_extremes(d);
    diagonal.min = de.min;
    diagonal.max = de.max;
    double ssd = 0.0;
    for (const double v : d) ssd += (v - diagonal.mean) * (v - diagonal.mean);
    diagonal.var = sample_variance(ssd, n);

    // Both triangles are counted: n = 3 gives 9 - 3 = 6 elements.
    off.count = n * n - n;
    const double no = static_cast<double>(off.count);
    off.mean = (s - sd) / no;
    double ss_all = 0.0, ss_diag = 0.0;
    // The squares about the off-diagonal mean are taken over every element, then the diagonal's
    // share is subtracted. This leaves the off-diagonal sum of squares without skipping indices.
    for (const double v : x) ss_all += (v - off.mean) * (v - off.mean);
    for (const double v : d) ss_diag += (v - off.mean) * (v - off.mean);
    off.var = sample_variance(ss_all - ss_diag, off.count);

    // The order matters. Setting the diagonal to the largest double lets the minimum see only
    // off-diagonal values, then the negative does the same for the maximum, then the saved copy
    // restores it. With n = 1 nothing else remains, so both extremes come out as the sentinels.
    for (std::int64_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i * (n + 1))] = largest_double;
    off.min = nan_skipping_extremes(x).min;
    for (std::int64_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i * (n + 1))] = -largest_double;
    off.max = nan_skipping_extremes(x).max;
    for (std::int64_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i * (n + 1))] = d[static_cast<std::size_t>(i)];
}

void print_statistics_table(const matrix_spec& spec, const statistics_row& diagonal, const statistics_row& off) {
    print();
    print_formatted("(2A)", {" Statistic of ", trim_right(spec.description)});
    print_formatted("(A19,A14,4A10)", {"", "N", "Mean", "Min", "Max", "Var"});
    // The diagonal row is always printed before the off-diagonal row, with the same column layout.
    for (const auto& [label, r] : {std::pair{"     Diagonal      ", diagonal}, std::pair{"     Off-diagonal  ", off}})
        print_formatted("(A19,I14,4F10.3)", {label, r.count, r.mean, r.min, r.max, r.var});
    print();
}

}  // namespace

void matrix_statistics(sparsem::densem& X, const matrix_spec& spec) {
    statistics_row diagonal{}, off{};
    diagonal_offdiagonal_statistics(X.a, X.n, diagonal, off);
    print_statistics_table(spec, diagonal, off);
}

// Position k is kept when flags[k] is 0. For flags {0,1,0}, rows and columns 0 and 2 form a 2 x 2
// column-major copy Y, with Y(1,0) taken from X.a[2]. Masking then happens on the copy, so X is
// left untouched.
void matrix_statistics_subset(const sparsem::densem& X, const matrix_spec& spec, std::span<const std::int32_t> flags) {
    std::vector<std::int64_t> kept;
    for (std::size_t k = 0; k < flags.size(); ++k)
        if (flags[k] == 0) kept.push_back(static_cast<std::int64_t>(k));
    const std::int64_t c = std::ssize(kept), n = X.n;
    std::vector<double> Y(static_cast<std::size_t>(c * c));
    for (std::int64_t j = 0; j < c; ++j)
        for (std::int64_t i = 0; i < c; ++i)
            Y[static_cast<std::size_t>(i + j * c)] = X.a[static_cast<std::size_t>(kept[i] + kept[j] * n)];
    statistics_row diagonal{}, off{};
    diagonal_offdiagonal_statistics(Y, c, diagonal, off);
    print_statistics_table(spec, diagonal, off);
}

}  // namespace tallix::genomic

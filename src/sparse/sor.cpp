// Successive over-relaxation for every container and for the same storage
// given as plain arrays, under the module's solver settings.
//
// One round updates x row by row: x_j += w (c_j - sum_k a_jk x_k) / d_j. The
// upper-stored sparse forms carry each element's mirror through r = b minus
// the contributions of the rows already updated, so no lower triangle is
// stored. The measure of a round is sum (x_old - x_new)^2 / sum x_new^2.
#include <algorithm>
#include <array>

#include "platform/format.h"
#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Process-wide settings, read by every solve at the moment it runs; set_solver_options and
// reset_solver_options are the only writers here.
solver_options g_options;

// The iteration shared by every solver: rounds until the criterion exceeds
// the measure or the round limit is reached, then the closing report.
template <class Counter, class Round>
void iterate(Round&& round, bool round_lines) {
    const solver_options& o = g_options;
    Counter counter = 0;
    double measure = 0.0;
    // At least one round always runs; with max_rounds 0 or below the first round is also the last.
    for (;;) {
        ++counter;
        measure = round();
        // The test is strict and a NaN measure never passes it, so a round in which every x stays
        // 0 (0 / 0) leads on to max_rounds.
        if (static_cast<double>(o.criterion) > measure || counter >= static_cast<Counter>(o.max_rounds)) break;
        // Only rounds followed by another get a line; the last round is reported by the closing
        // lines instead.
        if (round_lines) print_formatted("(' round ', I6, '  convergence=', G12.4)", {counter, measure});
    }
    if (o.verbosity >= 2) {
        print("solutions computed in ", counter, " rounds of iteration");
        print("reached convergence criterion ", measure);
    }
}

// The two sums of the measure.
struct measure_sums {
    double change = 0.0, size = 0.0;
    double update(double& x, double c, double s, double w, double d) {
        const double old = x;
        // Example with w = 1: c = 4, s = 2 (s includes d times the old x), d = 2, old x = 1 gives
        // x = 2, the Gauss-Seidel step.
        x = ((c - s) * w) / d + old;
        change += (old - x) * (old - x);
        size += x * x;
        // The new x is returned so the sparse solvers can pass it on to the rows below.
        return x;
    }
    double measure() const { return change / size; }
};

void check_lengths(std::int32_t n, std::span<const double> b, std::span<double> x, std::string_view routine) {
    const auto order = static_cast<std::size_t>(std::max(n, 0));
    // Unlike the quadratic forms, longer b and x are accepted; only their first n entries are
    // used.
    if (b.size() < order || x.size() < order) detail::refuse(std::string(routine) + ": incompatible dimensions");
}

double relaxation() { return static_cast<double>(g_options.relaxation); }

// Rows of a compressed upper triangle.
template <class Ptr>
struct compressed_rows {
    std::span<const Ptr> ia;
    std::span<const std::int32_t> ja;
    std::span<const double> a;
    template <class Visit>
    void each(std::int32_t j, Visit&& visit) const {
        for (Ptr p = ia[j - 1]; p < ia[j]; ++p) visit(ja[p - 1], a[p - 1]);
    }
};

// Rows of a compacted, sorted hash table: columns rowstart(j)..rowstart(j+1)-1.
struct sorted_table_rows {
    std::span<const double> table;
    std::span<const std::int64_t> rowstart;
    template <class Visit>
    void each(std::int32_t j, Visit&& visit) const {
        // Slot t keeps (row, column, value) at 3(t - 1), 3(t - 1) + 1 and 3(t - 1) + 2; the column
        // is truncated back to an integer.
        for (std::int64_t t = rowstart[j - 1]; t < rowstart[j]; ++t)
            visit(static_cast<std::int32_t>(detail::trunc_index(table[3 * (t - 1) + 1])), table[3 * (t - 1) + 2]);
    }
};

// SOR on an upper triangle in rows with diagonal d; Counter is the width of
// the round counter, round_lines selects the per-round line.
template <class Counter, class Rows>
void solve_upper(std::int32_t n, const Rows& rows, std::span<const double> d, std::span<const double> b,
                 std::span<double> x, bool round_lines) {
    std::vector<double> r(static_cast<std::size_t>(std::max(n, 0)));
    const double w = relaxation();
    iterate<Counter>(
        [&] {
            // r is refilled from b at every round, so the mirrored terms come only from rows
            // updated in this round.
            std::copy_n(b.begin(), r.size(), r.begin());
            measure_sums sums;
            for (std::int32_t j = 1; j <= n; ++j) {
                // A row with a zero diagonal is skipped: x_j keeps its value and adds nothing to r
                // of later rows or to the measure.
                if (d[j - 1] == 0.0) continue;
                double s = 0.0;
                // s covers the stored columns c >= j with the diagonal at the old x_j, while r[j -
                // 1] already holds b_j less the new-x terms of rows c < j.
                rows.each(j, [&](std::int32_t c, double v) { s += v * x[c - 1]; });
                const double xj = sums.update(x[j - 1], r[j - 1], s, w, d[j - 1]);
                // Runs after the update so later rows see the new x_j; r[j - 1] is changed too but
                // is not read again this round.
                rows.each(j, [&](std::int32_t c, double v) { r[c - 1] -= v * xj; });
            }
            return sums.measure();
        },
        round_lines);
}

// Diagonal of compressed rows: the last element of each row on it.
template <class Ptr>
std::vector<double> compressed_diagonal(std::int32_t n, const compressed_rows<Ptr>& rows) {
    std::vector<double> d(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    for (std::int32_t j = 1; j <= n; ++j)
        rows.each(j, [&](std::int32_t c, double v) {
            // A missing diagonal leaves 0, which makes solve_upper skip that row.
            if (c == j) d[j - 1] = v;
        });
    return d;
}

template <class Ptr>
void solve_compressed(std::int32_t n, std::span<const Ptr> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const double> b, std::span<double> x) {
    const compressed_rows<Ptr> rows{ia, ja, a};
    const std::vector<double> d = compressed_diagonal(n, rows);
    // 32-bit round counter and no per-round lines for compressed rows.
    solve_upper<std::int32_t>(n, rows, d, b, x, false);
}

// Row starts and diagonal of a sorted table, then SOR with round lines.
void solve_sorted_table(std::int32_t n, std::span<const double> table, std::span<const double> b,
                        std::span<double> x, std::int64_t count) {
    const auto order = static_cast<std::size_t>(std::max(n, 0));
    std::vector<double> d(order, 0.0);
    // Entry i - 1 becomes the first slot of row i and the extra entry closes the last row; at
    // least two entries exist even for n = 0.
    std::vector<std::int64_t> rowstart(std::max<std::size_t>(order, 1) + 1, 0);
    rowstart[0] = 1;
    std::int64_t prev = 1;
    // The table must be sorted by row, so the first slot of each new row is where i changes.
    for (std::int64_t t = 1; t <= count; ++t) {
        const std::int64_t i = detail::trunc_index(table[3 * (t - 1)]);
        if (table[3 * (t - 1) + 1] == static_cast<double>(i)) d[i - 1] = table[3 * (t - 1) + 2];
        if (i != prev) {
            rowstart[i - 1] = t;
            prev = i;
        }
    }
    rowstart[prev] = count + 1;
    // Rows that never appear keep 0; walking down from the last row present, each takes the start
    // of the row after it and so is empty. Rows 1, 1, 3 in 3 slots: 1, 0, 3, 4 becomes 1, 3, 3, 4.
    for (std::int64_t k = prev; k >= 2; --k)
        if (rowstart[k - 1] == 0) rowstart[k - 1] = rowstart[k];
    // 64-bit round counter with a line per round.
    solve_upper<std::int64_t>(n, sorted_table_rows{table, rowstart}, d, b, x, true);
}

// Dense rows: Row(j, k) reads element (j, k) of the symmetric matrix.
template <class Element>
void solve_dense(std::int32_t n, const Element& element, std::span<const double> b, std::span<double> x) {
    const double w = relaxation();
    iterate<std::int32_t>(
        [&] {
            measure_sums sums;
            for (std::int32_t j = 1; j <= n; ++j) {
                // element reads both triangles, so s runs over the whole row with x already
                // updated in place for k < j, and b needs no copy.
                const double d = element(j, j);
                if (d == 0.0) continue;
                double s = 0.0;
                for (std::int32_t k = 1; k <= n; ++k) s += element(j, k) * x[k - 1];
                sums.update(x[j - 1], b[j - 1], s, w, d);
            }
            return sums.measure();
        },
        false);
}

void dense_arrays(std::int32_t n, std::span<const double> a, std::span<const double> b, std::span<double> x) {
    const auto order = static_cast<std::size_t>(std::max(n, 0));
    // For n = 3, element (2, 3) is read at a[7].
    solve_dense(n, [&](std::int32_t j, std::int32_t k) { return a[(k - 1) * order + (j - 1)]; }, b, x);
}

// Packed upper triangle: row j reads the column above the diagonal, then row j.
void packed_arrays(std::int32_t n, std::span<const double> a, std::span<const double> b, std::span<double> x) {
    // dense_symm_position turns (j, k) with k < j into (k, j), so the lower half of each row comes
    // from the upper triangle.
    solve_dense(n, [&](std::int32_t j, std::int32_t k) { return a[dense_symm_position(j, k, n) - 1]; }, b, x);
}

void start_from_zero(std::int32_t n, std::span<double> x) {
    // Called only by the container solvers; the array forms begin from whatever x holds.
    if (g_options.zero_start) std::fill_n(x.begin(), std::max(n, 0), 0.0);
}

}  // namespace

const solver_options& current_solver_options() { return g_options; }

void set_solver_options(std::optional<float> criterion, std::optional<std::int32_t> max_rounds,
                        std::optional<float> relaxation, std::optional<bool> zero_start,
                        std::optional<std::int32_t> residual_period) {
    // An absent argument leaves its setting; verbosity has no setter here, and only
    // reset_solver_options restores it.
    if (criterion) g_options.criterion = *criterion;
    if (max_rounds) g_options.max_rounds = *max_rounds;
    if (relaxation) g_options.relaxation = *relaxation;
    if (zero_start) g_options.zero_start = *zero_start;
    if (residual_period) g_options.residual_period = *residual_period;
}

void reset_solver_options() { g_options = solver_options{}; }

void SOLVE_DENSEM(const densem& A, std::span<const double> b, std::span<double> x) {
    check_lengths(A.n, b, x, "SOLVE_DENSEM");
    start_from_zero(A.n, x);
    dense_arrays(A.n, A.a, b, x);
}

void SOLVE_DENSE_SYMM(const dense_symm& A, std::span<const double> b, std::span<double> x) {
    check_lengths(A.n, b, x, "SOLVE_DENSE_SYMM");
    start_from_zero(A.n, x);
    packed_arrays(A.n, A.a, b, x);
}

void SOLVE_SPARSE_HASHM(sparse_hashm& A, std::span<const double> b, std::span<double> x) {
    // Full storage is refused before the lengths and the status are checked.
    if (A.storage == 'f') detail::refuse("SOLVE_SPARSE_HASHM: not yet implemented for full-stored matrix");
    check_lengths(A.n, b, x, "SOLVE_SPARSE_HASHM");
    if (A.status != 1 && A.status != 2) detail::refuse("Unknown status of hash matrix");
    start_from_zero(A.n, x);
    // Status 1: compact the filled slots to 1..filled, then sort them by row, then column, moving
    // whole 3-value slots; the sort reads only columns 1..filled, hence compaction first.
    if (A.status == 1) {
        static constexpr std::array<std::int32_t, 2> keys = {1, 2};
        compact_slots(A.table, A.hash_size, 3, A.filled);
        sort_slots(A.table, A.hash_size, 3, A.filled, 3, keys, 2);
        // The table is reordered in place, so status 2 keeps the next solve from repeating the
        // work, and the new generation marks the reorder.
        A.status = 2;
        A.generation = detail::next_generation();
    }
    solve_sorted_table(A.n, A.table, b, x, A.filled);
}

void SOLVE_SPARSE_IJA(const sparse_ija& A, std::span<const double> b, std::span<double> x) {
    check_lengths(A.n, b, x, "SOLVE_SPARSE_IJA");
    start_from_zero(A.n, x);
    solve_compressed<std::int32_t>(A.n, A.ia, A.ja, A.a, b, x);
}

void SOLVE_SPARSE_IJA8(const sparse_ija8& A, std::span<const double> b, std::span<double> x) {
    check_lengths(A.n, b, x, "SOLVE_SPARSE_IJA8");
    start_from_zero(A.n, x);
    solve_compressed<std::int64_t>(A.n, A.ia, A.ja, A.a, b, x);
}

void SOLVE_DENSEM_ARRAYS(std::int32_t n, std::span<const double> a, std::span<const double> b,
                         std::span<double> x) {
    // No start_from_zero here: the incoming x is the start.
    check_lengths(n, b, x, "SOLVE_DENSEM_ARRAYS");
    dense_arrays(n, a, b, x);
}

void SOLVE_DENSE_SYMM_ARRAYS(std::int32_t n, std::span<const double> a, std::span<const double> b,
                             std::span<double> x) {
    check_lengths(n, b, x, "SOLVE_DENSE_SYMM_ARRAYS");
    packed_arrays(n, a, b, x);
}

void SOLVE_SPARSE_HASHM_ARRAYS(std::int32_t n, std::span<const double> table, std::span<const double> b,
                               std::span<double> x, std::int64_t count) {
    check_lengths(n, b, x, "SOLVE_SPARSE_HASHM_ARRAYS");
    // The table must already be compacted and sorted; nothing here checks it.
    solve_sorted_table(n, table, b, x, count);
}

void SOLVE_SPARSE_IJA_ARRAYS(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> b, std::span<double> x) {
    check_lengths(n, b, x, "SOLVE_SPARSE_IJA_ARRAYS");
    solve_compressed<std::int32_t>(n, ia, ja, a, b, x);
}

void SOLVE_SPARSE_IJA8_ARRAYS(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                              std::span<const double> a, std::span<const double> b, std::span<double> x) {
    check_lengths(n, b, x, "SOLVE_SPARSE_IJA8_ARRAYS");
    // The width of the row starts picks the compressed_rows instance; the round counter stays
    // 32-bit.
    solve_compressed<std::int64_t>(n, ia, ja, a, b, x);
}

}  // namespace tallix::sparsem

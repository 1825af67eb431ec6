// The solution steps: one right-hand side (gather into the factor's order,
// forward, diagonal and backward passes, scatter back), several in place in
// either layout, and the blocked solution from B into X.
#include <algorithm>
#include <cstdint>

#include "platform/format.h"
#include "supernodal/factor_access.h"
#include "supernodal/info_codes.h"
#include "supernodal/solve/solve_detail.h"
#include "supernodal/solve_steps.h"

namespace tallix::kivrapak {
namespace {

// The header of the solutions with several right-hand sides.
void print_msolve_header(std::int32_t nrhs, bool trans, std::int64_t rows, std::int64_t cols) {
    print_formatted("(A)", {" multiple-solution -----"});
    print_formatted("(A,I5)", {"   nrhs       = ", nrhs});
    print_formatted("(A,L5)", {"   trans      = ", trans});
    print_formatted("(A,I10)", {"   rows order = ", rows});
    print_formatted("(A,I10)", {"   cols order = ", cols});
}

}  // namespace

// b is gathered into the factor's order, the passes run on that copy, and the result is scattered
// back through the same permutation. Because b is read in full before x is cleared, b and x may be
// the same array.
void kivra_solve(std::span<const double> b, std::span<double> x, std::int32_t& info) {
    auto& st = initialised_state();
    if (st.status() != STAT_NUMFAC) {
        info = info_wrong_step;
        return;
    }
    const std::int32_t neq = low32(st.IPAR(ipar::neq)), ns = low32(st.IPAR(ipar::ns));
    if (static_cast<std::int64_t>(b.size()) != neq || static_cast<std::int64_t>(x.size()) != neq) {
        info = info_bad_argument;
        return;
    }
    const detail::step_clock clock;
    // info is set before each stage that can fail, so an early return reports that stage.
    info = info_no_memory;
    solver_array<double> v;
    if (!v.allocate(neq)) return;
    const bool unit = st.factor_is_ldl();
    info = info_solve_trouble;
    // v(i) = b(perm(i)); with perm = {3, 1, 2}, v starts with b(3).
    for (std::int64_t i = 1; i <= neq; ++i) v[i - 1] = b[st.perm[i - 1] - 1];
    const std::span<const logical4> iszero = st.iszero.span();
    // Constraint flags are read by position in the factor's order, and they zero those entries of
    // the right-hand side.
    if (low32(st.IPAR(ipar::constraints)) > 0)
        for (std::int64_t i = 1; i <= neq; ++i)
            if (is_set(iszero[i - 1])) v[i - 1] = 0.0;
    // x is cleared here so that a failed pass leaves it zero.
    std::fill(x.begin(), x.end(), 0.0);
    const sx2_factor L = state_factor(st);
    const std::span<const std::int32_t> EXIDIAG = st.EXIDIAG.span();
    std::int32_t kernel = 0;
    solve_sx2_lower(L, EXIDIAG, v.span(), unit, ns, iszero, kernel);
    // A nonzero kernel answer, which only neq below 1 produces here, returns with solve trouble
    // and x zero.
    if (kernel != 0) return;
    // Only an LDL' factor runs the diagonal pass between the two substitutions.
    if (unit) {
        solve_sx2_diagonal(L, EXIDIAG, v.span(), ns, iszero, kernel);
        if (kernel != 0) return;
    }
    solve_sx2_upper(L, EXIDIAG, v.span(), unit, ns, iszero, kernel);
    if (kernel != 0) return;
    // x(perm(i)) = v(i) undoes the gather.
    for (std::int64_t i = 1; i <= neq; ++i) x[st.perm[i - 1] - 1] = v[i - 1];
    clock.record(st, rpar::solve_cpu, rpar::solve_wall);
    info = info_ok;
}

void kivra_msolve(bool trans, std::int32_t nrhs, std::span<double> X, std::int32_t& info, bool preperm, bool postperm,
                  std::int32_t verbose) {
    auto& st = initialised_state();
    if (st.status() != STAT_NUMFAC) {
        info = info_wrong_step;
        return;
    }
    const bool talk = verbosity(verbose) >= 3;
    const std::int32_t neq = low32(st.IPAR(ipar::neq)), ns = low32(st.IPAR(ipar::ns));
    // Equation-major X (trans) is nrhs by neq and rhs-major X is neq by nrhs. For example, neq = 4
    // and nrhs = 2 with trans give rows = 2, cols = 4, and 8 values used.
    const std::int32_t rows = trans ? nrhs : neq, cols = trans ? neq : nrhs;
    // The max keeps a negative nrhs from giving a negative size.
    const std::int64_t size = std::max<std::int64_t>(0, std::int64_t{rows} * cols);
    // X holds at least rows x cols values; only the first rows x cols are used.
    if (static_cast<std::int64_t>(X.size()) < size) {
        info = info_bad_argument;
        return;
    }
    // The view is cut to that size so that the copies below never touch the values beyond it.
    X = X.first(static_cast<std::size_t>(size));
    if (talk) print_msolve_header(nrhs, trans, rows, cols);
    const detail::step_clock clock;
    solver_array<double> T;
    // T is needed only for a permutation; with neither switch on, it stays unallocated and unused.
    if (preperm || postperm) {
        info = info_no_memory;
        if (!T.allocate(size)) return;
    }
    const bool unit = st.factor_is_ldl();
    info = info_solve_trouble;
    const std::span<const logical4> iszero = st.iszero.span();
    if (preperm) {
        std::fill(T.span().begin(), T.span().end(), 0.0);
        // Without constraints, or with no flags present (an empty span), the plain gather runs;
        // otherwise flagged positions get 0.
        if (low32(st.IPAR(ipar::constraints)) < 1)
            gather_sx2_rhs(trans, neq, rows, cols, st.perm.span(), X, T.span());
        else
            gather_sx2_rhs_iszero(trans, neq, rows, cols, st.perm.span(), X, T.span(),
                                  st.iszero.present() ? iszero : std::span<const logical4>{});
        // The gather works out of place, so T is copied back over X.
        std::copy(T.span().begin(), T.span().end(), X.begin());
    }
    const sx2_factor L = state_factor(st);
    const std::span<const std::int32_t> EXIDIAG = st.EXIDIAG.span();
    std::int32_t kernel = 0;
    // Equation-major right-hand sides are solved together, with each pass covering all nrhs at
    // once. These kernels also reject an nrhs below 1.
    if (trans) {
        if (talk) print_formatted("(A)", {" - lower solution; multiple rhs"});
        solve_sx2_lower_mrhs(L, EXIDIAG, nrhs, X, unit, ns, iszero, kernel);
        if (kernel != 0) return;
        if (talk) print_formatted("(A)", {" - diagonal solution; multiple rhs"});
        solve_sx2_diagonal_mrhs(L, EXIDIAG, nrhs, X, unit, ns, iszero, kernel);
        if (kernel != 0) return;
        if (talk) print_formatted("(A)", {" - upper solution; multiple rhs"});
        solve_sx2_upper_mrhs(L, EXIDIAG, nrhs, X, unit, ns, iszero, kernel);
        if (kernel != 0) return;
    } else {
        // Rhs-major columns are contiguous, so each one is solved as a single vector of neq
        // values. An nrhs below 1 runs no pass and answers 0.
        for (std::int32_t t = 1; t <= nrhs; ++t) {
            const std::span<double> v = X.subspan((t - 1) * std::size_t(neq), std::size_t(neq));
            if (talk) print_formatted("(A,I5)", {" - lower solution;    rhs=", t});
            solve_sx2_lower(L, EXIDIAG, v, unit, ns, iszero, kernel);
            if (kernel != 0) return;
            if (talk) print_formatted("(A,I5)", {" - diagonal solution; rhs=", t});
            if (unit) solve_sx2_diagonal(L, EXIDIAG, v, ns, iszero, kernel);
            if (talk) print_formatted("(A,I5)", {" - upper solution;    rhs=", t});
            solve_sx2_upper(L, EXIDIAG, v, unit, ns, iszero, kernel);
            if (kernel != 0) return;
        }
    }
    // Reverses the gather: equation i of the result goes to the caller's equation perm(i). It goes
    // through T because the move is out of place.
    if (postperm) {
        std::fill(T.span().begin(), T.span().end(), 0.0);
        for (std::int64_t i = 1; i <= neq; ++i) {
            const std::int64_t to = st.perm[i - 1];
            if (trans)
                std::copy_n(X.begin() + (i - 1) * nrhs, nrhs, T.span().begin() + (to - 1) * nrhs);
            else
                for (std::int64_t k = 0; k < nrhs; ++k) T[k * neq + to - 1] = X[k * neq + i - 1];
        }
        std::copy(T.span().begin(), T.span().end(), X.begin());
    }
    clock.record(st, rpar::solve_cpu, rpar::solve_wall);
    info = info_ok;
}

// B is gathered into a work array W in the factor's order, the three blocked passes run on W, and
// the solutions are scattered into X. B itself is only read.
void kivra_msolve_blocked(bool trans, std::int32_t nrhs, matrix_view<const double> B, matrix_view<double> X,
                          std::int32_t& info, std::int32_t verbose) {
    auto& st = initialised_state();
    if (st.status() != STAT_NUMFAC) {
        info = info_wrong_step;
        return;
    }
    const std::int32_t neq = low32(st.IPAR(ipar::neq)), ns = low32(st.IPAR(ipar::ns));
    const std::int64_t eq_extent = trans ? B.cols : B.rows, rhs_extent = trans ? B.rows : B.cols;
    // The arrays must have the same shape and hold at least neq equations and nrhs right-hand
    // sides in the chosen layout.
    if (B.rows != X.rows || B.cols != X.cols || neq > eq_extent || nrhs > rhs_extent) {
        info = info_size_mismatch;
        return;
    }
    const bool talk = verbosity(verbose) >= 3;
    if (talk) print_msolve_header(nrhs, trans, B.rows, B.cols);
    const detail::step_clock clock;
    info = info_no_memory;
    solver_array<double> work;
    // Returns with no-memory when the product B.rows * B.cols would overflow.
    if (B.rows > 0 && B.cols > INT64_MAX / B.rows) return;
    if (!work.allocate(B.rows * B.cols)) return;
    // Kept at least 1 so that an empty B still gives a valid leading dimension.
    const std::int64_t ldw = std::max<std::int64_t>(B.rows, 1);
    const matrix_view<double> W = column_major(work.data(), B.rows, B.cols, ldw);
    const bool ldl = st.factor_is_ldl();
    info = info_solve_trouble;
    const std::span<const logical4> iszero = st.iszero.span();
    // The mask zeroes entries only when constraints are set and flags are present. The passes
    // always receive iszero as it is.
    const bool mask = low32(st.IPAR(ipar::constraints)) > 0 && st.iszero.present();
    gather_sx2_rhs_2d(trans, neq, nrhs, st.perm.span(), B, W, mask ? iszero : std::span<const logical4>{});
    // All of X is cleared so that entries outside the first neq by nrhs end as 0, and so that a
    // failed pass leaves X zero.
    for (std::int64_t j = 1; j <= X.cols; ++j)
        for (std::int64_t i = 1; i <= X.rows; ++i) X(i, j) = 0.0;
    const sx2_factor L = state_factor(st);
    std::int32_t flag = 0;
    if (talk) print_formatted("(A)", {" - lower solution"});
    // The lower and upper passes take the raw work storage with its leading dimension, while the
    // diagonal pass takes the view W.
    solve_sx2_lower_blocked(L, trans, nrhs, work.span(), ldw, ldl, ns, iszero, flag);
    if (flag != 0) return;
    if (talk) print_formatted("(A)", {" - diagonal solution"});
    solve_sx2_diagonal_blocked(L, trans, nrhs, W, ldl, ns, iszero, flag);
    if (flag != 0) return;
    if (talk) print_formatted("(A)", {" - upper solution"});
    solve_sx2_upper_blocked(L, trans, nrhs, work.span(), ldw, ldl, ns, iszero, flag);
    if (flag != 0) return;
    // X(perm(i), k) = W(i, k), or the transposed pair with trans, undoes the gather.
    for (std::int64_t i = 1; i <= neq; ++i) {
        const std::int64_t to = st.perm[i - 1];
        for (std::int64_t k = 1; k <= nrhs; ++k) {
            if (trans)
                X(k, to) = W(k, i);
            else
                X(to, k) = W(i, k);
        }
    }
    clock.record(st, rpar::solve_cpu, rpar::solve_wall);
    info = info_ok;
}

}  // namespace tallix::kivrapak

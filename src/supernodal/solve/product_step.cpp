// The product steps: a vector, or a matrix of right-hand sides held
// equation-major, multiplied by the symmetric factor K or its inverse, with
// the gather into the factor's order and the scatter back as switches.
#include <algorithm>

#include "platform/format.h"
#include "platform/stop.h"
#include "supernodal/factor_access.h"
#include "supernodal/info_codes.h"
#include "supernodal/solve/solve_detail.h"
#include "supernodal/solve_steps.h"

namespace tallix::kivrapak {
namespace {

// Prints the line in the "(A)" format only when talk is true; both products send every progress
// message through here.
void say_product(bool talk, std::string_view line) {
    if (talk) print_formatted("(A)", {line});
}

}  // namespace

// Computes y from x in one of three ways. With inverse and trans it computes inv(K)' x. With
// inverse only it computes inv(K) x. Otherwise it computes K x. The options can reorder x into the
// factor's numbering first and reorder y back afterwards.
void mult_sx2_vector(std::span<const double> x, std::span<double> y, std::int32_t& info, bool inverse, bool trans,
                     bool preperm, bool postperm, std::int32_t startj, std::int32_t verbose) {
    auto& st = initialised_state();
    if (st.status() != STAT_NUMFAC) {
        info = info_wrong_step;
        return;
    }
    const std::int32_t neq = low32(st.IPAR(ipar::neq)), ns = low32(st.IPAR(ipar::ns));
    if (static_cast<std::int64_t>(x.size()) != neq || static_cast<std::int64_t>(y.size()) != neq) {
        info = info_bad_argument;
        return;
    }
    // A start column below 1 or above neq becomes 1.
    startj = detail::start_column(startj, neq);
    const std::int64_t v = verbosity(verbose);
    // info holds a failing code before each step that can return early, so such a return reports
    // that step; only the last line sets info_ok.
    info = info_no_memory;
    solver_array<double> z;
    if (!z.allocate(neq)) return;
    const bool isLDL = st.factor_is_ldl();
    info = info_solve_trouble;
    if (preperm) {
        say_product(v >= 2, "* pre-permutation of the right hand side");
        // Gather with the 1-based perm: z(i) = x(perm(i)). For example, perm = {3,1,2} gives z =
        // {x3, x1, x2}.
        for (std::int64_t i = 1; i <= neq; ++i) z[i - 1] = x[st.perm[i - 1] - 1];
        // The product then starts at the first column, whatever startj was given.
        startj = 1;
        say_product(v >= 3, "* reset starting position");
    } else {
        say_product(v >= 2, "* NO pre-permutation");
        std::copy(x.begin(), x.end(), z.span().begin());
    }
    const std::span<const logical4> iszero = st.iszero.span();
    // When constraints are counted, the equations marked in iszero enter the kernel as 0.
    if (low32(st.IPAR(ipar::constraints)) > 0)
        for (std::int64_t i = 1; i <= neq; ++i)
            if (is_set(iszero[i - 1])) z[i - 1] = 0.0;
    if (v >= 3) print_formatted("(A,I10)", {"* startj=", startj});
    // y starts at zero before the kernel writes into it.
    std::fill(y.begin(), y.end(), 0.0);
    const sx2_factor L = state_factor(st);
    std::int32_t kernel = 0;
    if (inverse && trans) {
        say_product(v >= 2, "* mult_sx2_inv_LT (TRSM_LT) transposed");
        mult_sx2_inv_LT(L, 1, z.span(), y, isLDL, ns, iszero, kernel);
    } else if (inverse) {
        say_product(v >= 2, "* mult_sx2_inv_LT (TRSM_LN) non-transposed");
        // startj and EXIDIAG are only used on this branch.
        mult_sx2_inv_L(L, st.EXIDIAG.span(), 1, z.span(), y, isLDL, ns, iszero, kernel, startj);
    } else {
        say_product(v >= 2, "* mult_sx2_fact (TRMM_LN) non-transposed");
        mult_sx2_fact(L, 1, z.span(), y, isLDL, ns, iszero, kernel);
    }
    // A nonzero kernel code returns with info_solve_trouble and y left unpermuted.
    if (kernel != 0) return;
    if (postperm) {
        say_product(v >= 2, "* post-permutation of solutions");
        // Scatter, the inverse of the gather: z(perm(i)) = y(i). With perm = {3,1,2}, y1 goes to
        // z3. The result is then copied back into y.
        for (std::int64_t i = 1; i <= neq; ++i) z[st.perm[i - 1] - 1] = y[i - 1];
        std::copy(z.span().begin(), z.span().end(), y.begin());
    } else {
        say_product(v >= 2, "* NO post-permutation");
    }
    info = info_ok;
}

// Overwrites X (nrhs x neq, equation-major) in place with inv(K) X. Any other product stops.
void mult_sx2_matrix(std::int32_t nrhs, std::span<double> X, std::int32_t& info, bool inverse, bool trans, bool preperm,
                     bool postperm, std::int32_t verbose) {
    auto& st = initialised_state();
    const std::int32_t neq = low32(st.IPAR(ipar::neq)), ns = low32(st.IPAR(ipar::ns));
    if (st.status() != STAT_NUMFAC) {
        info = info_wrong_step;
        return;
    }
    // A negative product of nrhs and neq clamps to 0.
    const std::int64_t size = std::max<std::int64_t>(0, std::int64_t{nrhs} * neq);
    if (static_cast<std::int64_t>(X.size()) != size) {
        info = info_bad_argument;
        return;
    }
    const bool talk = verbosity(verbose) >= 2;
    info = info_no_memory;
    solver_array<double> W;
    if (!W.allocate(size)) return;
    const bool isLDL = st.factor_is_ldl();
    info = info_solve_trouble;
    if (preperm) {
        say_product(talk, "* pre-permutation of the right hand side");
        // W(k, j) = X(k, perm(j)), copied back over X. With nrhs 0, W is empty and the copy does
        // nothing.
        if (nrhs > 0) gather_sx2_matrix_rhs(neq, nrhs, st.perm.span(), X, W.span());
        std::copy(W.span().begin(), W.span().end(), X.begin());
    } else {
        say_product(talk, "* NO pre-permutation");
    }
    if (!inverse || trans) {
        say_product(talk,
                    inverse ? "* mult_sx2_inv_LT (TRSM_LT) transposed" : "* mult_sx2_fact (TRMM_LN) non-transposed");
        stop("Not implemented yet.");
    }
    say_product(talk, "* mult_sx2_inv_LT (TRSM_LN) non-transposed");
    std::int32_t kernel = 0;
    mult_sx2_inv_L_matrix(state_factor(st), nrhs, X, isLDL, ns, st.iszero.span(), kernel);
    if (kernel != 0) return;
    if (postperm) {
        say_product(talk, "* post-permutation of solutions");
        // The nrhs adjacent values of equation j move to block perm(j) of W. W is then copied back
        // over X.
        for (std::int64_t j = 1; j <= neq; ++j)
            std::copy_n(X.begin() + (j - 1) * nrhs, nrhs, W.span().begin() + (st.perm[j - 1] - 1) * nrhs);
        std::copy(W.span().begin(), W.span().end(), X.begin());
    } else {
        say_product(talk, "* NO post-permutation");
    }
    info = info_ok;
}

}  // namespace tallix::kivrapak

// Preconditioned conjugate gradients for a symmetric positive definite A
// (Barrett et al. 1994, "Templates for the Solution of Linear Systems",
// algorithm PCG), with the residual recomputed as b - A x every `period`
// rounds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "itsolve/detail.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"

namespace tallix::itsolve {

namespace {

// Where the two routines differ: the name in their lines and the end report
// (with processor times or without).
struct pcg_road {
    std::string_view routine;
    detail::report_layout layout;
};

template <class Matrix>
solve_record pcg(const Matrix& A, std::span<const double> b, std::span<double> x, const solver_options& settings,
                 std::optional<std::int32_t> block_size, std::optional<std::int32_t> verbosity, const pcg_road& road) {
    using detail::dot;
    // Without a verbosity argument the level is 2: at 2 or more each round prints a line, and at 1
    // or more end_solve prints the closing report.
    const std::int32_t verbose = verbosity.value_or(2);
    detail::require_block_size(road.routine, block_size);
    const auto& products = detail::products_of(A, road.routine);
    solver_preconditioner M = detail::build_preconditioner(products, block_size);

    const std::size_t n = detail::order(A);
    std::vector<double> r(n), z(n), p(n), q(n);
    // Every period-th round replaces the recursive update of r with b - A x. For example, period
    // 50 does this in rounds 50 and 100. A period of 0 or less never does.
    const std::int32_t period = settings.residual_period;
    // When the start is zero, A x is zero, so r is b and no product with A is needed.
    if (settings.zero_start) {
        std::fill_n(x.begin(), n, 0.0);
        std::copy_n(b.begin(), n, r.begin());
    } else {
        detail::exact_residual(products, b, x, r);
    }
    // bb scales the convergence measure: rec.measure = r'r / b'b is the squared residual relative
    // to b.
    const double bb = dot(b.first(n), b.first(n));

    detail::round_record rec;
    const bool timed = road.layout == detail::report_layout::timed;
    if (timed) rec.t0 = cpu_seconds_single();
    // Checks zero max_rounds first, then b = 0 or an exact start, before anything is multiplied.
    if (detail::ends_before_first_round(rec, settings.max_rounds, bb, dot(r, r))) {
        // b = 0 is solved by x = 0; an exact start is kept.
        if (rec.end == solve_ending::converged && bb == 0.0) std::fill_n(x.begin(), n, 0.0);
    } else {
        double rho_prev = 0.0;
        // The loop has no bound of its own; ends_after_round stops it at convergence or at
        // max_rounds, and a breakdown breaks out.
        for (std::int32_t k = 1;; ++k) {
            rec.rounds = k;
            apply_solver_preconditioner(M, r, z);
            const double rho = dot(r, z);
            // The first direction is the preconditioned residual itself. Later ones add beta =
            // rho_k / rho_(k-1) times the previous direction, so rho_prev must hold the last
            // round's r'z.
            if (k == 1) {
                std::copy(z.begin(), z.end(), p.begin());
            } else {
                const double beta = rho / rho_prev;
                for (std::size_t i = 0; i < n; ++i) p[i] = beta * p[i] + z[i];
            }
            detail::multiply(products, p, q);
            const double pq = dot(p, q);
            // alpha is left at 0 when p'q is 0, so the division is skipped; the test below then
            // reports the breakdown. A finite rho over a tiny p'q can still give an infinite
            // alpha, which the test also catches.
            const double alpha = pq != 0.0 ? rho / pq : 0.0;
            if (rho == 0.0 || pq == 0.0 || !std::isfinite(alpha)) {
                // r is not zero here: the direction or its curvature vanished.
                print(road.routine, ": breakdown in round ", k);
                rec.end = solve_ending::breakdown;
                break;
            }
            for (std::size_t i = 0; i < n; ++i) x[i] += alpha * p[i];
            if (period > 0 && k % period == 0) {
                detail::exact_residual(products, b, x, r);
            } else {
                for (std::size_t i = 0; i < n; ++i) r[i] -= alpha * q[i];
            }
            const double rr = dot(r, r);
            // bb is not zero here, because b = 0 ended the solve before the loop.
            rec.measure = rr / bb;
            if (verbose >= 2) detail::print_round_line(k, rec.measure);
            if (detail::ends_after_round(settings, rec, rr)) break;
            // rho_prev is updated only after a round that did not end the solve.
            rho_prev = rho;
        }
    }
    // end_solve releases M, reads the end time for timed layouts, prints the report when verbose
    // is at least 1, and warns when max_rounds ran out.
    detail::end_solve(road.routine, rec, M, road.layout, verbose >= 1);
    return rec;
}

}  // namespace

solve_record solve_pcg(const densem& A, std::span<const double> b, std::span<double> x, const solver_options& options,
                       std::optional<std::int32_t> block_size, std::optional<std::int32_t> verbosity) {
    // The dense solve reports processor time per round; the hash-matrix solve below uses the
    // layout without times.
    return pcg(A, b, x, options, block_size, verbosity, {"SOLVE_DENSEM_PCG", detail::report_layout::timed});
}

solve_record solve_pcg(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                       const solver_options& options, std::optional<std::int32_t> block_size,
                       std::optional<std::int32_t> verbosity) {
    if (A.storage == 'f') print("SOLVE_SPARSE_HASHM_PCG: not work Non-Symetric full-stored matrix");
    return pcg(A, b, x, options, block_size, verbosity, {"SOLVE_SPARSE_HASHM_PCG", detail::report_layout::untimed});
}

void SOLVE_DENSEM_PCG(const densem& A, std::span<const double> b, std::span<double> x,
                      std::optional<std::int32_t> block_size, std::optional<std::int32_t> verbosity) {
    // The upper-case entry points take their settings from sparsem::current_solver_options instead
    // of an argument and drop the returned record.
    solve_pcg(A, b, x, sparsem::current_solver_options(), block_size, verbosity);
}

void SOLVE_SPARSE_HASHM_PCG(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                            std::optional<std::int32_t> block_size, std::optional<std::int32_t> verbosity) {
    solve_pcg(A, b, x, sparsem::current_solver_options(), block_size, verbosity);
}

}  // namespace tallix::itsolve

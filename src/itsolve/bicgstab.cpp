// BiCGSTAB (van der Vorst 1992; Barrett et al. 1994, algorithm BiCGSTAB)
// with right preconditioning of p and of the half-step residual s, b as the
// fixed shadow residual, x starting at 0 and the residual recomputed as
// b - A x every 50 rounds.
#include <algorithm>
#include <vector>

#include "itsolve/detail.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"

namespace tallix::itsolve {

namespace {

// Every 50th round (50, 100, ...) the residual is recomputed as b - A x instead of updated by r =
// s - omega t, so rounding drift in the recurrence does not build up.
constexpr std::int32_t bicgstab_residual_period = 50;

// Works for any matrix that detail::products_of accepts. x is set to zero first and, after a
// breakdown, set back to zero. The returned record holds the rounds, the last measure and how the
// solve ended.
template <class Matrix>
solve_record bicgstab(const Matrix& A, std::span<const double> b, std::span<double> x, const solver_options& settings,
                      std::optional<std::int32_t> block_size, std::string_view routine) {
    using detail::dot;
    print("Solving by ", routine);
    detail::require_block_size(routine, block_size);
    const auto& products = detail::products_of(A, routine);
    solver_preconditioner M = detail::build_preconditioner(products, block_size);

    const std::size_t n = detail::order(A);
    // Because x starts at 0, the first residual equals b. The shadow is that first residual, held
    // fixed, so in round 1 rho equals bb.
    const std::span<const double> shadow = b.first(n);
    std::vector<double> r(shadow.begin(), shadow.end()), p(n), p_hat(n), v(n), s(n), s_hat(n), t(n);
    std::fill_n(x.begin(), n, 0.0);
    // Every measure is a squared residual norm divided by bb. For example, rr = 1e-6 with bb = 4
    // gives 2.5e-7.
    const double bb = dot(shadow, shadow);

    detail::round_record rec;
    rec.t0 = cpu_seconds_single();
    // bb is passed twice because with x = 0 the starting squared residual is bb itself.
    if (!detail::ends_before_first_round(rec, settings.max_rounds, bb, bb)) {
        double rho_prev = 0.0, alpha = 0.0, omega = 0.0;
        // A breakdown leaves x at zero instead of the partial iterate.
        const auto breakdown = [&] {
            print("BiCGSAB Fail ");
            std::fill_n(x.begin(), n, 0.0);
            rec.end = solve_ending::breakdown;
        };
        for (std::int32_t k = 1;; ++k) {
            rec.rounds = k;
            const double rho = dot(shadow, r);
            // A zero rho would become rho_prev, and the next beta divides by it.
            if (rho == 0.0) {
                breakdown();
                break;
            }
            if (k == 1) {
                std::copy(r.begin(), r.end(), p.begin());
            } else {
                // rho_prev, alpha and omega are all from round k-1, because rho_prev is set only
                // when a round completes.
                const double beta = (rho / rho_prev) * (alpha / omega);
                for (std::size_t i = 0; i < n; ++i) p[i] = (p[i] - omega * v[i]) * beta + r[i];
            }
            // Right preconditioning: p_hat = M^-1 p and v = A p_hat. x is built from p_hat and
            // s_hat, never from p and s.
            apply_solver_preconditioner(M, p, p_hat);
            detail::multiply(products, p_hat, v);
            const double bv = dot(shadow, v);
            if (bv == 0.0) {
                breakdown();
                break;
            }
            alpha = rho / bv;

            // Half step: s = r - alpha v may already be small enough.
            double ss = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                s[i] = r[i] - alpha * v[i];
                ss += s[i] * s[i];
            }
            rec.measure = ss / bb;
            // If the half step converges, x gets only the alpha p_hat part and the omega step is
            // skipped.
            if (detail::has_converged(settings, rec.measure, ss)) {
                print("round ", k, "   convergence by norms=", rec.measure);
                for (std::size_t i = 0; i < n; ++i) x[i] = alpha * p_hat[i] + x[i];
                rec.end = solve_ending::converged;
                break;
            }

            apply_solver_preconditioner(M, s, s_hat);
            detail::multiply(products, s_hat, t);
            const double tt = dot(t, t);
            // omega = (s,t)/(t,t) minimises |s - omega t|. A zero tt or zero omega stops the
            // solve, since the next beta divides by omega.
            if (tt != 0.0) omega = dot(s, t) / tt;
            if (tt == 0.0 || omega == 0.0) {
                breakdown();
                break;
            }
            for (std::size_t i = 0; i < n; ++i) x[i] = (omega * s_hat[i] + alpha * p_hat[i]) + x[i];
            if (k % bicgstab_residual_period == 0) {
                detail::exact_residual(products, b, x, r);
            } else {
                for (std::size_t i = 0; i < n; ++i) r[i] = s[i] - omega * t[i];
            }
            const double rr = dot(r, r);
            rec.measure = rr / bb;
            detail::print_free_round_line(k, rec.measure);
            // rho_prev advances only when the loop continues.
            if (detail::ends_after_round(settings, rec, rr)) break;
            rho_prev = rho;
        }
    }
    // Convergence, breakdown and the other endings all report through end_solve.
    detail::end_solve(routine, rec, M, detail::report_layout::free, true);
    return rec;
}

}  // namespace

// The overloads differ only in the routine name they pass. The SOLVE_ wrappers use the current
// solver options and discard the record.
solve_record solve_bicgstab(const densem& A, std::span<const double> b, std::span<double> x,
                            const solver_options& options, std::optional<std::int32_t> block_size) {
    return bicgstab(A, b, x, options, block_size, "SOLVE_DENSEM_BiCGSTAB");
}

solve_record solve_bicgstab(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                            const solver_options& options, std::optional<std::int32_t> block_size) {
    return bicgstab(A, b, x, options, block_size, "SOLVE_SPARSE_HASHM_BiCGSTAB");
}

void SOLVE_DENSEM_BiCGSTAB(const densem& A, std::span<const double> b, std::span<double> x,
                           std::optional<std::int32_t> block_size) {
    solve_bicgstab(A, b, x, sparsem::current_solver_options(), block_size);
}

void SOLVE_SPARSE_HASHM_BiCGSTAB(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                                 std::optional<std::int32_t> block_size) {
    solve_bicgstab(A, b, x, sparsem::current_solver_options(), block_size);
}

}  // namespace tallix::itsolve

// Conjugate gradient squared (Sonneveld 1989; Barrett et al. 1994, algorithm
// CGS) with the preconditioner applied to p and to u + q, and b as the
// fixed shadow residual. x starts at 0 and r is only ever updated.
#include <algorithm>
#include <vector>

#include "itsolve/detail.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"

namespace tallix::itsolve {

namespace {

// Runs preconditioned CGS rounds on the products of A, leaving the solution in the first n values
// of x, and returns the rounds, the last measure and how the solve ended.
template <class Matrix>
solve_record cgs(const Matrix& A, std::span<const double> b, std::span<double> x, const solver_options& settings,
                 std::optional<std::int32_t> block_size, std::string_view routine) {
    using detail::dot;
    print("Solving by ", routine);
    detail::require_block_size(routine, block_size);
    const auto& products = detail::products_of(A, routine);
    solver_preconditioner M = detail::build_preconditioner(products, block_size);

    const std::size_t n = detail::order(A);
    // Only the first n values of b are used; at the start they are both the residual and the fixed
    // shadow vector.
    const std::span<const double> shadow = b.first(n);
    // w1 holds p^ = M^-1 p, later q^ = A u^; w2 holds v = A p^, later u^ = M^-1 (u + q).
    std::vector<double> r(shadow.begin(), shadow.end()), u(n), p(n), q(n), w1(n), w2(n);
    // With x at zero, r = b - A x equals b, so no product is needed to form the first residual.
    std::fill_n(x.begin(), n, 0.0);
    const double bb = dot(shadow, shadow);

    detail::round_record rec;
    rec.t0 = cpu_seconds_single();
    // The start residual is b itself, so bb is passed for rr as well; a zero b or a limit below 1
    // ends the solve here.
    if (!detail::ends_before_first_round(rec, settings.max_rounds, bb, bb)) {
        double rho_prev = 0.0;
        // Puts x back to zero so that a breakdown never returns a partial iterate; each caller
        // breaks right after it.
        const auto breakdown = [&] {
            print("CGS Fail ");
            std::fill_n(x.begin(), n, 0.0);
            rec.end = solve_ending::breakdown;
        };
        for (std::int32_t k = 1;; ++k) {
            rec.rounds = k;
            const double rho = dot(shadow, r);
            // A zero rho would become the divisor of beta in the next round.
            if (rho == 0.0) {
                breakdown();
                break;
            }
            if (k == 1) {
                std::copy(r.begin(), r.end(), u.begin());
                std::copy(u.begin(), u.end(), p.begin());
            } else {
                // Example: rho = 2 and rho_prev = 4 give beta = 0.5.
                const double beta = rho / rho_prev;
                for (std::size_t i = 0; i < n; ++i) u[i] = r[i] + beta * q[i];
                // p = u + beta (q + beta p), updated in place because each p[i] is read before it
                // is written.
                for (std::size_t i = 0; i < n; ++i) p[i] = (beta * p[i] + q[i]) * beta + u[i];
            }
            apply_solver_preconditioner(M, p, w1);
            detail::multiply(products, w1, w2);
            const double bv = dot(shadow, w2);
            if (bv == 0.0) {
                breakdown();
                break;
            }
            const double alpha = rho / bv;
            // q is built from v = A p^ in w2 before w2 is overwritten with u + q.
            for (std::size_t i = 0; i < n; ++i) q[i] = u[i] - alpha * w2[i];
            for (std::size_t i = 0; i < n; ++i) w2[i] = q[i] + u[i];
            // In place: y may be v itself.
            apply_solver_preconditioner(M, w2, w2);
            for (std::size_t i = 0; i < n; ++i) x[i] = alpha * w2[i] + x[i];
            // w1 is free again, since p^ is no longer needed, and now takes q^ = A u^.
            detail::multiply(products, w2, w1);
            double rr = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                // The residual is only updated, never recomputed, and r.r is summed in the same
                // pass.
                r[i] -= alpha * w1[i];
                rr += r[i] * r[i];
            }
            // bb is nonzero here, because a zero b ends the solve before round 1; for example rr =
            // 1e-8 and bb = 1 give the measure 1e-8.
            rec.measure = rr / bb;
            detail::print_free_round_line(k, rec.measure);
            if (detail::ends_after_round(settings, rec, rr)) break;
            // rho is kept only when another round follows.
            rho_prev = rho;
        }
    }
    detail::end_solve(routine, rec, M, detail::report_layout::free, true);
    return rec;
}

}  // namespace

solve_record solve_cgs(const densem& A, std::span<const double> b, std::span<double> x,
                       const solver_options& options, std::optional<std::int32_t> block_size) {
    return cgs(A, b, x, options, block_size, "SOLVE_DENSEM_CGS");
}

solve_record solve_cgs(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                       const solver_options& options, std::optional<std::int32_t> block_size) {
    return cgs(A, b, x, options, block_size, "SOLVE_SPARSE_HASHM_CGS");
}

void SOLVE_DENSEM_CGS(const densem& A, std::span<const double> b, std::span<double> x,
                      std::optional<std::int32_t> block_size) {
    // Reads the sparse module's settings once for this call and discards the record.
    solve_cgs(A, b, x, sparsem::current_solver_options(), block_size);
}

void SOLVE_SPARSE_HASHM_CGS(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                            std::optional<std::int32_t> block_size) {
    solve_cgs(A, b, x, sparsem::current_solver_options(), block_size);
}

}  // namespace tallix::itsolve

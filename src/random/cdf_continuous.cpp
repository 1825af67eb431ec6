// Drivers of the continuous distributions: beta, chi-square, noncentral
// chi-square, F, noncentral F, gamma, normal and t.
#include <cfloat>
#include <cmath>
#include <span>

#include "random/beta_ratio.h"
#include "random/cdf.h"
#include "random/cumulative.h"
#include "random/detail.h"
#include "random/gamma_ratio.h"
#include "random/normal_kernels.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

// The largest double below 1, the upper limit of p in the noncentral drivers.
constexpr double below_one = 1.0 - DBL_EPSILON / 2.0;
// These are the step-out search limits for positive parameters. search_tiny keeps a shape or
// degrees of freedom strictly above 0.
constexpr double search_huge = 1.0e300;
constexpr double search_tiny = 1.0e-300;

}  // namespace

// The parameter checks run in argument order, skipping the sought one. The two sum tests run last,
// so a range failure takes precedence over a sum failure.
void cdf_beta(std::int32_t which, double& p, double& q, double& x, double& y, double& a, double& b,
              std::int32_t& status, double& bound) {
    if (detail::fails_which(which, 4, status, bound)) return;
    // When p and q are sought (which = 1) they are outputs, so their values are not checked.
    if (which != 1 &&
        (detail::fails_closed(p, 0.0, 1.0, -2, status, bound) || detail::fails_closed(q, 0.0, 1.0, -3, status, bound)))
        return;
    // x and y are checked together and skipped together, because which = 2 computes both of them.
    if (which != 2 &&
        (detail::fails_closed(x, 0.0, 1.0, -4, status, bound) || detail::fails_closed(y, 0.0, 1.0, -5, status, bound)))
        return;
    if (which != 3 && detail::fails_above(a, 0.0, -6, status, bound)) return;
    if (which != 4 && detail::fails_above(b, 0.0, -7, status, bound)) return;
    // With which = 2, x and y are outputs, so only p + q is tested. With which = 1, only x + y is
    // tested.
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    if (which != 2 && detail::fails_sum(x, y, 4, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_beta(x, y, a, b, p, q);
        return;
    }
    // The lambda captures by reference, so each evaluation sees the value the search has just
    // written into x, y, a or b.
    const auto cum_at = [&](double& cum, double& ccum) { cum_beta(x, y, a, b, cum, ccum); };
    if (which == 2) {
        // pair_search moves x or y (whichever belongs to the smaller tail) over [0, 1] and keeps
        // the other at 1 minus it. The bound reported is then 0 or 1.
        detail::set_search_status(detail::pair_search(x, y, p, q, cum_at), 0.0, 1.0, status, bound);
        return;
    }
    // The reference lets one search serve both shapes. The search writes its trial values straight
    // into a or b.
    double& shape = which == 3 ? a : b;
    detail::set_search_status(detail::invr_search(shape, 5.0, search_tiny, search_huge, p <= q, p, q, cum_at),
                              search_tiny, search_huge, status, bound);
}

// The sum test runs after the x and df checks. A ratio failure sets status 10 and leaves bound
// unchanged.
void cdf_chisquare(std::int32_t which, double& p, double& q, double& x, double& df, std::int32_t& status,
                   double& bound) {
    if (detail::fails_which(which, 3, status, bound)) return;
    // q must be above 0, so p = 1 with q = 0 is rejected with status -3. The search could not
    // match an upper tail of exactly 0.
    if (which != 1 && (detail::fails_closed(p, 0.0, 1.0, -2, status, bound) ||
                       detail::fails_open_low(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 2 && detail::fails_at_least(x, 0.0, -4, status, bound)) return;
    if (which != 3 && detail::fails_above(df, 0.0, -5, status, bound)) return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_chisquare(x, df, p, q);
        // The gamma ratio marks a failure with 2 in its first result, so any p above 1.5 means
        // cum_gamma reported an error rather than a probability.
        if (p > 1.5) status = 10;
        return;
    }
    const auto cum_at = [&](double& cum, double& ccum) { cum_chisquare(x, df, cum, ccum); };
    if (which == 2) {
        // The point starts at 5 and may range down to 0 inclusive, since a chi-square point of 0
        // is valid.
        detail::set_search_status(detail::invr_search(x, 5.0, 0.0, search_huge, p <= q, p, q, cum_at), 0.0, search_huge,
                                  status, bound);
    } else {
        detail::set_search_status(detail::invr_search(df, 5.0, search_tiny, search_huge, p <= q, p, q, cum_at),
                                  search_tiny, search_huge, status, bound);
    }
}

// Neither q nor either sum is checked: q is never read on the search path, and with which = 1 it
// is only an output.
void cdf_noncentral_chisquare(std::int32_t which, double& p, double& q, double& x, double& df, double& pnonc,
                              std::int32_t& status, double& bound) {
    if (detail::fails_which(which, 4, status, bound)) return;
    // p may not reach 1, because the searches match the lower tail directly and a target of
    // exactly 1 is excluded.
    if (which != 1 && detail::fails_closed(p, 0.0, below_one, -2, status, bound)) return;
    if (which != 2 && detail::fails_at_least(x, 0.0, -4, status, bound)) return;
    if (which != 3 && detail::fails_above(df, 0.0, -5, status, bound)) return;
    if (which != 4 && detail::fails_at_least(pnonc, 0.0, -6, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_noncentral_chisquare(x, df, pnonc, p, q);
        return;
    }
    // The lower tail is matched to p whatever q is.
    const auto cum_at = [&](double& cum, double& ccum) { cum_noncentral_chisquare(x, df, pnonc, cum, ccum); };
    // lower is fixed to true, so each search drives cum - p to zero, even when p is near 1.
    if (which == 2) {
        detail::set_search_status(detail::invr_search(x, 5.0, 0.0, search_huge, true, p, q, cum_at), 0.0, search_huge,
                                  status, bound);
    } else if (which == 3) {
        detail::set_search_status(detail::invr_search(df, 5.0, search_tiny, search_huge, true, p, q, cum_at),
                                  search_tiny, search_huge, status, bound);
    } else {
        // The noncentrality is searched from 5 within [0, 1e4].
        detail::set_search_status(detail::invr_search(pnonc, 5.0, 0.0, 1.0e4, true, p, q, cum_at), search_tiny, 1.0e4,
                                  status, bound);
    }
}

// This follows the same check order as the chi-square driver. Two numerator and denominator
// degrees of freedom are checked in turn, and q must be positive.
void cdf_f(std::int32_t which, double& p, double& q, double& f, double& dfn, double& dfd, std::int32_t& status,
           double& bound) {
    if (detail::fails_which(which, 4, status, bound)) return;
    if (which != 1 && (detail::fails_closed(p, 0.0, 1.0, -2, status, bound) ||
                       detail::fails_open_low(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 2 && detail::fails_at_least(f, 0.0, -4, status, bound)) return;
    if (which != 3 && detail::fails_above(dfn, 0.0, -5, status, bound)) return;
    if (which != 4 && detail::fails_above(dfd, 0.0, -6, status, bound)) return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_f(f, dfn, dfd, p, q);
        return;
    }
    const auto cum_at = [&](double& cum, double& ccum) { cum_f(f, dfn, dfd, cum, ccum); };
    if (which == 2) {
        detail::set_search_status(detail::invr_search(f, 5.0, 0.0, search_huge, p <= q, p, q, cum_at), 0.0, search_huge,
                                  status, bound);
    } else {
        // A single search serves both degrees of freedom, writing into whichever one the reference
        // names.
        double& sought = which == 3 ? dfn : dfd;
        detail::set_search_status(detail::invr_search(sought, 5.0, search_tiny, search_huge, p <= q, p, q, cum_at),
                                  search_tiny, search_huge, status, bound);
    }
}

void cdf_noncentral_f(std::int32_t which, double& p, double& q, double& f, double& dfn, double& dfd, double& pnonc,
                      std::int32_t& status, double& bound) {
    if (detail::fails_which(which, 5, status, bound)) return;
    if (which != 1 && detail::fails_closed(p, 0.0, below_one, -2, status, bound)) return;
    if (which != 2 && detail::fails_at_least(f, 0.0, -4, status, bound)) return;
    if (which != 3 && detail::fails_above(dfn, 0.0, -5, status, bound)) return;
    if (which != 4 && detail::fails_above(dfd, 0.0, -6, status, bound)) return;
    if (which != 5 && detail::fails_at_least(pnonc, 0.0, -7, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_noncentral_f(f, dfn, dfd, pnonc, p, q);
        return;
    }
    // The lower tail is matched to p whatever q is.
    const auto cum_at = [&](double& cum, double& ccum) { cum_noncentral_f(f, dfn, dfd, pnonc, cum, ccum); };
    if (which == 2) {
        detail::set_search_status(detail::invr_search(f, 5.0, 0.0, search_huge, true, p, q, cum_at), 0.0, search_huge,
                                  status, bound);
    } else if (which == 5) {
        detail::set_search_status(detail::invr_search(pnonc, 5.0, 0.0, 1.0e4, true, p, q, cum_at), 0.0, 1.0e4, status,
                                  bound);
    } else {
        // This is the same shared search as in cdf_f, with the lower tail fixed as in the other
        // noncentral branches.
        double& sought = which == 3 ? dfn : dfd;
        detail::set_search_status(detail::invr_search(sought, 5.0, search_tiny, search_huge, true, p, q, cum_at),
                                  search_tiny, search_huge, status, bound);
    }
}

// P depends only on x * scale and the shape. For that reason the point and the scale have closed
// forms, and only the shape needs a search.
void cdf_gamma(std::int32_t which, double& p, double& q, double& x, double& shape, double& scale, std::int32_t& status,
               double& bound) {
    if (detail::fails_which(which, 4, status, bound)) return;
    if (which != 1 && (detail::fails_closed(p, 0.0, 1.0, -2, status, bound) ||
                       detail::fails_open_low(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 2 && detail::fails_at_least(x, 0.0, -4, status, bound)) return;
    if (which != 3 && detail::fails_above(shape, 0.0, -5, status, bound)) return;
    if (which != 4 && detail::fails_above(scale, 0.0, -6, status, bound)) return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    status = 0;
    if (which == 1) {
        // The density is proportional to e^(-scale x), so scale multiplies x: x = 0.5 with scale =
        // 4 is evaluated as the unit-scale point 2.
        cum_gamma(x * scale, shape, p, q);
        if (p > 1.5) status = 10;
        return;
    }
    if (which == 3) {
        // The product x * scale does not change during the shape search, so it is formed once
        // before the search starts.
        const double xs = x * scale;
        const auto cum_at = [&](double& cum, double& ccum) { cum_gamma(xs, shape, cum, ccum); };
        detail::set_search_status(detail::invr_search(shape, 5.0, search_tiny, search_huge, p <= q, p, q, cum_at),
                                  search_tiny, search_huge, status, bound);
        return;
    }
    // The point or the scale in closed form from the inverse of P(shape, .).
    // A quotient that is not a finite positive number (the point: finite)
    // leaves the sought argument unchanged with a status.
    if (which == 4 && x == 0.0) {
        // The scale comes from dividing by x, so x = 0 is reported as an out-of-range fourth
        // argument with bound 0, even though x = 0 passed the range check.
        status = -4;
        bound = 0.0;
        return;
    }
    double xx = 0.0;
    std::int32_t ierr = 0;
    // xx receives the unit-scale point whose lower tail is p, and a negative ierr marks failure.
    gamma_ratio_inverse(shape, xx, -1.0, p, q, ierr);
    if (ierr < 0) {
        status = 10;
        return;
    }
    // From x * scale = xx, x = xx / scale or scale = xx / x. For example, xx = 2 with scale = 4
    // gives x = 0.5, and xx = 2 with x = 0.5 gives scale = 4.
    const double quotient = which == 2 ? xx / scale : xx / x;
    if (!std::isfinite(quotient)) {
        status = 2;
        bound = DBL_MAX;
    } else if (which == 4 && quotient == 0.0) {
        status = 1;
        bound = 0.0;
    } else if (which == 2) {
        x = quotient;
    } else {
        scale = quotient;
    }
}

// Both p and q must lie strictly inside (0, 1], because the inverse is taken in closed form. p = 0
// or q = 0 fails with bound 0.
void cdf_normal(std::int32_t which, double& p, double& q, double& x, double& mean, double& sd, std::int32_t& status,
                double& bound) {
    if (detail::fails_which(which, 4, status, bound)) return;
    if (which != 1 && (detail::fails_open_low(p, 0.0, 1.0, -2, status, bound) ||
                       detail::fails_open_low(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 2 && detail::fails_finite(x, -4, status, bound)) return;
    if (which != 3 && detail::fails_finite(mean, -5, status, bound)) return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    // sd is checked after the p + q test, so a bad sum is reported before a bad sd.
    if (which != 4 && detail::fails_above(sd, 0.0, -6, status, bound)) return;
    status = 0;
    if (which == 1) {
        // Standardizing reduces every mean and sd to the unit normal.
        cum_normal((x - mean) / sd, p, q);
        return;
    }
    // z is the standard normal quantile with lower tail p. For example, p = 0.975 gives z ≈ 1.96.
    const double z = inverse_normal(p, q);
    if (which == 2) {
        // With mean 10, sd 2 and p = 0.975, x ≈ 10 + 2 * 1.96 = 13.92.
        x = sd * z + mean;
    } else if (which == 3) {
        mean = x - sd * z;
    } else if (std::fmin(p, q) == 0.5 || z == 0.0) {
        // p = 0.5 fixes x = mean and leaves sd free (the iteration on the
        // tail 0.5 ends at its start, a rounding-level z).
        status = -2;
        bound = 0.5;
    } else {
        // Inverting x = mean + sd * z gives sd = (x - mean) / z. For example, x = 13.92, mean 10
        // and z = 1.96 give sd ≈ 2. When x - mean and z have opposite signs, s is 0 or below, and
        // this is reported with status 1.
        const double s = (x - mean) / z;
        if (!std::isfinite(s)) {
            status = 2;
            bound = DBL_MAX;
        } else if (s <= 0.0) {
            status = 1;
            bound = 0.0;
        } else {
            sd = s;
        }
    }
}

// The expansion is sum = z + Σ P_i(z²) z / (D_i df^i) for i = 1..4, taken with z = |z|; the sign
// is restored by p at the end. For df = 10 and p = 0.975, the first term is (1 + 3.84) * 1.96 / 40
// ≈ 0.237, which moves 1.96 toward the t quantile.
double t_start_value(double p, double q, double df) {
    // Coefficients of P_i(u), lowest power first, and the denominators D_i.
    constexpr double p1[2] = {1.0, 1.0};
    constexpr double p2[3] = {3.0, 16.0, 5.0};
    constexpr double p3[4] = {-15.0, 17.0, 19.0, 3.0};
    constexpr double p4[5] = {-945.0, -1920.0, 1482.0, 776.0, 79.0};
    constexpr double denom[4] = {4.0, 96.0, 384.0, 92160.0};
    const std::span<const double> poly[4] = {p1, p2, p3, p4};
    // The absolute value keeps every term positive, and the final line applies the sign.
    const double z = std::abs(inverse_normal(p, q));
    const double zz = z * z;
    double sum = z;
    double denpow = 1.0;
    for (int i = 0; i < 4; ++i) {
        const double term = eval_polynomial(poly[i], zz) * z;
        // denpow holds df^(i+1) at the i-th term, which supplies the growing powers of 1/df.
        denpow *= df;
        sum += term / (denpow * denom[i]);
    }
    // p ≥ 0.5 corresponds to a point at or above the median 0, so the positive quantile is
    // returned.
    return p >= 0.5 ? sum : -sum;
}

void cdf_t(std::int32_t which, double& p, double& q, double& t, double& df, std::int32_t& status, double& bound) {
    if (detail::fails_which(which, 3, status, bound)) return;
    if (which != 1 && (detail::fails_open_low(p, 0.0, 1.0, -2, status, bound) ||
                       detail::fails_open_low(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 2 && detail::fails_finite(t, -4, status, bound)) return;
    // df = +infinity is the normal distribution, the limit cum_t takes.
    if (which != 3 && detail::fails_open_low(df, 0.0, HUGE_VAL, -5, status, bound)) return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_t(t, df, p, q);
        return;
    }
    const auto cum_at = [&](double& cum, double& ccum) { cum_t(t, df, cum, ccum); };
    if (which == 2) {
        // With a tiny df the expansion overflows (or gives 0/0 at p = 0.5):
        // the search then starts from the limit, or from 0, inside its range.
        double start = t_start_value(p, q, df);
        // This covers the 0/0 case at p = 0.5, where the symmetric answer 0 is also the start.
        if (std::isnan(start)) start = 0.0;
        // The search requires a start inside [-1e300, 1e300], so an overflowing expansion is
        // clamped to the nearer limit.
        start = std::fmin(std::fmax(start, -search_huge), search_huge);
        detail::set_search_status(detail::invr_search(t, start, -search_huge, search_huge, p <= q, p, q, cum_at),
                                  -search_huge, search_huge, status, bound);
    } else {
        // The df search uses a smaller upper limit of 1e10 and starts at 5.
        detail::set_search_status(detail::invr_search(df, 5.0, search_tiny, 1.0e10, p <= q, p, q, cum_at), search_tiny,
                                  1.0e10, status, bound);
    }
}

}  // namespace tallix::random

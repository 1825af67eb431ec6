// The eight stand-alone distribution functions on the incomplete ratios.
#include "random/cumulative.h"

#include <cmath>
#include <cstdint>

#include "random/beta_ratio.h"
#include "random/detail.h"
#include "random/gamma_ratio.h"
#include "random/normal_kernels.h"

namespace tallix::random {

// x ≤ 0 and y ≤ 0 are settled before the ratio is called. Any other failure shows only through the
// P = Q = 0 marks the ratio writes, because ierr is not passed on.
void cum_beta(double x, double y, double a, double b, double& p, double& q) {
    if (x <= 0.0) {
        p = 0.0;
        q = 1.0;
        return;
    }
    if (y <= 0.0) {
        p = 1.0;
        q = 0.0;
        return;
    }
    std::int32_t ierr = 0;
    beta_ratio(a, b, x, y, p, q, ierr);
}

// s ≥ n covers all the mass. Otherwise P(X ≤ s) = 1 - I_pr(s + 1, n - s), so the beta results are
// swapped into q and p. For example, s = 2 and n = 5 call cum_beta(pr, ompr, 3, 3, q, p).
void cum_binomial(double s, double n, double pr, double ompr, double& p, double& q) {
    if (!(s < n)) {
        p = 1.0;
        q = 0.0;
        return;
    }
    cum_beta(pr, ompr, s + 1.0, n - s, q, p);
}

namespace detail {

// For f = 2, dfn = 3 and dfd = 4: prod = 6, dsum = 10, and dfd_share = 0.4, which is not above
// 0.5, so dfn_share = 0.6. Had dfd_share been above 0.5, the smaller dfn share would have been
// computed first.
void f_beta_arguments(double f, double dfn, double dfd, double& dfd_share, double& dfn_share) {
    const double prod = dfn * f;
    const double dsum = dfd + prod;
    dfd_share = dfd / dsum;
    if (dfd_share > 0.5) {
        dfn_share = prod / dsum;
        dfd_share = 0.5 + (0.5 - dfn_share);
    } else {
        dfn_share = 0.5 + (0.5 - dfd_share);
    }
}

}  // namespace detail

// The chi-square distribution with df degrees of freedom is the unit-scale gamma with shape df/2,
// evaluated at x/2.
void cum_chisquare(double x, double df, double& p, double& q) { cum_gamma(0.5 * x, 0.5 * df, p, q); }

void cum_f(double f, double dfn, double dfd, double& p, double& q) {
    if (f <= 0.0) {
        p = 0.0;
        q = 1.0;
        return;
    }
    double xx = 0.0, yy = 0.0;
    detail::f_beta_arguments(f, dfn, dfd, xx, yy);
    std::int32_t ierr = 0;
    // The lower beta tail at the dfd share, with shapes dfd/2 and dfn/2, is the upper F tail, so
    // the results go to q and then p.
    beta_ratio(0.5 * dfd, 0.5 * dfn, xx, yy, q, p, ierr);
}

void cum_gamma(double x, double a, double& p, double& q) {
    if (x <= 0.0) {
        p = 0.0;
        q = 1.0;
        return;
    }
    // f ≤ 0 and x ≤ 0 return P = 0 before the ratio is called.
    gamma_ratio(a, x, p, q, 0);
}

void cum_negative_binomial(double s, double n, double pr, double ompr, double& p, double& q) {
    // P(at most s failures before the n-th success) = I_pr(n, s + 1).
    cum_beta(pr, ompr, n, s + 1.0, p, q);
}

// P(X ≤ s) equals the upper tail of a chi-square with 2(s + 1) degrees of freedom at 2λ, which is
// why q and p are swapped.
void cum_poisson(double s, double lambda, double& p, double& q) { cum_chisquare(2.0 * lambda, 2.0 * (s + 1.0), q, p); }

void cum_t(double t, double df, double& p, double& q) {
    if (df == HUGE_VAL) {
        cum_normal(t, p, q);
        return;
    }
    // a = I_{df/(df+t²)}(df/2, 1/2) is the two-sided tail P(|T| ≥ |t|), and half of it is the tail
    // beyond t. At t = 0, y = 0 gives a = 1 and oma = 0, so p = q = 0.5.
    const double tt = t * t;
    const double dfptt = df + tt;
    const double xx = df / dfptt;
    const double yy = tt / dfptt;
    double a = 0.0, oma = 0.0;
    cum_beta(xx, yy, 0.5 * df, 0.5, a, oma);
    // The larger tail is oma plus half of a rather than 1 minus the small tail. For example, t =
    // -2 gives p = a/2, and q = oma + a/2.
    if (t <= 0.0) {
        p = 0.5 * a;
        q = oma + p;
    } else {
        q = 0.5 * a;
        p = oma + q;
    }
}

}  // namespace tallix::random

// Noncentral chi-square and noncentral F distribution functions: Poisson
// mixtures of central probabilities (incomplete gamma and beta ratios)
// summed outwards from the term of largest Poisson weight.
#include <cmath>
#include <limits>

#include "random/beta_ratio.h"
#include "random/cumulative.h"
#include "random/detail.h"
#include "random/gamma_ratio.h"

namespace tallix::random {

namespace {

// Forwards (more degrees of freedom) a sum has converged when it is
// negligible or its last term is. Backwards only a negligible term ends it:
// at a small point the terms of fewer degrees of freedom grow, so a partial
// sum that is still negligible says nothing of the terms to come.
bool forward_sum_done(double sum, double term, double rel) { return sum < 1.0e-20 || term < rel * sum; }

// The central Poisson index m = int(lambda), at least 1, and its weight
// e^-lambda lambda^m / m!.
int central_index(double lambda) {
    const int m = static_cast<int>(lambda);
    return m == 0 ? 1 : m;
}
double poisson_weight(double lambda, int m) {
    return std::exp(m * std::log(lambda) - lambda - log_gamma_stirling(m + 1.0));
}

}  // namespace

void cum_noncentral_chisquare(double x, double df, double pnonc, double& cum, double& ccum) {
    constexpr int max_steps = 1000;
    if (std::isnan(x) || std::isnan(df) || std::isnan(pnonc)) {
        cum = ccum = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (x <= 0.0) {
        cum = 0.0;
        ccum = 1.0;
        return;
    }
    // Infinite degrees of freedom or noncentrality move the whole mass to
    // infinity; an infinite point against them has no limit.
    if (std::isinf(df) || std::isinf(pnonc) || std::isinf(x)) {
        const bool mass_away = std::isinf(df) || std::isinf(pnonc);
        cum = mass_away ? (std::isinf(x) ? std::numeric_limits<double>::quiet_NaN() : 0.0) : 1.0;
        ccum = 0.5 + (0.5 - cum);
        return;
    }
    if (pnonc <= 1.0e-10) {
        gamma_ratio(0.5 * df, 0.5 * x, cum, ccum, 0);
        return;
    }
    const double lambda = 0.5 * pnonc;
    const int m = central_index(lambda);
    const double h = 0.5 * x;
    const double wcent = poisson_weight(lambda, m);
    const double dcent = df + 2.0 * m;
    double pcent = 0.0, qcent = 0.0;
    gamma_ratio(0.5 * dcent, h, pcent, qcent, 0);
    // A = e^-h h^(d/2) / Gamma(1 + d/2): the step between central ratios of
    // neighbouring degrees of freedom.
    const double acent = std::exp(0.5 * dcent * std::log(h) - h - log_gamma_stirling(1.0 + 0.5 * dcent));
    double sum = wcent * pcent;

    // Backwards from the central term.
    double adj = acent, sumadj = 0.0, wt = wcent;
    int i = m;
    for (int steps = 1;; ++steps) {
        adj = adj * ((df + 2.0 * i) / 2.0) / h;
        sumadj += adj;
        wt = wt * i / lambda;
        const double term = wt * (pcent + sumadj);
        sum += term;
        i -= 1;
        if (steps > max_steps || term < 1.0e-5 * sum || i == 0) break;
    }

    // Forwards from the central term.
    adj = acent;
    sumadj = acent;
    wt = wcent;
    i = m;
    for (int steps = 1;; ++steps) {
        wt = wt * lambda / (i + 1.0);
        const double term = wt * (pcent - sumadj);
        sum += term;
        i += 1;
        adj = adj * h / ((df + 2.0 * i) / 2.0);
        sumadj += adj;
        if (steps > max_steps || forward_sum_done(sum, term, 1.0e-5)) break;
    }
    cum = sum;
    ccum = 0.5 + (0.5 - sum);
}

void cum_noncentral_f(double f, double dfn, double dfd, double pnonc, double& cum, double& ccum) {
    // Infinite degrees of freedom lead to other distributions, whose limits
    // are not computed here.
    if (std::isnan(f) || std::isnan(pnonc) || !std::isfinite(dfn) || !std::isfinite(dfd)) {
        cum = ccum = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (f <= 0.0) {
        cum = 0.0;
        ccum = 1.0;
        return;
    }
    // An infinite noncentrality moves the whole mass to infinity.
    if (std::isinf(f) || std::isinf(pnonc)) {
        cum = std::isinf(pnonc) ? (std::isinf(f) ? std::numeric_limits<double>::quiet_NaN() : 0.0) : 1.0;
        ccum = 0.5 + (0.5 - cum);
        return;
    }
    // yy = dfd/(dfd + dfn f) and xx = 1 - yy.
    double xx = 0.0, yy = 0.0;
    detail::f_beta_arguments(f, dfn, dfd, yy, xx);
    std::int32_t ierr = 0;
    if (pnonc < 1.0e-10) {
        beta_ratio(0.5 * dfd, 0.5 * dfn, yy, xx, ccum, cum, ierr);
        return;
    }
    const double lambda = 0.5 * pnonc;
    const int m = central_index(lambda);
    const double wcent = poisson_weight(lambda, m);
    double bd = 0.0, unused = 0.0;
    beta_ratio(0.5 * dfn + m, 0.5 * dfd, xx, yy, bd, unused, ierr);
    double ad = 0.5 * dfn + m;
    double au = ad;
    const double bb = 0.5 * dfd;
    double bu = bd;
    double sum = wcent * bd;

    // Backwards: Td is the term I_x(ad, bb) - I_x(ad + 1, bb).
    double xm = wcent;
    int i = m;
    double td = std::exp(log_gamma_stirling(ad + bb) - log_gamma_stirling(ad + 1.0) - log_gamma_stirling(bb) +
                         ad * std::log(xx) + bb * std::log(yy));
    while (!(xm * bd < 1.0e-4 * sum) && i > 0) {
        xm = xm * i / lambda;
        i -= 1;
        ad -= 1.0;
        td = (ad + 1.0) / ((ad + bb) * xx) * td;
        bd += td;
        sum += xm * bd;
    }

    // Forwards.
    i = m + 1;
    xm = wcent;
    const double lead = au - 1.0 + bb == 0.0 ? 0.0 : log_gamma_stirling(au - 1.0 + bb);
    double tu = std::exp(lead - log_gamma_stirling(au) - log_gamma_stirling(bb) + (au - 1.0) * std::log(xx) +
                         bb * std::log(yy));
    do {
        xm = xm * lambda / i;
        i += 1;
        au += 1.0;
        tu = (au + bb - 2.0) * xx / (au - 1.0) * tu;
        bu -= tu;
        sum += xm * bu;
    } while (!forward_sum_done(sum, xm * bu, 1.0e-4));
    cum = sum;
    ccum = 0.5 + (0.5 - sum);
}

}  // namespace tallix::random

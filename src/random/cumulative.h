// Distribution functions at one point, without search: each reduces its
// distribution to the incomplete beta ratio (beta_ratio.h) or the incomplete
// gamma ratio (gamma_ratio.h) and handles the degenerate arguments first.
//
// P is the lower tail (probability of a value <= the point) and Q = 1 - P,
// computed directly so that a small tail keeps its relative accuracy. Counts
// of the discrete distributions are doubles and need not be whole. Arguments
// the ratios reject give their marks: P = Q = 0 from the beta-based
// routines; 2 in the first result of the gamma ratio (P of cum_gamma and
// cum_chisquare, Q of cum_poisson), the other result then left as it was.
// Pure functions; they may run on any thread.
#pragma once

namespace tallix::random {

// Beta with shapes a and b at x, y = 1 - x.
void cum_beta(double x, double y, double a, double b, double& p, double& q);
// At most s successes in n trials with success probability pr, ompr = 1 - pr.
void cum_binomial(double s, double n, double pr, double ompr, double& p, double& q);
// Chi-square with df degrees of freedom.
void cum_chisquare(double x, double df, double& p, double& q);
// F with dfn (numerator) and dfd (denominator) degrees of freedom.
void cum_f(double f, double dfn, double dfd, double& p, double& q);
// Gamma with shape a and unit scale: P(a, x).
void cum_gamma(double x, double a, double& p, double& q);
// At most s failures before the n-th success, success probability pr.
void cum_negative_binomial(double s, double n, double pr, double ompr, double& p, double& q);
// At most s events of a Poisson distribution with mean lambda.
void cum_poisson(double s, double lambda, double& p, double& q);
// Student's t with df degrees of freedom; df = +infinity is the normal
// distribution.
void cum_t(double t, double df, double& p, double& q);

// The noncentral distributions (noncentral.cpp): Poisson mixtures of central
// probabilities summed outwards from the term of largest weight. cum and
// ccum = 1 - cum. NaN in any argument gives NaN; an infinite noncentrality
// (or chi-square df) puts the whole mass at infinity (cum 0 at a finite
// point), an infinite point takes all of it (cum 1); the F distribution with
// infinite degrees of freedom gives NaN.
// Chi-square with df degrees of freedom and noncentrality pnonc at x.
void cum_noncentral_chisquare(double x, double df, double pnonc, double& cum, double& ccum);
// F with dfn and dfd degrees of freedom and noncentrality pnonc at f.
void cum_noncentral_f(double f, double dfn, double dfd, double pnonc, double& cum, double& ccum);

}  // namespace tallix::random

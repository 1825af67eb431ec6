// Distribution-function drivers: for each of eleven distributions, given all
// but one of the probability p = P(X <= point), its complement q = 1 - p, the
// point and the parameters, the missing one is computed. which = 1 computes
// p and q (by the routines of cumulative.h, gamma_ratio.h, beta_ratio.h and
// normal_kernels.h); which = 2, 3, ... compute the point or a parameter, by
// inverting the distribution function with the searches of root_search.h in
// the smaller tail (to about 1e-8 relative), or in closed form (normal,
// gamma point and scale).
//
// Every argument is in or out depending on which. Drivers never print; the
// outcome is in status, with bound:
//    0  computed (bound unchanged)
//   -1  which out of range (bound 1, or the largest valid which)
//   -k  the k-th argument (which counting as the first) out of range (bound
//       the limit violated)
//    1  the answer lies below the search's lower limit (bound that limit)
//    2  the answer lies above the search's upper limit (bound that limit)
//    3  |p + q - 1| > 3 * 2^-52 (bound 0 when p + q < 0, else 1)
//    4  the same test on x + y or pr + ompr
//   10  the incomplete gamma ratio or its inverse failed (chi-square, gamma)
// Checks run in order: which; p and q unless which = 1; the other arguments
// in their order, skipping the sought one; the p + q test unless which = 1;
// the second sum test unless that pair is sought.
//
// Each driver runs its search on a search object of its own: the drivers
// keep no state and may run from any thread.
#pragma once

#include <cstdint>

namespace tallix::random {

// Beta: which 1 p,q; 2 x and y = 1 - x; 3 a; 4 b.
void cdf_beta(std::int32_t which, double& p, double& q, double& x, double& y, double& a, double& b,
              std::int32_t& status, double& bound);
// Binomial, s successes in n trials, success probability pr, ompr = 1 - pr:
// which 1 p,q; 2 s; 3 n; 4 pr and ompr. n is checked before s.
void cdf_binomial(std::int32_t which, double& p, double& q, double& s, double& n, double& pr, double& ompr,
                  std::int32_t& status, double& bound);
// Chi-square: which 1 p,q; 2 x; 3 df.
void cdf_chisquare(std::int32_t which, double& p, double& q, double& x, double& df, std::int32_t& status,
                   double& bound);
// Noncentral chi-square: which 1 p,q; 2 x; 3 df; 4 pnonc. q is neither
// checked nor used by the searches.
void cdf_noncentral_chisquare(std::int32_t which, double& p, double& q, double& x, double& df, double& pnonc,
                              std::int32_t& status, double& bound);
// F: which 1 p,q; 2 f; 3 dfn; 4 dfd.
void cdf_f(std::int32_t which, double& p, double& q, double& f, double& dfn, double& dfd, std::int32_t& status,
           double& bound);
// Noncentral F: which 1 p,q; 2 f; 3 dfn; 4 dfd; 5 pnonc. q is neither
// checked nor used by the searches.
void cdf_noncentral_f(std::int32_t which, double& p, double& q, double& f, double& dfn, double& dfd, double& pnonc,
                      std::int32_t& status, double& bound);
// Gamma with density proportional to x^(shape-1) e^(-scale x):
// which 1 p,q; 2 x; 3 shape; 4 scale.
void cdf_gamma(std::int32_t which, double& p, double& q, double& x, double& shape, double& scale, std::int32_t& status,
               double& bound);
// Negative binomial, s failures before the n-th success:
// which 1 p,q; 2 s; 3 n; 4 pr and ompr.
void cdf_negative_binomial(std::int32_t which, double& p, double& q, double& s, double& n, double& pr, double& ompr,
                           std::int32_t& status, double& bound);
// Normal: which 1 p,q; 2 x; 3 mean; 4 sd.
void cdf_normal(std::int32_t which, double& p, double& q, double& x, double& mean, double& sd, std::int32_t& status,
                double& bound);
// Poisson: which 1 p,q; 2 s; 3 lambda.
void cdf_poisson(std::int32_t which, double& p, double& q, double& s, double& lambda, std::int32_t& status,
                 double& bound);
// Student's t: which 1 p,q; 2 t; 3 df.
void cdf_t(std::int32_t which, double& p, double& q, double& t, double& df, std::int32_t& status, double& bound);

// Starting value of the t search: the Cornish-Fisher expansion of the t
// quantile around the normal one.
double t_start_value(double p, double q, double df);

}  // namespace tallix::random

// One-pass accumulator of means, variances, covariances, extremes and the
// central moment sums m2, m3, m4 (Welford 1962; Terriberry 2007).
#include <cmath>
#include <limits>

#include "platform/stop.h"
#include "utilities/statistics.h"

namespace tallix::utilities {

// nvar below 1 leaves `acc` unchanged. The extremes start at the most extreme doubles so the first
// observation replaces them. `cov` holds nvar × nvar entries.
void running_stats_init(running_stats& acc, std::int32_t nvar) {
    if (nvar < 1) return;
    const auto n = static_cast<std::size_t>(nvar);
    acc.count = 0;
    acc.nvar = nvar;
    for (std::vector<double>* v : {&acc.mean, &acc.var, &acc.skew, &acc.kurt, &acc.m2, &acc.m3, &acc.m4})
        v->assign(n, 0.0);
    acc.min.assign(n, std::numeric_limits<double>::max());
    acc.max.assign(n, -std::numeric_limits<double>::max());
    acc.cov.assign(n * n, 0.0);
}

// Without a successful init, nvar is below 1 and updates do nothing.
void running_stats_update(running_stats& acc, std::span<const double> x) {
    if (acc.nvar < 1) return;
    const auto nvar = static_cast<std::size_t>(acc.nvar);
    if (x.size() < nvar) stop("running_stats_update: observation shorter than nvar");
    const double n_old = static_cast<double>(acc.count);
    acc.count += 1;
    const double n = static_cast<double>(acc.count);

    // delta: deviation from the old mean; d: from the new one.
    std::vector<double> delta(nvar), d(nvar);
    for (std::size_t k = 0; k < nvar; ++k) {
        delta[k] = x[k] - acc.mean[k];
        const double dn = delta[k] / n;
        acc.mean[k] += dn;
        d[k] = x[k] - acc.mean[k];
        // `var` is the sample variance, updated as (d × delta - var)/(n - 1). Example:
        // observations 1 then 3 give delta 2, d 1 and var 2.
        const double w = d[k] * delta[k] - acc.var[k];
        if (acc.count >= 2) acc.var[k] += w / n_old;
        if (x[k] < acc.min[k]) acc.min[k] = x[k];
        if (x[k] > acc.max[k]) acc.max[k] = x[k];

        // t is delta²(n - 1)/n, the growth of m2, the sum of squared deviations. The m4 and m3
        // updates use the old m2 and m3, so their order matters.
        const double t = delta[k] * n_old * dn;
        const double dn2 = dn * dn;
        acc.m4[k] = (t * ((n - 3) * n + 3) + 6 * acc.m2[k]) * dn2 + (acc.m4[k] - 4 * acc.m3[k] * dn);
        acc.m3[k] = (t * (n - 2) - 3 * acc.m2[k]) * dn + acc.m3[k];
        acc.m2[k] += t;
        // Skewness is √n · m3 / m2^1.5, and kurtosis is n · m4 / m2² - 3, both recomputed on every
        // update.
        acc.skew[k] = std::sqrt(n) / std::sqrt(acc.m2[k] * acc.m2[k] * acc.m2[k]) * acc.m3[k];
        acc.kurt[k] = acc.m4[k] * n / (acc.m2[k] * acc.m2[k]) - 3;
    }
    // Same update as `var`, using the old-mean deviation of i and the new-mean deviation of j, so
    // the diagonal matches `var`. Entry (i, j) is stored at j × nvar + i.
    if (acc.count >= 2)
        for (std::size_t j = 0; j < nvar; ++j)
            for (std::size_t i = 0; i < nvar; ++i) {
                double& c = acc.cov[j * nvar + i];
                c += (delta[i] * d[j] - c) / n_old;
            }
}

// Resets every field to its default, which frees the vectors.
void running_stats_free(running_stats& acc) { acc = running_stats{}; }

}  // namespace tallix::utilities

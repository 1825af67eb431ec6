// Drivers of the discrete distributions: binomial, negative binomial and
// Poisson. Counts are doubles and are searched as continuous quantities.
#include <algorithm>

#include "random/cdf.h"
#include "random/cumulative.h"
#include "random/detail.h"

namespace tallix::random {

namespace {

// This is the upper search limit for counts, the Poisson mean and the binomial trial count.
constexpr double count_huge = 1.0e300;

}  // namespace

// n is checked before s because the range of s, [0, n], depends on n.
void cdf_binomial(std::int32_t which, double& p, double& q, double& s, double& n, double& pr, double& ompr,
                  std::int32_t& status, double& bound) {
    if (detail::fails_which(which, 4, status, bound)) return;
    if (which != 1 &&
        (detail::fails_closed(p, 0.0, 1.0, -2, status, bound) || detail::fails_closed(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 3 && detail::fails_above(n, 0.0, -5, status, bound)) return;
    // When n is sought, s has no upper limit yet, so it only has to be non-negative and finite.
    if (which == 3 && detail::fails_at_least(s, 0.0, -4, status, bound)) return;
    // This branch runs only for which = 1 or 4; with which = 2, s is the output and goes
    // unchecked.
    if (which != 2 && which != 3 && detail::fails_closed(s, 0.0, n, -4, status, bound)) return;
    if (which != 4 && (detail::fails_closed(pr, 0.0, 1.0, -6, status, bound) ||
                       detail::fails_closed(ompr, 0.0, 1.0, -7, status, bound)))
        return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    // The second sum test applies to pr + ompr, with status 4. It is skipped when that pair is
    // sought.
    if (which != 4 && detail::fails_sum(pr, ompr, 4, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_binomial(s, n, pr, ompr, p, q);
        return;
    }
    const auto cum_at = [&](double& cum, double& ccum) { cum_binomial(s, n, pr, ompr, cum, ccum); };
    // The success probability is found as the pair (pr, ompr), moving whichever member belongs to
    // the smaller tail. The count search instead starts at min(5, n) within [0, n], so the
    // reported limits are 0 and n.
    if (which == 4) {
        detail::set_search_status(detail::pair_search(pr, ompr, p, q, cum_at), 0.0, 1.0, status, bound);
    } else if (which == 2) {
        // The search must start inside [0, n], also for n below 5.
        detail::set_search_status(detail::invr_search(s, std::min(5.0, n), 0.0, n, p <= q, p, q, cum_at), 0.0, n,
                                  status, bound);
    } else {
        // The trial count searches from 5 over [1e-300, 1e300].
        detail::set_search_status(detail::invr_search(n, 5.0, 1.0e-300, count_huge, p <= q, p, q, cum_at), 1.0e-300,
                                  count_huge, status, bound);
    }
}

// Unlike the binomial driver, n only has to be at least 0, and q must be positive.
void cdf_negative_binomial(std::int32_t which, double& p, double& q, double& s, double& n, double& pr, double& ompr,
                           std::int32_t& status, double& bound) {
    if (detail::fails_which(which, 4, status, bound)) return;
    if (which != 1 && (detail::fails_closed(p, 0.0, 1.0, -2, status, bound) ||
                       detail::fails_open_low(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 2 && detail::fails_at_least(s, 0.0, -4, status, bound)) return;
    if (which != 3 && detail::fails_at_least(n, 0.0, -5, status, bound)) return;
    if (which != 4 && (detail::fails_closed(pr, 0.0, 1.0, -6, status, bound) ||
                       detail::fails_closed(ompr, 0.0, 1.0, -7, status, bound)))
        return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    if (which != 4 && detail::fails_sum(pr, ompr, 4, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_negative_binomial(s, n, pr, ompr, p, q);
        return;
    }
    const auto cum_at = [&](double& cum, double& ccum) { cum_negative_binomial(s, n, pr, ompr, cum, ccum); };
    if (which == 4) {
        // As in the binomial driver, this returns early so the count search below only sees which
        // = 2 or 3.
        detail::set_search_status(detail::pair_search(pr, ompr, p, q, cum_at), 0.0, 1.0, status, bound);
        return;
    }
    // One search serves both s and n, writing its trial values through this reference.
    double& sought = which == 2 ? s : n;
    detail::set_search_status(detail::invr_search(sought, 5.0, 0.0, count_huge, p <= q, p, q, cum_at), 0.0, count_huge,
                              status, bound);
}

// Both s and lambda may be 0. q must be positive, as in the other drivers whose searches cannot
// reach an upper tail of 0.
void cdf_poisson(std::int32_t which, double& p, double& q, double& s, double& lambda, std::int32_t& status,
                 double& bound) {
    if (detail::fails_which(which, 3, status, bound)) return;
    if (which != 1 && (detail::fails_closed(p, 0.0, 1.0, -2, status, bound) ||
                       detail::fails_open_low(q, 0.0, 1.0, -3, status, bound)))
        return;
    if (which != 2 && detail::fails_at_least(s, 0.0, -4, status, bound)) return;
    if (which != 3 && detail::fails_at_least(lambda, 0.0, -5, status, bound)) return;
    if (which != 1 && detail::fails_sum(p, q, 3, status, bound)) return;
    status = 0;
    if (which == 1) {
        cum_poisson(s, lambda, p, q);
        return;
    }
    const auto cum_at = [&](double& cum, double& ccum) { cum_poisson(s, lambda, cum, ccum); };
    // A single count search finds either s or lambda, starting at 5 over [0, 1e300].
    double& sought = which == 2 ? s : lambda;
    detail::set_search_status(detail::invr_search(sought, 5.0, 0.0, count_huge, p <= q, p, q, cum_at), 0.0, count_huge,
                              status, bound);
}

}  // namespace tallix::random

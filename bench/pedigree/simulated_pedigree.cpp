/*
 * Builds a fixed-seed pedigree of n animals (index 0 unused) in 20 birth-order cohorts, odd
 * numbers male. Each cohort first chooses its breeding males into two weighted sire pools, one
 * with heavy-tailed weights and one with equal weights. From cohort 1 on, each animal gets a dam
 * drawn uniformly from the females of up to five earlier cohorts and a sire drawn from one pool of
 * up to four earlier cohorts, 0 standing for unknown. Since both come from earlier cohorts,
 * parents always carry smaller numbers than their progeny.
 */
#include "simulated_pedigree.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tallix::pedigreesub::bench {

namespace {

constexpr std::int32_t cohorts = 20;
constexpr std::int32_t dam_ages = 5;   // dams from the previous five cohorts
constexpr std::int32_t sire_ages = 4;  // sires from the previous four cohorts

// Sires kept from one cohort, with cumulative weights for drawing them.
struct sire_pool {
    std::vector<std::int32_t> ids;
    std::vector<double> cumulative;
    // Draws u in [0, total weight) and takes the first cumulative weight above it: with weights 1
    // and 3 (cumulative 1, 4), u = 2.5 picks the second sire. As u stays below the last cumulative
    // value, the index stays in range.
    std::int32_t draw(std::mt19937_64& rng) const {
        std::uniform_real_distribution<double> u(0.0, cumulative.back());
        return ids[static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u(rng)) -
                                            cumulative.begin())];
    }
};

}  // namespace

std::vector<parents> simulated_pedigree(std::int32_t n) {
    std::mt19937_64 rng(20240923);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<parents> ped(static_cast<std::size_t>(n) + 1);
    const std::int32_t cohort_size = n / cohorts;
    auto first_of = [&](std::int32_t c) { return 1 + c * cohort_size; };
    // The last cohort takes the remainder of n / 20: with n = 1,000,005 the cohort size is 50,000
    // and cohort 19 runs from 950,001 to 1,000,005.
    auto last_of = [&](std::int32_t c) { return c == cohorts - 1 ? n : (c + 1) * cohort_size; };
    auto is_male = [](std::int32_t a) { return (a & 1) == 1; };

    std::vector<sire_pool> ai(cohorts), natural(cohorts);
    for (std::int32_t c = 0; c < cohorts; ++c) {
        // Breeding males of this cohort (chosen now; they breed from the next cohort on).
        for (std::int32_t a = first_of(c); a <= last_of(c); ++a) {
            if (!is_male(a)) continue;
            const double r = u(rng);
            // One draw splits the males: below 0.0005 into the heavy-tailed pool (0.05%), from
            // 0.0005 to 0.0205 into the equal-weight pool (2%).
            if (r < 0.0005) {
                ai[c].ids.push_back(a);
                // Pareto family sizes: a few sires take a large share.
                const double w = std::pow(1.0 - u(rng), -1.0 / 1.2);
                ai[c].cumulative.push_back((ai[c].cumulative.empty() ? 0.0 : ai[c].cumulative.back()) + w);
            } else if (r < 0.0205) {
                natural[c].ids.push_back(a);
                // The running count as cumulative weight gives every sire of this pool weight 1.
                natural[c].cumulative.push_back(static_cast<double>(natural[c].ids.size()));
            }
        }
        if (c == 0) continue;  // founders
        for (std::int32_t a = first_of(c); a <= last_of(c); ++a) {
            // Skipped for the cohort's first animal so that a - 1 is in the same cohort and
            // already has parents.
            if (a > first_of(c) && u(rng) < 0.02) {
                ped[a] = ped[a - 1];
                continue;
            }
            const std::int32_t oldest_dam = std::max(0, c - dam_ages);
            const std::int32_t oldest_sire = std::max(0, c - sire_ages);
            // A dam: a female of the previous cohorts.
            std::int32_t dam = 0;
            if (u(rng) >= 0.005) {
                const std::int32_t lo = first_of(oldest_dam), hi = last_of(c - 1);
                do {
                    // u lies in [0, 1), so dam stays within lo..hi; odd (male) numbers are drawn
                    // again.
                    dam = lo + static_cast<std::int32_t>(u(rng) * (hi - lo + 1));
                } while (is_male(dam));
            }
            std::int32_t sire = 0;
            if (u(rng) >= 0.005) {
                // Picks one of the cohorts oldest_sire .. c - 1: for c = 1 it is always cohort 0.
                const std::int32_t from = oldest_sire + static_cast<std::int32_t>(u(rng) * (c - oldest_sire));
                const std::vector<sire_pool>& pools = u(rng) < 0.6 ? ai : natural;
                // An empty pool leaves the sire unknown (0).
                if (!pools[from].ids.empty()) sire = pools[from].draw(rng);
            }
            ped[a] = {sire, dam};
        }
    }
    return ped;
}

}  // namespace tallix::pedigreesub::bench

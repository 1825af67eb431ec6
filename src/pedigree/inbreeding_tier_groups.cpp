// Tier's pair store for a pedigree whose animals with an unknown parent
// belong to groups: such an animal takes its diagonal from the mean
// inbreeding of its group, which is itself a result, so the value phase is
// repeated in rounds from the group means of the round before until the
// mean change falls below 1e-8 (at most 100 rounds).
#include <algorithm>
#include <cmath>
#include <new>

#include "pedigree/detail.h"
#include "pedigree/tier_store.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::pedigreesub {

namespace {

// Mean clipped coefficient of each group code lo..hi, 0 for a group without
// animals (the unknown sire and the unknown dam share it).
struct group_means {
    std::int32_t lo = 0;
    std::vector<std::int32_t> count;
    std::vector<double> mean;

    group_means(std::int32_t n, std::span<const std::int32_t> grp) {
        if (n == 0) return;
        const auto [mn, mx] = std::minmax_element(grp.begin() + 1, grp.begin() + n + 1);
        lo = *mn;
        const auto groups = static_cast<std::size_t>(std::int64_t{*mx} - lo + 1);
        count.assign(groups, 0);
        mean.assign(groups, 0.0);
        for (std::int32_t i = 1; i <= n; ++i) ++count[grp[i] - lo];
    }
    double of(std::int32_t g) const { return mean[g - lo]; }
    void update(std::int32_t n, std::span<const std::int32_t> grp, std::span<const double> F) {
        std::fill(mean.begin(), mean.end(), 0.0);
        for (std::int32_t i = 1; i <= n; ++i) mean[grp[i] - lo] += F[i];
        for (std::size_t g = 0; g < mean.size(); ++g)
            if (count[g] > 0) mean[g] /= count[g];
    }
};

}  // namespace

void inbreeding_tier_groups_iterative(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> grp,
                                      std::span<double> F, std::int32_t& status, std::int32_t verbose) {
    constexpr std::string_view routine = "inbreeding_tier_groups_iterative";
    detail::require_entries(routine, "the pedigree", std::ssize(ped), std::int64_t{n} + 1);
    detail::require_entries(routine, "F", std::ssize(F), std::int64_t{n} + 1);
    detail::require_entries(routine, "grp", std::ssize(grp), std::int64_t{n} + 1);
    group_means groups(n, grp);
    status = 1;
    std::fill(F.begin(), F.begin() + n + 1, 0.0);
    try {
        detail::tier_store store(n, ped, verbose);
        store.pair_parents();
        store.close_pairs();
        store.create_values();
        store.reverse_rows();
        const detail::tier_store::saved_lists saved = store.save();
        // An animal with an unknown parent: 1 + the mean coefficient of its
        // group (the larger of the sire's and dam's group value when both are
        // unknown; the two are equal here).
        auto unknown_parent_diagonal = [&](std::int32_t i) { return 1.0 + groups.of(grp[i]); };
        for (std::int32_t round = 1; round <= 100; ++round) {
            store.compute_values(unknown_parent_diagonal);
            double diff = 0.0;
            for (std::int32_t i = 1; i <= n; ++i) diff += std::abs(store.diagonal(i) - 1.0 - F[i]);
            const double meandiff = n > 0 ? diff / n : 0.0;
            if (verbose > 0)
                print_formatted("(a,i3,a,es10.2)", {"  - Step 7   - done;  round=", round, ";  mean diff =", meandiff});
            for (std::int32_t i = 1; i <= n; ++i) F[i] = std::max(store.diagonal(i) - 1.0, 0.0);
            groups.update(n, grp, F);
            if (meandiff < 1e-8 || round == 100) break;
            store.restore(saved);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    status = 0;
}

}  // namespace tallix::pedigreesub

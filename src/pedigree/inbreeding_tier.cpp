// Inbreeding by Tier's (1990) method: only the relationships the
// coefficients need, found symbolically and then computed row by row.
#include <algorithm>
#include <new>

#include "pedigree/detail.h"
#include "pedigree/tier_store.h"
#include "platform/format.h"

namespace tallix::pedigreesub {

void inbreeding_tier(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status,
                     std::int32_t verbose) {
    detail::require_entries("inbreeding_tier", "the pedigree", std::ssize(ped), std::int64_t{n} + 1);
    detail::require_entries("inbreeding_tier", "F", std::ssize(F), std::int64_t{n} + 1);
    // status stays 1 unless every step finishes; an allocation failure is caught and returns
    // before status is set to 0.
    status = 1;
    std::fill(F.begin(), F.begin() + n + 1, 0.0);
    try {
        detail::tier_store store(n, ped, verbose);
        store.pair_parents();
        store.close_pairs();
        store.create_values();
        store.reverse_rows();
        // Without groups, every animal with an unknown parent takes a diagonal of 1.0.
        store.compute_values([](std::int32_t) { return 1.0; });
        if (verbose > 0) print_formatted("(a)", {"  - Step 7   - done."});
        // Coefficients below 0 are clipped to 0.
        for (std::int32_t i = 1; i <= n; ++i) F[i] = std::max(store.diagonal(i) - 1.0, 0.0);
    } catch (const std::bad_alloc&) {
        return;
    }
    status = 0;
}

}  // namespace tallix::pedigreesub

// Checks of array sizes, parent codes and new IDs before a routine indexes
// with them.
#include "pedigree/detail.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::pedigreesub::detail {

void require_entries(std::string_view routine, std::string_view array, std::int64_t have, std::int64_t need) {
    // Equal counts pass; only too few entries stop the run.
    if (have >= need) return;
    stop("ERROR: " + std::string(routine) + ": " + std::string(array) + " holds " + i0(have) + " entries, needs " +
         i0(need));
}

void require_codes(std::string_view routine, std::int32_t n, pedigree_ref ped, std::int32_t top) {
    // Entry 0 is unused, so n animals need n + 1 entries.
    require_entries(routine, "the pedigree", std::ssize(ped), std::int64_t{n} + 1);
    // Sire and dam of entries 1..n must lie in 0..top, with top chosen by the caller.
    for (std::int32_t i = 1; i <= n; ++i)
        for (const std::int32_t c : {ped[i].sire, ped[i].dam})
            if (c < 0 || c > top)
                stop("ERROR: " + std::string(routine) + ": parent code " + i0(c) + " of entry " + i0(i) +
                     " is outside 0.." + i0(top));
}

void require_new_ids(std::string_view routine, std::int32_t n, std::span<const std::int32_t> newid) {
    // Each new ID must lie in 1..n; repeated IDs are not detected.
    require_entries(routine, "newid", std::ssize(newid), std::int64_t{n} + 1);
    for (std::int32_t i = 1; i <= n; ++i)
        if (newid[i] < 1 || newid[i] > n)
            stop("ERROR: " + std::string(routine) + ": new ID " + i0(newid[i]) + " of animal " + i0(i) +
                 " is outside 1.." + i0(n));
}

}  // namespace tallix::pedigreesub::detail

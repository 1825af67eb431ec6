// The progeny index, the generation sort that finds pedigree loops, and the
// grouping of animals by generation.
#include <algorithm>

#include "pedigree/detail.h"

namespace tallix::pedigreesub {

void build_progeny_index(std::int32_t n, pedigree_ref ped, std::span<std::int32_t> ptr, std::span<std::int32_t> list) {
    detail::require_entries("build_progeny_index", "ptr", std::ssize(ptr), std::int64_t{n} + 2);
    std::fill(ptr.begin(), ptr.begin() + n + 2, 0);
    for (std::int32_t j = 1; j <= n; ++j) {
        if (const std::int32_t s = detail::animal_or_zero(ped[j].sire, n)) ++ptr[s];
        if (const std::int32_t d = detail::animal_or_zero(ped[j].dam, n)) ++ptr[d];
    }
    // Counts to starts: ptr[1] = 1, ptr[i+1] = ptr[i] + count(i).
    std::int32_t start = 1;
    for (std::int32_t i = 1; i <= n + 1; ++i) {
        const std::int32_t count = i <= n ? ptr[i] : 0;
        ptr[i] = start;
        start += count;
    }
    detail::require_entries("build_progeny_index", "list", std::ssize(list), start);
    std::vector<std::int32_t> fill(ptr.begin(), ptr.begin() + n + 1);
    for (std::int32_t j = 1; j <= n; ++j) {
        if (const std::int32_t s = detail::animal_or_zero(ped[j].sire, n)) list[fill[s]++] = j;
        if (const std::int32_t d = detail::animal_or_zero(ped[j].dam, n)) list[fill[d]++] = j;
    }
}

// Rounds g = 0, 1, ...: the animals of generation g are placed when both
// parents are, and their progeny move to generation g + 1. The animals that
// hold generation g + 1 when round g + 1 starts are exactly the progeny of
// round g's animals, so a round collects them from the progeny index and
// scans every animal only when they are many: a pedigree as deep as it is
// large costs no more than a shallow one. The rounds, placements and stall
// are those of a scan of every animal in every round.
void sort_by_generation(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> ptr,
                        std::span<const std::int32_t> list, std::span<std::int32_t> gen, std::int32_t& stall,
                        std::vector<bool>* placed_out) {
    detail::require_entries("sort_by_generation", "gen", std::ssize(gen), std::int64_t{n} + 1);
    std::vector<bool> placed(static_cast<std::size_t>(n) + 1, false);
    std::fill(gen.begin() + 1, gen.begin() + n + 1, -1);
    stall = 0;
    placed[0] = true;
    std::int64_t unplaced = n;

    std::vector<std::int32_t> current;
    for (std::int32_t i = 1; i <= n; ++i)
        if (detail::animal_or_zero(ped[i].sire, n) == 0 && detail::animal_or_zero(ped[i].dam, n) == 0) {
            gen[i] = 0;
            current.push_back(i);
        }

    std::vector<std::int32_t> listed_in(static_cast<std::size_t>(n) + 1, -1);  // last round that listed the animal
    std::vector<std::int32_t> next;
    std::int64_t previous = 0;
    for (std::int32_t g = 0; !current.empty(); ++g) {
        for (const std::int32_t a : current) {
            if (placed[a]) continue;
            if (placed[detail::animal_or_zero(ped[a].sire, n)] && placed[detail::animal_or_zero(ped[a].dam, n)]) {
                placed[a] = true;
                --unplaced;
            }
        }
        if (unplaced > 0 && unplaced == previous) {
            stall = g;
            break;
        }
        previous = unplaced;
        next.clear();
        for (const std::int32_t a : current)
            for (std::int32_t k = ptr[a]; k < ptr[a + 1]; ++k) {
                const std::int32_t p = list[k];
                gen[p] = g + 1;
                if (listed_in[p] != g + 1) {
                    listed_in[p] = g + 1;
                    next.push_back(p);
                }
            }
        // In increasing ID: a long list is taken by one scan of gen (the
        // animals this round moved to g + 1), a short one is sorted.
        if (next.size() > static_cast<std::size_t>(n) / 32) {
            next.clear();
            for (std::int32_t i = 1; i <= n; ++i)
                if (gen[i] == g + 1) next.push_back(i);
        } else {
            std::sort(next.begin(), next.end());
        }
        current.swap(next);
    }
    if (placed_out) *placed_out = std::move(placed);
}

namespace detail {

generation_buckets bucket_by_generation(std::int32_t n, std::span<const std::int32_t> gen) {
    generation_buckets b;
    for (std::int32_t i = 1; i <= n; ++i) b.maxgen = std::max(b.maxgen, gen[i]);
    b.first.assign(static_cast<std::size_t>(b.maxgen) + 2, 0);
    for (std::int32_t i = 1; i <= n; ++i)
        if (gen[i] >= 0) ++b.first[gen[i] + 1];
    for (std::int32_t g = 0; g <= b.maxgen; ++g) b.first[g + 1] += b.first[g];
    b.members.resize(static_cast<std::size_t>(b.first[b.maxgen + 1]));
    std::vector<std::int64_t> fill(b.first.begin(), b.first.end() - 1);
    for (std::int32_t i = 1; i <= n; ++i)
        if (gen[i] >= 0) b.members[fill[gen[i]]++] = i;
    return b;
}

}  // namespace detail

}  // namespace tallix::pedigreesub

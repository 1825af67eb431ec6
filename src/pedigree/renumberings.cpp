// Parents-first renumberings (by generation, within family, within family
// from the latest generation) and the rewriting of a pedigree into new IDs.
#include <algorithm>

#include "pedigree/ancestor_walk.h"
#include "pedigree/detail.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::pedigreesub {

namespace {

// One numbering pass shared by the within-family renumberings: each walk
// numbers an animal after its unnumbered ancestors; animals behind a loop
// stay unnumbered (0), so that the count falls short of n.
class family_numbering {
public:
    // The span must hold n + 1 entries, with index 0 unused and one per animal 1..n. Zeroing
    // entries 0..n marks every animal as not yet numbered before the first walk.
    family_numbering(std::int32_t n, pedigree_ref ped, std::span<std::int32_t> newid)
        : n_(n), ped_(ped), newid_(newid) {
        detail::require_entries("renumbering", "newid", std::ssize(newid), std::int64_t{n} + 1);
        std::fill(newid.begin(), newid.begin() + n + 1, 0);
    }
    // Codes outside 1..n, such as 0 or a group code above n, count as unknown parents and end the
    // walk there. count_ and path_ carry over from one call to the next, so the numbers continue
    // across walks.
    void number(std::int32_t a) {
        number_ancestors_walk(
            a, newid_, count_, path_, [this](std::int32_t b) { return ped_[b]; },
            [this](std::int32_t c) { return c >= 1 && c <= n_; });
    }
    // Call this only after the last number(); it runs clear_blocked over entries 0..n and returns
    // the count reached by all the walks of this pass.
    std::int32_t finish() {
        clear_blocked(newid_.subspan(0, static_cast<std::size_t>(n_) + 1));
        return count_;
    }

private:
    std::int32_t n_;
    pedigree_ref ped_;
    std::span<std::int32_t> newid_;
    // The last number given so far; every walk of this pass continues from it.
    std::int32_t count_ = 0;
    // A scratch buffer reused by each walk instead of being allocated per call.
    std::vector<std::int32_t> path_;
};

}  // namespace

// The caller's counter goes on from earlier calls. Every animal still on the path when the walk
// returns is set back to 0, so a later call can number it. The return is the loop animal reported
// by the walk, or 0.
std::int32_t number_ancestors_first(std::int32_t a, pedigree_ref ped, std::int32_t nped, std::span<std::int32_t> newid,
                                    std::int32_t& counter) {
    std::vector<std::int32_t> path;
    const std::int32_t loop = number_ancestors_walk(
        a, newid, counter, path, [&](std::int32_t b) { return ped[b]; },
        [&](std::int32_t c) { return c >= 1 && c <= nped; });
    for (const std::int32_t b : path) newid[b] = 0;
    return loop;
}

bool number_ancestors_unchecked(std::int32_t a, pedigree_ref ped, std::span<std::int32_t> newid, std::int32_t& count) {
    // n comes from the size of newid, so codes 1..n are animals and 0 is the unknown parent.
    const auto n = static_cast<std::int32_t>(newid.size()) - 1;
    std::vector<std::int32_t> path;
    const std::int32_t loop = number_ancestors_walk(
        a, newid, count, path, [&](std::int32_t b) { return ped[b]; },
        [&](std::int32_t c) {
            // Unlike the other walks, which pass over codes outside the animals, a code above n
            // (such as a group) stops the run here.
            if (c < 0 || c > n) stop("ERROR: number_ancestors_unchecked: code " + i0(c) + " is outside 0.." + i0(n));
            return c != 0;
        });
    // Since a loop also stops, the function returns true whenever it returns.
    if (loop != 0) stop("ERROR: number_ancestors_unchecked: pedigree loop through animal " + i0(loop));
    return true;
}

// The pedigree is not read. Animals take 1, 2, 3, … in the order buckets.members lists them, and
// any animal not in that list keeps 0. For example, members {3, 1, 2} give newid[3] = 1, newid[1]
// = 2 and newid[2] = 3, with count = 3.
void renumber_by_generation(std::int32_t n, pedigree_ref, std::span<const std::int32_t> gen,
                            std::span<std::int32_t> newid, std::int32_t& count) {
    detail::require_entries("renumber_by_generation", "newid", std::ssize(newid), std::int64_t{n} + 1);
    detail::require_entries("renumber_by_generation", "gen", std::ssize(gen), std::int64_t{n} + 1);
    std::fill(newid.begin(), newid.begin() + n + 1, 0);
    const detail::generation_buckets buckets = detail::bucket_by_generation(n, gen);
    count = 0;
    for (const std::int32_t a : buckets.members) newid[a] = ++count;
}

void renumber_within_family(std::int32_t n, pedigree_ref ped, std::span<std::int32_t> newid, std::int32_t& count) {
    family_numbering numbering(n, ped, newid);
    // Animals are visited in their old order 1..n, and each is numbered only after its unnumbered
    // ancestors.
    for (std::int32_t i = 1; i <= n; ++i) numbering.number(i);
    count = numbering.finish();
}

void renumber_within_family_lap(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> gen,
                                std::span<std::int32_t> newid, std::int32_t& count) {
    detail::require_entries("renumber_within_family_lap", "gen", std::ssize(gen), std::int64_t{n} + 1);
    family_numbering numbering(n, ped, newid);
    // The keys are copied because the sort rearranges them, while gen is read-only. Entry 0 is
    // copied too, but only positions 1..n are sorted.
    std::vector<std::int32_t> key(gen.begin(), gen.begin() + n + 1);
    std::vector<std::int32_t> order(static_cast<std::size_t>(n) + 1);
    for (std::int32_t p = 0; p <= n; ++p) order[p] = p;
    sort_keys_carry(1, n, key, order);
    // Animals are taken from the last sorted position down to the first, carried through order.
    for (std::int32_t p = n; p >= 1; --p) numbering.number(order[p]);
    count = numbering.finish();
}

void renumber_within_family_by_generation(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> gen,
                                          std::span<std::int32_t> newid, std::int32_t& count) {
    detail::require_entries("renumber_within_family_by_generation", "gen", std::ssize(gen), std::int64_t{n} + 1);
    family_numbering numbering(n, ped, newid);
    const detail::generation_buckets buckets = detail::bucket_by_generation(n, gen);
    // Generations run from maxgen down to 0, and each bucket is taken in its own member order.
    for (std::int32_t g = buckets.maxgen; g >= 0; --g)
        for (const std::int32_t w : buckets.of(g)) numbering.number(w);
    count = numbering.finish();
}

void apply_renumbering(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped, pedigree_mut renped) {
    detail::require_new_ids("apply_renumbering", n, newid);
    detail::require_entries("apply_renumbering", "renped", std::ssize(renped), std::int64_t{n} + 1);
    // Clearing first leaves row 0 empty, and it leaves empty any row that no animal maps to.
    std::fill(renped.begin(), renped.begin() + n + 1, parents{});
    auto to_new = [&](std::int32_t c) { return c >= 1 && c <= n ? newid[c] : 0; };
    // Parent codes outside 1..n, such as unknown parents or groups, become 0. For example, with n
    // = 8, ped[5] = {2, 9}, newid[5] = 3 and newid[2] = 1, the result is renped[3] = {1, 0}.
    for (std::int32_t i = 1; i <= n; ++i) renped[newid[i]] = {to_new(ped[i].sire), to_new(ped[i].dam)};
}

void apply_renumbering_mf(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped, pedigree_mut renped,
                          std::int32_t nmf) {
    detail::require_new_ids("apply_renumbering_mf", n, newid);
    detail::require_codes("apply_renumbering_mf", n, ped, n + nmf);  // a code outside would index past newid
    detail::require_entries("apply_renumbering_mf", "renped", std::ssize(renped), std::int64_t{n} + nmf + 1);
    std::fill(renped.begin(), renped.begin() + n + nmf + 1, parents{});
    // Metafounders take rows 1..nmf and the animals are shifted up by nmf. With n = 10 and nmf =
    // 2, code 12 becomes 2, an animal with newid 7 becomes 9, and 0 stays 0.
    auto to_new = [&](std::int32_t c) { return c == 0 ? 0 : c <= n ? nmf + newid[c] : c - n; };
    for (std::int32_t i = 1; i <= n; ++i) renped[nmf + newid[i]] = {to_new(ped[i].sire), to_new(ped[i].dam)};
}

void apply_renumbering_keep_groups(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped,
                                   pedigree_mut renped, std::int32_t extra) {
    detail::require_new_ids("apply_renumbering_keep_groups", n, newid);
    detail::require_entries("apply_renumbering_keep_groups", "renped", std::ssize(renped), std::int64_t{n} + extra + 1);
    std::fill(renped.begin(), renped.begin() + n + extra + 1, parents{});
    // Codes outside 1..n are kept as they are, so group codes above n still point at rows
    // n+1..n+extra. Those rows stay empty here.
    auto to_new = [&](std::int32_t c) { return c >= 1 && c <= n ? newid[c] : c; };
    for (std::int32_t i = 1; i <= n; ++i) renped[newid[i]] = {to_new(ped[i].sire), to_new(ped[i].dam)};
}

void apply_renumbering_split(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped,
                             std::span<std::int32_t> sire, std::span<std::int32_t> dam) {
    // The parents are renumbered into a temporary table and then split into two arrays. Only
    // entries 1..n are written, so sire[0] and dam[0] keep whatever they held.
    std::vector<parents> renped(static_cast<std::size_t>(n) + 1);
    apply_renumbering(n, newid, ped, renped);
    detail::require_entries("apply_renumbering_split", "sire", std::ssize(sire), std::int64_t{n} + 1);
    detail::require_entries("apply_renumbering_split", "dam", std::ssize(dam), std::int64_t{n} + 1);
    for (std::int32_t k = 1; k <= n; ++k) {
        sire[k] = renped[k].sire;
        dam[k] = renped[k].dam;
    }
}

}  // namespace tallix::pedigreesub

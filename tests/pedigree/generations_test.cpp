// Progeny index, the generation sort (against the round-by-round scan it
// must reproduce), the renumberings, the key sorts and the rewriting of a
// pedigree into new IDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pedigree/pedigreesub_detail.h"
#include "pedigree_fixtures.h"
#include "support/testing.h"

namespace tallix::pedigreesub {
namespace {

using fixtures::make_pedigree;
using testing::expect_stop;

// Output of a generation sort: gen by code (-1 in the scan for codes never reached), the round at
// which placing stalled (0 when it never does), and placed flags by code with entry 0 true.
struct generations {
    std::vector<std::int32_t> gen;
    std::int32_t stall = 0;
    std::vector<bool> placed;
};

generations sorted_by_generation(const std::vector<parents>& ped) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    // ptr has n + 2 entries and list has 2n + 1. Each animal fills at most two parent slots, and a
    // selfed animal is listed in both.
    std::vector<std::int32_t> ptr(static_cast<std::size_t>(n) + 2), list(2 * static_cast<std::size_t>(n) + 1);
    build_progeny_index(n, ped, ptr, list);
    generations g;
    g.gen.assign(ped.size(), 0);
    // gen starts at 0 here; the sort writes gen, stall and the placed flags, the last through the
    // pointer.
    sort_by_generation(n, ped, ptr, list, g.gen, g.stall, &g.placed);
    return g;
}

// The sort as a scan of every animal in every round.
generations scanned_by_generation(const std::vector<parents>& ped) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    // Codes outside 1..n, both groups and negatives, count as unknown and map to 0, which is
    // always placed.
    auto code = [&](std::int32_t c) { return c >= 1 && c <= n ? c : 0; };
    generations g;
    // -1 marks an animal that no round reaches; only animals whose parents are both unknown start
    // at generation 0.
    g.gen.assign(ped.size(), -1);
    g.gen[0] = 0;
    g.placed.assign(ped.size(), false);
    g.placed[0] = true;
    for (std::int32_t i = 1; i <= n; ++i)
        if (code(ped[i].sire) == 0 && code(ped[i].dam) == 0) g.gen[i] = 0;
    std::int64_t previous = 0;
    // Round r takes the animals with gen == r, places those whose parents are both placed, and
    // moves each of their progeny to gen r + 1. A progeny reached again in a later round is moved
    // again, so its gen follows the parent reached last.
    for (std::int32_t round = 0; n > 0; ++round) {
        std::vector<std::int32_t> now;
        for (std::int32_t i = 1; i <= n; ++i)
            if (g.gen[i] == round) now.push_back(i);
        // No animal is at this round, so the sort is finished and stall stays 0.
        if (now.empty()) break;
        for (const std::int32_t a : now)
            if (g.placed[code(ped[a].sire)] && g.placed[code(ped[a].dam)]) g.placed[a] = true;
        // u counts the unplaced codes, the never-reached ones included. If it is positive and
        // unchanged since the last round, placing has stalled. Example: in the founder's-progeny
        // case, round 0 places 1 and leaves u = 2; round 1 cannot place 2 because its dam 3 is
        // unplaced, u is still 2, so stall = 1.
        const auto u = std::count(g.placed.begin(), g.placed.end(), false);
        if (u > 0 && u == previous) {
            g.stall = round;
            break;
        }
        previous = u;
        for (std::int32_t j = 1; j <= n; ++j)
            for (const std::int32_t a : now)
                if (code(ped[j].sire) == a || code(ped[j].dam) == a) g.gen[j] = round + 1;
    }
    return g;
}

// Animal 1 is the sire of 2 twice (selfed) and of 3, so its run list[ptr[1]..ptr[2]-1] =
// list[1..3] holds 2, 2, 3. Every later animal has an empty run at ptr 4.
TEST(Generations, ProgenyIndexListsASelfedProgenyTwice) {
    const auto ped = make_pedigree({{0, 0}, {1, 1}, {1, 0}});
    std::vector<std::int32_t> ptr(5), list(7);
    build_progeny_index(3, ped, ptr, list);
    EXPECT_EQ(ptr, (std::vector<std::int32_t>{0, 1, 4, 4, 4}));
    EXPECT_EQ(std::vector<std::int32_t>(list.begin() + 1, list.begin() + 4), (std::vector<std::int32_t>{2, 2, 3}));
    // Both progeny have only founder 1 as a known parent and land in generation 1.
    EXPECT_EQ(sorted_by_generation(ped).gen, (std::vector<std::int32_t>{0, 0, 1, 1}));
}

TEST(Generations, SmallCasesGiveTheirGenerationsStallAndPlacedFlags) {
    struct sort_case {
        const char* name;
        std::vector<parents> ped;
        std::vector<std::int32_t> gen;
        std::int32_t stall;
        std::vector<bool> placed;
    };
    // In the first loop case no animal is a founder, so round 0 finds nobody, both animals stay -1
    // and unplaced, and stall is 0. In the group case, 5, -1 and 9 lie outside 1..2, so 1 is a
    // founder and 2 (sire 1) is in generation 1.
    const sort_case cases[] = {
        {"one mating", make_pedigree({{0, 0}, {0, 0}, {1, 2}}), {0, 0, 0, 1}, 0, {true, true, true, true}},
        {"each other's sire, no founder", make_pedigree({{2, 0}, {1, 0}}), {0, -1, -1}, 0, {true, false, false}},
        {"founder's progeny its own ancestor",
         make_pedigree({{0, 0}, {1, 3}, {2, 0}}),
         {0, 0, 1, -1},
         1,
         {true, true, false, false}},
        {"groups and negative codes are unknown", make_pedigree({{5, -1}, {1, 9}}), {0, 0, 1}, 0, {true, true, true}},
    };
    for (const sort_case& c : cases) {
        SCOPED_TRACE(c.name);
        generations g = sorted_by_generation(c.ped);
        // Entry 0 is forced to 0 so that only the animal entries decide the comparison.
        g.gen[0] = 0;
        EXPECT_EQ(g.gen, c.gen);
        EXPECT_EQ(g.stall, c.stall);
        EXPECT_EQ(g.placed, c.placed);
    }
}

TEST(Generations, SortMatchesTheRoundByRoundScanOnRandomPedigreesWithLoops) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        fixtures::random_pedigree_spec spec;
        spec.n = 120;
        // Every third seed adds two group codes, and parents are scrambled on every seed.
        spec.extra_codes = seed % 3 == 0 ? 2 : 0;
        spec.scramble = true;
        spec.seed = seed;
        auto ped = fixtures::random_pedigree(spec);
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        // On even seeds one random animal gets a random dam from 1..120, which may be itself or
        // one of its descendants.
        if (seed % 2 == 0) ped[1 + rng() % 120].dam = static_cast<std::int32_t>(1 + rng() % 120);  // may close loops
        generations fast = sorted_by_generation(ped);
        fast.gen[0] = 0;
        // The fast sort must match the scan on all three outputs, including where a loop makes it
        // stall.
        const generations scan = scanned_by_generation(ped);
        EXPECT_EQ(fast.gen, scan.gen) << "seed " << seed;
        EXPECT_EQ(fast.stall, scan.stall) << "seed " << seed;
        EXPECT_EQ(fast.placed, scan.placed) << "seed " << seed;
    }
}

// Runs one of the four renumberings on the fast sort's generations; 4 and any other value select
// within family by generation.
std::vector<std::int32_t> renumbered(std::int32_t renumbering, const std::vector<parents>& ped, std::int32_t& count) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    const std::vector<std::int32_t> gen = sorted_by_generation(ped).gen;
    // Prefilled with -7 so that any entry the renumbering never writes shows up; only entry 0 is
    // then forced to 0.
    std::vector<std::int32_t> newid(ped.size(), -7);
    switch (renumbering) {
        case 1:
            renumber_by_generation(n, ped, gen, newid, count);
            break;
        case 2:
            renumber_within_family(n, ped, newid, count);
            break;
        case 3:
            renumber_within_family_lap(n, ped, gen, newid, count);
            break;
        default:
            renumber_within_family_by_generation(n, ped, gen, newid, count);
            break;
    }
    newid[0] = 0;
    return newid;
}

TEST(Renumberings, WorkedExamplesOfEachOrder) {
    struct order_case {
        const char* name;
        std::int32_t renumbering;
        std::vector<parents> ped;
        std::vector<std::int32_t> newid;
    };
    // Founders 1, 2, 3; 4 and 5 full sibs of 3 x 1; 6 of 2 and an unknown dam.
    const auto families = make_pedigree({{0, 0}, {0, 0}, {0, 0}, {3, 1}, {3, 1}, {2, 0}});
    // For families, sire 3 and dam 1 take 1 and 2, full sibs 4 and 5 follow as 3 and 4, then
    // founder 2 and its progeny 6 take 5 and 6. Within family, 1 = (3, 2) comes after both of its
    // parents: 2 → 1, 3 → 2, 1 → 3.
    const order_case cases[] = {
        {"by generation", 1, make_pedigree({{0, 0}, {0, 0}, {1, 2}}), {0, 1, 2, 3}},
        {"within family with lap", 3, make_pedigree({{0, 0}, {0, 0}, {2, 1}, {2, 0}}), {0, 3, 1, 4, 2}},
        {"within family", 2, make_pedigree({{3, 2}, {0, 0}, {2, 0}}), {0, 3, 1, 2}},
        {"within family by generation", 4, families, {0, 2, 5, 1, 3, 4, 6}},
        {"founders only by generation within family", 4, make_pedigree({{0, 0}, {0, 0}, {0, 0}}), {0, 1, 2, 3}},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t count = 0;
        EXPECT_EQ(renumbered(c.renumbering, c.ped, count), c.newid);
        // Every animal in these cases is numbered, so count is n.
        EXPECT_EQ(count, static_cast<std::int32_t>(c.ped.size()) - 1);
    }
}

// For each order over five scrambled seeds of 300 animals, the new IDs of 1..n must be a
// permutation of 1..n, and every parent within 1..n must get a smaller new ID than its progeny.
// Group codes are skipped.
TEST(Renumberings, EveryOrderPutsParentsFirstOnScrambledPedigrees) {
    for (std::int32_t renumbering = 1; renumbering <= 4; ++renumbering)
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
            fixtures::random_pedigree_spec spec;
            spec.n = 300;
            spec.extra_codes = 2;
            spec.scramble = true;
            spec.seed = seed;
            const auto ped = fixtures::random_pedigree(spec);
            std::int32_t count = 0;
            const auto newid = renumbered(renumbering, ped, count);
            ASSERT_EQ(count, spec.n);
            std::vector<std::int32_t> sorted(newid.begin() + 1, newid.end());
            std::sort(sorted.begin(), sorted.end());
            for (std::int32_t k = 1; k <= spec.n; ++k) ASSERT_EQ(sorted[k - 1], k);
            for (std::int32_t i = 1; i <= spec.n; ++i)
                for (const std::int32_t c : {ped[i].sire, ped[i].dam})
                    if (c >= 1 && c <= spec.n) {
                        EXPECT_LT(newid[c], newid[i]) << "renumbering " << renumbering;
                    }
        }
}

TEST(Renumberings, LoopMembersAndTheirDescendantsStayUnnumbered) {
    // 1 and 2 are each other's sire (no founder reaches them); 3 descends
    // from 1; 4 and 5 are sound. By generation, 3 is numbered in generation
    // 1; the walks leave it out with the loop.
    const auto ped = make_pedigree({{2, 0}, {1, 0}, {1, 4}, {0, 0}, {4, 0}});
    struct loop_case {
        std::int32_t renumbering, count;
        bool descendant_numbered;
    };
    // Order 1 numbers 3, 4 and 5, so its count is 3; the walks number only 4 and 5.
    for (const loop_case c :
         {loop_case{1, 3, true}, loop_case{2, 2, false}, loop_case{3, 2, false}, loop_case{4, 2, false}}) {
        SCOPED_TRACE(c.renumbering);
        std::int32_t count = 0;
        const auto newid = renumbered(c.renumbering, ped, count);
        EXPECT_EQ(count, c.count);
        // Because renumbered prefills -7, these zeros must be written by the renumbering itself.
        EXPECT_EQ(newid[1], 0);
        EXPECT_EQ(newid[2], 0);
        EXPECT_EQ(newid[3] > 0, c.descendant_numbered);
        EXPECT_LT(newid[4], newid[5]);
    }
}

TEST(Renumberings, UncheckedNumberingStopsOnBadCodesAndLoops) {
    const auto ped = make_pedigree({{0, 0}, {1, 0}, {2, 1}});
    std::vector<std::int32_t> newid(4, 0);
    std::int32_t count = 0;
    // Parents already precede their progeny here, so the unchecked numbering keeps the IDs as they
    // are and returns true.
    EXPECT_TRUE(number_ancestors_unchecked(3, ped, newid, count));
    EXPECT_EQ(newid, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(count, 3);

    // Code 5 exceeds n = 2; the unchecked numbering accepts no group codes and stops. The message
    // is compared whole, trailing newline included.
    const auto grouped = make_pedigree({{0, 0}, {1, 5}});
    std::vector<std::int32_t> fresh(3, 0);
    count = 0;
    EXPECT_EQ(expect_stop([&] { number_ancestors_unchecked(2, grouped, fresh, count); }),
              "ERROR: number_ancestors_unchecked: code 5 is outside 0..2\n");
    const auto looped = make_pedigree({{2, 0}, {1, 0}});
    // fresh is reset so that the loop call starts from unnumbered animals; count is not reset
    // here.
    std::fill(fresh.begin(), fresh.end(), 0);
    EXPECT_EQ(expect_stop([&] { number_ancestors_unchecked(2, looped, fresh, count); }),
              "ERROR: number_ancestors_unchecked: pedigree loop through animal 2\n");
}

TEST(KeySorts, QuicksortWithInsertionPassSortsAndKeepsPairs) {
    std::mt19937 rng(3);
    // Lengths 11, 12 and 13 straddle the largest length that the check below treats as the
    // insertion pass alone; 100 and 5000 go beyond it.
    for (const std::int32_t len : {0, 1, 11, 12, 13, 100, 5000}) {
        std::vector<std::int32_t> key(static_cast<std::size_t>(len) + 1), carry(key.size());
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (std::int32_t p = 1; p <= len; ++p) {
            // Keys in -3..3 produce many equal keys; carry records each key's starting position.
            key[p] = static_cast<std::int32_t>(rng() % 7) - 3;
            carry[p] = p;
            pairs.emplace_back(key[p], p);
        }
        sort_keys_carry(1, len, key, carry);
        std::vector<std::pair<std::int32_t, std::int32_t>> after;
        for (std::int32_t p = 1; p <= len; ++p) after.emplace_back(key[p], carry[p]);
        EXPECT_TRUE(std::is_sorted(key.begin() + 1, key.end())) << len;
        // Sorting both pair lists compares them as multisets, so every key must still sit beside
        // the carry it started with.
        std::sort(pairs.begin(), pairs.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, pairs) << len;
        if (len <= 11) {  // the insertion pass alone: equal keys keep their order
            for (std::int32_t p = 2; p <= len; ++p)
                if (key[p] == key[p - 1]) {
                    EXPECT_LT(carry[p - 1], carry[p]);
                }
        }
    }
}

TEST(KeySorts, InsertionSortIsStableAndLeavesEmptyRangesAlone) {
    std::vector<std::int32_t> key = {99, 3, 1, 3, 2}, companion = {99, 1, 2, 3, 4};
    // The range 1..4 leaves entry 0 (99) alone, and the two 3s keep their order, with companions 1
    // then 3.
    insertion_sort_i4_with_i4(1, 4, key, companion);
    EXPECT_EQ(key, (std::vector<std::int32_t>{99, 1, 2, 3, 3}));
    EXPECT_EQ(companion, (std::vector<std::int32_t>{99, 2, 4, 1, 3}));
    std::vector<std::int32_t> negative = {0, 5, -2, 0}, carried = {0, 1, 2, 3};
    // Negative keys sort below 0: 5, -2, 0 become -2, 0, 5, with carried 2, 3, 1.
    insertion_sort_i4_with_i4(1, 3, negative, carried);
    EXPECT_EQ(negative, (std::vector<std::int32_t>{0, -2, 0, 5}));
    // A reversed range and a one-entry range must change nothing, so carried still reads 2, 3, 1.
    insertion_sort_i4_with_i4(3, 2, negative, carried);
    insertion_sort_i4_with_i4(2, 2, negative, carried);
    EXPECT_EQ(carried, (std::vector<std::int32_t>{0, 2, 3, 1}));
}

TEST(Rewriting, EachFormTreatsGroupsNegativesAndUnknownsAsItSays) {
    // Old IDs 1..3 become 3, 1, 2; animal 1 has parent codes 2 and a group
    // code 5; animal 3 has a negative dam.
    const auto ped = make_pedigree({{2, 5}, {0, 0}, {1, -1}});
    const std::vector<std::int32_t> newid = {0, 3, 1, 2};
    std::vector<parents> plain(4), kept(9), mf(6);
    // Plain form: new 1 is old 2, (0, 0). New 2 is old 3, with sire 1 → 3 and dam -1 → 0. New 3 is
    // old 1, with sire 2 → 1 and group 5 → 0.
    apply_renumbering(3, newid, ped, plain);
    EXPECT_EQ(plain, (std::vector<parents>{{0, 0}, {0, 0}, {3, 0}, {1, 0}}));
    // When groups are kept, -1 and code 5 pass through unchanged, and entries 4..8 come out as (0,
    // 0).
    apply_renumbering_keep_groups(3, newid, ped, kept, 5);
    EXPECT_EQ(kept, (std::vector<parents>{{0, 0}, {0, 0}, {3, -1}, {1, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    const auto mf_ped = make_pedigree({{2, 5}, {4, 0}, {1, 2}});  // metafounders 4 and 5
    // With nmf = 2, the metafounders take codes 1 and 2 and animals shift up by 2. Old 2 → 3 with
    // metafounder 4 → 1; old 3 → 4 as (5, 3); old 1 → 5 as (3, 2). Rows 1 and 2 stay (0, 0).
    apply_renumbering_mf(3, newid, mf_ped, mf, 2);
    EXPECT_EQ(mf, (std::vector<parents>{{0, 0}, {0, 0}, {0, 0}, {1, 0}, {5, 3}, {3, 2}}));
    // Prefilled with 9 so that every entry 1..3 must be written. The split form turns the group
    // code and the negative code into 0, as the plain form does.
    std::vector<std::int32_t> sire(4, 9), dam(4, 9);
    apply_renumbering_split(3, newid, ped, sire, dam);
    EXPECT_EQ(std::vector<std::int32_t>(sire.begin() + 1, sire.end()), (std::vector<std::int32_t>{0, 3, 1}));
    EXPECT_EQ(std::vector<std::int32_t>(dam.begin() + 1, dam.end()), (std::vector<std::int32_t>{0, 0, 0}));

    // Animal 2's new ID 4 lies outside 1..n, so the plain form stops.
    const std::vector<std::int32_t> broken = {0, 3, 4, 2};
    EXPECT_EQ(expect_stop([&] { apply_renumbering(3, broken, ped, plain); }),
              "ERROR: apply_renumbering: new ID 4 of animal 2 is outside 1..3\n");
    // With metafounders every code must be 0, an animal or a metafounder.
    EXPECT_EQ(expect_stop([&] { apply_renumbering_mf(3, newid, ped, mf, 2); }),
              "ERROR: apply_renumbering_mf: parent code -1 of entry 3 is outside 0..5\n");
    // With metafounders the allowed range is 0..n + nmf = 0..5, so code 6 is one past it; each
    // stop names the entry that holds the bad code.
    const auto beyond = make_pedigree({{2, 6}, {0, 0}, {1, 2}});
    EXPECT_EQ(expect_stop([&] { apply_renumbering_mf(3, newid, beyond, mf, 2); }),
              "ERROR: apply_renumbering_mf: parent code 6 of entry 1 is outside 0..5\n");
}

}  // namespace
}  // namespace tallix::pedigreesub

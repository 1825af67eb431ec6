// Sub-pedigrees: the worked numbering, the record's invariants on random
// pedigrees with groups, the listed-ID and loop stops, deep ancestries, the
// printout and ancestor depths.
#include <gtest/gtest.h>

#include <algorithm>

#include "pedigree_fixtures.h"
#include "support/testing.h"

namespace tallix::pedigreesub {
namespace {

using fixtures::make_pedigree;
using testing::capture_stdout;
using testing::expect_stop;

// 5 has sire 3 and dam 1, 3 has sire 2; 1, 2 and 4 have unknown parents.
std::vector<parents> worked_pedigree() { return make_pedigree({{0, 0}, {0, 0}, {2, 0}, {0, 0}, {3, 1}}); }

// Worked numbering: animal 5's sire line is numbered first, so 2 becomes 1 and 3 becomes 2, then
// its dam 1 becomes 3 and 5 itself 4. Animal 4 lies outside the ancestry and keeps iperm 0. The
// listed 2 is already numbered by then, so nsub is 4 while ngen is 2 for the two listed IDs.
TEST(Subpedigree, WorkedListNumbersSireLineThenDamLineThenTheAnimal) {
    const auto ped = worked_pedigree();
    const std::vector<std::int32_t> ids = {5, 2};
    // F[0] is 9.0, yet rf[0] must come out as 0.0: slot 0 of rf is set to zero, not taken from F.
    const std::vector<double> F = {9.0, 0.1, 0.2, 0.3, 0.4, 0.5};
    subp sp;
    // The call also prints its maps; standard output is captured and compared whole below.
    const std::string printed = capture_stdout([&] { extract_subp(ids, ped, F, sp, false, false, 3); });

    EXPECT_EQ(sp.nsub, 4);
    EXPECT_EQ(sp.ngen, 2);
    EXPECT_EQ(sp.nped, 5);
    EXPECT_EQ(sp.nextra, 0);
    EXPECT_EQ(sp.iperm, (std::vector<std::int32_t>{0, 3, 1, 2, 0, 4}));
    EXPECT_EQ(sp.newGenID, (std::vector<std::int32_t>{4, 1}));
    // ped2gen maps each new ID to a list position. New 4 (animal 5) is first in the list and new 1
    // (animal 2) second, while the unlisted new IDs 2 and 3 count on from ngen + 1 as 3 and 4.
    EXPECT_EQ(sp.ped2gen, (std::vector<std::int32_t>{0, 2, 3, 4, 1}));
    // Parents are rewritten in new numbers, e.g. animal 5 = (3, 1) becomes new 4 = (2, 3); rf
    // reorders F the same way, so rf[3] is F[1] = 0.1.
    EXPECT_EQ(sp.rped, (std::vector<parents>{{0, 0}, {0, 0}, {1, 0}, {0, 0}, {2, 3}}));
    EXPECT_EQ(sp.rf, (std::vector<double>{0.0, 0.2, 0.3, 0.1, 0.5}));
    EXPECT_EQ(printed,
              "genid    5  2\n"
              "iperm    3  1  2  0  4\n"
              "rgenid   4  1\n"
              "ped2gen  2  3  4  1\n"
              "rped\n"
              "   0   0\n"
              "   1   0\n"
              "   0   0\n"
              "   2   3\n"
              "rf\n"
              "  0  0.0000\n"
              "  1  0.2000\n"
              "  2  0.3000\n"
              "  3  0.1000\n"
              "  4  0.5000\n");
    // free_subp must empty every vector and reset nsub to 0.
    free_subp(sp);
    EXPECT_EQ(sp.nsub, 0);
    EXPECT_TRUE(sp.iperm.empty() && sp.rped.empty() && sp.rf.empty() && sp.ids.empty() && sp.ped.empty());
}

// Members found independently: the listed animals and everything reachable
// through parents 1..nped.
std::vector<bool> members_of(const std::vector<parents>& ped, const std::vector<std::int32_t>& ids, bool keep_all) {
    const auto nped = static_cast<std::int32_t>(ped.size()) - 1;
    // With keep_all every animal starts as a member; index 0, the unknown-parent slot, never is
    // one.
    std::vector<bool> member(ped.size(), keep_all);
    member[0] = false;
    std::vector<std::int32_t> todo;
    // Listed IDs below 1 are skipped here, and the walk below skips codes above nped, so group
    // codes and unknown parents never become members.
    for (const std::int32_t id : ids)
        if (id >= 1) todo.push_back(id);
    while (!todo.empty()) {
        const std::int32_t a = todo.back();
        todo.pop_back();
        // An animal already marked ends that branch, so shared ancestors are expanded once and the
        // walk ends even on a loop.
        if (a < 1 || a > nped || member[a]) continue;
        member[a] = true;
        todo.push_back(ped[a].sire);
        todo.push_back(ped[a].dam);
    }
    return member;
}

// Checks a finished sub-pedigree against the independent member set. Membership must match iperm >
// 0, new IDs must run 1..nsub with each used once, parents must be renumbered and come before
// their child, and rf must carry F across, group entries included.
void expect_subp_invariants(const subp& sp, const std::vector<parents>& ped, const std::vector<std::int32_t>& ids,
                            const std::vector<double>& F, bool drop_upg, bool keep_all) {
    const std::int32_t nped = sp.nped;
    const std::vector<bool> member = members_of(ped, ids, keep_all);
    // Counts how often each new ID is assigned; every count must end at exactly 1, so iperm
    // numbers the members one to one.
    std::vector<std::int32_t> seen(static_cast<std::size_t>(sp.nsub) + 1, 0);
    for (std::int32_t i = 1; i <= nped; ++i) {
        ASSERT_EQ(sp.iperm[i] > 0, member[i]) << "animal " << i;
        if (!member[i]) continue;
        const std::int32_t k = sp.iperm[i];
        ASSERT_LE(k, sp.nsub);
        ++seen[k];
        // Expected new parent code: unknown (below 1) is 0. A group code moves to follow the nsub
        // animals, e.g. with nped 150 and nsub 60 group code 152 becomes 62, or 0 when groups are
        // dropped. An animal takes its new ID.
        auto expected = [&](std::int32_t c) {
            if (c < 1) return 0;
            if (c > nped) return drop_upg ? 0 : c + sp.nsub - nped;
            return sp.iperm[c];
        };
        EXPECT_EQ(sp.rped[k], (parents{expected(ped[i].sire), expected(ped[i].dam)}));
        // Each known parent has a smaller new ID than its child, or is a group code above nsub; an
        // unknown 0 passes since k is at least 1.
        for (const std::int32_t c : {sp.rped[k].sire, sp.rped[k].dam}) EXPECT_TRUE(c < k || c > sp.nsub);
        EXPECT_EQ(sp.rf[k], F[i]);
    }
    EXPECT_TRUE(std::all_of(seen.begin() + 1, seen.end(), [](std::int32_t c) { return c == 1; }));
    // Group j keeps its F value at rf[nsub + j].
    for (std::int32_t j = 1; j <= sp.nextra; ++j) EXPECT_EQ(sp.rf[sp.nsub + j], F[nped + j]);
    EXPECT_EQ(sp.rf[0], 0.0);

    // List maps: the last occurrence of an ID holds its new ID and position;
    // the other entries of ped2gen count on from ngen + 1 in increasing new ID.
    std::vector<std::int32_t> ped2gen(sp.ped2gen.size(), 0);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // An ID counts only at its last occurrence in the list: of the two 17s the first gets
        // newGenID 0, as do 0 and negative IDs.
        const bool last = ids[k] >= 1 && std::find(ids.begin() + k + 1, ids.end(), ids[k]) == ids.end();
        EXPECT_EQ(sp.newGenID[k], last ? sp.iperm[ids[k]] : 0);
        if (last) ped2gen[sp.iperm[ids[k]]] = static_cast<std::int32_t>(k) + 1;
    }
    // Every other new ID, the group slots at the end of ped2gen included, is numbered on from ngen
    // in increasing new ID.
    std::int32_t next = sp.ngen;
    for (std::size_t k = 1; k < ped2gen.size(); ++k)
        if (ped2gen[k] == 0) ped2gen[k] = ++next;
    EXPECT_EQ(sp.ped2gen, ped2gen);
}

// Each case runs the same scrambled 150-animal pedigree from seed 7, varying the group count,
// dropping groups and keeping all animals.
TEST(Subpedigree, RandomPedigreesKeepEveryInvariant) {
    struct build_case {
        const char* name;
        std::int32_t groups;
        bool drop_upg, keep_all;
    };
    const build_case cases[] = {
        {"plain", 0, false, false},
        {"groups kept", 3, false, false},
        {"groups dropped", 3, true, false},
        {"keep all with groups", 2, false, true},
    };
    for (const build_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::random_pedigree_spec spec;
        spec.n = 150;
        spec.extra_codes = c.groups;
        spec.scramble = true;
        spec.seed = 7;
        auto ped = fixtures::random_pedigree(spec);
        // A negative dam code must read as unknown.
        ped[9].dam = -4;  // a negative code is an unknown parent
        // One F entry per animal and group plus slot 0, each distinct (0.001 times its index), so
        // any misplaced rf value shows.
        std::vector<double> F(static_cast<std::size_t>(spec.n) + c.groups + 1);
        for (std::size_t i = 0; i < F.size(); ++i) F[i] = 0.001 * static_cast<double>(i);
        // The list mixes a zero, a repeated 17 and a negative ID to exercise the list-map rules.
        const std::vector<std::int32_t> ids = {40, 0, 17, 130, 17, 99, -3, 2};
        subp sp;
        extract_subp(ids, ped, F, sp, c.drop_upg, c.keep_all);
        EXPECT_EQ(sp.nextra, c.drop_upg ? 0 : c.groups);
        expect_subp_invariants(sp, ped, ids, F, c.drop_upg, c.keep_all);

        // extract_subp_noinb takes no F and no keep_all flag, so its rf must be all zeros.
        subp noinb;
        extract_subp_noinb(ids, ped, noinb, c.drop_upg);
        EXPECT_TRUE(std::all_of(noinb.rf.begin(), noinb.rf.end(), [](double v) { return v == 0.0; }));
        if (c.keep_all) {
            // The whole pedigree, with the listed animals and their ancestries numbered first.
            EXPECT_EQ(sp.nsub, spec.n);
            // Only animals the no-F call numbered are compared, since keep_all also numbers
            // animals outside the listed ancestries.
            for (std::int32_t i = 1; i <= spec.n; ++i)
                if (noinb.iperm[i] > 0) {
                    EXPECT_EQ(sp.iperm[i], noinb.iperm[i]);
                }
        } else {
            // Without keep_all both calls must number the animals identically.
            EXPECT_EQ(noinb.iperm, sp.iperm);
        }
    }
}

// With no listed IDs no animal is numbered, yet the group slot remains: rped holds only slot 0, rf
// keeps group 1's F of 0.7 after rf[0], and ped2gen gives that slot 1 since ngen is 0.
TEST(Subpedigree, EmptyListGivesAnEmptySubpedigreeWithGroupSlots) {
    const auto ped = make_pedigree({{0, 0}, {1, 4}, {3, 0}});  // code 4 is group 1
    const std::vector<double> F = {0.0, 0.0, 0.0, 0.0, 0.7};
    subp sp;
    extract_subp({}, ped, F, sp);
    EXPECT_EQ(sp.nsub, 0);
    EXPECT_EQ(sp.nextra, 1);
    EXPECT_EQ(sp.rped.size(), 1u);
    EXPECT_EQ(sp.rf, (std::vector<double>{0.0, 0.7}));
    EXPECT_EQ(sp.ped2gen, (std::vector<std::int32_t>{0, 1}));
}

// A listed ID above nped stops the extraction, naming the ID and the animal count.
TEST(Subpedigree, ListedIdAbovePedigreeStopsAndZeroIsPassedOver) {
    const auto ped = worked_pedigree();
    subp sp;
    EXPECT_EQ(expect_stop([&] {
                  extract_subp_noinb(std::vector<std::int32_t>{2, 6}, ped, sp);
              }),
              "ERROR: extract_subp_noinb: listed ID 6 is above the 5 animals of the pedigree\n");
    // The listed 0 is skipped: 3 brings its sire 2 in as new 1 and becomes new 2, while the zero
    // entry's newGenID stays 0.
    extract_subp_noinb(std::vector<std::int32_t>{0, 3}, ped, sp);
    EXPECT_EQ(sp.nsub, 2);
    EXPECT_EQ(sp.newGenID, (std::vector<std::int32_t>{0, 2}));
}

TEST(Subpedigree, LoopInTheAncestryStopsNamingAnAnimal) {
    // 3 is its own grandparent through 2.
    const auto ped = make_pedigree({{0, 0}, {3, 1}, {2, 0}, {3, 0}});
    subp sp;
    EXPECT_EQ(expect_stop([&] { extract_subp_noinb(std::vector<std::int32_t>{4}, ped, sp); }),
              "ERROR: extract_subp: pedigree loop through animal 3\n");
}

// A chain where animal i has sire i - 1. Sires-first numbering gives every animal its own ID, so
// rped[n] keeps (n - 1, 0), and the million-deep walk must not exhaust the stack.
TEST(Subpedigree, AncestryAMillionGenerationsDeepIsNumberedWithoutRecursion) {
    const std::int32_t n = 1000000;
    std::vector<parents> ped(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 2; i <= n; ++i) ped[i] = {i - 1, 0};
    subp sp;
    extract_subp_noinb(std::vector<std::int32_t>{n}, ped, sp);
    EXPECT_EQ(sp.nsub, n);
    EXPECT_EQ(sp.iperm[1], 1);
    EXPECT_EQ(sp.iperm[n], n);
    EXPECT_EQ(sp.rped[n], (parents{n - 1, 0}));
}

TEST(Subpedigree, AncestorDepthsAreShortestDistancesWithinTheLimit) {
    // 6 = (5, 2), 5 = (4, 0), 4 = (2, 1), 3 unrelated: 2 is reached at 1 and at 3.
    const auto ped = make_pedigree({{0, 0}, {0, 0}, {0, 0}, {2, 1}, {4, 0}, {5, 2}});
    struct depth_case {
        std::int32_t maxdepth;
        std::vector<std::int32_t> dist;
    };
    // With maxdepth 5 animal 1 is reached at 3 through 4; maxdepth 2 cuts it off while 2 keeps its
    // shortest distance 1; maxdepth 0 marks only animal 6.
    const depth_case cases[] = {
        {5, {-1, 3, 1, -1, 2, 1, 0}},
        {2, {-1, -1, 1, -1, 2, 1, 0}},
        {0, {-1, -1, -1, -1, -1, -1, 0}},
    };
    for (const depth_case& c : cases) {
        // dist starts at -1 everywhere, so -1 in the expectations means not reached within
        // maxdepth.
        std::vector<std::int32_t> dist(ped.size(), -1);
        mark_ancestor_depths(6, ped, 0, c.maxdepth, dist);
        EXPECT_EQ(dist, c.dist) << "maxdepth " << c.maxdepth;
    }
}

}  // namespace
}  // namespace tallix::pedigreesub

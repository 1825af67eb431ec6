// What each inbreeding method does beyond the coefficients: its printed
// lines, F[0] on return, the reordered pedigree, thread counts, thresholds,
// deep pedigrees, self-breeding generations, Gamma edge cases, Tier's
// growth and failure, and the iteration with group means.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "pedigree/detail.h"
#include "pedigree_fixtures.h"
#include "support/testing.h"

namespace tallix::pedigreesub {
namespace {

using fixtures::make_pedigree;
using testing::capture_stdout;
using testing::expect_stop;

// Each test starts from pedigree state reset with fixtures::frozen_clock, under which the printed
// elapsed times below read 0.0; TearDown resets it again so no test passes its state to the next.
class InbreedingMethods : public ::testing::Test {
protected:
    void SetUp() override { reset_pedigree_state(fixtures::frozen_clock); }
    void TearDown() override { reset_pedigree_state(); }
};

// Founders 1 and 2, full sibs 3 and 4, their mating 5.
std::vector<parents> full_sib_mating() { return make_pedigree({{0, 0}, {0, 0}, {1, 2}, {2, 1}, {3, 4}}); }

// Starts at animal 1, so F[0] is never compared; the methods leave different values there (see the
// next test). The loop runs over expected.size(), so F must be at least as long, and ASSERT stops
// at the first animal off by more than 1e-12.
void expect_coefficients_near(const std::vector<double>& F, const std::vector<double>& expected) {
    for (std::size_t i = 1; i < expected.size(); ++i) ASSERT_NEAR(F[i], expected[i], 1e-12) << "animal " << i;
}

// F is prefilled with 9.0 and status with 7, so every value checked must have been written by the
// method. In the full-sib mating, 3 and 4 share both parents, so their relationship is 0.5 and
// F[5] = 0.5 * 0.5 = 0.25.
TEST_F(InbreedingMethods, ValueOfTheUnknownParentOnReturn) {
    struct f0_case {
        const char* name;
        double F0;
        // The lambdas in the table capture nothing, so each converts to this plain function
        // pointer.
        void (*run)(std::int32_t, pedigree_mut, std::span<double>, std::int32_t&);
    };
    const f0_case cases[] = {
        {"Meuwissen and Luo", 0.0,
         [](std::int32_t n, pedigree_mut p, std::span<double> F, std::int32_t& s) { inbreeding_ml(n, p, F, s); }},
        {"modified Meuwissen and Luo", -1.0,
         [](std::int32_t n, pedigree_mut p, std::span<double> F, std::int32_t& s) {
             inbreeding_ml_modified(n, p, F, s);
         }},
        {"modified Colleau", 0.0,
         [](std::int32_t n, pedigree_mut p, std::span<double> F, std::int32_t& s) {
             inbreeding_colleau_modified(n, p, F, s);
         }},
        {"recursive", 0.0,
         [](std::int32_t n, pedigree_mut p, std::span<double> F, std::int32_t& s) {
             inbreeding_recursive(n, p, F, s);
         }},
        {"Tier", 0.0,
         [](std::int32_t n, pedigree_mut p, std::span<double> F, std::int32_t& s) { inbreeding_tier(n, p, F, s); }},
    };
    // Each case gets a fresh pedigree because the walks rewrite the parents in place (see
    // WalksStoreTheLargerParentAsSire).
    for (const f0_case& c : cases) {
        auto ped = full_sib_mating();
        std::vector<double> F(6, 9.0);
        std::int32_t status = 7;
        c.run(5, ped, F, status);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(F[0], c.F0) << c.name;
        EXPECT_DOUBLE_EQ(F[5], 0.25) << c.name;
    }
}

// The walk swaps parents so that the sire holds the larger code: 3 of (1, 2) becomes (2, 1), and 5
// of (3, 4) becomes (4, 3); 4 already has sire 2 and is unchanged.
TEST_F(InbreedingMethods, WalksStoreTheLargerParentAsSire) {
    auto ped = full_sib_mating();
    std::vector<double> F(6);
    std::int32_t status = 0;
    inbreeding_ml(5, ped, F, status);
    EXPECT_EQ(ped, make_pedigree({{0, 0}, {0, 0}, {2, 1}, {2, 1}, {4, 3}}));

    auto hybrid = full_sib_mating();
    // Generations indexed by code, with entry 0 for the unknown parent: founders 0, sibs 1, their
    // progeny 2.
    const std::vector<std::int32_t> gen = {0, 0, 0, 1, 1, 2};
    HYBRID_INBREEDING_SOLVER_STANDARD(5, hybrid, gen, F, status);
    EXPECT_EQ(hybrid, ped);
}

// Hybrid results are compared bit for bit with the plain walk, while the modified method only has
// to match within 1e-12.
TEST_F(InbreedingMethods, WalksOfThousandsOfAncestorsAndGenerationsAgree) {
    // Animal i has parents i-1 and i-2: generation i-2, every older animal
    // an ancestor, and more generations than the 200 of the modified
    // method's default counters.
    const std::int32_t n = 1500;
    std::vector<parents> ped(n + 1);
    std::vector<std::int32_t> gen(n + 1, 0);
    for (std::int32_t i = 3; i <= n; ++i) {
        ped[i] = {i - 1, i - 2};
        gen[i] = i - 2;
    }
    std::vector<double> reference(n + 1), modified(n + 1), hybrid(n + 1);
    std::int32_t status = 0;
    // The reference walk reorders its pedigree, so it gets a copy and leaves ped for the modified
    // method.
    auto copy = ped;
    inbreeding_ml(n, copy, reference, status);
    inbreeding_ml_modified(n, ped, modified, status);
    // The hybrid gets a fresh copy taken from ped after the modified method, rather than reusing
    // the pedigree the reference walk already reordered.
    copy = ped;
    // Trailing arguments as these tests use them: verbosity 0, 2 threads, threshold 0.
    HYBRID_INBREEDING_SOLVER_STANDARD(n, copy, gen, hybrid, status, 0, 2, 0);
    for (std::int32_t i = 1; i <= n; ++i) {
        ASSERT_NEAR(modified[i], reference[i], 1e-12) << i;
        ASSERT_EQ(hybrid[i], reference[i]) << i;
    }
    // Each animal here descends from both animals before it, so the coefficient keeps climbing;
    // past 0.5 shows the walk reached deep ancestors instead of stopping early.
    EXPECT_GT(reference[n], 0.5);
}

TEST_F(InbreedingMethods, PathCoefficientsThatUnderflowToZeroEndTheWalkThere) {
    // A ladder of full sibs (each pair the progeny of the pair before), then
    // a line of 1100 generations, each animal of the one before and a new
    // founder, and a selfed last animal. From the end of the line the path
    // coefficients halve per generation and reach 0 before the ladder, whose
    // ancestors each have two progeny in the walk: an ancestor reached only
    // by zeros must not wait twice.
    const std::int32_t rungs = 24;
    const std::int32_t line = 1100;
    // Entries 0, 1 and 2: the unknown parent and the two founders of the ladder.
    std::vector<parents> ped(3);
    for (std::int32_t k = 1; k <= rungs; ++k) {
        // before is the first of the last two entries. Rung 1 gives 3 and 4 of (1, 2), rung 2
        // gives 5 and 6 of (3, 4), so 24 rungs end at code 50.
        const auto before = static_cast<std::int32_t>(ped.size()) - 2;
        ped.push_back({before, before + 1});
        ped.push_back({before, before + 1});
    }
    auto last = static_cast<std::int32_t>(ped.size()) - 1;
    // The first line animal, 51, is the progeny of the last rung pair, 49 and 50.
    ped.push_back({last - 1, last});
    for (std::int32_t k = 2; k <= line; ++k) {
        last = static_cast<std::int32_t>(ped.size()) - 1;
        // Each later generation adds a founder at last + 1 and then the progeny of the previous
        // line animal and that founder.
        ped.push_back({});  // a founder
        ped.push_back({last, last + 1});
    }
    last = static_cast<std::int32_t>(ped.size()) - 1;
    // The final animal is selfed from the last line animal. Because that parent's own parents are
    // unrelated, its F is 0, so the selfed animal gets 0.5 * (1 + 0) = 0.5, which the assertion
    // below checks.
    ped.push_back({last, last});
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    std::vector<std::int32_t> gen(ped.size(), 0);
    for (std::int32_t i = 1; i <= n; ++i)
        if (ped[i].sire > 0) gen[i] = std::max(gen[ped[i].sire], gen[ped[i].dam]) + 1;
    const std::vector<double> expected = fixtures::oracle_inbreeding(ped);
    ASSERT_DOUBLE_EQ(expected[n], 0.5);

    // Status starts at 1 so that a method leaving it untouched would show up in a later check.
    std::int32_t status = 1;
    std::vector<double> walk(ped.size()), modified(ped.size()), hybrid(ped.size());
    auto copy = ped;
    inbreeding_ml(n, copy, walk, status);
    expect_coefficients_near(walk, expected);
    inbreeding_ml_modified(n, ped, modified, status);
    expect_coefficients_near(modified, expected);
    copy = ped;
    HYBRID_INBREEDING_SOLVER_STANDARD(n, copy, gen, hybrid, status, 0, 2, 0);
    // The hybrid must reproduce the walk exactly, including where underflow ends the walk.
    EXPECT_EQ(hybrid, walk);
}

TEST_F(InbreedingMethods, ModifiedColleauWithoutKnownSiresGivesZeros) {
    // No animal has a known sire: 2 is of (0, 1) and 3 of (0, 2).
    const auto ped = make_pedigree({{0, 0}, {0, 1}, {0, 2}});
    // Prefilled with 5.0, so the expected zeros, F[0] included, must all be written.
    std::vector<double> F(4, 5.0);
    std::int32_t status = 1;
    inbreeding_colleau_modified(3, ped, F, status);
    EXPECT_EQ(F, (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(InbreedingMethods, RecursiveMethodsPrintProgressEveryHundredThousandAnimals) {
    // 99999 founders stay below the first progress line; 200000 founders reach two of them.
    for (const std::int32_t n : {99999, 200000}) {
        const std::vector<parents> founders(static_cast<std::size_t>(n) + 1);
        std::vector<double> F(founders.size());
        std::int32_t status = 0;
        const std::string printed = capture_stdout([&] { inbreeding_recursive(n, founders, F, status); });
        EXPECT_EQ(printed, n == 99999 ? "" : "    100000 animals done.\n    200000 animals done.\n");
    }
    const auto ped = full_sib_mating();
    // A known animal and code 0 have no relationship, and code 0 is not related to itself either.
    EXPECT_EQ(recursive_relationship(3, 0, ped), 0.0);
    EXPECT_EQ(recursive_relationship(0, 0, ped), 0.0);
    // Full sibs 3 and 4 of unrelated non-inbred founders: 0.25 * (1 + 1 + 0 + 0) = 0.5.
    EXPECT_DOUBLE_EQ(recursive_relationship(3, 4, ped), 0.5);
    EXPECT_DOUBLE_EQ(recursive_relationship(5, 3, ped), recursive_relationship(3, 5, ped));
}

TEST_F(InbreedingMethods, SelfBreedingGenerationsRaiseTheCoefficients) {
    struct self_case {
        const char* name;
        std::vector<parents> ped;
        std::vector<std::int32_t> selfgen;
        std::int32_t animal;
        double F;
    };
    // selfgen is indexed by code. A founder with 2 selfing generations gets 1 - 1/4 = 0.75. Animal
    // 2 of (1, 1) has F 0.5, and one more generation gives 1 - 0.5/2 = 0.75. With one known parent
    // F starts at 0, and one generation gives 0.5. Founder 1 selfed once has a(1,1) = 1.5, so
    // a(3,4) = 0.25 * (1.5 + 1) = 0.625 and F(5) = 0.3125.
    const self_case cases[] = {
        {"founder after two generations of selfing", make_pedigree({{0, 0}}), {0, 2}, 1, 0.75},
        {"sire = dam founder, one more selfing generation", make_pedigree({{0, 0}, {1, 1}}), {0, 0, 1}, 2, 0.75},
        {"one known parent counts as unknown parents", make_pedigree({{0, 0}, {1, 0}}), {0, 0, 1}, 2, 0.5},
        {"full sibs of selfed parents",
         make_pedigree({{0, 0}, {0, 0}, {1, 2}, {1, 2}, {3, 4}}),
         {0, 1, 0, 0, 0, 0},
         5,
         0.25 * (1.0 + 0.5 / 2.0)},
    };
    for (const self_case& c : cases) {
        // F and aux are prefilled with 9.0 and -1.0, so every value read must have been written.
        std::vector<double> F(c.ped.size(), 9.0), aux(c.ped.size(), -1.0);
        std::int32_t status = 1;
        inbreeding_recursive_self(static_cast<std::int32_t>(c.ped.size()) - 1, c.ped, F, c.selfgen, aux, status);
        EXPECT_DOUBLE_EQ(F[c.animal], c.F) << c.name;
        EXPECT_EQ(F[0], 0.0);
    }
}

TEST_F(InbreedingMethods, DriverReturnsTheParentRelationshipsOfMethodSeven) {
    // Listed progeny first: 1 = (3, 2), 2 founder, 3 = (2, unknown).
    const auto ped = make_pedigree({{3, 2}, {0, 0}, {2, 0}});
    // Animal 1 has one selfing generation.
    const std::vector<std::int32_t> selfgen = {0, 1, 0, 0};
    std::vector<double> F(4), r(4, -1.0);
    inbreeding_options o;
    o.method = 7;
    o.selfgen = selfgen;
    o.parent_relationship = r;
    std::int32_t info = -1;
    compute_inbreeding(ped, F, info, o);
    EXPECT_EQ(info, 0);
    // r[1] is the relationship between 1's parents 3 and 2: a(3,2) = 0.5 * (a(2,2) + a(0,2)) = 0.5
    // * (1 + 0) = 0.5.
    EXPECT_DOUBLE_EQ(r[1], 0.5);
    EXPECT_EQ(r[2], 0.0);  // unknown parents: no relationship
    EXPECT_EQ(r[3], 0.0);
    // Before selfing, F(1) = 0.5 * 0.5 = 0.25; one selfing generation halves 1 - F, giving 0.625.
    EXPECT_DOUBLE_EQ(F[1], 1.0 - (1.0 - 0.25) * 0.5);
}

TEST_F(InbreedingMethods, HybridPrintsItsSummaryAndOneLinePerWalkedGeneration) {
    auto ped = full_sib_mating();
    const std::vector<std::int32_t> gen = {0, 0, 0, 1, 1, 2};
    std::vector<double> F(6);
    std::int32_t status = 1;
    const std::string printed =
        capture_stdout([&] { HYBRID_INBREEDING_SOLVER_STANDARD(5, ped, gen, F, status, 1, 2, 0); });
    EXPECT_EQ(printed,
              "    number of threads = 2\n"
              "    total 5 animals with 2 generations\n"
              "    recursive method for 2 animals within 0 generation\n"
              "    elapsed time =      0.0\n"
              "    Meuwissen and Luo for 2 animals in generation 1; elapsed time =      0.0\n"
              "    Meuwissen and Luo for 1 animals in generation 2; elapsed time =      0.0\n");
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(F[5], 0.25);
}

TEST_F(InbreedingMethods, HybridThresholdsSplitRecursionAndWalks) {
    const std::vector<std::int32_t> gen = {0, 0, 0, 1, 1, 2};
    // Generations above the threshold are walked, and those at or below it use recursion.
    // Threshold -1 gives 3 walk lines (generations 0, 1 and 2), 0 gives 2, 1 gives 1, and 2 or 8
    // give none. That is max(0, 2 - threshold).
    for (const std::int32_t threshold : {-1, 0, 1, 2, 8}) {
        auto ped = full_sib_mating();
        std::vector<double> F(6);
        std::int32_t status = 1;
        const std::string printed =
            capture_stdout([&] { HYBRID_INBREEDING_SOLVER_STANDARD(5, ped, gen, F, status, 1, 1, threshold); });
        EXPECT_DOUBLE_EQ(F[5], 0.25) << threshold;
        EXPECT_EQ(F[0], 0.0);
        std::size_t walks = 0;
        // Counts every occurrence of the walk phrase, one per walked generation.
        for (std::size_t at = printed.find("Meuwissen and Luo for"); at != std::string::npos;
             at = printed.find("Meuwissen and Luo for", at + 1))
            ++walks;
        EXPECT_EQ(walks, static_cast<std::size_t>(std::max(0, 2 - threshold))) << threshold;
    }
}

TEST_F(InbreedingMethods, HybridGivesTheSameCoefficientsOnOneAndManyThreads) {
    fixtures::random_pedigree_spec spec;
    spec.n = 3000;
    spec.seed = 21;
    const auto base = fixtures::random_pedigree(spec);
    std::vector<std::int32_t> gen(base.size(), 0);
    // A founder gets generation 0, and any other animal is one past its deeper known parent. The
    // loop reads gen of parents already filled, so it assumes parents have lower codes than their
    // progeny.
    for (std::int32_t i = 1; i <= spec.n; ++i)
        gen[i] = std::max(base[i].sire > 0 ? gen[base[i].sire] + 1 : 0, base[i].dam > 0 ? gen[base[i].dam] + 1 : 0);
    std::vector<double> one(base.size()), many(base.size());
    std::int32_t status = 0;
    auto ped1 = base;
    HYBRID_INBREEDING_SOLVER_STANDARD(spec.n, ped1, gen, one, status, 0, 1, 0);
    auto ped4 = base;
    HYBRID_INBREEDING_SOLVER_STANDARD(spec.n, ped4, gen, many, status, 0, 4, 0);
    // Exact equality: the thread count must not change a single bit.
    EXPECT_EQ(one, many);
}

// Shallow wide generations and a long selfing chain (run on the calling
// thread) below deep wide generations (run in parallel): the same bits on
// one and four threads, and along the chain F = 1 - (1 - F(start)) / 2^k.
TEST_F(InbreedingMethods, HybridRunsWideAndNarrowGenerationsToTheSameBits) {
    constexpr std::int32_t width = 600, wide_generations = 5, chain = 3000;
    std::mt19937 random(77);
    std::vector<parents> ped(1);
    std::vector<std::int32_t> gen(1, 0);
    // Appends an animal at generation g and returns its code.
    const auto add = [&](parents p, std::int32_t g) {
        ped.push_back(p);
        gen.push_back(g);
        return static_cast<std::int32_t>(ped.size()) - 1;
    };
    // Adds width animals at generation g, each parent drawn at random from the parents_ct codes
    // starting at first_parent (parents are unknown in generation 0). Returns the first new code.
    const auto wide = [&](std::int32_t g, std::int32_t first_parent, std::int32_t parents_ct) {
        const std::int32_t first = static_cast<std::int32_t>(ped.size());
        for (std::int32_t k = 0; k < width; ++k) {
            const auto pick = [&] {
                return g == 0 ? 0 : first_parent + static_cast<std::int32_t>(random() % parents_ct);
            };
            add({pick(), pick()}, g);
        }
        return first;
    };
    // After the loop, previous is the first code of generation 4, the last wide generation.
    std::int32_t previous = wide(0, 0, 0);
    for (std::int32_t g = 1; g < wide_generations; ++g) previous = wide(g, previous, width);
    std::vector<std::int32_t> links{previous};  // the chain: links[k] selfed from links[k - 1]
    for (std::int32_t k = 1; k <= chain; ++k)
        links.push_back(add({links.back(), links.back()}, wide_generations - 1 + k));
    const std::int32_t link = links.back();
    // After the chain, three wide generations deep enough to be walked in
    // parallel: the first mates the end of the chain with the animals of
    // the last wide generation before it, the others mate within the one
    // before.
    std::int32_t after = static_cast<std::int32_t>(ped.size());
    // The first generation after the chain, 3005, is one past the last link at 3004.
    for (std::int32_t k = 0; k < width; ++k)
        add({link, previous + static_cast<std::int32_t>(random() % width)}, wide_generations + chain);
    for (std::int32_t g = wide_generations + chain + 1; g <= wide_generations + chain + 2; ++g)
        after = wide(g, after, width);
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;

    std::vector<double> one(ped.size()), many(ped.size());
    // Status starts at -1, so each call has to set 0 itself.
    std::int32_t status = -1;
    auto ped1 = ped;
    HYBRID_INBREEDING_SOLVER_STANDARD(n, ped1, gen, one, status, 0, 1, 0);
    EXPECT_EQ(status, 0);
    auto ped4 = ped;
    HYBRID_INBREEDING_SOLVER_STANDARD(n, ped4, gen, many, status, 0, 4, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(one, many);
    // Checks k = 1, 500, ..., 2996. For k above 1074, ldexp(1.0, -k) underflows to 0, so the
    // expected value is exactly 1.
    for (std::int32_t k = 1; k <= chain; k += 499)
        EXPECT_NEAR(one[links[k]], 1.0 - (1.0 - one[links[0]]) * std::ldexp(1.0, -k), 1e-12) << k;
}

// Metafounders 1 and 2 with Gamma rows (0.5, 0.1), (0.1, 0.3); 3 of both,
// 4 of metafounder 1 twice, 5 of 3 and 4.
struct metafounder_pedigree {
    // Codes 1 and 2 are the metafounders, 3 of (1, 2), 4 of (1, 1), 5 of (3, 4).
    std::vector<parents> ped = make_pedigree({{0, 0}, {0, 0}, {1, 2}, {1, 1}, {3, 4}});
    dense::matrix<double> Gamma = dense::matrix<double>::from_rows({{0.5, 0.1}, {0.1, 0.3}});
    // Only animal 5 is past generation 0.
    std::vector<std::int32_t> gen = {0, 0, 0, 0, 0, 1};
};

TEST_F(InbreedingMethods, HybridWithMetafoundersPrintsGenerationLinesFromVerbosityTwo) {
    for (const std::int32_t verbose : {1, 2}) {
        metafounder_pedigree m;
        std::vector<double> F(6);
        std::int32_t status = 1;
        const std::string printed = capture_stdout(
            [&] { HYBRID_INBREEDING_SOLVER_METAFOUNDERS(3, m.ped, m.gen, F, m.Gamma, status, verbose, 1, 0); });
        std::string expected =
            "    number of threads = 1\n"
            "    total 3 animals with 1 generations\n"
            "    recursive method for 4 animals within 0 generation\n"
            "    elapsed time =      0.0\n";
        if (verbose == 2) expected += "    Meuwissen and Luo for 1 animals in generation 1; elapsed time =      0.0\n";
        EXPECT_EQ(printed, expected);
        // A metafounder's F is its Gamma diagonal minus 1: -0.5 and -0.7. F3 = 0.5 * 0.1 = 0.05
        // and F4 = 0.5 * 0.5 = 0.25. Since a(1,4) = 0.5 and a(2,4) = 0.1, a(3,4) = 0.3 and F5 =
        // 0.15.
        const std::vector<double> F_expected = {0.0, -0.5, -0.7, 0.05, 0.25, 0.15};
        for (std::size_t k = 0; k < F.size(); ++k) EXPECT_NEAR(F[k], F_expected[k], 1e-15) << k;
    }
}

TEST_F(InbreedingMethods, MetafounderWalkAndHybridAgreeOnTheWorkedPedigree) {
    metafounder_pedigree walk, hybrid;
    std::vector<double> by_walk(6), by_hybrid(6);
    std::int32_t status = 1;
    inbreeding_ml_mf(3, walk.ped, by_walk, walk.Gamma, status);
    EXPECT_EQ(status, 0);
    // Threshold -5 is below every generation, so all of them are walked, as with -1 in
    // HybridThresholdsSplitRecursionAndWalks.
    HYBRID_INBREEDING_SOLVER_METAFOUNDERS(3, hybrid.ped, hybrid.gen, by_hybrid, hybrid.Gamma, status, 0, 2, -5);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(by_walk[k], by_hybrid[k], 1e-15) << k;
    EXPECT_EQ(walk.ped, hybrid.ped);
    // Like the plain walk, the metafounder walk stores the larger parent, 4, as sire.
    EXPECT_EQ(walk.ped[5], (parents{4, 3}));
}

TEST_F(InbreedingMethods, GammaEdgeCases) {
    // A zero Gamma gives the coefficients of metafounder parents as unknown ones.
    metafounder_pedigree zero;
    // With Gamma all zero, each metafounder's F is 0 - 1 = -1.
    zero.Gamma = dense::matrix<double>(2, 2, 0.0);
    std::vector<double> F(6);
    std::int32_t status = 1;
    inbreeding_ml_mf(3, zero.ped, F, zero.Gamma, status);
    EXPECT_DOUBLE_EQ(F[3], 0.0);
    EXPECT_DOUBLE_EQ(F[5], 0.0);  // 3 and 4 unrelated once the metafounders are
    EXPECT_DOUBLE_EQ(F[1], -1.0);

    // A second metafounder that duplicates the first: its pivot drops, yet its
    // relationships stay (4 of metafounder 2 twice: 0.5 Gamma(2,2) = 0.2; 3 of
    // both: 0.5 Gamma(1,2) = 0.2), in the walk and in the hybrid.
    for (const bool hybrid : {false, true}) {
        metafounder_pedigree twin;
        // Every entry is 0.4, so the second Cholesky pivot is 0.4 - 0.4 = 0.
        twin.Gamma = dense::matrix<double>::from_rows({{0.4, 0.4}, {0.4, 0.4}});
        twin.ped[4] = {2, 2};
        std::vector<double> Ft(6);
        if (hybrid)
            HYBRID_INBREEDING_SOLVER_METAFOUNDERS(3, twin.ped, twin.gen, Ft, twin.Gamma, status, 0, 1, 0);
        else
            inbreeding_ml_mf(3, twin.ped, Ft, twin.Gamma, status);
        EXPECT_NEAR(Ft[4], 0.2, 1e-15) << hybrid;
        EXPECT_NEAR(Ft[3], 0.2, 1e-15) << hybrid;
    }

    // A Gamma that is not semipositive stops, in every metafounder entry.
    metafounder_pedigree bad;
    // The second pivot would be 1 - 2 * 2 = -3, so row 2 is reported.
    bad.Gamma = dense::matrix<double>::from_rows({{1.0, 2.0}, {2.0, 1.0}});
    const std::string message = "  Matrix not semipositive-definite, row            2\n";
    EXPECT_EQ(expect_stop([&] { inbreeding_ml_mf(3, bad.ped, F, bad.Gamma, status); }), message);
    EXPECT_EQ(expect_stop([&] { HYBRID_INBREEDING_SOLVER_METAFOUNDERS(3, bad.ped, bad.gen, F, bad.Gamma, status); }),
              message);

    // Parent codes beyond the metafounders are refused.
    metafounder_pedigree wide;
    // The pedigree holds codes 0..5, so 6 lies beyond every animal and metafounder.
    wide.ped[5] = {3, 6};
    EXPECT_EQ(expect_stop([&] { inbreeding_ml_mf(3, wide.ped, F, wide.Gamma, status); }),
              "ERROR: inbreeding_ml_mf: parent code 6 of entry 5 is outside 0..5\n");
}

TEST_F(InbreedingMethods, RecursionsTakeCodesPastTheLastEntryAsUnknownParents) {
    // Each pedigree is a view of all but the last stored entry, which holds
    // parents that must never be read; the code past the view's last animal
    // or metafounder counts as an unknown parent.
    const dense::matrix<double> Gamma = dense::matrix<double>::from_rows({{0.5, 0.1}, {0.1, 0.3}});
    const std::vector<std::int32_t> selfgen = {0, 1, 1, 1, 1};
    using relationship_fn = std::function<double(std::int32_t, std::int32_t, pedigree_ref)>;
    struct recursion_case {
        const char* name;
        std::vector<parents> stored;
        std::int32_t past;  // the code past the last entry
        std::int32_t a;     // a(a, a) is asked for
        relationship_fn relationship;
    };
    const recursion_case cases[] = {
        {"animals: 3 of code 4 and 2", make_pedigree({{0, 0}, {1, 1}, {4, 2}, {1, 1}}), 4, 3,
         [](std::int32_t a, std::int32_t b, pedigree_ref p) { return recursive_relationship(a, b, p); }},
        {"metafounders 4, 5 after the animals: 2 of code 6 and 4", make_pedigree({{4, 5}, {6, 4}, {1, 2}, {1, 1}}), 6,
         2, [&](std::int32_t a, std::int32_t b, pedigree_ref p) { return recursive_relationship_mf(a, b, p, Gamma); }},
        {"metafounders 1, 2 ahead of the animals: 4 of code 6 and 3",
         make_pedigree({{0, 0}, {0, 0}, {1, 2}, {6, 3}, {4, 3}, {3, 3}}), 6, 5,
         [&](std::int32_t a, std::int32_t b, pedigree_ref p) {
             return recursive_relationship_mf_first(a, b, p, 2, Gamma);
         }},
        {"self-breeding: 3 of code 4 and 2", make_pedigree({{0, 0}, {1, 1}, {4, 2}, {1, 1}}), 4, 3,
         [&](std::int32_t a, std::int32_t b, pedigree_ref p) { return relationship_self(a, b, p, selfgen); }},
    };
    for (const recursion_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view drops the last stored entry. The unknown copy below replaces the past code with
        // 0, so both pedigrees must give the same a(a, a) exactly.
        const pedigree_ref view = pedigree_ref(c.stored).first(c.stored.size() - 1);
        std::vector<parents> unknown(view.begin(), view.end());
        for (parents& p : unknown) {
            if (p.sire == c.past) p.sire = 0;
            if (p.dam == c.past) p.dam = 0;
        }
        EXPECT_EQ(c.relationship(c.a, c.a, view), c.relationship(c.a, c.a, unknown));
        // The past code, as an unknown parent, has no relationship to animal 1.
        EXPECT_EQ(c.relationship(c.past, 1, view), 0.0);
    }
}

TEST_F(InbreedingMethods, OneAnimalWalksLeaveTheirWorkArraysZero) {
    auto ped = full_sib_mating();
    // The one-animal walk is called on parents already ordered with sire above dam, as the full
    // methods leave them.
    detail::order_parents_descending(ped, 5);
    // F[0] = -1 is the value the modified method leaves for the unknown parent. D, x and link are
    // the shared work arrays passed to every call.
    std::vector<double> F = {-1, 0, 0, 0, 0, 0}, D(6), x(6, 0.0);
    std::vector<std::int32_t> link(6, 0);
    for (std::int32_t i = 1; i <= 5; ++i) F[i] = ml_inbreeding_one(i, ped, F, link, x, D);
    EXPECT_DOUBLE_EQ(F[5], 0.25);
    // Founders have D = 1. The others have D = 0.5 - 0.25 * (0 + 0) = 0.5 because their parents
    // are not inbred.
    EXPECT_EQ(D, (std::vector<double>{0, 1.0, 1.0, 0.5, 0.5, 0.5}));
    // After each animal the walk clears x and link again, so the next call can use them without
    // any reset.
    EXPECT_EQ(x, std::vector<double>(6, 0.0));
    EXPECT_EQ(link, std::vector<std::int32_t>(6, 0));

    metafounder_pedigree m;
    detail::order_parents_descending(m.ped, 5);
    // Cholesky factor of Gamma with tolerance 1e-10; the 2 passed below is the number of
    // metafounders.
    const dense::matrix<double> L = chol_lower_tol_r8(m.Gamma, 1e-10);
    // The metafounder values, Gamma diagonal minus 1, are set by hand; the loop fills only animals
    // 3..5.
    std::vector<double> Fm = {-1, -0.5, -0.7, 0, 0, 0};
    for (std::int32_t i = 3; i <= 5; ++i) Fm[i] = ml_inbreeding_one_mf(i, m.ped, Fm, 2, L, link, x, D);
    EXPECT_NEAR(Fm[5], 0.15, 1e-15);
    EXPECT_EQ(x, std::vector<double>(6, 0.0));
}

TEST_F(InbreedingMethods, TierPrintsItsStepsAndGrowsItsLists) {
    const auto ped = full_sib_mating();
    std::vector<double> F(6);
    std::int32_t status = 1;
    // The trailing 1 turns on the step-by-step output; the call at the end without it prints
    // nothing.
    const std::string printed = capture_stdout([&] { inbreeding_tier(5, ped, F, status, 1); });
    EXPECT_EQ(printed,
              "  - initial required memory =        0.0 MB\n"
              "  - Step 1-3 - done.\n"
              "  - Step 4   - done.\n"
              "  - current required memory =        0.0 MB\n"
              "  - Step 5   - done.\n"
              "  - allocated linked list elements =        10\n"
              "  - actual number of elements      =         6\n"
              "  - final required memory   =        0.0 MB\n"
              "  - Step 6   - done.\n"
              "  - Step 7   - done.\n");
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(F[5], 0.25);
    EXPECT_EQ(capture_stdout([&] { inbreeding_tier(5, ped, F, status); }), "");

    // No animal with two known parents: no element is made.
    const auto lines = make_pedigree({{0, 0}, {1, 0}, {0, 2}});
    const std::string none = capture_stdout([&] { inbreeding_tier(3, lines, F, status, 1); });
    EXPECT_NE(none.find("  - actual number of elements      =         2\n"), std::string::npos);
}

TEST_F(InbreedingMethods, TierReportsAFailedAllocationAsStatusOne) {
    // The store makes seven arrays; the eighth allocation is the first growth.
    for (const std::int64_t successes : {0, 7}) {
        // 0 fails the very first allocation; 7 lets the store's seven arrays through and fails the
        // first growth. -1 afterwards restores normal allocation for later tests.
        fail_allocations_after(successes);
        std::vector<double> F(6);
        std::int32_t status = 0;
        inbreeding_tier(5, full_sib_mating(), F, status);
        fail_allocations_after(-1);
        EXPECT_EQ(status, 1) << successes;
    }
}

TEST_F(InbreedingMethods, GroupMeansSettleTheDiagonalOfAnimalsWithAnUnknownParent) {
    // Group 1: founders 1, 2. Group 2: full sibs 3, 4, their progeny 5 (F
    // 0.25) and 6, of dam 5 and an unknown sire, whose coefficient is the
    // group mean: G = (0 + 0 + 0.25 + G) / 4, so F(6) = 1/12.
    const auto ped = make_pedigree({{0, 0}, {0, 0}, {1, 2}, {1, 2}, {3, 4}, {-3, 5}});
    const std::vector<std::int32_t> grp = {0, 1, 1, 2, 2, 2, 2};
    std::vector<double> F(7, 9.0);
    std::int32_t status = 1;
    const std::string printed = capture_stdout([&] { inbreeding_tier_groups_iterative(6, ped, grp, F, status, 1); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(F[0], 0.0);
    EXPECT_DOUBLE_EQ(F[5], 0.25);
    // If each round computes G <- (0.25 + G) / 4, the error shrinks fourfold per round, so from
    // about 0.08 the stop at 1e-8 takes a dozen or so rounds, within the bounds checked below.
    EXPECT_NEAR(F[6], 1.0 / 12.0, 1e-7);  // the rounds stop once the mean change is below 1e-8
    // In this method Step 7 repeats once per round and prints the round number and mean change
    // instead of the plain line.
    EXPECT_EQ(printed.find("  - Step 7   - done.\n"), std::string::npos);
    EXPECT_NE(printed.find("  - Step 7   - done;  round=  1;  mean diff =  4.17E-02\n"), std::string::npos);
    std::size_t rounds = 0;
    for (std::size_t at = printed.find("round="); at != std::string::npos; at = printed.find("round=", at + 1))
        ++rounds;
    EXPECT_GT(rounds, 10u);
    EXPECT_LT(rounds, 100u);

    // grp is indexed by code from 0, so 6 animals need 7 entries.
    EXPECT_EQ(expect_stop([&] {
                  inbreeding_tier_groups_iterative(6, ped, std::vector<std::int32_t>{0, 1}, F, status);
              }),
              "ERROR: inbreeding_tier_groups_iterative: grp holds 2 entries, needs 7\n");
}

}  // namespace
}  // namespace tallix::pedigreesub

// The inbreeding driver: its printed lines, its outputs in the caller's
// numbering, its status codes and stops, deep pedigrees, and the
// sub-pedigree wrappers.
#include <gtest/gtest.h>

#include "pedigree/pedigreesub_detail.h"
#include "pedigree_fixtures.h"
#include "support/testing.h"

namespace tallix::pedigreesub {
namespace {

using fixtures::make_pedigree;
using testing::capture_stdout;
using testing::expect_stop;

// Resets pedigree state with the frozen clock before each test, so printed elapsed times are
// fixed, and resets it without the clock afterwards.
class InbreedingDriver : public ::testing::Test {
protected:
    void SetUp() override { reset_pedigree_state(fixtures::frozen_clock); }
    void TearDown() override { reset_pedigree_state(); }
};

// Founders 1 and 2; 3 of 2 and 1; 4 of 2 and an unknown dam.
std::vector<parents> lap_pedigree() { return make_pedigree({{0, 0}, {0, 0}, {2, 1}, {2, 0}}); }

// Runs the driver with verbose output and returns what it printed. F has one slot per Gamma row
// past the animals for the metafounders.
std::string driver_lines(const std::vector<parents>& ped, inbreeding_options o,
                         const dense::matrix<double>& Gamma = {}) {
    std::vector<double> F(ped.size() + static_cast<std::size_t>(Gamma.rows()));
    const std::vector<std::int32_t> selfgen(ped.size(), 0);
    // verbose, selfgen and Gamma overwrite whatever o held, which is why o is taken by value.
    o.verbose = 1;
    o.selfgen = selfgen;
    o.Gamma = Gamma;
    std::int32_t info = -1;
    const std::string printed = capture_stdout([&] { compute_inbreeding(ped, F, info, o); });
    EXPECT_EQ(info, 0);
    return printed;
}

// With default options the driver prints the lap renumbering and Meuwissen and Luo. The maximum
// generation is 1 because animals 3 and 4 have a known parent.
TEST_F(InbreedingDriver, PrintsEachStepWithItsTiming) {
    EXPECT_EQ(driver_lines(lap_pedigree(), {}),
              "  - renumbering animal IDs\n"
              "  - maximum generation = 1\n"
              "    method = renumber within family with lap\n"
              "  - renumbering done; elapsed time=   0.0 sec.\n"
              "  - computing inbreeding coefficients\n"
              "    method = Meuwissen and Luo (1992)\n"
              "  - computation done; elapsed time=   0.0 sec.\n");
}

// Each line is searched for separately, so their order is not checked. Renumberings 0 and 1 both
// print the generation line. Method codes 0, 8 and -2 print the Meuwissen and Luo line, as does
// method 7 once metafounders are given.
TEST_F(InbreedingDriver, NamesTheRenumberingAndTheMethodItRuns) {
    struct line_case {
        std::int32_t method, renumbering, metafounders;
        const char* renumbering_line;
        const char* method_line;
    };
    const line_case cases[] = {
        {2, 2, 0, "    method = renumber renumber within family\n",
         "    method = Modified Meuwissen & Luo by Sargolzaei & Iwaisaki (2004)\n"},
        {3, 1, 0, "    method = renumber based on generation\n",
         "    method = Modified Colleau by Sargolzaei et al. (2005)\n"},
        {4, 0, 0, "    method = renumber based on generation\n", "    method = Recursive tabular\n"},
        {5, 3, 0, "    method = renumber within family with lap\n", "    method = Tier (1990)\n"},
        {6, 3, 0, "    method = renumber within family with lap\n", "    method = Hybrid parallel computing\n"},
        {7, 3, 0, "    method = renumber within family with lap\n",
         "    method = Recursive tabular with self breeding generations\n"},
        {0, 3, 0, "    method = renumber within family with lap\n", "    method = Meuwissen and Luo (1992)\n"},
        {8, 3, 0, "    method = renumber within family with lap\n", "    method = Meuwissen and Luo (1992)\n"},
        {-2, 3, 0, "    method = renumber within family with lap\n", "    method = Meuwissen and Luo (1992)\n"},
        {6, 3, 2, "    method = renumber within family with lap\n",
         "    method = Hybrid parallel computing with 2 metafounders\n"},
        {7, 3, 2, "    method = renumber within family with lap\n",
         "    method = Meuwissen and Luo (1992) with 2 metafounders\n"},
    };
    for (const line_case& c : cases) {
        inbreeding_options o;
        o.method = c.method;
        o.renumbering = c.renumbering;
        const dense::matrix<double> Gamma =
            c.metafounders > 0 ? fixtures::random_gamma(c.metafounders, 1) : dense::matrix<double>();
        const std::string printed = driver_lines(lap_pedigree(), o, Gamma);
        EXPECT_NE(printed.find(c.renumbering_line), std::string::npos) << c.method << printed;
        EXPECT_NE(printed.find(c.method_line), std::string::npos) << c.method << printed;
    }
}

TEST_F(InbreedingDriver, ReturnsGenerationsNewIdsAndTheRenumberedPedigree) {
    const auto ped = lap_pedigree();
    std::vector<double> F(5, 0.0);
    std::vector<std::int32_t> gen(5, -9), newid(5, -9);
    std::vector<parents> renumbered(5);
    inbreeding_options o;
    o.gen = gen;
    o.newid = newid;
    o.renumbered = renumbered;
    std::int32_t info = -1;
    compute_inbreeding(ped, F, info, o);
    EXPECT_EQ(info, 0);
    // Generation 0 for founders 1 and 2, and 1 for their progeny 3 and 4.
    EXPECT_EQ(std::vector<std::int32_t>(gen.begin() + 1, gen.end()), (std::vector<std::int32_t>{0, 0, 1, 1}));
    // Founder 2 becomes 1 and its progeny 4 becomes 2, ahead of founder 1 at 3 and animal 3 at 4.
    EXPECT_EQ(std::vector<std::int32_t>(newid.begin() + 1, newid.end()), (std::vector<std::int32_t>{3, 1, 4, 2}));
    // Parents are given in the new numbers: old 3 of 2 and 1 becomes new 4 of 1 and 3, and old 4
    // of 2 becomes new 2 of 1.
    EXPECT_EQ(renumbered, make_pedigree({{0, 0}, {1, 0}, {0, 0}, {1, 3}}));

    // With metafounders (codes 5 and 6) they come first in the method's pedigree.
    const auto mf = make_pedigree({{5, 6}, {6, 6}, {2, 1}, {2, 0}});
    // Seven slots: entry 0, two metafounders and four animals.
    std::vector<parents> mf_renumbered(7);
    o.renumbered = mf_renumbered;
    const dense::matrix<double> Gamma = fixtures::random_gamma(2, 3);
    o.Gamma = Gamma;
    std::vector<double> Fmf(7, 0.0);
    compute_inbreeding(mf, Fmf, info, o);
    EXPECT_EQ(info, 0);
    // Metafounders 5 and 6 become 1 and 2. Animal 2 (of 6 and 6) becomes 3 of 2 and 2, and animal
    // 3 (of 2 and 1) becomes 6 of 3 and 5.
    EXPECT_EQ(mf_renumbered, make_pedigree({{0, 0}, {0, 0}, {2, 2}, {3, 0}, {1, 2}, {3, 5}}));
}

TEST_F(InbreedingDriver, LoopsAndFailuresLeaveTheOutputsAlone) {
    // Loops reached from a founder's progeny, and loops that no founder's
    // progeny reaches (the generation sort never enters them): every one is
    // the loop code, whatever the renumbering and the method.
    struct loop_case {
        const char* name;
        std::vector<parents> ped;
    };
    const loop_case loops[] = {
        {"a founder's progeny is its own ancestor", make_pedigree({{0, 0}, {1, 3}, {2, 0}})},
        {"each other's sire", make_pedigree({{2, 0}, {1, 0}})},
        {"an animal its own sire", make_pedigree({{0, 0}, {2, 0}})},
        {"a chain looping back above no founder", make_pedigree({{0, 0}, {4, 0}, {2, 0}, {3, 0}, {4, 0}})},
    };
    for (const loop_case& c : loops) {
        for (const std::int32_t renumbering : {1, 2, 3}) {
            for (const std::int32_t method : {1, 2, 6}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", renumbering " << renumbering << ", method " << method);
                // Every output is prefilled with 4, so any write by the driver would show.
                std::vector<double> F(c.ped.size(), 4.0);
                std::vector<std::int32_t> gen(c.ped.size(), 4);
                std::vector<parents> renumbered(c.ped.size(), parents{4, 4});
                inbreeding_options o;
                o.renumbering = renumbering;
                o.method = method;
                o.gen = gen;
                o.renumbered = renumbered;
                std::int32_t info = 0;
                // A loop prints nothing, and the loop code leaves F, generations and the
                // renumbered pedigree unchanged.
                EXPECT_EQ(capture_stdout([&] { compute_inbreeding(c.ped, F, info, o); }), "");
                EXPECT_EQ(info, info_inbreeding_loop);
                EXPECT_EQ(F, std::vector<double>(c.ped.size(), 4.0));
                EXPECT_EQ(gen, std::vector<std::int32_t>(c.ped.size(), 4));
                EXPECT_EQ(renumbered, std::vector<parents>(c.ped.size(), parents{4, 4}));
            }
        }
    }

    // A failing method: only the renumbered pedigree has been written.
    const auto ped = lap_pedigree();
    std::vector<double> F(5, 4.0);
    std::vector<parents> renumbered(5);
    inbreeding_options o;
    o.method = 5;
    o.renumbered = renumbered;
    std::int32_t info = 0;
    // Allocation failure is switched on only around this call, and -1 turns it off before the
    // checks run.
    fail_allocations_after(0);
    capture_stdout([&] { compute_inbreeding(ped, F, info, o); });
    fail_allocations_after(-1);
    EXPECT_EQ(info, info_inbreeding_method);
    EXPECT_EQ(F, std::vector<double>(5, 4.0));
    // The renumbered pedigree's last entry is the same {1,3} as in the outputs test, while F stays
    // untouched.
    EXPECT_EQ(renumbered[4], (parents{1, 3}));
}

// A groups vector stops the driver with the not-implemented message. So does a parent code outside
// the known animals and metafounders.
TEST_F(InbreedingDriver, StopsOnGroupVectorsAndOnCodesOutsideTheMetafounders) {
    const auto ped = lap_pedigree();
    std::vector<double> F(5);
    std::int32_t info = 0;
    const std::vector<std::int32_t> groups(5, 1);
    inbreeding_options o;
    o.groups = groups;
    EXPECT_EQ(expect_stop([&] { compute_inbreeding(ped, F, info, o); }), "Unknown group: not implemented yet.\n");

    const auto wide = make_pedigree({{0, 0}, {0, 0}, {2, 1}, {2, 7}});  // 7 is no metafounder of two
    const dense::matrix<double> Gamma = fixtures::random_gamma(2, 3);
    inbreeding_options mf;
    mf.Gamma = Gamma;
    EXPECT_EQ(expect_stop([&] { compute_inbreeding(wide, F, info, mf); }),
              "ERROR: compute_inbreeding: parent code 7 of entry 4 is outside 0..6\n");
    const auto negative = make_pedigree({{0, -1}});
    EXPECT_EQ(expect_stop([&] { compute_inbreeding(negative, F, info, mf); }),
              "ERROR: compute_inbreeding: parent code -1 of entry 1 is outside 0..3\n");
}

// A pedigree holding only entry 0 prints the smallest 32-bit integer as its maximum generation.
TEST_F(InbreedingDriver, EmptyPedigreePrintsTheSmallestGeneration) {
    const std::vector<parents> empty(1);
    const std::string printed = driver_lines(empty, {});
    EXPECT_NE(printed.find("  - maximum generation = -2147483648\n"), std::string::npos);
}

TEST_F(InbreedingDriver, AMillionGenerationsDeepPedigreeRunsWithoutRecursion) {
    const std::int32_t n = 1000000;
    std::vector<parents> chain(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 1; i < n; ++i) chain[i] = {i + 1, 0};  // the oldest animal has the largest number
    // The million-deep chain is run only with renumberings 2 and 3.
    for (const std::int32_t renumbering : {2, 3}) {
        std::vector<double> F(chain.size(), 1.0);
        std::vector<std::int32_t> newid(chain.size());
        inbreeding_options o;
        o.renumbering = renumbering;
        o.newid = newid;
        std::int32_t info = -1;
        compute_inbreeding(chain, F, info, o);
        EXPECT_EQ(info, 0);
        // Renumbering puts the oldest animal, n, first and the youngest, 1, last.
        EXPECT_EQ(newid[n], 1);
        EXPECT_EQ(newid[1], n);
        // F[1] was prefilled with 1.0, so zero shows that the chain of sires with unknown dams was
        // computed as not inbred.
        EXPECT_EQ(F[1], 0.0);
    }
}

TEST_F(InbreedingDriver, SubpedigreeInbreedingMatchesTheWholePedigree) {
    fixtures::random_pedigree_spec spec;
    spec.n = 200;
    spec.extra_codes = 3;
    spec.scramble = true;
    spec.seed = 8;
    const auto ped = fixtures::random_pedigree(spec);
    std::vector<double> whole(ped.size());
    std::int32_t info = -1;
    compute_inbreeding(ped, whole, info);
    ASSERT_EQ(info, 0);

    const std::vector<std::int32_t> ids = {150, 3, 77, 199};
    subp sp;
    // This extraction passes true; the one below omits it and keeps the three group codes as
    // nextra.
    extract_subp_noinb(ids, ped, sp, true);
    // Set so the check after the call shows entry 0 stays zero.
    sp.rf[0] = 0.0;
    compute_subp_inbreeding(sp, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(sp.rf[0], 0.0);
    // iperm maps an animal of the whole pedigree to its subpedigree position; only animals with a
    // positive entry are compared.
    for (std::int32_t i = 1; i <= spec.n; ++i)
        if (sp.iperm[i] > 0) {
            EXPECT_NEAR(sp.rf[sp.iperm[i]], whole[i], 1e-12) << i;
        }

    // Groups kept and Gamma given: the groups are metafounders.
    const dense::matrix<double> Gamma = fixtures::random_gamma(3, 2);
    std::vector<double> with_gamma(ped.size() + 3);
    inbreeding_options o;
    o.Gamma = Gamma;
    compute_inbreeding(ped, with_gamma, info, o);
    subp grouped;
    extract_subp_noinb(ids, ped, grouped);
    ASSERT_EQ(grouped.nextra, 3);
    // The group slots after nsub must end up holding Gamma's diagonal minus one, as in the
    // whole-pedigree run.
    compute_subp_inbreeding(grouped, info, 6, 0, 2, Gamma);
    EXPECT_EQ(info, 0);
    for (std::int32_t i = 1; i <= spec.n; ++i)
        if (grouped.iperm[i] > 0) {
            EXPECT_NEAR(grouped.rf[grouped.iperm[i]], with_gamma[i], 1e-12) << i;
        }
    for (std::int32_t j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(grouped.rf[grouped.nsub + j], Gamma(j - 1, j - 1) - 1.0);

    subp empty;
    // An unallocated subp prints the error and sets info only with the arguments 1, 1; with the
    // defaults nothing is printed.
    EXPECT_EQ(capture_stdout([&] { compute_subp_inbreeding(empty, info, 1, 1); }),
              "ERROR: subp%rped and subp%rf are not allocated.\n");
    EXPECT_EQ(info, info_subp_not_allocated);
    EXPECT_EQ(capture_stdout([&] { compute_subp_inbreeding(empty, info); }), "");
}

TEST_F(InbreedingDriver, WholePedigreeAsASubpedigree) {
    fixtures::random_pedigree_spec spec;
    spec.n = 120;
    spec.scramble = true;
    spec.seed = 4;
    const auto ped = fixtures::random_pedigree(spec);
    subp sp;
    extract_subp_whole(ped, sp);
    const std::vector<double> F = fixtures::oracle_inbreeding(ped);
    EXPECT_EQ(sp.nsub, spec.n);
    EXPECT_EQ(sp.ngen, 0);
    // A whole-pedigree extraction has generation count 0 and empty generation arrays.
    EXPECT_TRUE(sp.newGenID.empty() && sp.ped2gen.empty());
    for (std::int32_t i = 1; i <= spec.n; ++i) {
        EXPECT_NEAR(sp.rf[sp.iperm[i]], F[i], 1e-12);
        // Every parent code in rped is below its progeny's position, so parents come before
        // progeny; code 0 always passes.
        for (const std::int32_t c : {sp.rped[sp.iperm[i]].sire, sp.rped[sp.iperm[i]].dam}) EXPECT_LT(c, sp.iperm[i]);
    }
    const auto looped = make_pedigree({{0, 0}, {1, 3}, {2, 0}});
    // The looped pedigree from the loop test makes extraction stop, reporting info=1.
    EXPECT_EQ(expect_stop([&] { extract_subp_whole(looped, sp); }),
              "ERROR: extract_subp_whole: inbreeding failed, info=1\n");
}

}  // namespace
}  // namespace tallix::pedigreesub

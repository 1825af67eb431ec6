// A22 in the APY layout: every builder's blocks and statistics against the
// tabular A of the pedigree, with and without metafounders, on one and on
// four threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22_apy.h"
#include "relationship_fixtures.h"
#include "support/testing.h"

namespace tallix::a22matrix {
namespace {

using pedigreesub::parents;

// 15 animals, inbred (3 from full sibs), parents numbered after their
// progeny (10, 11, 12, 13): the reduced pedigree is extracted parents first.
const std::vector<parents> apy_pedigree = pedigreesub::fixtures::make_pedigree(
    {{10, 11}, {10, 11}, {1, 2}, {12, 0}, {3, 4}, {3, 2}, {5, 6}, {13, 7}, {8, 6}, {0, 0}, {0, 0}, {0, 0},
     {12, 1}, {13, 5}, {14, 9}});
// The genotyped animals by index; core: indices 2, 4, 6 and 9.
const std::vector<std::int32_t> apy_genotyped = {15, 3, 7, 14, 9, 5, 13, 2, 8};
// One flag per entry of apy_genotyped, in the same order, so animals 3, 14, 5 and 8 are core: 4
// core and 5 young animals.
const std::vector<bool> apy_core = {false, true, false, true, false, true, false, false, true};

// The split of the genotyped animals and blocks holding distinct values
// (Gpp's strict upper triangle too).
apysub::apy start_blocks(const std::vector<bool>& core) {
    apysub::apy a;
    // is_proven and the loop below are 1-based, so flag i comes from core[i - 1]; nCore counts the
    // true flags by adding each bool as 0 or 1.
    a.nGen = static_cast<std::int32_t>(core.size());
    a.is_proven.allocate({a.nGen});
    for (std::int32_t i = 1; i <= a.nGen; ++i) {
        a.is_proven(i) = core[i - 1];
        a.nCore += core[i - 1];
    }
    a.nYoung = a.nGen - a.nCore;
    a.perm.allocate({a.nGen});
    a.iperm.allocate({a.nGen});
    // Called only once is_proven, nCore and nYoung are set and perm and iperm have storage.
    apysub::set_apy_permutation(a);
    // Gpp is nCore x nCore and Gpy is nCore x nYoung; Gyy is a vector of nYoung, so only the
    // diagonal of the young block is kept (4 x 4, 4 x 5 and 5 here).
    a.Gpp.allocate({a.nCore, a.nCore});
    a.Gpy.allocate({a.nCore, a.nYoung});
    a.Gyy.allocate({a.nYoung});
    // Sines and cosines of consecutive integers give every element its own value, so a builder
    // that writes to the wrong place or the wrong triangle changes a value the check can tell
    // apart.
    for (std::size_t k = 0; k < a.Gpp.data().size(); ++k) a.Gpp.data()[k] = std::sin(1.0 + static_cast<double>(k));
    for (std::size_t k = 0; k < a.Gpy.data().size(); ++k) a.Gpy.data()[k] = std::cos(2.0 + static_cast<double>(k));
    for (std::size_t k = 0; k < a.Gyy.data().size(); ++k) a.Gyy.data()[k] = 1.5 + 0.1 * static_cast<double>(k);
    return a;
}

// What a builder leaves: blocks + beta A22 (Gpp in both triangles or in the
// lower one only), and the statistics of A22 by their definitions.
void expect_blocks(const apysub::apy& got, const apysub::apy& start, const dense::matrix<double>& A22, double beta,
                   bool both_triangles) {
    // p and q are 1-based APY positions, core first; iperm maps each one to its 1-based place in
    // the genotyped list, and that place minus one is the row of the tabular A22.
    const auto a22 = [&](std::int32_t p, std::int32_t q) { return A22(got.iperm(p) - 1, got.iperm(q) - 1); };
    for (std::int32_t j = 1; j <= got.nCore; ++j)
        for (std::int32_t i = 1; i <= got.nCore; ++i) {
            // With both_triangles false, the strict upper triangle (i < j) must keep its start
            // value; for example, Gpp(1, 2) gains nothing and Gpp(2, 1) gains beta * a22(2, 1).
            const double add = i >= j || both_triangles ? beta * a22(i, j) : 0.0;
            EXPECT_NEAR(got.Gpp(i, j), start.Gpp(i, j) + add, 1e-12) << i << " " << j;
        }
    // Young column j is APY position nCore + j; Gyy gains only the diagonal element of that
    // position.
    for (std::int32_t j = 1; j <= got.nYoung; ++j) {
        for (std::int32_t i = 1; i <= got.nCore; ++i)
            EXPECT_NEAR(got.Gpy(i, j), start.Gpy(i, j) + beta * a22(i, got.nCore + j), 1e-12);
        EXPECT_NEAR(got.Gyy(j), start.Gyy(j) + beta * a22(got.nCore + j, got.nCore + j), 1e-12);
    }
}

// Recomputes every statistic from the full tabular A22 and compares it with what the builder
// stored in got.
void expect_statistics(const apysub::apy& got, const dense::matrix<double>& A22, bool blocks_too) {
    const std::int32_t n = got.nGen;
    // c and y are doubles, so the averages below are floating divisions.
    const double c = got.nCore, y = got.nYoung;
    double Sd = 0, So = 0, Sdpp = 0, Sopp = 0, Spy = 0, Sdyy = 0, Soyy = 0;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j) {
            const double v = A22(i - 1, j - 1);
            const bool ci = got.is_proven(i) != 0, cj = got.is_proven(j) != 0;
            (i == j ? Sd : So) += v;
            // A pair with both animals core goes to the pp sums; a pair with one core animal goes
            // to Spy, which counts both (i, j) and (j, i); a pair with neither goes to the yy
            // sums.
            if (ci && cj) (i == j ? Sdpp : Sopp) += v;
            else if (ci || cj) Spy += v;
            else (i == j ? Sdyy : Soyy) += v;
        }
    EXPECT_NEAR(got.sum_A22, Sd + So, 1e-11);
    EXPECT_NEAR(got.avg_diag_A22, Sd / n, 1e-12);
    // n * n - n off-diagonal elements: 72 for the 9 genotyped animals here.
    EXPECT_NEAR(got.avg_offd_A22, So / (n * n - n), 1e-12);
    // Builders that keep only the overall three statistics stop being checked here.
    if (!blocks_too) return;
    EXPECT_NEAR(got.a22_sum_diag_pp, Sdpp, 1e-11);
    EXPECT_NEAR(got.a22_sum_offd_pp, Sopp, 1e-11);
    EXPECT_NEAR(got.a22_sum_offd_py, Spy, 1e-11);
    EXPECT_NEAR(got.a22_sum_diag_yy, Sdyy, 1e-11);
    EXPECT_NEAR(got.a22_sum_offd_yy, Soyy, 1e-11);
    EXPECT_NEAR(got.a22_avg_diag_pp, Sdpp / c, 1e-12);
    // With c = 4: 16 - 4 = 12 off-diagonal core pairs.
    EXPECT_NEAR(got.a22_avg_offd_pp, Sopp / (c * c - c), 1e-12);
    // 2 * c * y, because Spy holds both triangles of the core-young block: 2 * 4 * 5 = 40.
    EXPECT_NEAR(got.a22_avg_offd_py, Spy / (2 * c * y), 1e-12);
    EXPECT_NEAR(got.a22_avg_diag_yy, Sdyy / y, 1e-12);
    // With y = 5: 25 - 5 = 20 off-diagonal young pairs.
    EXPECT_NEAR(got.a22_avg_offd_yy, Soyy / (y * y - y), 1e-12);
}

// Compares raw bytes, so two results that differ only in the last rounding bit, or in the sign of
// a zero, differ; the sizes are checked first so that memcmp reads the same length from both
// arrays.
bool same_bits(const utilities::array2<double>& x, const utilities::array2<double>& y) {
    return x.data().size() == y.data().size() &&
           std::memcmp(x.data().data(), y.data().data(), x.data().size() * sizeof(double)) == 0;
}
bool same_bits(const utilities::array1<double>& x, const utilities::array1<double>& y) {
    return x.data().size() == y.data().size() &&
           std::memcmp(x.data().data(), y.data().data(), x.data().size() * sizeof(double)) == 0;
}

// Sets the OpenMP thread count for the life of the object and restores the earlier maximum in the
// destructor, so a four-thread run does not carry over into later code.
struct thread_team {
    explicit thread_team(int n) : saved(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~thread_team() { omp_set_num_threads(saved); }
    int saved;
};

class A22Apy : public fixtures::RelationshipTest {
protected:
    // Loads the APY pedigree and genotyped list into the module state, then builds the expected
    // A22 from the oracle relationships, with rows and columns in genotyped-list order.
    void SetUp() override {
        fixtures::RelationshipTest::SetUp();
        fixtures::load_module_pedigree(apy_pedigree, apy_genotyped);
        A22 = fixtures::a22_of(pedigreesub::fixtures::oracle_relationships(apy_pedigree), apy_genotyped);
    }
    dense::matrix<double> A22;
    // whichA22 4 selects the parents-first extraction, which this pedigree needs because parents
    // 10 to 13 are numbered after their progeny.
    apy_a22_settings settings{.msg = 0, .whichA22 = 4, .external_inbreeding = std::nullopt};
};

struct builder {
    const char* name;
    // Adapts each builder to one signature, so the same loop can run builders that take different
    // arguments.
    std::function<void(apysub::apy&, double, const apy_a22_settings&)> run;
    bool both_triangles;  // Gpp gains A22 in both triangles
    int statistics;       // 2 all, 1 the overall three, 0 none
};

TEST_F(A22Apy, EveryBuilderAgainstTheTabularA22OnOneAndFourThreads) {
    // Filled by OBTAINVALUES_APY before the loop; the BLOCK_APY2 lambda captures it by reference
    // and reads it on every run.
    redped kept;
    const std::vector<builder> builders = {
        {"CREATEA22COLLEAU2_APY1", CREATEA22COLLEAU2_APY1, true, 2},
        {"CREATEA22COLLEAU2_APY2", CREATEA22COLLEAU2_APY2, true, 2},
        {"CREATEA22COLLEAU2_APY", CREATEA22COLLEAU2_APY, true, 1},
        {"createA22Colleau2_block_APY", createA22Colleau2_block_APY, false, 2},
        {"CREATEA22COLLEAU2_BLOCK_APY2",
         [&](apysub::apy& a, double beta, const apy_a22_settings&) { CREATEA22COLLEAU2_BLOCK_APY2(a, beta, kept); },
         false, 0},
    };
    testing::capture_stdout([&] {
        apysub::apy scratch = start_blocks(apy_core);
        // Only kept is used afterwards; the blocks and statistics left in scratch are discarded.
        OBTAINVALUES_APY(scratch, kept, settings);
    });
    for (const builder& b : builders) {
        SCOPED_TRACE(b.name);
        apysub::apy one_thread;
        // The order 1 then 4 matters: the first pass stores its result in one_thread and the
        // second pass compares against it.
        for (const int threads : {1, 4}) {
            const thread_team team(threads);
            const apysub::apy start = start_blocks(apy_core);
            apysub::apy a = start;
            // A sentinel that no builder would compute; builders with statistics below 2 must
            // leave it unchanged.
            a.a22_sum_diag_pp = -7.0;  // the earlier builder leaves the block statistics
            testing::capture_stdout([&] { b.run(a, 0.5, settings); });
            expect_blocks(a, start, A22, 0.5, b.both_triangles);
            if (b.statistics > 0) expect_statistics(a, A22, b.statistics == 2);
            if (b.statistics < 2) {
                EXPECT_EQ(a.a22_sum_diag_pp, -7.0);
            }
            if (threads == 1) {
                one_thread = a;
                continue;
            }
            // Exact equality across thread counts, not just within tolerance: each builder's
            // blocks and sums must be independent of the number of threads.
            EXPECT_TRUE(same_bits(a.Gpp, one_thread.Gpp));
            EXPECT_TRUE(same_bits(a.Gpy, one_thread.Gpy));
            EXPECT_TRUE(same_bits(a.Gyy, one_thread.Gyy));
            EXPECT_EQ(a.sum_A22, one_thread.sum_A22);
            EXPECT_EQ(a.a22_sum_offd_yy, one_thread.a22_sum_offd_yy);
        }
        // beta 0: the blocks keep every bit.
        const apysub::apy start = start_blocks(apy_core);
        apysub::apy a = start;
        // Runs on the restored thread count, because the team from the loop has been destroyed by
        // this point.
        testing::capture_stdout([&] { b.run(a, 0.0, settings); });
        EXPECT_TRUE(same_bits(a.Gpp, start.Gpp));
        EXPECT_TRUE(same_bits(a.Gpy, start.Gpy));
        EXPECT_TRUE(same_bits(a.Gyy, start.Gyy));
    }
}

TEST_F(A22Apy, StatisticsAloneLeaveTheBlocksAndFillThePedigree) {
    const apysub::apy start = start_blocks(apy_core);
    apysub::apy a = start;
    redped rp;
    // msg 1 turns on the printed lines that the loop below looks for.
    settings.msg = 1;
    // OBTAINVALUES_APY alone must fill every statistic but not add A22 to the blocks.
    const std::string out = testing::capture_stdout([&] { OBTAINVALUES_APY(a, rp, settings); });
    expect_statistics(a, A22, true);
    EXPECT_TRUE(same_bits(a.Gpp, start.Gpp));
    EXPECT_TRUE(same_bits(a.Gpy, start.Gpy));
    // One reduced-pedigree ID for each genotyped animal: 9.
    EXPECT_EQ(rp.genid.size(), apy_genotyped.size());
    for (const char* line : {"   Inbreeding coefficients by Meuwissen and Luo ...elapsed time: ",
                             "    Calculating A22 statistics by Colleau OpenMP...elapsed time: ",
                             "\n    Numbers of threads=1 ", "\n   Stored elements of Gpp, Gpy, and Gyy\n",
                             "\n   precise statistics of A22\n   sum_A22                  ",
                             "\n   sum_offd_yy & avg_offd_yy"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(A22Apy, PrintedLinesAndRefusals) {
    apysub::apy a = start_blocks(apy_core);
    settings.msg = 1;
    const std::string out = testing::capture_stdout([&] { createA22Colleau2_block_APY(a, 1.0, settings); });
    // %14.6E needs 14 characters plus the terminator, well within 64.
    char sum[64];
    std::snprintf(sum, sizeof sum, "%14.6E", a.sum_A22);
    // The printed sum must match the stored sum_A22 in the same format, including the newlines
    // around it.
    EXPECT_NE(out.find("\n   sum_A22                  " + std::string(sum) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    Calculating A22 Matrix by Colleau OpenMP...elapsed time: "), std::string::npos);

    // An APY structure built for 3 animals while the module has 9 genotyped; the stop message
    // names both counts.
    apysub::apy wrong = start_blocks({true, false, true});
    EXPECT_NE(testing::expect_stop([&] { CREATEA22COLLEAU2_APY1(wrong, 1.0, settings); })
                  .find("ERROR: CREATEA22COLLEAU2_APY1: 9 genotyped animals, 3 in the APY structure\n"),
              std::string::npos);
    apysub::apy no_gyy = start_blocks(apy_core);
    // Releasing Gyy makes the block sizes disagree with nGen, nCore and nYoung.
    no_gyy.Gyy.release();
    EXPECT_NE(testing::expect_stop([&] { createA22Colleau2_block_APY(no_gyy, 1.0, settings); })
                  .find("ERROR: createA22Colleau2_block_APY: Gpp, Gpy, Gyy do not match the APY structure\n"),
              std::string::npos);
}

TEST_F(A22Apy, AnyOtherMethodExtractsInPedigreeOrder) {
    // A parents-first pedigree: a method other than 3 and 4 extracts as 3.
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = 60, .seed = 9});
    const std::vector<std::int32_t> genotyped = {60, 12, 55, 41, 30, 58};
    fixtures::load_module_pedigree(ped, genotyped);
    const dense::matrix<double> ordered = fixtures::a22_of(pedigreesub::fixtures::oracle_relationships(ped), genotyped);
    const std::vector<bool> core = {false, true, false, true, true, false};
    // 0 and 7 are not method numbers, and 3 is the pedigree-order method; all three must give the
    // tabular blocks.
    for (const std::int32_t which : {0, 3, 7}) {
        const apysub::apy start = start_blocks(core);
        apysub::apy a = start;
        settings.whichA22 = which;
        // With beta 1 the blocks must gain A22 exactly.
        testing::capture_stdout([&] { CREATEA22COLLEAU2_APY1(a, 1.0, settings); });
        expect_blocks(a, start, ordered, 1.0, true);
        expect_statistics(a, ordered, true);
    }
}

TEST_F(A22Apy, MetafoundersWithFewerCodesThanGamma) {
    // Unknown parents are metafounder 1 (code n + 1); Gamma relates two.
    const std::int32_t n = 40;
    // extra_codes 1 gives one code past n for unknown parents, while Gamma below is 2 x 2.
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = n, .extra_codes = 1, .seed = 5});
    metafounders::metafounders_info mf;
    mf.nmf = 2;
    mf.gamma = pedigreesub::fixtures::random_gamma(2, 3);
    // base is indexed by code, 0 to n + 2; each metafounder code gets its Gamma diagonal minus 1,
    // so a diagonal of 1.2 gives 0.2.
    std::vector<double> base(n + 3, 0.0);
    for (std::int32_t k = 1; k <= 2; ++k) base[n + k] = mf.gamma(k - 1, k - 1) - 1.0;
    const dense::matrix<double> A = pedigreesub::fixtures::tabular_a_from_inbreeding(ped, base, mf.gamma);
    // Inbreeding for every code, read off the tabular A.
    const std::vector<double> F = pedigreesub::fixtures::inbreeding_by_code(A, base, n);
    const std::vector<std::int32_t> genotyped = {38, 12, 40, 25, 7, 33, 19};
    const std::vector<bool> core = {true, false, false, true, false, true, false};
    pedigreesub::subp sp;
    pedigreesub::extract_subp(genotyped, ped, F, sp);
    // Stops the test if the sub-pedigree does not hold exactly one extra code, since the builders
    // below depend on it.
    ASSERT_EQ(sp.nextra, 1);
    const dense::matrix<double> mf_A22 = fixtures::a22_of(A, genotyped);
    for (const bool blocks : {false, true})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(blocks ? "core columns" : "every column");
            const thread_team team(threads);
            const apysub::apy start = start_blocks(core);
            apysub::apy a = start;
            testing::capture_stdout([&] {
                // The block builder adds A22 to the lower triangle of Gpp only, hence !blocks as
                // both_triangles below.
                if (blocks) CREATEA22COLLEAU2_BLOCK_APYMF(mf, sp, a, 2.0, settings);
                else CREATEA22COLLEAU2_APY1MF(mf, sp, a, 2.0, settings);
            });
            expect_blocks(a, start, mf_A22, 2.0, !blocks);
            expect_statistics(a, mf_A22, true);
        }
}

}  // namespace
}  // namespace tallix::a22matrix

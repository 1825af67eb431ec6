// Dense A22 and its APY blocks in memory, column by column, against A22 of
// the tabular method: both configurations, one to three threads, the means,
// the lines, and the inputs refused before anything is touched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "a22_columns_fixtures.h"
#include "support/testing.h"

namespace tallix::hinverse {
namespace {

using column_fixtures::column_case;
using testing::capture_stdout;

// The means of A22 over its diagonal and its other elements, from the oracle.
std::pair<double, double> oracle_means(const column_case& c) {
    const std::int32_t n = c.ngen();
    double diagonal = 0.0, all = 0.0;
    // Indices run 1..n over the genotype list, as in column_case::a22. The off-diagonal sum takes
    // both (i,k) and (k,i), so its mean is over the n(n-1) ordered pairs of the full matrix, not
    // over one triangle.
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = 1; k <= n; ++k) (i == k ? diagonal : all) += c.a22(i, k);
    // With n = 1 the off-diagonal divisor is 1 x 0.0, so the mean is 0/0, a NaN. The one-animal
    // test expects the same from the builder.
    return {diagonal / n, all / (n * (n - 1.0))};
}

// One instance of the suite: a fixture factory and the thread count passed to the builders. The
// factory is called afresh in each test, so tests never share a case.
struct threads_case {
    column_case (*make)();
    std::int32_t threads;
};

class A22Columns : public ::testing::TestWithParam<threads_case> {};

TEST_P(A22Columns, DenseA22EqualsTheTabularMethod) {
    const column_case c = GetParam().make();
    // Filled with -7.0 so that any element the builder leaves unwritten fails the comparison
    // below.
    dense::matrix<double> A22(c.ngen(), c.ngen(), -7.0);
    double mean_diagonal = 0.0, mean_off = 0.0;
    std::int32_t status = -1;
    const std::string out = capture_stdout([&] {
        // The options are the two mean pointers, the thread count and, last, the setting that at 1
        // makes the builder print the two lines checked at the end.
        COMPUTE_DENSE_A22_EX(c.input(), A22.ref(), status, {&mean_diagonal, &mean_off, GetParam().threads, 1});
    });
    ASSERT_EQ(status, 0);
    // Every element, diagonal included, is compared with the oracle at the genotyped codes; the
    // message names the 1-based pair that fails.
    for (std::int32_t i = 1; i <= c.ngen(); ++i)
        for (std::int32_t k = 1; k <= c.ngen(); ++k) EXPECT_NEAR(A22(i - 1, k - 1), c.a22(i, k), 1e-12) << i << "," << k;
    const auto [d, o] = oracle_means(c);
    EXPECT_NEAR(mean_diagonal, d, 1e-13);
    EXPECT_NEAR(mean_off, o, 1e-13);
    // The standard fixture never sets Gamma, so its zero rows select the label the builder prints.
    const std::string configuration = c.Gamma.rows() ? "metafounders" : "standard";
    EXPECT_EQ(out, " configuration = " + configuration + "\n Number of threads = " +
                       std::to_string(GetParam().threads) + "\n");
}

// App, Apy and the Ayy diagonal in core-first order, for a core of none,
// some and every animal, with and without the statistics loop.
TEST_P(A22Columns, ApyBlocksArePiecesOfA22InCoreFirstOrder) {
    const column_case c = GetParam().make();
    // A permutation of the six genotype indices. Its first ncore entries are the core and the rest
    // are the young animals, so with ncore = 3 the young are indices 2, 5 and 3.
    const std::vector<std::int32_t> order{4, 1, 6, 2, 5, 3};
    // A core of 0 leaves App and Apy with no elements and Ayy holding all six diagonals; a core of
    // 6 leaves no young animal.
    for (const std::int32_t ncore : {0, 3, 6}) {
        for (const bool statistics : {false, true}) {
            const std::int32_t nyoung = c.ngen() - ncore;
            dense::matrix<double> App(ncore, ncore, -7.0), Apy(ncore, nyoung, -7.0);
            std::vector<double> Ayy(static_cast<std::size_t>(nyoung), -7.0);
            double mean_diagonal = 0.0, mean_off = 0.0;
            std::int32_t status = -1;
            a22_column_options opt{nullptr, nullptr, GetParam().threads, 1};
            // The means are requested only in the statistics pass; otherwise both pointers stay
            // null.
            if (statistics) opt.mean_diagonal = &mean_diagonal, opt.mean_off_diagonal = &mean_off;
            const std::string out = capture_stdout(
                [&] { COMPUTE_APYBLOCK_A22_EX(c.input(), ncore, order, App.ref(), Ayy, Apy.ref(), status, opt); });
            ASSERT_EQ(status, 0);
            // Maps positions in core-first order to the oracle: for ncore = 3, Apy(0, 0) is at(1,
            // 4), that is a22(4, 2).
            const auto at = [&](std::int32_t u, std::int32_t v) { return c.a22(order[u - 1], order[v - 1]); };
            for (std::int32_t u = 1; u <= ncore; ++u) {
                for (std::int32_t v = 1; v <= ncore; ++v) EXPECT_NEAR(App(u - 1, v - 1), at(u, v), 1e-12);
                for (std::int32_t k = 1; k <= nyoung; ++k) EXPECT_NEAR(Apy(u - 1, k - 1), at(u, ncore + k), 1e-12);
            }
            // Only the diagonal of the young block is built, so Ayy is a vector and the
            // young-young off-diagonals are not checked.
            for (std::int32_t k = 1; k <= nyoung; ++k) EXPECT_NEAR(Ayy[k - 1], at(ncore + k, ncore + k), 1e-12);
            if (statistics) {
                const auto [d, o] = oracle_means(c);
                EXPECT_NEAR(mean_diagonal, d, 1e-13);
                EXPECT_NEAR(mean_off, o, 1e-13);
            }
            // The header line is printed in every pass. The line about remaining elements appears
            // only when means are requested, even when the core is all six animals.
            EXPECT_EQ(out.find("Building App and Apy") != std::string::npos, true);
            EXPECT_EQ(out.find(" Computing remaining elements just for statistics\n") != std::string::npos, statistics);
        }
    }
}

// Five instances, named from the fixture and the thread count, e.g. standard_2 or metafounders_3.
INSTANTIATE_TEST_SUITE_P(ConfigurationsAndThreads, A22Columns,
                         ::testing::Values(threads_case{column_fixtures::standard_case, 1},
                                           threads_case{column_fixtures::standard_case, 2},
                                           threads_case{column_fixtures::standard_case, 3},
                                           threads_case{column_fixtures::metafounder_case, 1},
                                           threads_case{column_fixtures::metafounder_case, 3}),
                         [](const auto& info) {
                             // make() builds the whole fixture just to read its name.
                             return std::string(info.param.make().name) + "_" + std::to_string(info.param.threads);
                         });

// Verbosity 0 silences the builder even with four threads, and a thread count of 0 is reported as
// 1.
TEST(A22ColumnsLines, NoLinesAtVerbosityZeroAndOneThreadBelowOne) {
    const column_case c = column_fixtures::standard_case();
    dense::matrix<double> A22(c.ngen(), c.ngen());
    std::int32_t status = -1;
    EXPECT_EQ(capture_stdout([&] { COMPUTE_DENSE_A22_EX(c.input(), A22.ref(), status, {nullptr, nullptr, 4, 0}); }), "");
    EXPECT_EQ(capture_stdout([&] { COMPUTE_DENSE_A22_EX(c.input(), A22.ref(), status, {nullptr, nullptr, 0, 1}); }),
              " configuration = standard\n Number of threads = 1\n");
}

TEST(A22ColumnsLines, OneGenotypedAnimalHasNoOffDiagonalMean) {
    column_case c = column_fixtures::standard_case();
    // input() takes its size from this list, so the builder sees a single genotyped animal, code
    // 9.
    c.genotyped = {9};
    dense::matrix<double> A22(1, 1);
    double mean_diagonal = 0.0, mean_off = 0.0;
    std::int32_t status = -1;
    capture_stdout([&] { COMPUTE_DENSE_A22_EX(c.input(), A22.ref(), status, {&mean_diagonal, &mean_off}); });
    EXPECT_EQ(status, 0);
    // The diagonal mean of a 1 x 1 A22 is its one element, A(9, 9).
    EXPECT_NEAR(mean_diagonal, c.A(9, 9), 1e-14);
    EXPECT_TRUE(std::isnan(mean_off));
}

// Inputs that would read or write outside the arrays, or give wrong columns
// without a sign: status 1, nothing printed, the outputs untouched.
struct refused_case {
    const char* name;
    // Changes the fixture, the APY order or the core size; it runs before either builder is
    // called.
    void (*spoil)(column_case&, std::vector<std::int32_t>& order, std::int32_t& ncore);
    bool dense_refused = true;  // false: only the APY builder reads the spoilt order or core
};

class A22ColumnsRefused : public ::testing::TestWithParam<refused_case> {};

TEST_P(A22ColumnsRefused, StatusOneAndNothingTouched) {
    // Each spoil is applied to a copy of both fixtures, so every case is tried in the standard and
    // the metafounder configuration.
    for (column_case c : {column_fixtures::standard_case(), column_fixtures::metafounder_case()}) {
        // A valid order and a core of 2, matching App 2 x 2, Apy 2 x 4 and Ayy 4 below, so only
        // the spoil can make a call fail.
        std::vector<std::int32_t> order{1, 2, 3, 4, 5, 6};
        std::int32_t ncore = 2;
        GetParam().spoil(c, order, ncore);
        const auto n = static_cast<std::int32_t>(c.genotyped.size());
        dense::matrix<double> A22(n, n, -7.0), App(2, 2, -7.0), Apy(2, 4, -7.0);
        std::vector<double> Ayy(4, -7.0);
        // One sentinel is shared by both calls; only the diagonal mean is requested, at verbosity
        // 2.
        double mean = -7.0;
        std::int32_t dense_status = -1, apy_status = -1;
        const std::string out = capture_stdout([&] {
            // Both builders run inside one capture, so the output and the mean can be checked only
            // when the dense builder is refused too.
            COMPUTE_DENSE_A22_EX(c.input(), A22.ref(), dense_status, {&mean, nullptr, 2, 2});
            COMPUTE_APYBLOCK_A22_EX(c.input(), ncore, order, App.ref(), Ayy, Apy.ref(), apy_status, {&mean, nullptr, 2, 2});
        });
        EXPECT_EQ(apy_status, 1) << c.name;
        for (const double v : App.values()) EXPECT_EQ(v, -7.0);
        for (const double v : Apy.values()) EXPECT_EQ(v, -7.0);
        for (const double v : Ayy) EXPECT_EQ(v, -7.0);
        // For order and core spoils the dense builder succeeds, printing lines and writing the
        // mean and A22, so the checks below would not hold.
        if (!GetParam().dense_refused) continue;
        EXPECT_EQ(dense_status, 1) << c.name;
        EXPECT_EQ(out, "");
        EXPECT_EQ(mean, -7.0);
        for (const double v : A22.values()) EXPECT_EQ(v, -7.0);
    }
}

// Genotype list entries must be animal codes 1..10: 0 is refused, and so is 11, even though 11 is
// a metafounder code in the second fixture. Entry 5 given sire 7 gets a parent with a later code.
// FTooShort leaves F one short of animals plus metafounders.
INSTANTIATE_TEST_SUITE_P(
    Inputs, A22ColumnsRefused,
    ::testing::Values(
        refused_case{"ListEntryZero", [](column_case& c, auto&, auto&) { c.genotyped[2] = 0; }},
        refused_case{"ListEntryPastThePedigree", [](column_case& c, auto&, auto&) { c.genotyped[2] = 11; }},
        refused_case{"ParentAfterProgeny", [](column_case& c, auto&, auto&) { c.ped[5].sire = 7; }},
        refused_case{"NegativeParent", [](column_case& c, auto&, auto&) { c.ped[5].dam = -1; }},
        refused_case{"ParentPastF", [](column_case& c, auto&, auto&) { c.ped[1].sire = 40; }},
        refused_case{"FTooShort", [](column_case& c, auto&, auto&) { c.F.resize(c.ped.size() - 1 + c.Gamma.rows()); }},
        refused_case{"GammaNotSquare",
                     [](column_case& c, auto&, auto&) {
                         // The standard fixture gets this non-empty Gamma too, so both
                         // configurations see a Gamma of two rows and one column.
                         c.Gamma = dense::matrix<double>(2, 1);
                     }},
        refused_case{"OrderRepeatsAnAnimal", [](column_case&, auto& order, auto&) { order[4] = 1; }, false},
        refused_case{"OrderPastTheList", [](column_case&, auto& order, auto&) { order[4] = 7; }, false},
        refused_case{"CoreAboveTheList", [](column_case&, auto&, auto& ncore) { ncore = 7; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(A22ColumnsRefusedMetafounders, UnknownParentWithMetafounders) {
    column_case c = column_fixtures::metafounder_case();
    // With metafounders, an unknown parent coded 0 is refused, as the status below shows.
    c.ped[4].dam = 0;
    dense::matrix<double> A22(c.ngen(), c.ngen(), -7.0);
    std::int32_t status = -1;
    // With default options, the refusal prints nothing and leaves status 1.
    EXPECT_EQ(capture_stdout([&] { COMPUTE_DENSE_A22_EX(c.input(), A22.ref(), status); }), "");
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace tallix::hinverse

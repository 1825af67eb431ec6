// Dense Q and Q2 against the group contributions of the tabular oracle (a
// group's column of A when the groups are unrelated metafounders of
// variance 1), their small cases and refusals, the module stopwatch, the
// dense printout of compressed rows, and the small services.
#include <gtest/gtest.h>

#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "platform/freefmt.h"
#include "relationship/a22matrix.h"
#include "relationship_fixtures.h"
#include "support/testing.h"

namespace tallix::a22matrix {
namespace {

using pedigreesub::parents;
using pedigreesub::fixtures::make_pedigree;
using testing::capture_stdout;
using testing::expect_stop;

// Q gives each animal's expected fraction of genes from each unknown-parent group. Three builders
// are checked against oracle_q: one for listed codes, one for the whole pedigree taken in order,
// and one for an extracted sub-pedigree. oracle_q reads Q off the tabular A, treating the groups
// as unrelated metafounders of variance 1 coded after the animals. Smaller cases trace hand
// values, loops, out-of-range codes and undersized matrices. Standalone tests cover the module
// stopwatch with an injected clock, print_ija_dense on compressed rows, and the file, mean and
// time helpers.
class Q2Matrices : public fixtures::RelationshipTest {};

// Q(i, g) = A(i, n + g) with Gamma = I: the sum over paths of 1/2 a generation.
dense::matrix<double> oracle_q(const std::vector<parents>& ped, std::int32_t groups) {
    // The entry for slot 0 is not an animal.
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    dense::matrix<double> I(groups, groups);
    for (std::int32_t g = 0; g < groups; ++g) I(g, g) = 1.0;
    const dense::matrix<double> A = pedigreesub::fixtures::tabular_a(ped, std::vector<double>(ped.size(), 1.0), I);
    // There are rows 0..n + groups. Row 0 stays zero, and the row of group g holds 1 in its own
    // column.
    dense::matrix<double> Q(n + groups + 1, groups);
    for (std::int32_t i = 1; i <= n + groups; ++i)
        for (std::int32_t g = 1; g <= groups; ++g) Q(i, g - 1) = A(i, n + g);
    return Q;
}

TEST_F(Q2Matrices, EveryBuilderGivesTheGroupContributions) {
    const std::int32_t n = 200, G = 4;
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = n, .extra_codes = G, .seed = 12});
    const dense::matrix<double> Q = oracle_q(ped, G);
    // The list mixes the last animal, a group code (n + 3, whose row is the unit vector of group
    // 3), the unknown code 0 (a zero row) and ordinary animals.
    const std::vector<std::int32_t> list = {n, 17, n + 3, 0, 1, 150};

    // The 5.0 fill shows overwriting. full3 has one row more than the list, and the check after
    // the loop shows that this extra row is cleared to zero.
    dense::matrix<double> full1(6, G, 5.0), full3(7, G, 5.0);
    COMPUTE_DENSE_Q2_FULL(ped, list, full1, 1);
    COMPUTE_DENSE_Q2_FULL(ped, list, full3, 3);
    for (std::int32_t k = 0; k < 6; ++k)
        for (std::int32_t g = 0; g < G; ++g) {
            const double want = list[k] == 0 ? 0.0 : Q(list[k], g);
            ASSERT_NEAR(full1(k, g), want, 1e-14) << k << " " << g;
            ASSERT_EQ(full3(k, g), full1(k, g));
        }
    for (std::int32_t g = 0; g < G; ++g) EXPECT_EQ(full3(6, g), 0.0);

    dense::matrix<double> ordered(n, G);
    COMPUTE_DENSE_Q2_ORDERED(ped, {}, ordered);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t g = 0; g < G; ++g) ASSERT_NEAR(ordered(i - 1, g), Q(i, g), 1e-14) << i << " " << g;

    pedigreesub::subp sp;
    // With all-zero inbreeding, extract_subp only renumbers. iperm maps an old code to its member,
    // or to 0 when the animal is not in the sub-pedigree.
    const std::vector<double> F(n + G + 1, 0.0);
    const std::vector<std::int32_t> animals = {n, 17, 1, 150};
    pedigreesub::extract_subp(animals, ped, F, sp);
    dense::matrix<double> sub(sp.nsub + 1, G);
    COMPUTE_DENSE_Q2_SUBP(sp, sub);
    for (std::int32_t old = 1; old <= n; ++old)
        if (const std::int32_t member = sp.iperm[old]; member > 0) {
            for (std::int32_t g = 0; g < G; ++g) ASSERT_NEAR(sub(member - 1, g), Q(old, g), 1e-14) << old;
        }
}

TEST_F(Q2Matrices, SmallCases) {
    // n = 4, groups 5 and 6: 1 = (5, 0); 2 = (5, 6); 3 = (6, 6); 4 = (1, 2).
    const std::vector<parents> ped = make_pedigree({{5, 0}, {5, 6}, {6, 6}, {1, 2}});
    dense::matrix<double> Q(4, 2);
    COMPUTE_DENSE_Q2_ORDERED(ped, {}, Q);
    // Row 1 = (5, 0) takes half of group 5. Row 2 = (5, 6) takes half of each group. Row 3 = (6,
    // 6) is all group 6. Row 4 = (1, 2) averages rows 1 and 2, giving (0.5, 0.25).
    EXPECT_EQ(Q, dense::matrix<double>::from_rows({{0.5, 0.0}, {0.5, 0.5}, {0.0, 1.0}, {0.5, 0.25}}));
    dense::matrix<double> listed(2, 2);
    const std::vector<std::int32_t> list = {6, 0};
    COMPUTE_DENSE_Q2_FULL(ped, list, listed);
    EXPECT_EQ(listed, dense::matrix<double>::from_rows({{0.0, 1.0}, {0.0, 0.0}}));
    // A parent numbered after its progeny gives it nothing in one pass.
    const std::vector<parents> late = make_pedigree({{2, 0}, {3, 0}});
    dense::matrix<double> L(2, 1);
    // Animal 1 is processed before its parent 2 has a row, so only animal 2 receives half of group
    // 3.
    COMPUTE_DENSE_Q2_ORDERED(late, {}, L);
    EXPECT_EQ(L, dense::matrix<double>::from_rows({{0.0}, {0.5}}));
    std::vector<double> w(2, 0.0);
    // w becomes 2.0 times row 4 of Q: 2 * (0.5, 0.25) = (1.0, 0.5).
    add_group_contributions(4, ped, 4, 2.0, w);
    EXPECT_EQ(w, (std::vector<double>{1.0, 0.5}));
}

TEST_F(Q2Matrices, NoGroupsAndRefusals) {
    const std::vector<parents> ped = make_pedigree({{3, 0}, {1, 0}});
    // A matrix with no columns means no groups, and the builders return quietly.
    dense::matrix<double> none(2, 0);
    EXPECT_EQ(capture_stdout([&] { COMPUTE_DENSE_Q2_FULL(ped, std::vector<std::int32_t>{1, 2}, none, 1, 1); }), "");
    pedigreesub::subp sp;
    pedigreesub::extract_subp(std::vector<std::int32_t>{2}, ped, std::vector<double>(4, 0.0), sp, true);
    EXPECT_EQ(capture_stdout([&] { COMPUTE_DENSE_Q2_SUBP(sp, none, 1); }), "");

    dense::matrix<double> Q(2, 1);
    // The highest code accepted is n plus the number of columns of Q, here 2 + 1 = 3.
    EXPECT_EQ(expect_stop([&] { COMPUTE_DENSE_Q2_FULL(ped, std::vector<std::int32_t>{1, 4}, Q); }),
              "ERROR: COMPUTE_DENSE_Q2_FULL: code 4 is outside 0..3\n");
    EXPECT_EQ(expect_stop([&] { COMPUTE_DENSE_Q2_FULL(ped, std::vector<std::int32_t>{1, 2, 1}, Q); }),
              "ERROR: COMPUTE_DENSE_Q2_FULL: the matrix has 2 x 1 elements, needs 3 x 1\n");
    // Animals 1 = (2, 3) and 2 = (1, 0) are each other's ancestors.
    const std::vector<parents> looped = make_pedigree({{2, 3}, {1, 0}});
    EXPECT_EQ(expect_stop([&] { COMPUTE_DENSE_Q2_FULL(looped, std::vector<std::int32_t>{1}, Q); }),
              "ERROR: COMPUTE_DENSE_Q2_FULL: pedigree loop through animal 1\n");
    std::vector<double> w(1, 0.0);
    EXPECT_EQ(expect_stop([&] { add_group_contributions(1, looped, 2, 1.0, w); }),
              "ERROR: add_group_contributions: pedigree loop above code 1\n");
    // One animal and one column of Q allow codes 0..2, so the parent code 5 is refused.
    EXPECT_EQ(expect_stop([&] { COMPUTE_DENSE_Q2_ORDERED(make_pedigree({{5, 0}}), {}, Q); }),
              "ERROR: COMPUTE_DENSE_Q2_ORDERED: code 5 is outside 0..2\n");
}

TEST_F(Q2Matrices, VerboseLinesAndTheModuleClock) {
    const std::vector<parents> ped = make_pedigree({{3, 0}, {1, 4}});
    dense::matrix<double> Q(2, 2);
    EXPECT_EQ(capture_stdout([&] { COMPUTE_DENSE_Q2_FULL(ped, std::vector<std::int32_t>{2, 1}, Q, 2, 1); }),
              "* Computing dense Q2 matrix\n"
              "   number of real animals      = 2\n"
              "   number of UPGs/MFs          = 2\n" +
                  free_line_of("   elapsed time                = ", 0.0, "sec.") + "\n");
    pedigreesub::subp sp;
    pedigreesub::extract_subp(std::vector<std::int32_t>{2}, ped, std::vector<double>(5, 0.0), sp);
    dense::matrix<double> S(3, 2);
    EXPECT_EQ(capture_stdout([&] { COMPUTE_DENSE_Q2_SUBP(sp, S, 1); }),
              "* Computing dense Q2 matrix with sub-pedigree\n"
              "   number of real animals      = 2\n"
              "   number of UPGs/MFs          = 2\n" +
                  free_line_of("size of Q2", 3, 2) + "\n" +
                  free_line_of("   elapsed time                = ", 0.0, " sec.") + "\n");
    // Animal 1 = (3, 0) takes half of group 3. Animal 2 = (1, 4) gives 0.5 * (0.5, 0) + 0.5 * (0,
    // 1) = (0.25, 0.5). The last row, nsub + 1, stays zero.
    EXPECT_EQ(S, dense::matrix<double>::from_rows({{0.5, 0.0}, {0.25, 0.5}, {0.0, 0.0}}));
}

TEST(A22Stopwatch, SecondsSinceTheLastRestart) {
    static std::int32_t now = 1000;
    // The injected clock stands in for the real one. Its 25,000 ticks come out as 2.5 seconds, so
    // the stopwatch counts 10,000 ticks a second.
    reset_a22matrix_state([] { return now; });
    double seconds = -1.0;
    a22_stopwatch("start", &seconds);
    EXPECT_EQ(seconds, 0.0);
    now += 25000;
    a22_stopwatch("stop", &seconds);
    EXPECT_EQ(seconds, 2.5);
    // "begin" restarts the stopwatch without reporting, so the next lap counts only 5,000 ticks,
    // or 0.5 seconds.
    a22_stopwatch("begin");
    now += 5000;
    a22_stopwatch("lap", &seconds);
    EXPECT_EQ(seconds, 0.5);
    // Called with no clock, the reset puts back the default one for later tests.
    reset_a22matrix_state();
}

TEST(PrintIjaDense, SquareUpperStorageAndRectangularBlocks) {
    sparsem::sparse_ija U;  // 1 at (1,1), 2 at (1,3), 3 at (2,2), upper triangle of a 3 x 3
    U.n = 3;
    U.nnz = 3;
    // ia holds 1-based row starts. Row 1 spans entries 1..2, row 2 spans entry 3, and row 3 is
    // empty because ia[2] = ia[3].
    U.ia = {1, 3, 4, 4};
    U.ja = {1, 3, 2};
    U.a = {1.0, 2.0, 3.0};
    // With no column count the matrix is taken as a square upper triangle, so (1, 3) is mirrored
    // to (3, 1). The title is printed with its trailing blanks trimmed.
    EXPECT_EQ(capture_stdout([&] { print_ija_dense(U, "Upper   "); }),
              "Upper\n"
              "      1.0000      0.0000      2.0000\n"
              "      0.0000      3.0000      0.0000\n"
              "      2.0000      0.0000      0.0000\n");
    // With a column count set, the rows are printed as stored, without mirroring. Without a title
    // no heading line appears.
    U.ncols = 3;
    EXPECT_EQ(capture_stdout([&] { print_ija_dense(U); }),
              "      1.0000      0.0000      2.0000\n"
              "      0.0000      3.0000      0.0000\n"
              "      0.0000      0.0000      0.0000\n");
}

TEST(RelationshipServices, FilesMeansAndTime) {
    testing::scoped_work_dir dir;
    testing::write_text_file("there.txt", "x\n");
    // Trailing blanks are trimmed from the name before the existence check.
    check_file_exist("there.txt   ");
    EXPECT_EQ(expect_stop([] { check_file_exist("absent.txt  "); }), "Error in open \"absent.txt\" file not exist\n");
    // The mean of an empty vector is defined as 0 rather than a division by zero.
    EXPECT_EQ(vector_mean(std::vector<double>{}), 0.0);
    EXPECT_EQ(vector_mean(std::vector<double>{1.0, 2.0, 3.0, 4.0}), 2.5);
    EXPECT_GE(get_cpu_time(), 0.0f);
}

}  // namespace
}  // namespace tallix::a22matrix

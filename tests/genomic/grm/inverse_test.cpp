// The inverses of the genomic matrices by method code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/grm/inverse.h"
#include "sparseop/sparseop.h"
#include "../hinv_blocks/hinv_fixtures.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using testing::dense_rows;

// Symmetric and diagonally dominant (4 > 1 + 0.5, 3 > 1 + 0.5, 2 > 0.5 + 0.5), so it is positive
// definite and every method must invert it.
const dense_rows inverse_spd = {{4.0, 1.0, 0.5}, {1.0, 3.0, -0.5}, {0.5, -0.5, 2.0}};

// Reads the result through get_densem with 1-based indices against the 0-based rows of expected; a
// failed order check returns from this helper only, not from the calling test.
void expect_matrix_near(const sparsem::densem& m, const dense_rows& expected, double tol) {
    ASSERT_EQ(m.n, static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 1; i <= m.n; ++i)
        for (std::int32_t j = 1; j <= m.n; ++j)
            EXPECT_NEAR(sparsem::get_densem(i, j, m), expected[i - 1][j - 1], tol) << i << "," << j;
}

class CreateInverse : public ::testing::Test {
protected:
    // Both the module state and the sparse solver state are reset, so options or a factorisation
    // left by an earlier test cannot change which path create_inverse takes.
    void SetUp() override {
        reset_genomic_module_state();
        sparseop::reset_morvel90_state();
    }
    // Resets the solver again so the factorisation held by the sparse-method test does not outlive
    // this suite.
    void TearDown() override { sparseop::reset_morvel90_state(); }
};

// Every method inverts a positive-definite matrix; the source stays as it was.
// Methods 3 and 4 print the rank, 8 its own line, the others nothing of their own.
TEST_F(CreateInverse, EveryMethodOnAPositiveDefiniteMatrix) {
    const dense_rows expected = testing::dense_inverse(inverse_spd);
    const sparsem::densem source = hinv_testing::densem_of(inverse_spd);
    const std::string rank_line = "    rank:            3\n";
    // Methods 1 to 9 are all valid codes; each gets a fresh result and its own trace label.
    for (std::int32_t method = 1; method <= 9; ++method) {
        SCOPED_TRACE(method);
        sparsem::densem result;
        const std::string printed = testing::capture_stdout([&] { create_inverse(result, source, method); });
        expect_matrix_near(result, expected, 1e-12);
        // Tolerance 0 means the source must come back bit for bit, so create_inverse must work on
        // a copy.
        expect_matrix_near(source, inverse_spd, 0.0);
        EXPECT_EQ(printed.find(rank_line) != std::string::npos, method == 3 || method == 4);
        EXPECT_EQ(printed.find(" MORVEL inverse\n") != std::string::npos, method == 8);
        // At the default message level no timing line is printed by any method.
        EXPECT_EQ(printed.find("Wall time"), std::string::npos);
    }
}

// Method 3 keeps pivot 1 (inverse 1), zeroes row and column 2, and inverts the last pivot 2 to
// 0.5, so the rank drops to 2.
TEST_F(CreateInverse, SemidefiniteMatrixKeepsZerosAtTheDroppedPivot) {
    // Row 2 repeats row 1: the second pivot is 0 and is dropped.
    const sparsem::densem source = hinv_testing::densem_of({{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 0.0, 2.0}});
    sparsem::densem result;
    const std::string printed = testing::capture_stdout([&] { create_inverse(result, source, 3); });
    EXPECT_NE(printed.find("    rank:            2\n"), std::string::npos);
    expect_matrix_near(result, {{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.5}}, 1e-14);
}

TEST_F(CreateInverse, UnknownMethodsStopAfterTheCopy) {
    const sparsem::densem source = hinv_testing::densem_of(inverse_spd);
    // Codes 0 and 10 lie just outside 1 to 9; the result still equals the source exactly, so the
    // copy is made before the method is checked.
    for (const std::int32_t method : {0, 10}) {
        sparsem::densem result;
        EXPECT_EQ(testing::expect_stop([&] { create_inverse(result, source, method); }),
                  " Wrong option Create Inverse\n");
        expect_matrix_near(result, inverse_spd, 0.0);
    }
}

// A factorisation of another matrix of the same order held by the sparse
// interface is not taken for the matrix being inverted.
TEST_F(CreateInverse, SparseMethodIgnoresAHeldFactorisation) {
    // Same order 3 but different values; solving with it leaves a factorisation in the solver, and
    // method 8 must still return the inverse of inverse_spd rather than of this matrix.
    sparsem::densem other = hinv_testing::densem_of({{2.0, 0.0, 0.0}, {0.0, 5.0, 1.0}, {0.0, 1.0, 3.0}});
    sparsem::sparse_ija other_ija;
    sparsem::convert_densem_ija(other_ija, other);
    std::vector<double> rhs{1.0, 1.0, 1.0}, sol(3);
    sparseop::MORVEL90R4_R8("solve", other_ija, rhs, sol);

    sparsem::densem result;
    testing::capture_stdout([&] { create_inverse(result, hinv_testing::densem_of(inverse_spd), 8); });
    expect_matrix_near(result, testing::dense_inverse(inverse_spd), 1e-12);
}

TEST_F(CreateInverse, MessageLevelPrintsTheWallTimeBeforeAndAfter) {
    genomic_opts().msg = 1;
    sparsem::densem result;
    const std::string printed =
        testing::capture_stdout([&] { create_inverse(result, hinv_testing::densem_of(inverse_spd), 9); });
    // The sample line is used only for its length: two timing lines of that length and nothing
    // else.
    ASSERT_EQ(printed.size(), 2 * std::string("    Wall time: 06-05-2024  09h 03m 07s 123\n").size());
    EXPECT_EQ(printed.substr(0, 15), "    Wall time: ");
    // The prefix takes 15 characters and the next field 10, so characters 25 and 26 are the two
    // spaces and 29 and 30 follow a two-digit hour.
    EXPECT_EQ(printed.substr(25, 2), "  ");
    EXPECT_EQ(printed.substr(29, 2), "h ");
}

TEST_F(CreateInverse, DirectFormTakesOnlyTheInPlaceMethods) {
    const dense_rows expected = testing::dense_inverse(inverse_spd);
    for (const std::int32_t method : {3, 4, 5, 6, 7, 9}) {
        SCOPED_TRACE(method);
        sparsem::densem a = hinv_testing::densem_of(inverse_spd);
        // The view aliases a.a, so a itself holds the inverse after the call.
        testing::capture_stdout([&] { create_inverse_direct({a.a.data(), 3, 3}, method); });
        expect_matrix_near(a, expected, 1e-12);
    }
    // Methods 1, 2 and 8 are valid for create_inverse but rejected here with a message of their
    // own, as is 0.
    for (const std::int32_t method : {1, 2, 8, 0}) {
        sparsem::densem a = hinv_testing::densem_of(inverse_spd);
        EXPECT_EQ(testing::expect_stop([&] {
                      create_inverse_direct({a.a.data(), 3, 3}, method);
                  }),
                  " Wrong option Create Inverse in create_inverse_direct()\n");
    }
}

}  // namespace
}  // namespace tallix::genomic

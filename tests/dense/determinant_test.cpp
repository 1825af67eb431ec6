// Determinants through the generalized Cholesky factor.
#include "dense/determinant.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/testing.h"

namespace tallix::dense {
namespace {

// The expected values are the products of the squared diagonal of the factor. A dropped pivot adds
// a factor of 1: [[4,2],[2,1]] gives 4, and the zero and empty matrices give 1.
TEST(Determinant, ProductOfTheAcceptedPivots) {
    struct Case {
        const char* name;
        matrix<double> a;
        double det;
    };
    const Case cases[] = {
        {"four", matrix<double>::from_rows({{4}}), 4},
        {"positive definite", matrix<double>::from_rows({{4, 2}, {2, 5}}), 16},
        {"dropped pivot skipped", matrix<double>::from_rows({{4, 2}, {2, 1}}), 4},
        {"zero", matrix<double>::from_rows({{0}}), 1},
        {"empty", matrix<double>(0, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const matrix<double> before = c.a;
        EXPECT_DOUBLE_EQ(det_r8(c.a), c.det);
        // det_r8 takes the matrix by value or const reference, so the argument is unchanged.
        EXPECT_EQ(before, c.a);
        matrix<float> f(c.a.rows(), c.a.cols());
        for (std::int64_t j = 0; j < f.cols(); ++j)
            for (std::int64_t i = 0; i < f.rows(); ++i) f(i, j) = static_cast<float>(c.a(i, j));
        // These determinants are exact in float, so exact equality is used.
        EXPECT_EQ(det_r4(f), static_cast<float>(c.det));
    }
}

TEST(Determinant, PackedMembers) {
    // The packed form of [[4,2],[2,5]]: 4·5 − 2·2 = 16. An empty packed array gives 1.
    EXPECT_DOUBLE_EQ(det_packed_r8(std::vector<double>{4, 2, 5}), 16.0);
    EXPECT_EQ(det_packed_r4(std::vector<float>{4, 2, 5}), 16.0f);
    EXPECT_EQ(det_packed_r8(std::vector<double>{}), 1.0);
}

// The true determinant would be 1 − 4 = −3; the factorization stops at row 2 instead of returning
// it.
TEST(Determinant, IndefiniteMatrixStopsInsteadOfANegativeValue) {
    const matrix<double> a = matrix<double>::from_rows({{1, 2}, {2, 1}});
    EXPECT_EQ(tallix::testing::expect_stop([&] { det_r8(a); }),
              "  Matrix not semipositive-definite, row            2\n");
}

}  // namespace
}  // namespace tallix::dense

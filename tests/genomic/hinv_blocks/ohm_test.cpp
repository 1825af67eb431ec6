// Opposing homozygotes against a count pair by pair, and the two array
// functions beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <omp.h>

#include "dense/matrix.h"
#include "genomic/hinv_blocks/ohm.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Markers at which one animal has code 2 and the other code 0, by rows.
dense::matrix<double> opposing_counts(const dense::matrix<double>& P) {
    // This is the reference result: it counts, for each pair of animals, the markers where one has
    // code 2 and the other code 0. The diagonal is always 0, and codes 1 and 5 never count.
    dense::matrix<double> c(P.rows(), P.rows());
    for (std::int64_t a = 0; a < P.rows(); ++a)
        for (std::int64_t b = 0; b < P.rows(); ++b)
            for (std::int64_t k = 0; k < P.cols(); ++k)
                c(a, b) += (P(a, k) == 2.0 && P(b, k) == 0.0) || (P(a, k) == 0.0 && P(b, k) == 2.0);
    return c;
}

dense::matrix<double> ohm_of(const dense::matrix<double>& P) {
    // Prefilling with -7 shows any entry the function fails to write.
    dense::matrix<double> ohm(P.rows(), P.rows(), -7.0);
    CALCULATE_OHM(P, ohm);
    return ohm;
}

struct ohm_case {
    const char* name;
    dense::matrix<double> P;
    dense::matrix<double> expected;
};

TEST(CalculateOhm, SmallCases) {
    // In "two animals", markers 1 and 2 are opposing while markers 3 and 4 are not, which gives 2.
    // In "all missing", the animal with only code 5 opposes no one.
    const ohm_case cases[] = {
        {"two animals", dense::matrix<double>::from_rows({{2, 0, 1, 5}, {0, 2, 2, 0}}),
         dense::matrix<double>::from_rows({{0, 2}, {2, 0}})},
        {"all missing", dense::matrix<double>::from_rows({{5, 5, 5}, {2, 0, 2}, {0, 0, 2}}),
         dense::matrix<double>::from_rows({{0, 0, 0}, {0, 0, 1}, {0, 1, 0}})},
        {"one animal", dense::matrix<double>::from_rows({{2, 0, 1}}), dense::matrix<double>::from_rows({{0}})},
        // code 3 counts on both indicators: -2 on the diagonal per marker
        {"code 3", dense::matrix<double>::from_rows({{3, 3}}), dense::matrix<double>::from_rows({{-4}})},
    };
    for (const ohm_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ohm_of(c.P), c.expected);
    }
}

// More markers than one panel holds; the count pair by pair agrees on one
// thread and on several.
TEST(CalculateOhm, ManyMarkersAgreeWithThePairCount) {
    const std::int64_t animals = 40, markers = 5000;
    dense::matrix<double> P(animals, markers);
    const double codes[] = {0, 1, 2, 5};
    for (std::int64_t k = 0; k < markers; ++k)
        for (std::int64_t a = 0; a < animals; ++a) P(a, k) = codes[(a * 7 + k * 13 + (a * k) % 11) % 4];
    const dense::matrix<double> expected = opposing_counts(P);
    // The thread count is saved and restored at the end so that later tests run as before.
    const int threads = omp_get_max_threads();
    for (const int t : {1, 3}) {
        omp_set_num_threads(t);
        EXPECT_EQ(ohm_of(P), expected) << t << " threads";
    }
    omp_set_num_threads(threads);
}

TEST(CalculateOhm, BetweenColumnsEqualsRowsOfTheTranspose) {
    const dense::matrix<double> P = dense::matrix<double>::from_rows({{2, 0, 5}, {0, 2, 0}, {1, 2, 0}, {2, 2, 2}});
    dense::matrix<double> T(P.cols(), P.rows());
    for (std::int64_t i = 0; i < P.rows(); ++i)
        for (std::int64_t j = 0; j < P.cols(); ++j) T(j, i) = P(i, j);
    dense::matrix<double> ohm(3, 3);
    // The third argument counts between columns, so the 3 columns give a 3 x 3 result equal to the
    // row count of the transpose.
    EXPECT_EQ(testing::capture_stdout([&] { CALCULATE_OHM(P, ohm, true); }), " not available yet: calculate_omh_Mp\n");
    EXPECT_EQ(ohm, ohm_of(T));
}

// The result may be a block of a larger array; what lies around it stays.
TEST(CalculateOhm, ResultInABlockOfALargerArray) {
    const dense::matrix<double> P = dense::matrix<double>::from_rows({{2, 0, 1, 5}, {0, 2, 2, 0}});
    dense::matrix<double> outer(4, 3, 9.0);
    // The result fills rows 1..2 and columns 1..2 of the 4 x 3 array, and the surrounding 9s must
    // stay.
    CALCULATE_OHM(P, outer.ref().block(1, 1, 2, 2));
    EXPECT_EQ(outer, dense::matrix<double>::from_rows({{9, 9, 9}, {9, 0, 2}, {9, 2, 0}, {9, 9, 9}}));
}

TEST(CalculateOhm, ResultOfTheWrongOrderStops) {
    const dense::matrix<double> P = dense::matrix<double>::from_rows({{2, 0}, {0, 2}});
    // Two animals need a 2 x 2 result, so a 3 x 3 result must stop.
    dense::matrix<double> ohm(3, 3);
    testing::expect_stop([&] { CALCULATE_OHM(P, ohm); });
}

TEST(ScaleToCorrelation, DividesByTheDiagonals) {
    const dense::matrix<double> unit = dense::matrix<double>::from_rows({{1, 0.5}, {0.5, 1}});
    EXPECT_EQ(scale_to_correlation(unit), unit);
    // Each off-diagonal entry is divided by the square root of its two diagonal entries:
    // 2/sqrt(4*9) = 1/3.
    const dense::matrix<double> r = scale_to_correlation(dense::matrix<double>::from_rows({{4, 2}, {2, 9}}));
    EXPECT_DOUBLE_EQ(r(0, 1), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(r(1, 0), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(r(1, 1), 1.0);
    // A zero diagonal entry leads to division by zero, so the result is not finite.
    const dense::matrix<double> z = scale_to_correlation(dense::matrix<double>::from_rows({{0, 1}, {1, 1}}));
    EXPECT_FALSE(std::isfinite(z(0, 1)));
}

TEST(VectorTimesMatrix, OnesGiveColumnSums) {
    const dense::matrix<double> M = dense::matrix<double>::from_rows({{1, 2, 3}, {4, 5, 6}});
    const std::vector<double> ones = {1.0, 1.0};
    EXPECT_EQ(vector_times_matrix(ones, M), (std::vector<double>{5.0, 7.0, 9.0}));
    // a block of a larger array: rows 2..3 of a 3 x 3 array
    dense::matrix<double> outer = dense::matrix<double>::from_rows({{9, 9, 9}, {1, 2, 3}, {4, 5, 6}});
    const std::vector<double> v = {2.0, -1.0};
    // This computes v' times the block: 2*(1,2,3) - (4,5,6) = (-2,-1,0).
    EXPECT_EQ(vector_times_matrix(v, outer.ref().block(1, 0, 2, 3)), (std::vector<double>{-2.0, -1.0, 0.0}));
}

}  // namespace
}  // namespace tallix::genomic

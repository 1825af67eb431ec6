// The statistics table of a genomic matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/grm/matrix_statistics.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// The data are given column by column, as densem stores them.
sparsem::densem stats_matrix(std::int32_t n, std::vector<double> by_columns) { return {n, std::move(by_columns)}; }

const std::string stats_header =
    "\n"
    " Statistic of Genomic Matrix\n"
    "                                N      Mean       Min       Max       Var\n";

// One matrix and the two table rows it must produce.
struct statistics_case {
    const char* name;
    sparsem::densem X;
    const char* rows;  // the diagonal and off-diagonal rows and the closing empty line
};

const double nan = std::numeric_limits<double>::quiet_NaN();

// The variance divides by N - 1: off-diagonals 2 and 4 give mean 3 and variance ((2 - 3)² + (4 -
// 3)²) / 1 = 2, and one diagonal element gives 0/0.
const statistics_case statistics_cases[] = {
    {"symmetric", stats_matrix(2, {2.0, 1.0, 1.0, 2.0}),
     "     Diagonal                   2     2.000     2.000     2.000     0.000\n"
     "     Off-diagonal               2     1.000     1.000     1.000     0.000\n\n"},
    // rows (1, 2) and (4, 1): both triangles count
    {"both triangles", stats_matrix(2, {1.0, 4.0, 2.0, 1.0}),
     "     Diagonal                   2     1.000     1.000     1.000     0.000\n"
     "     Off-diagonal               2     3.000     2.000     4.000     2.000\n\n"},
    // no off-diagonal elements: 0/0 and the extremes of an empty set
    {"order 1", stats_matrix(1, {5.0}),
     "     Diagonal                   1     5.000     5.000     5.000       NaN\n"
     "     Off-diagonal               0       NaN********************       NaN\n\n"},
    // an off-diagonal NaN spoils the sums, not the extremes
    {"NaN element", stats_matrix(2, {1.0, 2.0, nan, 3.0}),
     "     Diagonal                   2     2.000     1.000     3.000     2.000\n"
     "     Off-diagonal               2       NaN     2.000     2.000       NaN\n\n"},
};

TEST(MatrixStatistics, TableOfEachCase) {
    // A default-constructed options object supplies the matrix spec, so no module state is
    // involved.
    const matrix_spec& spec = genomic_options{}.G;
    for (const statistics_case& c : statistics_cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on a copy, and afterwards every element must equal the case's own, a NaN
        // matching only a NaN, since NaN never compares equal.
        sparsem::densem X = c.X;
        EXPECT_EQ(testing::capture_stdout([&] { matrix_statistics(X, spec); }), stats_header + c.rows);
        ASSERT_EQ(X.a.size(), c.X.a.size());
        for (std::size_t k = 0; k < X.a.size(); ++k)
            EXPECT_TRUE(X.a[k] == c.X.a[k] || (std::isnan(X.a[k]) && std::isnan(c.X.a[k])));
    }
}

// Diagonal elements at plus and minus the largest double must come back exactly; any arithmetic on
// them that overflowed to infinity would fail the equality.
TEST(MatrixStatistics, DiagonalRestoredEvenAtTheLargestDouble) {
    const double big = std::numeric_limits<double>::max();
    sparsem::densem X = stats_matrix(2, {big, 0.5, 0.5, -big});
    const std::vector<double> before(X.a.begin(), X.a.end());
    testing::capture_stdout([&] { matrix_statistics(X, genomic_options{}.G); });
    EXPECT_EQ(X.a, before);
}

TEST(MatrixStatistics, SubsetOfTheSamplesInUse) {
    const matrix_spec& spec = genomic_options{}.G;
    // Rows (2, 9, 1), (9, 9, 9), (1, 9, 2): flags (0, 3, 0) keep the 2 x 2 of rows 1 and 3.
    const sparsem::densem X = stats_matrix(3, {2.0, 9.0, 1.0, 9.0, 9.0, 9.0, 1.0, 9.0, 2.0});
    const std::vector<std::int32_t> flags = {0, 3, 0};
    EXPECT_EQ(testing::capture_stdout([&] { matrix_statistics_subset(X, spec, flags); }),
              stats_header + statistics_cases[0].rows);

    // All flags 0 keep every sample, so the output must match the unrestricted table.
    const std::vector<std::int32_t> all_in_use = {0, 0, 0};
    sparsem::densem whole = X;
    EXPECT_EQ(testing::capture_stdout([&] { matrix_statistics_subset(X, spec, all_in_use); }),
              testing::capture_stdout([&] { matrix_statistics(whole, spec); }));
}

TEST(MatrixStatistics, SubsetWithoutSamplesInUse) {
    // Both samples are flagged, so both rows show N = 0 with the empty-set pattern of the order-1
    // case.
    const std::vector<std::int32_t> flags = {1, 2};
    EXPECT_EQ(testing::capture_stdout([&] {
                  matrix_statistics_subset(stats_matrix(2, {1.0, 0.0, 0.0, 1.0}), genomic_options{}.G, flags);
              }),
              stats_header +
                  "     Diagonal                   0       NaN********************       NaN\n"
                  "     Off-diagonal               0       NaN********************       NaN\n\n");
}

}  // namespace
}  // namespace tallix::genomic

// Euclidean distance matrices and their Gaussian kernels.
#include "dense/distance_matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using testing::expect_near;
using testing::is_timing_line;
using testing::lines_of;

// Three animals at two markers, animal-major: (0, 0), (3, 4), (0, 0).
const std::vector<double> x{0, 3, 0, 0, 4, 0};
// The same animals, marker-major: animal 2's values 3 and 4 sit together.
const std::vector<double> x_mp{0, 0, 3, 4, 0, 0};
// Column-major 3×3: animals 1 and 2 differ by 3² + 4² = 25, and animals 1 and 3 coincide at 0.
const std::vector<double> squared{0, 25, 0, 25, 0, 25, 0, 25, 0};

TEST(Distances, SquaredDistancesInBothLayouts) {
    std::vector<double> d(9, 0.0), e(9, 0.0);
    // OPTDIST prints one timing line; OPTDIST_MP below prints nothing.
    const auto lines = lines_of(capture_stdout([&] { OPTDIST(d, x, 3, 2); }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_timing_line(lines[0], "    Dgemm MKL #threads= "));
    EXPECT_EQ(d, squared);
    EXPECT_EQ(capture_stdout([&] { OPTDIST_MP(e, x_mp, 3, 2); }), "");
    EXPECT_EQ(e, squared);

    // D not zero on entry: lowered by twice its contents.
    std::vector<double> f(9, 1.0);
    capture_stdout([&] { OPTDIST(f, x, 3, 2); });
    EXPECT_EQ(f[1], 23.0);
}

TEST(Distances, GaussianKernels) {
    std::vector<double> d(9, 0.0);
    capture_stdout([&] { EDM(d, x, 3, 2, 2.0, 1); });
    // For which = 1 with 2.0: distance 5, times 0.5, over sqrt(2), over 2, then exp(−s²).
    // Zero-distance pairs give 1.
    const double s = ((5.0 * 0.5) / std::sqrt(2.0)) / 2.0;
    expect_near(d, {1, std::exp(-s * s), 1, std::exp(-s * s), 1, std::exp(-s * s), 1, std::exp(-s * s), 1}, 1e-13);

    std::vector<double> e(9, 0.0);
    EXPECT_EQ(capture_stdout([&] { EDM_MP(e, x_mp, 3, 2, 0.5, 2); }), "");
    // For which = 2 the scale is the mean squared distance over all 9 elements, 4·25/9. Then k =
    // exp(−(25/mean)/0.5).
    const double mean = 100.0 / 9.0;
    const double k = std::exp(-((25.0 / mean) / 0.5));
    expect_near(e, {1, k, 1, k, 1, k, 1, k, 1}, 1e-13);

    std::vector<double> f(9, 0.0);
    // An invalid which = 3 adds an error line after the timing line and leaves the squared
    // distances in place.
    const auto lines = lines_of(capture_stdout([&] { EDM(f, x, 3, 2, 1.0, 3); }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], " Error. EDM which not valid           3");
    EXPECT_EQ(f, squared);
}

// Rounding in the product can give a slightly negative squared distance
// between identical animals; the kernels treat it as 0.
TEST(Distances, NegativeRoundingGivesNoNaNAndNothingAboveOne) {
    // Animals 1 and 2 identical, at three markers.
    const std::vector<double> y{1.5793039390129673, 1.5793039390129673, 0.44326734798679263,
                                0.83733705871791397, 0.83733705871791397, 0.49955584683341897,
                                0.58372932105444497, 0.58372932105444497, 1.6064726443345807};
    // The raw product is returned unclamped, so the squared distance between the identical animals
    // can come out below zero.
    std::vector<double> raw(9, 0.0);
    capture_stdout([&] { OPTDIST(raw, y, 3, 3); });
    EXPECT_LT(raw[1], 0.0);  // what the product gives here, returned raw
    for (const int which : {1, 2}) {
        std::vector<double> d(9, 0.0);
        capture_stdout([&] { EDM(d, y, 3, 3, 1.0, which); });
        // Both kernels treat the negative value as 0, giving exactly 1.
        EXPECT_EQ(d[1], 1.0);
        for (const double v : d) {
            EXPECT_FALSE(std::isnan(v));
            EXPECT_LE(v, 1.0);
        }
    }
}

TEST(Distances, DirectDistancesAndRowDistance) {
    // The direct form writes plain distances (5, not 25) over the prefilled 7s.
    std::vector<double> d(9, 7.0);
    edm_direct(d, x, 3, 2);
    EXPECT_EQ(d, (std::vector<double>{0, 5, 0, 5, 0, 5, 0, 5, 0}));
    // Animals are numbered from 1; with no markers (m = 0) the distance is 0.
    EXPECT_EQ(row_distance(x, 3, 2, 1, 2), 5.0);
    EXPECT_EQ(row_distance(x, 3, 2, 1, 3), 0.0);
    EXPECT_EQ(row_distance(x, 3, 0, 1, 2), 0.0);
}

}  // namespace
}  // namespace tallix::dense

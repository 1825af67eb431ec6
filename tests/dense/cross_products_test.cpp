// Blocked cross-product kernels against the plain loops, UAR diagonal,
// scaling by the diagonal.
#include "dense/cross_products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;

// Centred genotypes (0, 1, 2 minus 2p) of n animals at m markers, animal-major.
std::vector<double> genotypes(int n, int m, unsigned seed) {
    // The fixed seed makes the genotypes, and so the expected bits, the same on each run.
    std::mt19937_64 gen(seed);
    std::uniform_int_distribution<int> g(0, 2);
    std::uniform_real_distribution<double> p(0.05, 0.95);
    std::vector<double> freq(m);
    for (double& f : freq) f = p(gen);
    std::vector<double> z(static_cast<std::size_t>(n) * m);
    for (int l = 0; l < m; ++l)
        for (int i = 0; i < n; ++i) z[i + l * n] = g(gen) - 2 * freq[l];
    return z;
}

// Moves the marker index to the fastest position (l + i·m), giving the marker-major layout.
std::vector<double> transpose(const std::vector<double>& z, int n, int m) {
    std::vector<double> t(z.size());
    for (int l = 0; l < m; ++l)
        for (int i = 0; i < n; ++i) t[l + i * m] = z[i + l * n];
    return t;
}

// The plain triple loop with the marker loop outermost.
std::vector<double> plain_loop(const std::vector<double>& z, const std::vector<double>* w, int n, int m) {
    std::vector<double> g(static_cast<std::size_t>(n) * n, 0.0);
    for (int l = 0; l < m; ++l)
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                const double prod = z[r + l * n] * z[c + l * n];
                // A null weight pointer gives the unweighted product.
                g[r + c * n] += w ? prod * (*w)[l] : prod;
            }
    return g;
}

TEST(CrossProducts, BitIdenticalToThePlainLoopAcrossBlockEdges) {
    struct Shape {
        int n, m;
    };
    // The shapes have n and m on both sides of 128 and 256, plus a tiny case.
    for (const Shape s : {Shape{130, 7}, Shape{9, 130}, Shape{131, 253}, Shape{3, 5}}) {
        SCOPED_TRACE(std::to_string(s.n) + " x " + std::to_string(s.m));
        const std::vector<double> z = genotypes(s.n, s.m, 17);
        std::vector<double> w(s.m);
        for (int l = 0; l < s.m; ++l) w[l] = 0.5 + 0.01 * l;
        // The 99 fill checks that the kernel overwrites g rather than adding to it.
        std::vector<double> g(static_cast<std::size_t>(s.n) * s.n, 99.0);
        g_cross_product(g, z, w, s.n, s.m);
        EXPECT_EQ(g, plain_loop(z, &w, s.n, s.m));

        std::vector<double> c(g.size(), 99.0);
        EXPECT_EQ(capture_stdout([&] { mmp_optml(c, z, s.n, s.m); }), " MMP - OPTML\n");
        EXPECT_EQ(c, plain_loop(z, nullptr, s.n, s.m));
        std::vector<double> cp(g.size(), 99.0);
        EXPECT_EQ(capture_stdout([&] { mmp_optmlp(cp, z, s.n, s.m); }), " MMP - OPTMLP\n");
        // The two unweighted kernels must agree bit for bit, not just to rounding.
        EXPECT_EQ(cp, c);
        std::vector<double> ones(s.m, 1.0);
        // Weights of 1.0 multiply exactly, so the weighted kernel must then equal the unweighted
        // one.
        g_cross_product(g, z, ones, s.n, s.m);
        EXPECT_EQ(g, c);

        // Marker-major on the transpose: the same up to rounding.
        std::vector<double> gm(g.size(), 99.0);
        g_cross_product_mp(gm, transpose(z, s.n, s.m), w, s.n, s.m);
        const std::vector<double> exact = plain_loop(z, &w, s.n, s.m);
        // The marker-major kernel sums in a different order, so the bound grows with the number of
        // markers.
        for (std::size_t k = 0; k < gm.size(); ++k) ASSERT_NEAR(gm[k], exact[k], 1e-12 * s.m) << k;
    }
}

// With no markers, each of n·n elements is set to 0 and none keeps its prior value.
TEST(CrossProducts, NoMarkersOrNoAnimals) {
    std::vector<double> g(4, 99.0);
    g_cross_product(g, std::vector<double>{}, std::vector<double>{}, 2, 0);
    EXPECT_EQ(g, (std::vector<double>(4, 0.0)));
    g.assign(4, 99.0);
    g_cross_product_mp(g, std::vector<double>{}, std::vector<double>{}, 2, 0);
    EXPECT_EQ(g, (std::vector<double>(4, 0.0)));
    // With no animals, the one-element g is left as it was, but the label is still printed.
    std::vector<double> untouched{5};
    EXPECT_EQ(capture_stdout([&] { mmp_optml(untouched, std::vector<double>{}, 0, 3); }), " MMP - OPTML\n");
    EXPECT_EQ(untouched, (std::vector<double>{5}));
}

TEST(UarDiagonal, SkipsStoredZerosAndSetsOnlyTheDiagonal) {
    // Two animals, three markers; animal 2 has every genotype stored as 0.
    const double p0 = 0.2, p1 = 0.5, p2 = 0.3;
    const std::vector<double> p{p0, p1, p2};
    const std::vector<double> w{1.0, 2.0, 0.5};
    const std::vector<double> d{1.5, 2.0};
    // Element i + 2l: animal 1 has 2 − 2p0, 0 and 1 − 2p2; animal 2 holds zeros at all three
    // markers.
    const std::vector<double> z{2 - 2 * p0, 0.0, 0.0, 0.0, 1 - 2 * p2, 0.0};  // animal-major 2 x 3
    // Recovers the genotype as x = c + 2p, then forms ((x − (1 + 2p))·x + 2p²) / w for one marker.
    const auto term = [](double c, double pl, double wl) {
        const double x = c + 2 * pl;
        return ((x - (1 + 2 * pl)) * x + pl * 2 * pl) / wl;
    };
    // Only markers 0 and 2 of animal 1 are nonzero; their sum is divided by d[0] = 1.5 and added
    // to 1. Animal 2 has no nonzero terms, so its diagonal is exactly 1.
    const double expected = 1 + (term(2 - 2 * p0, p0, 1.0) + term(1 - 2 * p2, p2, 0.5)) / 1.5;
    std::vector<double> g{7, 8, 9, 10};
    EXPECT_EQ(capture_stdout([&] { uar_diagonal(g, z, 2, 3, w, p, d); }), " UAR\n");
    // The off-diagonal 8 and 9 stay as they were; only g(0,0) and g(1,1) change.
    EXPECT_EQ(g, (std::vector<double>{expected, 8, 9, 1}));
    std::vector<double> gm{7, 8, 9, 10};
    EXPECT_EQ(capture_stdout([&] { uar_diagonal_mp(gm, transpose(z, 2, 3), 2, 3, w, p, d); }), " UAR\n");
    EXPECT_EQ(gm, g);

    // A NaN is not a stored zero, so it is not skipped and it reaches animal 2's diagonal.
    std::vector<double> with_nan = z;
    with_nan[1] = std::nan("");
    uar_diagonal(g, with_nan, 2, 3, w, p, d);
    EXPECT_TRUE(std::isnan(g[3]));
}

TEST(ScaleByDiagonal, GivesAUnitDiagonal) {
    std::vector<double> g{4, 2, 2, 9};
    const std::vector<double> d{4, 9};
    scale_by_diagonal(g, 2, d);
    // Each element is divided by sqrt(d_i·d_j): 4/4 = 1, 9/9 = 1, and 2/sqrt(36) = 2/6 off the
    // diagonal.
    EXPECT_EQ(g, (std::vector<double>{1, 2.0 / 6, 2.0 / 6, 1}));
}

}  // namespace
}  // namespace tallix::dense

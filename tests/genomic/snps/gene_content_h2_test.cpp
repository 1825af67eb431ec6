// The test of the heritability of gene content against the log-likelihoods
// of the animal model formed in the test by plain Gaussian elimination on
// the coefficient matrix, and the most likely heritability from the
// parabola through the three points by divided differences.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dense/matrix.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "snps_fixtures.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using matrix_rows = testing::dense_rows;

// Pairs of nearly identical animals (relationship 0.99).
matrix_rows pair_relationships(std::size_t n) {
    matrix_rows a(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) a[i][j] = i == j ? 1.0 : (i / 2 == j / 2 ? 0.99 : 0.0);
    return a;
}

// logL at ratio lambda of one marker's genotypes (missing ones at the mean).
double log_likelihood(const matrix_rows& ainv, const std::vector<double>& g, double lambda) {
    const std::size_t n = g.size();
    double sum = 0.0;
    int called = 0;
    for (double v : g)
        if (v != 5.0) sum += v, ++called;
    std::vector<double> y(n + 1);
    for (std::size_t i = 0; i < n; ++i) y[i + 1] = g[i] == 5.0 ? sum / called : g[i];
    for (std::size_t i = 0; i < n; ++i) y[0] += y[i + 1];
    matrix_rows c(n + 1, std::vector<double>(n + 1, 1.0));
    c[0][0] = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) c[i + 1][j + 1] = lambda * ainv[i][j] + (i == j ? 1.0 : 0.0);
    double log_det = 0.0;
    const std::vector<double> s = testing::dense_solve(c, y, &log_det);
    double sse = 0.0;
    for (std::size_t i = 1; i <= n; ++i) sse += y[i] * (y[i] - s[0] - s[i]);
    const double ve = sse / static_cast<double>(n - 1), va = ve / lambda, nn = static_cast<double>(n);
    return -0.5 * (log_det - 1.0 - std::log(ve) + nn * std::log(va) + nn);
}

struct h2_line {
    int marker;
    double l1, l2, l3, diff, h2_max;
    std::string status;
};

std::vector<h2_line> read_h2_lines(const std::string& text) {
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "snp logL_h2_0.97 logL_h2_0.98 logL_h2_0.99 logL_h2_0.97-logL_h2_0.98 h2_max status");
    std::vector<h2_line> lines;
    for (std::string line; std::getline(in, line);) {
        const auto field = [&](int k) { return std::stod(line.substr(11 + 11 * k, 10)); };
        lines.push_back({std::stoi(line.substr(0, 10)), field(0), field(1), field(2), field(3), field(4),
                         line.substr(66)});
    }
    return lines;
}

// 120 animals in pairs; marker 1 follows the pairs, marker 2 has missing
// genotypes, marker 3 is excluded earlier, marker 4 differs within every
// pair (its heritability is low: it fails), markers 5 and 6 are scattered
// (so they may fail too),
// marker 7 is all missing and marker 8 sits on the sex chromosome (masked).
TEST(GeneContentTest, AgreesWithTheDenseLikelihoods) {
    testing::scoped_work_dir dir;
    const std::size_t n = 120, markers = 8;
    std::vector<std::vector<double>> columns(markers, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        columns[0][i] = static_cast<double>((i / 2) % 3);
        columns[1][i] = i % 7 == 0 ? 5.0 : static_cast<double>((i / 2 + i / 5) % 3);
        for (std::size_t j = 2; j < markers - 2; ++j) columns[j][i] = static_cast<double>((i * (j + 3) + i / 5) % 3);
        columns[3][i] = static_cast<double>(2 * (i % 2));
        columns[markers - 2][i] = 5.0;
        columns[markers - 1][i] = static_cast<double>(i % 3);
    }
    snps_testing::set_genotypes(snps_testing::rows_of(columns));
    genomic_genotypes& geno = genomic_geno();
    geno.snp_map.assign(3 * markers, 1);
    for (std::size_t j = 0; j < markers; ++j) geno.snp_map[j] = static_cast<std::int32_t>(j + 1);
    geno.map(static_cast<std::int64_t>(markers), 2) = 30;
    genomic_opts().sex_chr = 30;

    const matrix_rows a = pair_relationships(n);
    sparsem::densem A22{static_cast<std::int32_t>(n), std::vector<double>(n * n)}, A22i;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) A22.a[i + j * n] = a[i][j];
    std::vector<std::int8_t> codes(markers, 0);
    codes[2] = 4;  // excluded earlier: not tested
    const std::string printed = testing::capture_stdout([&] { H2GC(codes, A22, A22i); });

    const matrix_rows ainv = testing::dense_inverse(a);
    for (std::size_t j = 0; j < n * n; ++j) EXPECT_NEAR(A22i.a[j], ainv[j % n][j / n], 1e-12);
    const std::vector<h2_line> lines = read_h2_lines(testing::read_text_file("h2_gc_test"));
    ASSERT_EQ(lines.size(), markers - 2);
    const std::vector<int> tested = {1, 2, 4, 5, 6, 7};
    const double h[3] = {0.97f, 0.98f, 0.99f};
    int failing = 0;
    for (std::size_t t = 0; t < lines.size(); ++t) {
        const h2_line& line = lines[t];
        const int j = tested[t];
        EXPECT_EQ(line.marker, j);
        if (j == static_cast<int>(markers) - 1) {
            EXPECT_TRUE(std::isnan(line.l1) && std::isnan(line.h2_max)) << "all missing";
            EXPECT_EQ(line.status, "ok");
            continue;
        }
        double l[3];
        for (int k = 0; k < 3; ++k) l[k] = log_likelihood(ainv, columns[static_cast<std::size_t>(j - 1)], (1 - h[k]) / h[k]);
        EXPECT_NEAR(line.l1, l[0], 1e-5);
        EXPECT_NEAR(line.l2, l[1], 1e-5);
        EXPECT_NEAR(line.l3, l[2], 1e-5);
        EXPECT_NEAR(line.diff, l[0] - l[1], 1e-5);
        const double b2 = ((l[2] - l[1]) / (h[2] - h[1]) - (l[1] - l[0]) / (h[1] - h[0])) / (h[2] - h[0]);
        const double b1 = (l[1] - l[0]) / (h[1] - h[0]) - b2 * (h[0] + h[1]);
        const double h2_max = -b1 / (2 * b2);
        EXPECT_NEAR(line.h2_max, h2_max, 1e-4) << "marker " << j;
        const bool fails = h2_max < 0.98f && l[0] - l[1] > 6.634897f;
        EXPECT_EQ(line.status, fails ? "***" : "ok") << "marker " << j;
        EXPECT_EQ(codes[static_cast<std::size_t>(j - 1)], fails ? 10 : 0);
        failing += fails;
    }
    EXPECT_EQ(codes[2], 4);
    EXPECT_EQ(codes[markers - 1], 0) << "unmasked again";
    EXPECT_NE(printed.find("   Number of SNP with low heritability of gene content(<0.98) " + std::to_string(failing) +
                           " elapsed time:"),
              std::string::npos)
        << printed;
    EXPECT_EQ(codes[3], 10) << "differs within every pair";
    EXPECT_NE(printed.find("   H2_Test         4 "), std::string::npos) << printed;
}

// A22 is inverted by the method of the A22-inverse's record: the
// generalized inverse of method 3 prints its rank; an unknown code stops.
TEST(GeneContentTest, InvertsA22ByTheMethodOfItsRecord) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    snps_testing::set_genotypes({{0.0, 1.0}, {2.0, 1.0}, {1.0, 0.0}});
    const matrix_rows a = {{1.0, 0.5, 0.0}, {0.5, 1.0, 0.25}, {0.0, 0.25, 1.0}};
    sparsem::densem A22{3, {1.0, 0.5, 0.0, 0.5, 1.0, 0.25, 0.0, 0.25, 1.0}}, A22i;
    std::vector<std::int8_t> codes(2, 0);
    genomic_opts().A22i.which = 3;
    EXPECT_NE(testing::capture_stdout([&] { H2GC(codes, A22, A22i); }).find("    rank:            3\n"),
              std::string::npos);
    const matrix_rows ainv = testing::dense_inverse(a);
    for (std::size_t j = 0; j < 9; ++j) EXPECT_NEAR(A22i.a[j], ainv[j % 3][j / 3], 1e-14);
    genomic_opts().A22i.which = 0;
    EXPECT_NE(testing::expect_stop([&] { H2GC(codes, A22, A22i); }).find(" Wrong option Create Inverse\n"),
              std::string::npos);
}

// A x by one general product, for a whole matrix and for a view into a
// larger one (columns not contiguous), against the sums written out; a
// vector of another length stops.
TEST(GeneContentTest, MatrixTimesVector) {
    const dense::matrix<double> big = dense::matrix<double>::from_rows(
        {{1.0, 2.0, -1.0, 9.0}, {0.5, -3.0, 4.0, 9.0}, {2.5, 0.0, 1.5, 9.0}, {9.0, 9.0, 9.0, 9.0}});
    const std::vector<double> x = {2.0, -1.0, 0.5};
    const dense::matrix_ref<const double> view = big.ref().block(0, 0, 3, 3);
    const dense::matrix<double> whole = dense::copy_of(view);
    const std::vector<double> expected = {2.0 - 2.0 - 0.5, 1.0 + 3.0 + 2.0, 5.0 + 0.0 + 0.75};
    for (const dense::matrix_ref<const double> A : {view, whole.ref()}) {
        const std::vector<double> y = matvec_dgemm(A, x);
        ASSERT_EQ(y.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(y[i], expected[i]) << "ld " << A.ld();
    }
    EXPECT_NE(testing::expect_stop([&] { matvec_dgemm(view, std::vector<double>{1.0, 2.0}); })
                  .find("matvec_dgemm: length of x"),
              std::string::npos);
}

}  // namespace
}  // namespace tallix::genomic

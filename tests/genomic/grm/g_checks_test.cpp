// The diagonal checks of G and of the inverses, the check of an inverse, the
// G - A22 statistic and the inbreeding correlation: exact lines in their
// formats, values worked by hand, the order checks.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dense/thread_rule.h"
#include "genomic_state/genomic.h"
#include "genomic/grm/g_matrix.h"
#include "support/region_probe.h"
#include "support/testing.h"

namespace tallix::genomic::g_checks_tests {
namespace {

// The given diagonal sits in a matrix filled with 0.1, so the off-diagonals are never zero.
sparsem::densem diagonal_matrix(const std::vector<double>& d) {
    const auto n = static_cast<std::int32_t>(d.size());
    sparsem::densem m{n, std::vector<double>(d.size() * d.size(), 0.1)};
    // In column-major storage the diagonal is at offset i*(n+1); for order 3 that is 0, 4 and 8.
    for (std::size_t i = 0; i < d.size(); ++i) m.a[i * (d.size() + 1)] = d[i];
    return m;
}

// Genotyped animals 1..n with pedigree numbers 10 + i and identifiers
// "HOL<i>".
void set_animals(std::int32_t n, bool orig_ids) {
    reset_genomic_module_state();
    genomic_geno().nGen = n;
    // Every exclusion flag starts at 0, so any code after a check was set by that check.
    genomic_geno().animal_exclusion.assign(static_cast<std::size_t>(n), 0);
    genomic_pedigree& ped = genomic_ped();
    // nanim is 10 + n, so every pedigree number 11..10+n is in range.
    ped.nanim = 10 + n;
    for (std::int32_t i = 1; i <= n; ++i) genomic_geno().genId.push_back(10 + i);
    genomic_opts().readOrigId = orig_ids;
    if (!orig_ids) return;
    // The buffer holds orig_id_length blank characters for each of nanim+1 animals and must exist
    // before set_OrigID writes the labels.
    ped.orig_ids.assign(static_cast<std::size_t>(ped.nanim + 1) * orig_id_length, ' ');
    for (std::int32_t i = 1; i <= n; ++i) ped.set_OrigID(10 + i, "HOL" + std::to_string(i));
}

struct diagonal_case {
    std::string name;
    bool orig_ids, remove_high, remove_low;
    std::string lines;
    // The expected exclusion code is 3 for each removed animal and 0 for all others.
    std::vector<std::int32_t> exclusion;
};

class DiagonalOfG : public ::testing::TestWithParam<diagonal_case> {};

// Diagonals: exactly 1.6 (not above the single-precision 1.6), 1.60000003,
// exactly the single-precision 0.7 (not below), 0.5, 123.4 (asterisks).
TEST_P(DiagonalOfG, OutliersAndRemovals) {
    const diagonal_case& c = GetParam();
    set_animals(5, c.orig_ids);
    genomic_opts().check_high_diagonal_g = c.remove_high;
    genomic_opts().check_low_diagonal_g = c.remove_low;
    const std::string out =
        testing::capture_stdout([] { check_diagonal_g(diagonal_matrix({1.6, 1.60000003, sp(0.7), 0.5, 123.4})); });
    // The closing line counts removed genotypes when a removal switch is on and flagged genotypes
    // when none is on. With original IDs, each line also gives the pedigree number and label.
    EXPECT_EQ(out, "\n Check for diagonal of genomic relationship matrix\n\n" + c.lines);
    EXPECT_EQ(genomic_geno().animal_exclusion, c.exclusion);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DiagonalOfG,
    ::testing::Values(
        diagonal_case{"NoRemoval", false, false, false,
                      " ** High Diagonal of genotype 2  1.60 Not Removed\n"
                      " ** Low Diagonal of genotype 4  0.50 Not Removed\n"
                      " ** High Diagonal of genotype 5 ***** Not Removed\n"
                      "\n Check for diagonal of genomic relationship matrix, genotypes not removed: 3\n",
                      {0, 0, 0, 0, 0}},
        diagonal_case{"HighRemovedWithIds", true, true, false,
                      " ** High Diagonal of genotype (#genotype, renumber ID, original ID) 2 12 HOL2  1.60 Removed\n"
                      " ** Low Diagonal of genotype (#genotype, renumber ID, original ID) 4 14 HOL4  0.50 not Removed\n"
                      " ** High Diagonal of genotype (#genotype, renumber ID, original ID) 5 15 HOL5 ***** Removed\n"
                      "\n Check for diagonal of genomic relationship matrix, genotypes removed: 2\n",
                      {0, 3, 0, 0, 3}},
        diagonal_case{"LowRemoved", false, false, true,
                      " ** High Diagonal of genotype 2  1.60 Not Removed\n"
                      " ** Low Diagonal of genotype 4  0.50 Removed\n"
                      " ** High Diagonal of genotype 5 ***** Not Removed\n"
                      "\n Check for diagonal of genomic relationship matrix, genotypes removed: 1\n",
                      {0, 0, 0, 3, 0}}),
    [](const auto& info) { return info.param.name; });

// Gi diagonals 2, 1.75, 1 against A22i diagonals 1.5, 2, 1: only animal 2 is lower (1.75 - 2 =
// -0.25). Animal 3's equal diagonals are not listed.
TEST(DiagonalOfInverses, LowerGInverseDiagonalsListedInTheFile) {
    testing::scoped_work_dir dir;
    const std::string heading =
        "\n Check for diagonal of Inverse Genomic - Inverse of pedigree relationship matrix\n\n";
    for (const bool orig_ids : {false, true}) {
        set_animals(3, orig_ids);
        const std::string out = testing::capture_stdout(
            [] { check_diagonal_gima22i(diagonal_matrix({2.0, 1.75, 1.0}), diagonal_matrix({1.5, 2.0, 1.0})); });
        EXPECT_EQ(out, heading + " Number of genotypes with G^ii < A22^ii: 1\n"
                                 " Genotype number, renumber id and Gi-A22i print in file: \"Check_Diagonal_GimA22i\"\n");
        EXPECT_EQ(testing::read_text_file("Check_Diagonal_GimA22i"),
                  orig_ids ? " ** G Inverse lower than A22 Inverse - Diagonal of genotype 2 12 HOL2   -0.25000\n"
                           : " ** G Inverse lower than A22 Inverse - Diagonal of genotype 2 12   -0.25000\n");
    }

    // No animal qualifies: the heading only, and an old file stays.
    testing::write_text_file("Check_Diagonal_GimA22i", "old\n");
    // When no animal qualifies, only the heading prints and the existing file keeps its content.
    EXPECT_EQ(testing::capture_stdout(
                  [] { check_diagonal_gima22i(diagonal_matrix({2.0, 2.0, 1.0}), diagonal_matrix({1.5, 2.0, 1.0})); }),
              heading);
    EXPECT_EQ(testing::read_text_file("Check_Diagonal_GimA22i"), "old\n");
    // Orders 2 and 3 give the dimension message alone, without the heading.
    EXPECT_EQ(testing::capture_stdout(
                  [] { check_diagonal_gima22i(diagonal_matrix({2.0, 2.0}), diagonal_matrix({1.5, 2.0, 1.0})); }),
              " check_diagonal_gima22i: error matrix dimension not match           2           3\n");
}

sparsem::densem identity(std::int32_t n) {
    sparsem::densem m{n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0)};
    for (std::int32_t i = 0; i < n; ++i) m.a[static_cast<std::size_t>(i * (n + 1))] = 1.0;
    return m;
}

// Prints the largest, smallest, trace and off-diagonal sum of Xinv*X, then the largest absolute
// entry of Xinv*X - I.
TEST(InverseCheck, ReferenceLines) {
    matrix_spec record;
    record.description = "Inv. Genomic Matrix";
    EXPECT_EQ(testing::capture_stdout([&] { check_inverse(identity(3), identity(3), record); }),
              " Check Inverse as Xinv*X=I of Inv. Genomic Matrix\n"
              "              maxval:   1.000    \n"
              "              minval:   0.000    \n"
              "               trace:   3.000    \n"
              "    sum off-diagonal:   0.000    \n"
              "  max[abs(Xinv*X-I)]:   0.000    \n");

    // Xinv = 2 X^-1 for X = [[2, 1, 0], [1, 2, 1], [0, 1, 2]] (X^-1 = [[3, -2, 1], [-2, 4, -2], [1, -2, 3]] / 4).
    const sparsem::densem X{3, {2, 1, 0, 1, 2, 1, 0, 1, 2}};
    // twice is 2 X^-1, so Xinv*X = 2I: maxval 2, trace 6, and a largest deviation of 1 on each
    // diagonal.
    const sparsem::densem twice{3, {1.5, -1, 0.5, -1, 2, -1, 0.5, -1, 1.5}};
    const std::string doubled = testing::capture_stdout([&] { check_inverse(X, twice, record); });
    EXPECT_NE(doubled.find("              maxval:   2.000    \n"), std::string::npos) << doubled;
    EXPECT_NE(doubled.find("               trace:   6.000    \n"), std::string::npos) << doubled;
    EXPECT_NE(doubled.find("  max[abs(Xinv*X-I)]:   1.000    \n"), std::string::npos) << doubled;

    // With nothing to scan, maxval and minval print as minus and plus the largest double, in a
    // field too narrow for its exponent, while the sums stay 0.
    EXPECT_EQ(testing::capture_stdout([&] { check_inverse(identity(0), identity(0), record); }),
              " Check Inverse as Xinv*X=I of Inv. Genomic Matrix\n"
              "              maxval: -0.1798+309\n"
              "              minval:  0.1798+309\n"
              "               trace:   0.000    \n"
              "    sum off-diagonal:   0.000    \n"
              "  max[abs(Xinv*X-I)]: -0.1798+309\n");
    // Different orders give only the dimension message.
    EXPECT_EQ(testing::capture_stdout([&] { check_inverse(identity(3), identity(2), record); }),
              " check_inverse: error matrix dimension not match           3           2\n");
}

struct gma22_case {
    std::string name;
    sparsem::densem G;
    // value is the statistic expected in the output file for G against three_a22.
    double value;
};

class Gma22Statistic : public ::testing::TestWithParam<gma22_case> {};

// A22 = [[1, .5, .25], [.5, 1, 0], [.25, 0, 1]].
const std::vector<double> three_a22 = {1, 0.5, 0.25, 0.5, 1, 0, 0.25, 0, 1};
// Returns a copy of a with `by` added at each listed flat position.
std::vector<double> shifted(const std::vector<double>& a, std::vector<std::size_t> at, double by) {
    std::vector<double> g = a;
    for (const std::size_t k : at) g[k] += by;
    return g;
}

TEST_P(Gma22Statistic, MeanSquaredOffDiagonalDifference) {
    testing::scoped_work_dir dir;
    const gma22_case& c = GetParam();
    const std::string out = testing::capture_stdout([&] { gma22_stat("GmA22stat", c.G, {3, three_a22}); });
    const std::string file = testing::read_text_file("GmA22stat");
    // The file holds exactly one line, the statistic.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);
    EXPECT_NEAR(std::stod(file), c.value, 1e-15);
    EXPECT_EQ(out.rfind(" Average of [offdiag(G)-offdiag(A22)]**2:", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gma22Statistic,
    ::testing::Values(gma22_case{"Equal", {3, three_a22}, 0.0},
                      gma22_case{"AllOffDiagonalsUpByATenth", {3, shifted(three_a22, {1, 2, 3, 5, 6, 7}, 0.1)}, 0.01},
                      gma22_case{"DiagonalOnly", {3, shifted(three_a22, {0, 4, 8}, 0.7)}, 0.0},
                      gma22_case{"UpperTriangleOnly", {3, shifted(three_a22, {3, 6, 7}, 0.4)}, 0.0},
                      gma22_case{"OneLowerPair", {3, shifted(three_a22, {1}, 0.3)}, 0.09 * 2 / 6}),
    [](const auto& info) { return info.param.name; });

TEST(Gma22StatisticEdges, OneAnimalUnwritableFileAndOrders) {
    testing::scoped_work_dir dir;
    // One animal has no off-diagonals, so the average is 0/0 and the file holds NaN.
    testing::capture_stdout([] { gma22_stat("GmA22stat", {1, {1.2}}, {1, {1.0}}); });
    EXPECT_TRUE(std::isnan(std::stod(testing::read_text_file("GmA22stat"))));

    const std::string out =
        testing::capture_stdout([] { gma22_stat("no_such_dir/GmA22stat", {3, three_a22}, {3, three_a22}); });
    EXPECT_NE(out.find("\nERROR: write error; file=no_such_dir/GmA22stat\n"), std::string::npos) << out;

    // Orders 1 and 3 give only the dimension message.
    EXPECT_EQ(testing::capture_stdout([] { gma22_stat("GmA22stat", {1, {1.2}}, {3, three_a22}); }),
              " gma22_stat: error matrix dimension not match           1           3\n");
}

// The statistic's loop over the columns with the process set to 8 threads:
// of order 60 it runs on the calling thread, of order 1,000 on a team; the
// file is the same, bit for bit, as on one thread.
TEST(Gma22StatisticThreads, TeamFromTheSizeAndTheSameFileOnAnyThreadCount) {
    testing::scoped_work_dir dir;
    const dense::machine_load_ignored quiet_machine;
    for (const std::int32_t n : {60, 1000}) {
        // Each order seeds its own generator, so both thread counts read the same matrices.
        std::mt19937_64 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        sparsem::densem G{n, std::vector<double>(static_cast<std::size_t>(n) * n)};
        sparsem::densem A22{n, std::vector<double>(G.a.size())};
        for (std::size_t k = 0; k < G.a.size(); ++k) {
            G.a[k] = u(rng);
            A22.a[k] = u(rng);
        }
        // Runs the statistic with the given OpenMP thread count, records the largest team the
        // probe saw, restores the previous count and returns the file.
        const auto statistic_on = [&](int threads, std::int32_t& largest_team) {
            const int saved = omp_get_max_threads();
            omp_set_num_threads(threads);
            const testing::region_probe probe;
            testing::capture_stdout([&] { gma22_stat("GmA22stat", G, A22); });
            largest_team = probe.largest_team();
            omp_set_num_threads(saved);
            return testing::read_text_file("GmA22stat");
        };
        std::int32_t team_one = 0, team_eight = 0;
        const std::string one = statistic_on(1, team_one);
        // The file written with 8 threads must match the single-thread file exactly.
        EXPECT_EQ(statistic_on(8, team_eight), one) << n;
        if (n == 60) EXPECT_LE(team_eight, 1);
        else EXPECT_GT(team_eight, 1);
    }
}

TEST(InbreedingCorrelation, EqualAndConstantVectors) {
    reset_genomic_module_state();
    const std::vector<double> x = {1.0, 1.1, 1.05, 1.2};
    // A vector against itself gives 1.0000.
    EXPECT_EQ(testing::capture_stdout([&] { cor_inbreeding(x, x); }),
              "\n Correlation of Genomic Inbreeding and Pedigree Inbreeding\n     Correlation:     1.0000\n");
    const std::vector<double> flat = {1.0, 1.0, 1.0, 1.0};
    // A constant vector has no variance, and the correlation prints as 0.0000.
    EXPECT_EQ(testing::capture_stdout([&] { cor_inbreeding(flat, x); }),
              "\n Correlation of Genomic Inbreeding and Pedigree Inbreeding\n     Correlation:     0.0000\n");
}

}  // namespace
}  // namespace tallix::genomic::g_checks_tests

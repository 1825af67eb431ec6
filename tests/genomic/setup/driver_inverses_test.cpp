// GmA22 and the inverses of the set-up driver on six genotyped animals:
// G - A22, omega inv(A22) and tau inv(G) against dense inverses with and
// without a removed animal, the statistics of each message level, the
// G-inverse files of each format (with the tuning coefficients, and the APY
// G-inverse with and without its zeros), inverses read by original
// identifiers, the G - A22 statistic and the eigenvalues of absent matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apy/apy_fixtures.h"
#include "driver_g_matrix_fixtures.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic::driver_inverses_tests {

using namespace g_stage_testing;

// Multiplies every element by f; the expected scaled inverses are built with it.
square scaled(square m, double f) {
    for (auto& row : m)
        for (double& x : row) x *= f;
    return m;
}

// The APY inverse of g with the first `core` animals as core animals:
// [Gcc^-1 0; 0 0] + [-Gcc^-1 Gcy; I] D^-1 [-Gyc Gcc^-1, I], D the diagonal
// of Gyy - Gyc Gcc^-1 Gcy.
square apy_inverse(const square& g, std::size_t core) {
    // The core animals are the first `core` rows and columns of g. The test uses 3 of 6, matching
    // the split whose first three animals are core.
    const std::size_t n = g.size();
    square gcc(core, std::vector<double>(core));
    for (std::size_t i = 0; i < core; ++i)
        for (std::size_t j = 0; j < core; ++j) gcc[i][j] = g[i][j];
    const square gcc_inv = testing::dense_inverse(gcc);
    // u(:, y) = [-Gcc^-1 Gcy(:, y); e_y]
    square u(n, std::vector<double>(n, 0.0));
    std::vector<double> d(n, 0.0);
    for (std::size_t y = core; y < n; ++y) {
        for (std::size_t i = 0; i < core; ++i)
            for (std::size_t k = 0; k < core; ++k) u[i][y] -= gcc_inv[i][k] * g[k][y];
        u[y][y] = 1.0;
        d[y] = g[y][y];
        for (std::size_t i = 0; i < core; ++i) d[y] += g[y][i] * u[i][y];
    }
    square inv(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (i < core && j < core) inv[i][j] = gcc_inv[i][j];
            // Each non-core y adds the outer product of column y of u over d[y]. Two distinct
            // non-core animals share no nonzero term, so their element stays zero.
            for (std::size_t y = core; y < n; ++y) inv[i][j] += u[i][y] * u[j][y] / d[y];
        }
    return inv;
}

class DriverInverses : public ::testing::Test {
protected:
    // G is fixed to the raw G, so the inverses checked here do not depend on tuning or blending.
    // All three products are switched on, and the tests call SetUp again at each case to start
    // afresh.
    void SetUp() override {
        run_ = set_up_g_stage();
        run_.G = hinv_testing::densem_of(raw_g());
        genomic_options& o = genomic_opts();
        o.GmA22.make = o.A22i.make = o.Gi.make = true;
    }
    void TearDown() override { reset_genomic_module_state(); }
    std::string obtain() {
        return testing::capture_stdout([&] { obtain_gma22_and_inverses(run_); });
    }
    testing::scoped_work_dir dir_;
    genomic_driver_run run_;
};

TEST_F(DriverInverses, DifferenceAndScaledInverses) {
    struct scaling_case {
        double tau, omega;
        bool removed;  // second animal removed
        std::vector<std::string> lines;
    };
    const std::string tau_line = " Adjusting G-inverse : Tau * G-inverse      2.000";
    const std::string omega_line = " Adjusting A22-inverse : Omega * A22-inverse      0.500";
    const std::vector<scaling_case> cases = {
        {1.0, 1.0, false, {}},
        {2.0, 0.5, false, {omega_line, tau_line}},
        {1.0, 1.0, true, {}},  // without scaling the removed animal is not zeroed
        {2.0, 0.5, true, {omega_line, tau_line}},
    };
    for (const scaling_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tau) + (c.removed ? " removed" : ""));
        SetUp();
        genomic_opts().tau = c.tau;
        genomic_opts().omega = c.omega;
        // The expected exclusion mirrors the flag of 2 set on the shared genotype state, and only
        // in removed cases.
        std::vector<std::int32_t> exclusion(n_animals, 0);
        if (c.removed) exclusion[1] = genomic_geno().animal_exclusion[1] = 2;
        EXPECT_EQ(lines_starting(obtain(), {" Adjusting"}), c.lines);

        // The expected GmA22 is G - A22 element by element, compared at 1e-15.
        square gma22 = raw_g();
        for (std::size_t i = 0; i < n_animals; ++i)
            for (std::size_t j = 0; j < n_animals; ++j) gma22[i][j] -= a22_values()[i][j];
        expect_matrix_near(genomic_mats().GmA22, gma22, 1e-15);
        square a22i = scaled(testing::dense_inverse(a22_values()), c.omega);
        square gi = scaled(testing::dense_inverse(raw_g()), c.tau);
        // The expected inverses are the dense inverses of the raw values, scaled by tau and omega.
        if (c.tau != 1.0) zero_removed(gi, exclusion);
        if (c.omega != 1.0) zero_removed(a22i, exclusion);
        expect_matrix_near(genomic_mats().A22i, a22i, 1e-10);
        expect_matrix_near(genomic_mats().Gi, gi, 1e-10);
    }
}

TEST_F(DriverInverses, StatisticsAndMatricesByMessageLevel) {
    struct level_case {
        std::int32_t msg;
        double tau;
        std::size_t statistics;  // tables printed
        bool matrices;           // the inverses printed whole
    };
    // At level 0 two tables are printed whatever tau is. Level 1 prints four, and a fifth when tau
    // is not 1. Level 101 also prints both inverses whole.
    const std::vector<level_case> cases = {{0, 1.0, 2, false}, {0, 2.0, 2, false}, {1, 1.0, 4, false},
                                           {1, 2.0, 5, false}, {101, 1.0, 4, true}};
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.msg);
        SetUp();
        genomic_opts().msg = c.msg;
        genomic_opts().tau = c.tau;
        const std::string out = obtain();
        EXPECT_EQ(lines_starting(out, {" Statistic of "}).size(), c.statistics);
        const std::vector<std::string> titles = lines_starting(out, {" A22 Inverse", " G Inverse"});
        const std::vector<std::string> expected_titles = {" A22 Inverse", " G Inverse"};
        EXPECT_EQ(titles, c.matrices ? expected_titles : std::vector<std::string>());
        EXPECT_EQ(lines_starting(out, {"  Final "}),
                  (std::vector<std::string>{"  Final A22 Inv Matrix ", "  Final Genomic Inv Matrix "}));
        const std::string dashes = " " + std::string(26, '-');
        // The Genomic Inv title must sit between two lines of a space and 26 dashes.
        EXPECT_NE(out.find("\n" + dashes + "\n  Final Genomic Inv Matrix \n" + dashes + "\n"), std::string::npos);
    }
}

// The G-inverse file of each format: the file's length by its form, the
// lines printed, the header of the whole-matrix form, and the matrix read
// back equal to the one held.
TEST_F(DriverInverses, GInverseFileByFormatAndApyType) {
    struct save_case {
        bool new_format, apy_full;
        const char* matrix_format;
        std::vector<std::string> lines;
        std::uintmax_t bytes;
        std::vector<double> extra_r;  // of the whole-matrix header; empty: no header
    };
    const std::string extra = " saving Gi with extra_r  0.25000000000000000        1.5000000000000000     ";
    // Whole matrix with header: 74 + 8 framing, 36 values + 8; elements of
    // the upper triangle (i, j, value): 16 + 8 each; all elements with both
    // pedigree codes: 24 + 8 each.
    constexpr std::uintmax_t whole = 82 + 296, upper = 21 * 24, upper_nonzero = 18 * 24, all = 36 * 32;
    const std::vector<save_case> cases = {
        {true, false, "full", {extra}, whole, {0.25, 1.5, 1.0, 1.0, 1.0}},
        {true, false, "internal", {extra}, upper, {}},
        {true, true, "full", {" All elements including zero for APY-G-inverse "}, whole, {1.0, 1.0, 1.0, 1.0, 1.0}},
        {true, true, "internal", {" Skip nonzero elements for APY-G-inverse "}, upper_nonzero, {}},
        {false, false, "full", {}, all, {}},
        {false, true, "internal", {}, all, {}},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(std::string(c.new_format ? "new " : "old ") + (c.apy_full ? "apy " : "") + c.matrix_format);
        SetUp();
        genomic_options& o = genomic_opts();
        o.msg = 1;
        o.Gi.save = true;
        o.new_format = c.new_format;
        o.apy_full = c.apy_full;
        o.matrix_format = c.matrix_format;
        // These tuning coefficients are expected as the first two extra_r values of the non-APY
        // whole-matrix header. The APY header holds 1.0 in all five.
        o.tunedG_a = 0.25;
        o.tunedG_b = 1.5;
        // The first three animals are core, matching apy_inverse(raw_g(), 3) for the apy_full
        // cases.
        genomic_apy() = apysub::fixtures::split_of({true, true, true, false, false, false});
        const std::string out = obtain();
        EXPECT_EQ(lines_starting(out, {" saving Gi", " Skip", " All elements"}), c.lines);
        // The saving line must follow a line that holds a single space.
        EXPECT_NE(out.find(" \n Saving G-inverse in file: \"Gi\"\n"), std::string::npos);
        expect_matrix_near(genomic_mats().Gi, c.apy_full ? apy_inverse(raw_g(), 3) : testing::dense_inverse(raw_g()),
                           1e-10);

        EXPECT_EQ(std::filesystem::file_size("Gi"), c.bytes);
        if (!c.extra_r.empty()) {
            dense_full_header h;
            testing::capture_stdout([&] { h = read_dense_full_header("Gi"); });
            // The tag is expected padded with spaces to ten characters.
            EXPECT_EQ(h.tag, "GINVERSE  ");
            EXPECT_EQ(h.size, 6);
            EXPECT_EQ(std::vector<double>(h.extra_r.begin(), h.extra_r.end()), c.extra_r);
        }
        sparsem::densem back;
        testing::capture_stdout([&] { read_grm_file(back, o.Gi, 6); });
        // Reading the file back must give exactly the held values, whatever the format.
        EXPECT_EQ(back.a, genomic_mats().Gi.a);
    }
}

TEST_F(DriverInverses, InversesReadByNameOrByOriginalIdentifiers) {
    const square stored_a22i = {{2, -1, 0, 0, 0, 0}, {-1, 2, -1, 0, 0, 0}, {0, -1, 2, -1, 0, 0},
                                {0, 0, -1, 2, -1, 0}, {0, 0, 0, -1, 2, -1}, {0, 0, 0, 0, -1, 2}};
    const square stored_gi = scaled(stored_a22i, 1.5);
    // The G-inverse name is expected padded to 100 characters (11 + 89) in its reading line, while
    // the A22-inverse name is not.
    const std::string padded_gi = "Gi_Orig.txt" + std::string(89, ' ');
    struct read_case {
        bool orig;
        std::vector<std::string> lines;
    };
    const std::vector<read_case> cases = {
        {false, {" Reading A22-inverse from file: \"A22i\"", " Reading G-inverse from file: \"Gi\""}},
        {true,
         {" Reading A22-inverse with OrigID from file: \"A22i_Orig.txt\"",
          " Reading G-inverse with OrigID from file: \"" + padded_gi + "\""}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.orig);
        SetUp();
        genomic_options& o = genomic_opts();
        o.GmA22.make = o.A22i.make = o.Gi.make = false;
        o.A22i.read = o.Gi.read = true;
        o.binaries_files = !c.orig;  // files with original identifiers are text
        o.read_orig_inverse = c.orig;
        // omega and tau are applied to the inverses read, so the expectations are 0.5 and 2.0
        // times the stored values.
        o.omega = 0.5;
        o.tau = 2.0;
        testing::capture_stdout([&] {
            if (c.orig) {
                write_matrix_file_orig(hinv_testing::densem_of(stored_a22i), "A22i_Orig.txt");
                write_matrix_file_orig(hinv_testing::densem_of(stored_gi), "Gi_Orig.txt");
            } else {
                write_matrix_file(hinv_testing::densem_of(stored_a22i), "A22i", o.A22i.tag);
                write_matrix_file(hinv_testing::densem_of(stored_gi), "Gi", o.Gi.tag);
            }
        });
        EXPECT_EQ(lines_starting(obtain(), {" Reading"}), c.lines);
        expect_matrix_near(genomic_mats().A22i, scaled(stored_a22i, 0.5), 1e-12);
        expect_matrix_near(genomic_mats().Gi, scaled(stored_gi, 2.0), 1e-12);
    }
}

TEST_F(DriverInverses, GmA22StatisticNeedsGAndA22) {
    genomic_options& o = genomic_opts();
    o.GmA22.make = o.A22i.make = o.Gi.make = false;
    o.SaveGmA22stat = true;
    o.G.make = false;
    // G is held from SetUp, so both G and A22 are present and the statistic is computed.
    o.G.read = true;
    const std::string with_both = obtain();
    EXPECT_EQ(lines_starting(with_both, {" * Calculating", "* No support"}),
              std::vector<std::string>{" * Calculating AvgOffdiag(G-A22)"});
    double expected = 0.0;
    const square g = raw_g(), a = a22_values();
    for (std::size_t i = 0; i < n_animals; ++i)
        for (std::size_t j = 0; j < i; ++j) expected += (g[i][j] - a[i][j]) * (g[i][j] - a[i][j]) / 15.0;
    EXPECT_NEAR(std::stod(testing::read_text_file("GmA22stat")), expected, 1e-14);

    std::filesystem::remove("GmA22stat");
    // Without A22 the statistic is skipped, and the old file was removed beforehand so its absence
    // proves nothing was written.
    o.A22.make = false;
    EXPECT_EQ(lines_starting(obtain(), {" * Calculating", "* No support"}),
              std::vector<std::string>{"* No support to calculate AvgOffdiag(G-A22), just skip."});
    EXPECT_FALSE(std::filesystem::exists("GmA22stat"));
}

// With GmA22 read, neither G nor A22 is held: each is named and skipped.
TEST_F(DriverInverses, EigenvaluesSkipMatricesNotHeld) {
    genomic_options& o = genomic_opts();
    o.G.make = o.A22.make = o.GmA22.make = o.A22i.make = o.Gi.make = false;
    o.GmA22.read = o.GmA22_eigen = true;
    run_.G = {};
    genomic_mats().A22 = {};
    // The values of A22 are stored under the name and tag of GmA22, for the stage to read.
    testing::capture_stdout([] { write_matrix_file(hinv_testing::densem_of(a22_values()), "GmA22", "GMA22"); });
    const std::string out = obtain();
    EXPECT_EQ(lines_starting(out, {" NOTE:", " Calculating eigenvalues"}),
              (std::vector<std::string>{" NOTE: G is not allocated - no eigenvalues.",
                                        " NOTE: A22 is not allocated - no eigenvalues.",
                                        " Calculating eigenvalues for Genomic - A22 Matrix",
                                        " NOTE: the matrix GmA22 is duplicated; this would consume a lot of memory."}));
    // Eigenvalues of GmA22 alone are computed, and their file is written.
    EXPECT_TRUE(std::filesystem::exists("GmA22_eigenvalues"));
}

}  // namespace tallix::genomic::driver_inverses_tests

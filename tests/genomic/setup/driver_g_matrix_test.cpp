// The G stage of the set-up driver on six genotyped animals: the final G of
// each road of the options against the dense formulas (tuning of the means
// to A22, the blend with A22, the regression on A22, the constants gamma and
// delta, removed animals), the lines each road prints and the files it
// writes, the bytes of the diagonal files, a G read from its file, and the
// stop on an A22 of another order.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "apy/apy_fixtures.h"
#include "driver_g_matrix_fixtures.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "support/testing.h"

namespace tallix::genomic::driver_g_matrix_tests {

using namespace g_stage_testing;

// Tuning method 2 over every animal: a + b G, with b the ratio of the
// differences of the mean diagonal and mean off-diagonal of A22 and of G.
square tuned(square g, const square& a) {
    // The off-diagonal mean divides by n*n - n, the count of off-diagonal cells, so a G of order 1
    // divides by zero. Worked case: A22 with mean diagonal 1.1 and mean off-diagonal 0.1, and G
    // with 1.2 and 0.0, give b = 1.0 / 1.2 ≈ 0.833 and c = 1.1 - 1.2 * 0.833 = 0.1. The tuned
    // diagonal is then 1.1 and the tuned off-diagonal 0.1, matching A22.
    const double n = static_cast<double>(g.size());
    double trace_a = 0, sum_a = 0, trace_g = 0, sum_g = 0;
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j) {
            sum_a += a[i][j];
            sum_g += g[i][j];
            // The comma expression adds the element to both traces only on the diagonal. Every
            // element, the diagonal included, also goes into the two sums.
            if (i == j) trace_a += a[i][j], trace_g += g[i][j];
        }
    const double da = trace_a / n, oa = (sum_a - trace_a) / (n * n - n);
    const double dg = trace_g / n, og = (sum_g - trace_g) / (n * n - n);
    // b makes the diagonal-minus-off-diagonal spread of G equal that of A22, and c then shifts the
    // mean diagonal onto da. When G's two means are equal, b divides by zero.
    const double b = (da - oa) / (dg - og), c = da - dg * b;
    for (auto& row : g)
        for (double& x : row) x = c + b * x;
    return g;
}

// Element by element alpha G + beta A22, with A22 read at the indices of G, so A22 must be at
// least as large as G. The cases pass the default weights 0.95 and 0.05.
square blended(square g, const square& a, double alpha, double beta) {
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j) g[i][j] = alpha * g[i][j] + beta * a[i][j];
    return g;
}

// (G - b0) / b1 for the least-squares line G = b0 + b1 A over all elements.
square regressed_on(square g, const square& a) {
    // n2 is the number of elements. Each term is divided by it as it is added, so ma and mg come
    // out as plain means.
    const double n2 = static_cast<double>(g.size() * g.size());
    double ma = 0, mg = 0;
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j) ma += a[i][j] / n2, mg += g[i][j] / n2;
    double sag = 0, saa = 0;
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j) {
            sag += (a[i][j] - ma) * (g[i][j] - mg);
            saa += (a[i][j] - ma) * (a[i][j] - ma);
        }
    // b1 is the covariance over the variance of A22, so a constant A22 divides by zero. Inverting
    // the line maps G back onto the scale of A22 rather than fitting A22 to G.
    const double b1 = sag / saa, b0 = mg - b1 * ma;
    for (auto& row : g)
        for (double& x : row) x = (x - b0) / b1;
    return g;
}

// Clears the use flag, the make flag and the held matrix together, so the stage finds no A22 by
// any route. The roads test then expects " No tuning before blending" and no Pedigree-Based final
// line.
void drop_a22() {
    genomic_opts().use_a22 = false;
    genomic_opts().A22.make = false;
    genomic_mats().A22 = {};
}

// With tuning off and weights 1 and 0, the blend leaves G unchanged. A case can then single out
// one other adjustment, such as the regression on A22.
void keep_g_as_built() {
    genomic_options& o = genomic_opts();
    o.tuning_on = false;
    o.alpha = 1.0;
    o.beta = 0.0;
}

class DriverGMatrix : public ::testing::Test {
protected:
    // The genomic module state is shared by all tests, so TearDown resets it. Otherwise options
    // set by one test would reach the next.
    void SetUp() override { run_ = set_up_g_stage(); }
    void TearDown() override { reset_genomic_module_state(); }
    std::string obtain() {
        // Captures what obtain_g prints so the tests can pick out its lines. The computed G stays
        // in run_.
        return testing::capture_stdout([&] { obtain_g(run_); });
    }
    // Each test runs inside its own scoped work directory, and the tests read the files the stage
    // writes there by bare name.
    testing::scoped_work_dir dir_;
    genomic_driver_run run_;
};

TEST_F(DriverGMatrix, FinalGFollowsTheAdjustmentsInTheirOrder) {
    // options runs after a fresh set-up. expected is called only after obtain, so it builds the
    // matrix the case should give from the raw G and A22 values.
    struct adjustment_case {
        const char* name;
        std::function<void()> options;
        std::function<square()> expected;
    };
    // The expected lambdas capture a by reference, which is safe here because a outlives the loop
    // that calls them.
    const square a = a22_values();
    const std::vector<adjustment_case> cases = {
        {"tuned, then blended 0.95/0.05 (defaults)", [] {},
         [&] { return blended(tuned(raw_g(), a), a, 0.95, 0.05); }},
        {"blended, then tuned", [] { genomic_opts().tunedG_first = false; },
         [&] { return tuned(blended(raw_g(), a, 0.95, 0.05), a); }},
        {"regressed on A22, nothing else",
         [] {
             // Tuning and blending are switched off, so the regression on A22 is the only change
             // to G.
             keep_g_as_built();
             genomic_opts().RegGonA = true;
         },
         [&] { return regressed_on(raw_g(), a); }},
        {"gamma and delta without A22",
         [] {
             drop_a22();
             genomic_opts().gamma = 0.1;
             genomic_opts().delta = 0.2;
         },
         [] {
             square g = raw_g();
             for (std::size_t i = 0; i < g.size(); ++i)
                 for (std::size_t j = 0; j < g.size(); ++j) g[i][j] += 0.2 + (i == j ? 0.1 : 0.0);
             return g;
         }},
        {"second animal removed",
         [] { genomic_geno().animal_exclusion[1] = 1; },
         [&] {
             // Index 1 is flagged, matching the exclusion set by the options lambda of this case.
             const std::vector<std::int32_t> removed = {0, 1, 0, 0, 0, 0};
             square g = raw_g(), a_kept = a;
             // The removed animal is zeroed in G and A22 before tuning, so the tuning means are
             // taken from the matrices with the exclusion already applied. It is zeroed again
             // after each of the two adjustments.
             zero_removed(g, removed);
             zero_removed(a_kept, removed);
             g = tuned(g, a_kept);
             zero_removed(g, removed);
             g = blended(g, a_kept, 0.95, 0.05);
             zero_removed(g, removed);
             return g;
         }},
    };
    for (const adjustment_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh run_ and then applies its own options, so the set-up cannot
        // overwrite them.
        run_ = set_up_g_stage();
        c.options();
        obtain();
        // The tolerance of 1e-12 allows only rounding differences between the stage and the dense
        // formulas.
        expect_matrix_near(run_.G, c.expected(), 1e-12);
    }
}

// The stage's own lines (and the tuning banner, which shows where tuning
// ran) and the files each road writes.
TEST_F(DriverGMatrix, LinesAndFilesOfEachRoad) {
    // Only lines starting with one of these prefixes are kept, in printed order. Each case
    // therefore checks both which lines appear and their sequence.
    const std::vector<std::string> prefixes = {" Creating G Matrix", " Saving ", " Reading G", " Adjusting G on A",
                                               " Tuning G prior", " No tuning", " Tuning: Scale", " Blend G",
                                               "Adjust G as", "  Final ", "Diagonals of "};
    const std::string tune_first = " Tuning G prior to blending with A22";
    const std::string tuning = " Tuning: Scale G matrix according to A22 -  Method: 2";
    const std::string blend = " Blend G as alpha*G + beta*A22: (alpha,beta)     0.950     0.050";
    const std::string final_a22 = "  Final Pedigree-Based Matrix ", final_g = "  Final Genomic Matrix ";
    struct road_case {
        const char* name;
        std::function<void()> options;
        std::vector<std::string> lines;
        std::set<std::string> files;
    };
    const std::vector<road_case> cases = {
        {"defaults", [] {}, {tune_first, tuning, blend, final_a22, final_g}, {}},
        {"tunedG_first off", [] { genomic_opts().tunedG_first = false; }, {blend, tuning, final_a22, final_g}, {}},
        {"alpha 1 given",
         [] {
             // Weights 1 and 0 with blend_g set still print the blend line with 1.000 and 0.000.
             // The next case, without blend_g, prints no blend line at all.
             genomic_opts().alpha = 1.0;
             genomic_opts().beta = 0.0;
             genomic_opts().blend_g = true;
         },
         {tune_first, tuning, " Blend G as alpha*G + beta*A22: (alpha,beta)     1.000     0.000", final_a22, final_g},
         {}},
        {"AlphaBeta 1 0",
         [] {
             genomic_opts().alpha = 1.0;
             genomic_opts().beta = 0.0;
         },
         {tune_first, tuning, final_a22, final_g},
         {}},
        {"gamma and delta",
         [] {
             // gamma and delta each print their own line after the blend and before the two final
             // titles.
             genomic_opts().gamma = 0.1;
             genomic_opts().delta = 0.2;
         },
         {tune_first, tuning, blend, "Adjust G as G + I gamma      0.100", "Adjust G as G + delta      0.200", final_a22,
          final_g},
         {}},
        {"no A22 in use", [] { drop_a22(); }, {" No tuning before blending", final_g}, {}},
        {"SaveG", [] { genomic_opts().G.save = true; }, {tune_first, tuning, blend, final_a22, final_g,
                                                        " Saving G in file: \"G\""}, {"G"}},
        {"SaveG all, every adjustment",
         [] {
             // With save_all_G, every intermediate G is written to its own file right after the
             // step that made it, and the last of them is the suggested G.
             genomic_options& o = genomic_opts();
             o.G.save = o.save_all_G = o.RegGonA = true;
             o.tunedG_first = false;
             o.gamma = 0.1;
             o.delta = 0.2;
         },
         {" Saving G in file: \"Gini\"", " Adjusting G on A", " Saving G in file: \"Gadj\"", blend,
          " Saving G in file: \"G_Alpha_Beta\"", "Adjust G as G + I gamma      0.100", " Saving G in file: \"G_gamma\"",
          "Adjust G as G + delta      0.200", " Saving G in file: \"G_delta\"", tuning,
          " Saving G suggested in file: \"G_sugest\"", final_a22, final_g, " Saving G in file: \"G\""},
         {"Gini", "Gadj", "G_Alpha_Beta", "G_gamma", "G_delta", "G_sugest", "G"}},
        {"files with original identifiers and diagonals",
         [] {
             // Each flag adds one file and one printed line. Each A22 file is announced after the
             // Pedigree-Based title and each G file after the Genomic title.
             genomic_options& o = genomic_opts();
             o.saveRawGOrig = o.A22.save = o.saveDiagA22Orig = o.saveA22Orig = true;
             o.saveDiagGOrig = o.saveDiagG = o.saveDiagGRen = o.saveGOrig = true;
         },
         {" Saving Raw G with OriginalID in file: \"G_Raw_Orig.txt\"", tune_first, tuning, blend, final_a22,
          " Saving A22 in file: \"A22\"", "Diagonals of A22 printed in file \"DiagA22Orig.txt\"",
          " Saving A22 with OriginalID in file: \"A22_Orig.txt\"", final_g,
          "Diagonals of G printed in file \"DiagGOrig.txt\"", "Diagonals of G printed in file (binary) \"DiagG\"",
          "Diagonals of G printed in file \"DiagGRen.txt\"", " Saving G with OriginalID in file: \"G_Orig.txt\""},
         {"G_Raw_Orig.txt", "A22", "DiagA22Orig.txt", "A22_Orig.txt", "DiagGOrig.txt", "DiagG", "DiagGRen.txt",
          "G_Orig.txt"}},
    };
    for (const road_case& c : cases) {
        SCOPED_TRACE(c.name);
        // This directory shadows dir_ for one case only, so files from one case never show up in
        // the next.
        const testing::scoped_work_dir dir;
        run_ = set_up_g_stage();
        c.options();
        EXPECT_EQ(lines_starting(obtain(), prefixes), c.lines);
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files.insert(entry.path().filename());
        // What remains must equal the case's set exactly, so an extra file written by a road fails
        // the test.
        files.erase("sum2pq");  // the scale file of every construction of G
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(DriverGMatrix, DiagonalFilesHoldEveryAnimalInGenotypeOrder) {
    // G is kept as built, so the diagonals compared are those of the raw G.
    keep_g_as_built();
    genomic_geno().animal_exclusion[1] = 1;  // its diagonal becomes 1
    genomic_options& o = genomic_opts();
    // This requests the three G diagonal files and the A22 diagonal file with original
    // identifiers.
    o.saveDiagA22Orig = o.saveDiagGOrig = o.saveDiagG = o.saveDiagGRen = true;
    obtain();
    // The lines follow genotype order (codes 3, 1, 5, 2, 7, 4), not the order of the codes.
    // Renumbered codes carry 12 decimals and original identifiers 9. The removed second animal
    // (code 1) shows 1.0.
    EXPECT_EQ(testing::read_text_file("DiagGRen.txt"),
              "3 1.250000000000\n1 1.000000000000\n5 1.000000000000\n2 1.000000000000\n7 1.250000000000\n"
              "4 1.000000000000\n");
    EXPECT_EQ(testing::read_text_file("DiagGOrig.txt"),
              "A3 1.250000000\nA1 1.000000000\nA5 1.000000000\nA2 1.000000000\nA7 1.250000000\nA4 1.000000000\n");
    EXPECT_EQ(testing::read_text_file("DiagA22Orig.txt"),
              "A3 1.000000000\nA1 1.000000000\nA5 1.100000000\nA2 1.150000000\nA7 1.200000000\nA4 1.250000000\n");
    std::string binary;
    const std::vector<double> diagonal = {1.25, 1.0, 1.0, 1.0, 1.25, 1.0};
    // Each record is 4-byte length 12, the 1-based position k, the diagonal as a double, then the
    // length again, which is the framing of a sequential unformatted record. Six records make 120
    // bytes in native byte order.
    for (std::int32_t k = 1; k <= 6; ++k) {
        const std::int32_t length = 12;
        binary.append(reinterpret_cast<const char*>(&length), 4);
        binary.append(reinterpret_cast<const char*>(&k), 4);
        binary.append(reinterpret_cast<const char*>(&diagonal[static_cast<std::size_t>(k - 1)]), 8);
        binary.append(reinterpret_cast<const char*>(&length), 4);
    }
    EXPECT_EQ(testing::read_text_file("DiagG"), binary);
}

TEST_F(DriverGMatrix, ReadGIsTakenAsItStands) {
    const sparsem::densem stored = hinv_testing::densem_of(raw_g());
    // Writes the raw G as a full binary matrix tagged GMATRIX into the file "G", which the stage
    // then reads because making G is switched off.
    testing::capture_stdout([&] { printGmA22_densem_newfmt(stored, "G", {.mode = "full", .binary = true, .tag = "GMATRIX"}); });
    genomic_opts().G.make = false;
    genomic_opts().G.read = true;
    // gamma is set, yet no "Adjust G" line is expected and G must equal the stored values exactly,
    // so a G that was read is taken without adjustments.
    genomic_opts().gamma = 0.5;
    const std::string out = obtain();
    EXPECT_EQ(lines_starting(out, {" Reading G", " Tuning", " Blend", "Adjust G", "  Final "}),
              (std::vector<std::string>{" Reading G from file: \"G\"", "  Final Pedigree-Based Matrix "}));
    EXPECT_EQ(run_.G.a, stored.a);
}

// The APY blocks of G: above message level 100 the factors of the animals
// and their denominators on one free-format line each, before the record.
TEST_F(DriverGMatrix, ApyBlocksShowTheirScalingAboveLevel100) {
    genomic_options& o = genomic_opts();
    o.G.make = false;
    // Only the APY G-inverse is made, so the stage builds no dense G.
    o.ApyGi.make = true;
    // The APY path after the blocks has nothing to tune, blend or add.
    o.tunedG_first = false;
    o.tuning_on = false;
    o.alpha = 1.0;
    o.beta = 0.0;
    o.blend_g = false;
    const dense::matrix<std::int32_t> genotypes = apysub::fixtures::random_genotypes(12, 5, 0.0, 11);
    // The first and third entries are flagged as core.
    const std::vector<bool> core = {true, false, true, false, false};
    for (const std::int32_t msg : {100, 101}) {
        SCOPED_TRACE(msg);
        o.msg = msg;
        // The record is rebuilt at each level, so the second pass starts from the same record as
        // the first.
        genomic_apy() = apysub::fixtures::record_of(genotypes, core);
        const apysub::apy& a = genomic_apy();
        const std::vector<std::string> expected =
            msg > 100 ? std::vector<std::string>{free_line_of("wjj   :", a.wjj.data()), free_line_of("denomY:", a.denomY.data())}
                      : std::vector<std::string>{};
        EXPECT_EQ(lines_starting(obtain(), {" wjj", " denomY"}), expected);
        // On the APY path no G is held, so its order stays 0.
        EXPECT_EQ(run_.G.n, 0);
    }
}

// An A22 of another order stops (status 1) before G is blended with it.
TEST_F(DriverGMatrix, A22OfAnotherOrderStopsBeforeBlending) {
    square smaller = a22_values();
    // Dropping the last row and column leaves a 5 x 5 A22 against a G of order 6.
    smaller.pop_back();
    for (auto& row : smaller) row.pop_back();
    genomic_mats().A22 = hinv_testing::densem_of(smaller);
    int status = 0;
    const std::string out = testing::capture_stdout([&] {
        try {
            // obtain_g is called inside the try so the stop is caught as a stop_error. If no stop
            // occurs, status stays 0 and the test fails.
            obtain_g(run_);
        } catch (const stop_error& e) {
            status = e.exit_status();
        }
    });
    EXPECT_EQ(status, 1);
    // The blend line must be absent, showing the stop came before blending.
    EXPECT_EQ(out.find(" Blend G"), std::string::npos);
}

}  // namespace tallix::genomic::driver_g_matrix_tests

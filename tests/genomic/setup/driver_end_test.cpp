// The last stage of the set-up driver: the A22-inverse components of the
// mode without direct inversion of A22 (built, read, omega, the box of
// removed animals), the diagonal files of the A22-inverse and of GimA22i,
// the final Z, the diagonal of G for the second method of diag(H), what the
// run releases and keeps, the memory report, the closing line and the
// thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_end_fixture.h"
#include "platform/stop.h"

namespace tallix::genomic::driver_end_test {

// The banner each finish_driver_run in these tests ends with. The elapsed time reads 0.000 because
// the fixture resets the stopwatches on frozen_clock, which returns the same value at every call.
const std::string closing_lines =
    "\n"
    "*--------------------------------------------------*\n"
    "* Setup Genomic Done !!!, elapsed time:      0.000 *\n"
    "*--------------------------------------------------*\n"
    "\n";

// Counts overlapping matches too, because the search restarts one character after the last hit
// rather than after its end: "aa" occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every element of the two matrices within tol, scaled by w.
void expect_near_scaled(const testing::dense_rows& got, const testing::dense_rows& expected, double w) {
    // Only the row counts are compared; both loops bound by got.size(), so the matrices are taken
    // to be square.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[i][j], w * expected[i][j], 1e-10) << i << "," << j;
}

// Sets H_method 7, omega and the save switch in the shared options, then runs
// obtain_a22i_components for effect 1 and returns what it printed. Options set here stay for later
// calls in the same test unless the state is reset.
std::string build_components(double omega, bool save) {
    genomic_options& o = genomic_opts();
    o.H_method = 7;
    o.omega = omega;
    o.SaveA22InverseComponents = save;
    genomic_driver_run run;
    run.effect = 1;
    return testing::capture_stdout([&] { obtain_a22i_components(run); });
}

// Builds twice: first with omega 1 to record the factor of Ai11, then with 0.8. The factor stays
// equal bit for bit while the represented matrix and its diagonal scale by 0.8, so omega is
// carried outside Ai11f.
TEST_F(DriverEnd, BuiltComponentsStandForOmegaTimesTheA22Inverse) {
    const small_pedigree p = eight_animals();
    // The expected inverse comes from the tabular A22 in genotype order (animals 6, 8, 4, 5),
    // taken before any state is loaded.
    const testing::dense_rows a22i = testing::dense_inverse(tabular_a22(p));
    load_pedigree(p);
    build_components(1.0, false);
    // A copy, since reset_genomic_a22i below clears the components it is taken from.
    const std::vector<double> unscaled_factor(genomic_a22i().Ai11f.a.begin(), genomic_a22i().Ai11f.a.end());

    // The second build starts from empty components; the pedigree is loaded again on top of the
    // kept module state.
    reset_genomic_a22i();
    load_pedigree(p);
    // Nine stale entries; the check below that A22iD has four shows the build replaces rather than
    // extends it.
    genomic_a22i().A22iD.assign(9, 5.0);  // left by an earlier run
    const std::string out = build_components(0.8, false);
    // The exact banners, with their surrounding newlines and spacing, each once; omega is printed
    // with three decimals.
    EXPECT_EQ(count_of(out, "\n Creating Submatrices Ai22, Ai21, and the factor of Ai11 \n"), 1U) << out;
    EXPECT_EQ(count_of(out, "\n Adjusting A22-inverse : Omega * A22-inverse      0.800\n"), 1U) << out;
    EXPECT_EQ(count_of(out, "Saving components"), 0U);

    const genomic_a22i_components& c = genomic_a22i();
    ASSERT_EQ(c.A22iD.size(), p.genotyped.size());
    // Entry i of A22iD pairs with genotype position i, the same order tabular_a22 uses.
    for (std::size_t i = 0; i < a22i.size(); ++i) EXPECT_NEAR(c.A22iD[i], 0.8 * a22i[i][i], 1e-10) << i;
    // components_matrix rebuilds the matrix through A22I_TIMES_VECTOR on unit vectors, so this
    // checks the products and not only the stored diagonal.
    expect_near_scaled(components_matrix(), a22i, 0.8);
    EXPECT_EQ(c.Ai11f.a, unscaled_factor);
}

// With omega exactly 1 no adjusting line appears at all, and the components stand for the plain
// A22-inverse.
TEST_F(DriverEnd, OmegaOneBuildsWithoutAdjusting) {
    const small_pedigree p = eight_animals();
    load_pedigree(p);
    const std::string out = build_components(1.0, false);
    EXPECT_EQ(count_of(out, "Adjusting"), 0U) << out;
    expect_near_scaled(components_matrix(), testing::dense_inverse(tabular_a22(p)), 1.0);
}

// Saved with one omega and read with another, the components stand for the
// A22-inverse times both; a read with "SaveA22InverseComponents" on does not
// write the file again.
TEST_F(DriverEnd, ReadComponentsAgreeWithTheBuiltOnes) {
    struct read_case {
        double saved_omega, read_omega;
        bool binary;
    };
    const small_pedigree p = eight_animals();
    const testing::dense_rows a22i = testing::dense_inverse(tabular_a22(p));
    // Cases: binary save at 0.8 read at 1; text save at 1 read at 0.8; binary at 0.5 both, which
    // gives 0.5 × 0.5 = 0.25.
    for (const read_case& rc : {read_case{0.8, 1.0, true}, read_case{1.0, 0.8, false}, read_case{0.5, 0.5, true}}) {
        SCOPED_TRACE(std::to_string(rc.saved_omega) + " " + std::to_string(rc.read_omega));
        // The module state is reset each case so that ReadA22InverseComponents, set later in the
        // loop, does not turn the next case's save into a read.
        reset_genomic_module_state();
        reset_genomic_a22i();
        load_pedigree(p);
        genomic_opts().binaries_files = rc.binary;
        const std::string saving = build_components(rc.saved_omega, true);
        EXPECT_EQ(count_of(saving, "\n\n Saving components of A22-inverse in file: \"A22icomponents\"\n"), 1U) << saving;
        // Kept so the read can be shown to leave the file as it was.
        const std::string saved = testing::read_text_file("A22icomponents");

        // Only the components are cleared; binaries_files and SaveA22InverseComponents stay on
        // from the save.
        reset_genomic_a22i();
        genomic_opts().ReadA22InverseComponents = true;
        const std::string out = build_components(rc.read_omega, true);
        // The reading line must come first in the output, before anything else the read prints.
        EXPECT_TRUE(out.starts_with("\n Reading components of A22-inverse from file: \"A22icomponents\"\n")) << out;
        EXPECT_EQ(count_of(out, "Saving components"), 0U) << out;
        EXPECT_EQ(count_of(out, "Creating Submatrices"), 0U) << out;
        // The adjusting line shows only when the read omega is not 1, whatever omega was saved.
        EXPECT_EQ(count_of(out, "Adjusting A22-inverse"), rc.read_omega != 1.0 ? 1U : 0U) << out;
        EXPECT_EQ(testing::read_text_file("A22icomponents"), saved);

        // Omega of the save is already inside the file, so the read multiplies it again: saved
        // 0.8, read 1 gives 0.8.
        const double w = rc.saved_omega * rc.read_omega;
        expect_near_scaled(components_matrix(), a22i, w);
        for (std::size_t i = 0; i < a22i.size(); ++i) EXPECT_NEAR(genomic_a22i().A22iD[i], w * a22i[i][i], 1e-10);
    }
}

TEST_F(DriverEnd, RemovedAnimalStopsTheModeWithoutDirectInversion) {
    // One space, 74 asterisks and a newline frame the error box above and below.
    const std::string stars = " " + std::string(74, '*') + "\n";
    const std::string box = stars +
                            " ERROR: Animals with unqualified genotypes were found.\n"
                            "   On noA22directinv mode, all genotyped animals must be qualified.\n"
                            "   To generate \"clean\" data, add OPTION saveCleanSNPs to a parameter file.\n"
                            "   Please run the program again after preparing the new data file,\n"
                            "   or just turn off quality-control with \"no_quality_control\" option.\n" +
                            stars;
    load_pedigree(eight_animals());
    // Genotype position 2 (zero-based) is animal 4 of the list {6, 8, 4, 5}; a positive value
    // marks it removed.
    genomic_geno().animal_exclusion[2] = 1;
    genomic_opts().H_method = 7;
    // A value the stop can never give, so a run that does not stop fails the status check.
    int status = -1;
    genomic_driver_run stopped;
    const std::string out = testing::capture_stdout([&] {
        try {
            // The box is printed before stop_error is thrown, so the captured output holds it even
            // though the call does not return.
            finish_driver_run(stopped);
        } catch (const stop_error& e) {
            status = e.exit_status();
        }
    });
    EXPECT_EQ(out, box);
    EXPECT_EQ(status, 1);

    // The same removed animal under H_method 3 gives only the closing lines, so the check is tied
    // to method 7.
    genomic_opts().H_method = 3;
    genomic_driver_run run;
    EXPECT_EQ(testing::capture_stdout([&] { finish_driver_run(run); }), closing_lines);
}

// Three genotyped animals (codes 11, 7, 3) with original identifiers.
void load_three_animals() {
    // Twelve entries make animals 1 to 11, all founders; animals not in the list become
    // non-genotyped.
    small_pedigree p;
    p.parents.assign(12, {0, 0});
    p.genotyped = {11, 7, 3};
    load_pedigree(p);
}

TEST_F(DriverEnd, DiagonalOfTheA22InverseByOriginalIdentifier) {
    struct a22i_case {
        const char* name;
        bool dense, components;
        const char* file;  // nullptr: no file
        const char* line;  // after the announcement
    };
    const std::string announced = "Diagonals of A22i printed in file \"DiagA22i_ren.txt\"\n";
    // The dense case also holds components, yet the file shows the dense diagonal 1.25, 0.8, 2.5,
    // so a dense A22i wins. Values under 1 are expected with one digit more (0.8000000000 against
    // 1.250000000). With neither, the announcement is still printed, followed by the explanation
    // line, and no file is made.
    for (const a22i_case& c :
         {a22i_case{"dense A22i", true, true, "AN11 1.250000000\nAN7 0.8000000000\nAN3 2.500000000\n", ""},
          a22i_case{"components", false, true, "AN11 1.750000000\nAN7 2.000000000\nAN3 0.5000000000\n", ""},
          a22i_case{"none", false, false, nullptr, "... No A22-inverse in this situation.\n"}}) {
        SCOPED_TRACE(c.name);
        // Removed first so the existence check reflects this case alone.
        std::filesystem::remove("DiagA22i_ren.txt");
        reset_genomic_module_state();
        reset_genomic_a22i();
        load_three_animals();
        genomic_opts().saveDiagA22iRen = true;
        if (c.dense) genomic_mats().A22i = densem_of({{1.25, 0.1, 0.2}, {0.1, 0.8, 0.3}, {0.2, 0.3, 2.5}});
        if (c.components) genomic_a22i().A22iD = {1.75, 2.0, 0.5};
        EXPECT_EQ(testing::capture_stdout(write_inverse_diagonal_files), announced + c.line);
        ASSERT_EQ(std::filesystem::exists("DiagA22i_ren.txt"), c.file != nullptr);
        if (c.file != nullptr) {
            EXPECT_EQ(testing::read_text_file("DiagA22i_ren.txt"), c.file);
        }
    }
}

// The first case that applies decides; the file exists (empty) when a case
// skips.
TEST_F(DriverEnd, DiagonalOfGimA22iByRenumberedIdentifier) {
    // Bit flags, so a case names what it holds by combining them with |.
    enum held : unsigned { gima22i = 1, gi = 2, a22id = 4, a22i = 8, apy = 16, precise = 32 };
    struct gima22i_case {
        const char* name;
        unsigned state;
        const char* out;
        const char* file;
    };
    // Worked examples: diag Gi 2.5, 4.0, 1.5 minus A22iD 1.0, 2.0, 0.5 gives 1.5, 2.0, 1.0. Minus
    // the dense A22i 1.25, 1.5, 0.5 it gives 1.25, 2.5, 1.0. When both are held the components
    // win. A held GimA22i prints its own diagonal with twelve decimals and no leading zero. The
    // precise APY line adds the Gi and A22iD diagonals. APY with only a dense A22i skips.
    const std::vector<gima22i_case> cases = {
        {"GimA22i held", gima22i | gi | a22id, "Diagonals of GimA22i printed in file \"DiagGimA22i_ren.txt\"\n",
         "11 .500000000000\n7 -.250000000000\n3 1.250000000000\n"},
        {"no Gi", a22id | a22i, " ... saveDiagGimA22iRen: no Gi and A22i - skip.\n", ""},
        {"Gi and the components", gi | a22id | a22i, "", "11 1.500000000\n7 2.000000000\n3 1.000000000\n"},
        {"Gi and a dense A22i", gi | a22i, "", "11 1.250000000\n7 2.500000000\n3 1.000000000\n"},
        {"Gi without A22i", gi, " ... saveDiagGimA22iRen (with dense Gi): no A22 is allocated - skip.\n", ""},
        {"APY blocks", apy | a22id, "", "11 1.500000000\n7 2.000000000\n3 1.000000000\n"},
        {"APY blocks, precise", apy | a22id | precise, "",
         "11 1.500000000 2.500000000 1.000000000\n7 2.000000000 4.000000000 2.000000000\n"
         "3 1.000000000 1.500000000 0.5000000000\n"},
        {"APY without A22i", apy | a22i, " ... saveDiagGimA22iRen (with ApyGi): no A22 is allocated - skip.\n", ""},
    };
    for (const gima22i_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("DiagGimA22i_ren.txt");
        reset_genomic_module_state();
        reset_genomic_a22i();
        load_three_animals();
        genomic_options& o = genomic_opts();
        genomic_matrices& m = genomic_mats();
        o.saveDiagGimA22iRen = true;
        // apy_block decides the APY branch; the flag only sets the option.
        o.apy_block = (c.state & apy) != 0;
        o.precise_diag_output = (c.state & precise) != 0 ? 1 : 0;
        // Only the diagonal matters here, so the off-diagonal entries are zero.
        if (c.state & gima22i) m.GimA22i = densem_of({{0.5, 0.0, 0.0}, {0.0, -0.25, 0.0}, {0.0, 0.0, 1.25}});
        if (c.state & gi) m.Gi = densem_of({{2.5, 0.3, 0.1}, {0.3, 4.0, 0.2}, {0.1, 0.2, 1.5}});
        if (c.state & a22id) genomic_a22i().A22iD = {1.0, 2.0, 0.5};
        if (c.state & a22i) m.A22i = densem_of({{1.25, 0.0, 0.0}, {0.0, 1.5, 0.0}, {0.0, 0.0, 0.5}});
        if (c.state & apy) {
            // Animal 2 is the core animal; the inverse diagonals by animal
            // are 2.5, 4.0 and 1.5 as in the dense Gi above.
            apysub::apy& a = genomic_apy();
            // One core and two young animals among the three genotyped; the arrays below are
            // indexed from 1.
            a.nGen = 3;
            a.nCore = 1;
            a.nYoung = 2;
            a.perm.allocate({3});
            a.perm(1) = 2;
            a.perm(2) = 1;
            a.perm(3) = 3;
            a.iperm.allocate({3});  // the inverse of that swap is the swap itself
            a.iperm(1) = 2;
            a.iperm(2) = 1;
            a.iperm(3) = 3;
            // Gpp holds the core animal's value 4.0; Gyy holds those of the young in permuted
            // order, 2.5 for animal 1 and 1.5 for animal 3.
            a.Gpp.allocate({1, 1});
            a.Gpp(1, 1) = 4.0;
            a.Gyy.allocate({2});
            a.Gyy(1) = 2.5;
            a.Gyy(2) = 1.5;
        }
        EXPECT_EQ(testing::capture_stdout(write_inverse_diagonal_files), c.out);
        // Every case leaves the file, empty when it skips or writes nothing.
        ASSERT_TRUE(std::filesystem::exists("DiagGimA22i_ren.txt"));
        EXPECT_EQ(testing::read_text_file("DiagGimA22i_ren.txt"), c.file);
    }
}

TEST_F(DriverEnd, FinalZInBothLayoutsAndWithoutGenotypes) {
    const std::string header =
        "\n"
        " ----------------\n"
        "  Final Z Matrix \n"
        " ----------------\n"
        "\n";
    const std::string announced = "\n The final Z-matrix printed in file \"finalZ.txt\"\n";
    struct z_case {
        const char* name;
        bool genotypes, transposed;
    };
    for (const z_case& c : {z_case{"animals x markers", true, false}, z_case{"markers x animals", true, true},
                            z_case{"no genotypes", false, false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("finalZ.txt");
        reset_genomic_module_state();
        genomic_opts().SaveFinalZ = true;
        genomic_opts().transpose_markers = c.transposed;
        // The largest entry 2.0 and smallest -1.0 are what the header reports.
        const double rows[2][3] = {{0.0, 1.0, -1.0}, {2.0, 0.5, -0.25}};
        if (c.genotypes) {
            dense::matrix<double>& Z = genomic_geno().Z;
            // The transposed layout stores markers by animals, yet the file expected below is the
            // same animals-by-markers text in both layouts.
            Z = c.transposed ? dense::matrix<double>(3, 2) : dense::matrix<double>(2, 3);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 3; ++j) (c.transposed ? Z(j, i) : Z(i, j)) = rows[i][j];
        }
        genomic_driver_run run;
        const std::string out = testing::capture_stdout([&] { finish_driver_run(run); });
        if (c.genotypes) {
            EXPECT_EQ(out, header + " maximum value:   2.0000\n minimum value:  -1.0000\n" + announced + closing_lines);
            EXPECT_EQ(testing::read_text_file("finalZ.txt"), "  0.00  1.00 -1.00\n  2.00  0.50 -0.25\n");
        } else {
            // Without Z the range is printed as asterisks and the file is not created.
            EXPECT_EQ(out, header + " maximum value: ********\n minimum value: ********\n" + announced +
                               " ... but Z-matrix is not allocated - skip.\n" + closing_lines);
            EXPECT_FALSE(std::filesystem::exists("finalZ.txt"));
        }
        // In every case Z is released, since keep_genotypes keeps its default.
        EXPECT_TRUE(genomic_geno().Z.empty());
    }
}

// The second method of diag(H): the diagonal of G, or without G that of
// GmA22 plus that of A22; replaces what an earlier run left.
TEST_F(DriverEnd, DiagonalOfGForTheSecondMethodOfDiagH) {
    // GmA22 is built as G minus A22, so the diagonal of GmA22 plus that of A22 restores the
    // diagonal of G: 0.9 = (0.9 − 1.125) + 1.125.
    const testing::dense_rows G = {{1.5, 0.2, 0.1}, {0.2, 0.9, 0.3}, {0.1, 0.3, 1.2}};
    const testing::dense_rows A22 = {{1.0, 0.25, 0.0}, {0.25, 1.125, 0.5}, {0.0, 0.5, 1.0}};
    struct diag_case {
        const char* name;
        bool g, gma22, a22;
    };
    for (const diag_case& c : {diag_case{"G held", true, true, true}, diag_case{"GmA22 and A22", false, true, true}}) {
        SCOPED_TRACE(c.name);
        reset_genomic_module_state();
        load_three_animals();
        genomic_options& o = genomic_opts();
        genomic_matrices& m = genomic_mats();
        o.methodDiagH = 2;
        o.M_mat.make = true;
        // Five stale entries of 9.0; the size check below shows they are replaced by three.
        m.G_diag.assign(5, 9.0);
        testing::dense_rows gma22 = G;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) gma22[i][j] -= A22[i][j];
        m.GmA22 = densem_of(gma22);
        m.A22 = densem_of(A22);
        // With M_mat.make on, the run also builds M, which the test expects to be non-empty.
        m.A22i = densem_of(testing::dense_inverse(A22));
        genomic_driver_run run;
        if (c.g) run.G = densem_of(G);
        testing::capture_stdout([&] { finish_driver_run(run); });
        ASSERT_EQ(m.G_diag.size(), 3U);
        // The tight tolerance holds because the sum path adds back exactly what was subtracted.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(m.G_diag[i], G[i][i], 1e-15) << i;
        EXPECT_FALSE(m.M.a.empty());
    }

    // GmA22 alone, with no A22 and no run G, leaves nothing to take the diagonal from, and the run
    // stops with that message.
    reset_genomic_module_state();
    load_three_animals();
    genomic_opts().methodDiagH = 2;
    genomic_opts().M_mat.make = true;
    genomic_mats().GmA22 = densem_of(G);
    genomic_driver_run run;
    EXPECT_EQ(testing::expect_stop([&] { finish_driver_run(run); }),
              "methodDiagH 2: no G to take its diagonal from\n");
}

// G is the run's own: emptied at the end, copied into Gpcg first for H
// methods 4 to 6; Z goes unless the caller keeps the genotypes.
TEST_F(DriverEnd, WhatTheRunKeepsAndReleases) {
    struct release_case {
        std::int32_t H_method;
        bool keep_genotypes, copy, z_kept;
    };
    const testing::dense_rows G = {{1.5, 0.2}, {0.2, 0.9}};
    // H_method 3 copies nothing; 4, 5 and 6 copy G into Gpcg; only the case with keep_genotypes
    // keeps Z.
    for (const release_case& c : {release_case{3, false, false, false}, release_case{5, false, true, false},
                                  release_case{4, true, true, true}, release_case{6, false, true, false}}) {
        SCOPED_TRACE(c.H_method);
        reset_genomic_module_state();
        genomic_opts().H_method = c.H_method;
        setup_switches().keep_genotypes = c.keep_genotypes;
        genomic_geno().Z = dense::matrix<double>(2, 4, 1.0);
        genomic_driver_run run;
        run.G = densem_of(G);
        run.prepared.freq_center.assign(4, 0.5);
        EXPECT_EQ(testing::capture_stdout([&] { finish_driver_run(run); }), closing_lines);
        // In every case the run's G and centring frequencies are emptied, copied or not.
        EXPECT_TRUE(run.G.a.empty());
        EXPECT_TRUE(run.prepared.freq_center.empty());
        EXPECT_EQ(genomic_mats().Gpcg.a, c.copy ? densem_of(G).a : std::vector<double>{});
        EXPECT_EQ(genomic_geno().Z.empty(), !c.z_kept);
    }
}

// The T factor saved in the current file format and read back from it.
TEST_F(DriverEnd, TFactorSavedAndReadBack) {
    for (const bool new_format : {true, false}) {
        SCOPED_TRACE(new_format);
        reset_genomic_module_state();
        load_three_animals();
        genomic_options& o = genomic_opts();
        o.new_format = new_format;
        // With transposed markers this Z is four markers by three animals, and T is expected in
        // the same four-by-three shape.
        o.transpose_markers = true;
        o.beta = 0.0;
        o.gamma = 1.0;
        o.T.make = o.T.save = true;
        genomic_geno().Z = dense::matrix<double>::from_rows({{1.0, -1.0, 0.0}, {0.5, 0.5, -1.0}, {0.0, 1.0, 1.0},
                                                             {-1.0, 0.0, 0.5}});
        // Keeps Z for the second run, which would otherwise find it released by the first.
        setup_switches().keep_genotypes = true;
        genomic_driver_run made;
        testing::capture_stdout([&] { finish_driver_run(made); });
        const dense::matrix<double> T = genomic_mats().T;
        ASSERT_EQ(T.rows(), 4);
        ASSERT_EQ(T.cols(), 3);

        // Cleared so that only the read can fill T again.
        genomic_mats().T = dense::matrix<double>();
        o.T.read = true;
        o.T.save = false;
        genomic_driver_run read;
        const std::string out = testing::capture_stdout([&] { finish_driver_run(read); });
        // No "Calculating T" shows the second run took T from the file rather than computing it.
        EXPECT_EQ(out.find("Calculating T"), std::string::npos) << out;
        ASSERT_EQ(genomic_mats().T.rows(), 4);
        ASSERT_EQ(genomic_mats().T.cols(), 3);
        for (std::int64_t j = 0; j < 3; ++j)
            for (std::int64_t i = 0; i < 4; ++i) EXPECT_NEAR(genomic_mats().T(i, j), T(i, j), 1e-12) << i << "," << j;
    }
}

TEST_F(DriverEnd, MemoryReportAtMessageLevelOne) {
    genomic_opts().msg = 1;
    genomic_mats().A22 = densem_of({{1.0, 0.5}, {0.5, 1.0}});
    genomic_driver_run run;
    const std::string out = testing::capture_stdout([&] { finish_driver_run(run); });
    // The report is printed again on its own after the run, so the first output can be matched
    // against it exactly.
    const std::string report = testing::capture_stdout(print_memory_report);
    EXPECT_EQ(out,
              "\n ------------------------------\n  Current Memory Usage \n ------------------------------\n" + report +
                  closing_lines);
    // The two-by-two A22 counts four elements and rounds to 0.000 GB.
    EXPECT_NE(report.find("   dense A22:          0.000 GB            4 elements\n"), std::string::npos) << report;
}

// The run set the thread count of the options at its start; its end sets
// back the count it measured then.
TEST_F(DriverEnd, ThreadCountOfTheStartRestored) {
    struct thread_case {
        std::int32_t option, in_use, expected;
    };
    // Option 2 with 2 threads in use ends at the start count 3; option 0 leaves the 2 in use, so
    // the count is restored only when the option is set.
    for (const thread_case& c : {thread_case{2, 2, 3}, thread_case{0, 2, 2}}) {
        SCOPED_TRACE(c.option);
        genomic_opts().num_threads_ondrisk = c.option;
        omp_set_num_threads(c.in_use);
        genomic_driver_run run;
        // Stands for the count the run measured at its start.
        run.start_thread_count = 3;
        testing::capture_stdout([&] { finish_driver_run(run); });
        EXPECT_EQ(omp_get_max_threads(), c.expected);
    }
}

}  // namespace tallix::genomic::driver_end_test

// The APY G-inverse stage and GimA22i: the block inverse against the dense
// APY inverse computed here, tau with and without Gpy, the saves and the
// ApyGi round trip, GimA22i built, saved in both formats and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver_apy_fixture.h"
#include "apy/apysub.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "utilities/db_hash.h"

namespace tallix::genomic::driver_apy_inverse_test {
namespace {

using namespace driver_apy_fixture;
using apysub::fixtures::inverse_of;

// The APY inverse of G in genotype order: with P = inv(Gpp) Gpy and
// m_j = Gyy_j - Gpy_j' P_j, [inv(Gpp) + P M^-1 P', -P M^-1; -M^-1 P', M^-1]
// in the core-first order (Misztal et al. 2014), then put back in genotype
// order; two different young animals get 0.
dense::matrix<double> apy_inverse(const apysub::apy& a, const dense::matrix<double>& G) {
    const std::int64_t c = a.nCore, y = a.nYoung, n = c + y;
    // Maps zero-based core-first indices to genotype order through iperm, which is 1-based.
    const auto g = [&](std::int64_t p, std::int64_t q) { return G(a.iperm(p + 1) - 1, a.iperm(q + 1) - 1); };
    dense::matrix<double> Gpp(c, c);
    for (std::int64_t j = 0; j < c; ++j)
        for (std::int64_t i = 0; i < c; ++i) Gpp(i, j) = g(i, j);
    const dense::matrix<double> Gppi = inverse_of(Gpp);
    dense::matrix<double> P(c, y, 0.0);
    std::vector<double> m(static_cast<std::size_t>(y));
    for (std::int64_t j = 0; j < y; ++j) {
        for (std::int64_t i = 0; i < c; ++i)
            for (std::int64_t k = 0; k < c; ++k) P(i, j) += Gppi(i, k) * g(k, c + j);
        // m_j = Gyy_j - Gpy_j' P_j, a single scalar per young animal. These scalars make up the
        // diagonal M.
        double s = g(c + j, c + j);
        for (std::int64_t k = 0; k < c; ++k) s -= g(k, c + j) * P(k, j);
        m[static_cast<std::size_t>(j)] = s;
    }
    dense::matrix<double> W(n, n, 0.0);  // core-first order
    for (std::int64_t j = 0; j < c; ++j)
        for (std::int64_t i = 0; i < c; ++i) {
            W(i, j) = Gppi(i, j);
            // Adds P M^-1 P' to the core block, summed over every young animal.
            for (std::int64_t k = 0; k < y; ++k) W(i, j) += P(i, k) * P(j, k) / m[static_cast<std::size_t>(k)];
        }
    for (std::int64_t k = 0; k < y; ++k) {
        for (std::int64_t i = 0; i < c; ++i) W(i, c + k) = W(c + k, i) = -P(i, k) / m[static_cast<std::size_t>(k)];
        W(c + k, c + k) = 1.0 / m[static_cast<std::size_t>(k)];
    }
    dense::matrix<double> R(n, n);
    // Scatters W back to genotype order. Pairs of two different young animals keep the 0 that W
    // was filled with.
    for (std::int64_t q = 0; q < n; ++q)
        for (std::int64_t p = 0; p < n; ++p) R(a.iperm(p + 1) - 1, a.iperm(q + 1) - 1) = W(p, q);
    return R;
}

// M is taken by value, so the caller's matrix is left unscaled.
dense::matrix<double> scaled(double f, dense::matrix<double> M) {
    for (double& x : M.values()) x *= f;
    return M;
}

sparsem::densem densem_of(const dense::matrix<double>& M) {
    sparsem::densem d;
    d.n = static_cast<std::int32_t>(M.rows());
    // Copies the values in the matrix's storage order, so a densem can be compared element for
    // element with one built by the stage.
    d.a.assign(M.values().begin(), M.values().end());
    return d;
}

// What the blocks hold (Gpp's lower triangle), for exact comparisons.
struct block_values {
    std::vector<double> Gpp, Gpy, Gyy;
    bool operator==(const block_values&) const = default;
};
block_values values_of(const apysub::apy& a) {
    // Gpy and Gyy are compared whole; Gpp only in its lower triangle, read column by column.
    block_values v{{}, {a.Gpy.data().begin(), a.Gpy.data().end()}, {a.Gyy.data().begin(), a.Gyy.data().end()}};
    for (std::int32_t j = 1; j <= a.nCore; ++j)
        for (std::int32_t i = j; i <= a.nCore; ++i) v.Gpp.push_back(a.Gpp(i, j));
    return v;
}

// Lines "id value" (or "id id value") of a text file, split into words.
std::vector<std::vector<std::string>> words_of(const std::string& file) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        lines.emplace_back();
        // Every line yields an entry, so a blank line shows up as an empty word list and changes
        // the line count.
        for (std::string w; words >> w;) lines.back().push_back(w);
    }
    return lines;
}

const std::vector<std::string> stage_lines = {" Adjusting", " Saving",        " Reading", "Diagonals",
                                              " Creating GimA22i", "before tau", "after tau"};

class DriverApyInverse : public DriverApyTest {
protected:
    void SetUp() override {
        DriverApyTest::SetUp();
        // With ApyGi.make set, every test of this class runs the APY inverse branch unless it
        // switches that off.
        genomic_opts().ApyGi.make = true;
    }
    std::string obtain() {
        return testing::capture_stdout([&] { obtain_apy_inverse_and_gima22i(run); });
    }
};

TEST_F(DriverApyInverse, BlockInverseEqualsTheDenseApyInverseTimesTau) {
    struct tau_case {
        double tau;
        std::int32_t msg;
        std::vector<std::string> lines;
    };
    // Only the split and the permutation of the record are used, so the expectation is computed
    // once, from the raw G.
    const dense::matrix<double> Gi = apy_inverse(genomic_apy(), G);
    for (const tau_case& c : {tau_case{1.0, 0, {}}, tau_case{1.0, 101, {"before tau", "after tau"}},
                              tau_case{2.0, 0, {" Adjusting APY G-inverse : Tau * G-inverse      2.000"}}}) {
        SCOPED_TRACE(c.tau);
        // The stage inverts the blocks in place, so each case starts again from the blocks of G.
        genomic_apy() = record_of(G);
        genomic_opts().tau = c.tau;
        genomic_opts().msg = c.msg;
        const std::string out = obtain();
        EXPECT_EQ(lines_starting(out, stage_lines), c.lines);
        if (c.tau != 1.0) {
            EXPECT_NE(out.find(" \n Adjusting APY"), std::string::npos);
        }
        const apysub::apy& a = genomic_apy();
        const dense::matrix<double> want = scaled(c.tau, Gi);
        expect_blocks(a, want, 1e-9);
        // diag is indexed by genotype position, as the comparison against want(i-1, i-1) shows.
        ASSERT_TRUE(a.diag.allocated());
        for (std::int32_t i = 1; i <= a.nGen; ++i) EXPECT_NEAR(a.diag(i), want(i - 1, i - 1), 1e-9) << i;
    }
}

TEST_F(DriverApyInverse, SavesAndTheApyGiRoundTripWithAndWithoutGpy) {
    genomic_options& o = genomic_opts();
    o.tau = 2.0;
    o.Gi.save = o.ApyGi.save = o.saveDiagApyGiRen = true;
    std::string out = obtain();
    EXPECT_EQ(lines_starting(out, {" Saving", "Diagonals"}),
              (std::vector<std::string>{" Saving dense APY G-inverse (sorted) in file: \"Gi\"",
                                        " Saving block APY G-inverse in file: \"ApyGi\"",
                                        "Diagonals of ApyGi printed in file \"DiagApyGi_ren.txt\""}));
    EXPECT_TRUE(std::filesystem::exists("Gi"));
    const block_values made = values_of(genomic_apy());
    const dense::matrix<double> Gi = scaled(2.0, apy_inverse(genomic_apy(), G));

    // The original identifier and the inverse diagonal of each genotyped
    // animal, in genotype order.
    const auto lines = words_of("DiagApyGi_ren.txt");
    ASSERT_EQ(lines.size(), genotyped.size());
    for (std::size_t k = 0; k < genotyped.size(); ++k) {
        ASSERT_EQ(lines[k].size(), 2u);
        EXPECT_EQ(lines[k][0], orig_id_of(genotyped[k]));
        const double d = Gi(static_cast<std::int64_t>(k), static_cast<std::int64_t>(k));
        // A relative tolerance, because the text file holds a rounded decimal.
        EXPECT_NEAR(std::strtod(lines[k][1].c_str(), nullptr), d, 1e-9 * std::abs(d));
    }

    // Read back: as written with tau 1; tau 2 again without Gpy in memory.
    // Nothing is saved after a read.
    struct read_case {
        double tau;
        bool keep_gpy;
    };
    // The file holds the inverse already scaled by tau 2. Read with tau 1, it must give back the
    // blocks exactly as made; read with tau 2, everything is scaled again, to 4 times the dense
    // APY inverse.
    for (const read_case c : {read_case{1.0, true}, read_case{2.0, false}}) {
        SCOPED_TRACE(c.tau);
        // Removing "Gi" lets the check below show that a read saves nothing.
        std::filesystem::remove("Gi");
        genomic_apy() = record_of(dense::matrix<double>(G.rows(), G.cols(), 0.0), c.keep_gpy);
        // TearDown restores this switch.
        setup_switches().keep_gpy_in_memory = c.keep_gpy;
        o.ApyGi.make = false;
        o.ApyGi.read = true;
        o.tau = c.tau;
        out = obtain();
        std::vector<std::string> want_lines = {" Reading block ApyGi from file: \"ApyGi\""};
        if (c.tau != 1.0) want_lines.push_back(" Adjusting APY G-inverse : Tau * G-inverse      2.000");
        EXPECT_EQ(lines_starting(out, stage_lines), want_lines);
        EXPECT_FALSE(std::filesystem::exists("Gi"));
        const apysub::apy& a = genomic_apy();
        if (c.keep_gpy) {
            EXPECT_EQ(values_of(a), made);
        } else {
            EXPECT_FALSE(a.Gpy.allocated());
            expect_blocks(a, scaled(2.0, Gi), 1e-9);
        }
        for (std::int32_t i = 1; i <= a.nGen; ++i) EXPECT_NEAR(a.diag(i), c.tau * Gi(i - 1, i - 1), 1e-9) << i;
    }
}

TEST_F(DriverApyInverse, TextApyGiFileReadsBack) {
    genomic_options& o = genomic_opts();
    o.binaries_files = false;
    o.ApyGi.save = true;
    obtain();
    const dense::matrix<double> Gi = apy_inverse(genomic_apy(), G);
    genomic_apy() = record_of(dense::matrix<double>(G.rows(), G.cols(), 0.0));
    o.ApyGi.make = false;
    o.ApyGi.read = true;
    // A stop would set the status; -1 means the stage returned, and the output is shown on
    // failure.
    const run_result r = run_to_end([&] { obtain_apy_inverse_and_gima22i(run); });
    ASSERT_EQ(r.status, -1) << r.out;
    expect_blocks(genomic_apy(), Gi, 1e-9);
}

TEST_F(DriverApyInverse, SnpapySavesTheCoreBlockAndItsInverseWithTheTuningCoefficients) {
    genomic_options& o = genomic_opts();
    o.snpapy = o.snpapy_save = true;
    // Arbitrary coefficients that are exactly representable, so the header values can be compared
    // with EXPECT_EQ.
    o.tunedG_a = -0.25;
    o.tunedG_b = 1.5;
    const apysub::apy& a = genomic_apy();
    // The core block in core order, taken from G through iperm.
    dense::matrix<double> Gpp(a.nCore, a.nCore);
    for (std::int32_t j = 1; j <= a.nCore; ++j)
        for (std::int32_t i = 1; i <= a.nCore; ++i) Gpp(i - 1, j - 1) = G(a.iperm(i) - 1, a.iperm(j) - 1);
    obtain();
    const auto expect_file = [&](const char* file, const dense::matrix<double>& want) {
        SCOPED_TRACE(file);
        sparsem::densem back;
        testing::capture_stdout([&] { read_grm_dense_full_seq(back, file, a.nCore, "DUMMY     "); });
        ASSERT_EQ(back.n, a.nCore);
        for (std::int64_t k = 0; k < want.rows() * want.cols(); ++k)
            EXPECT_NEAR(back.a[static_cast<std::size_t>(k)], want.values()[static_cast<std::size_t>(k)], 1e-10);
    };
    expect_file("Gpp", Gpp);
    expect_file("Gppi", inverse_of(Gpp));
    const dense_full_header h = read_dense_full_header("Gppi");
    EXPECT_EQ(h.extra_r[0], -0.25);
    EXPECT_EQ(h.extra_r[1], 1.5);
}

// With apy_chol set, the run stops with status 1 before any "Done with Cholesky" line is printed.
TEST_F(DriverApyInverse, CholeskyFormEndsTheRunAsAFailure) {
    genomic_opts().apy_chol = true;
    const run_result r = run_to_end([&] { obtain_apy_inverse_and_gima22i(run); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Done with Cholesky"), std::string::npos);
}

// GimA22i against Gi - A22i with the dense inverses in module state.
class DriverGimA22i : public DriverApyInverse {
protected:
    void SetUp() override {
        DriverApyInverse::SetUp();
        genomic_options& o = genomic_opts();
        // Holding a dense G-inverse keeps the stage off the APY branch; the expected GimA22i is
        // computed element by element below.
        o.Gi.make = true;  // a dense G-inverse is held: no APY branch
        o.GimA22i.make = true;
        genomic_mats().Gi = densem_of(Gi);
        genomic_mats().A22i = densem_of(A22i);
        for (std::int64_t j = 0; j < Gi.cols(); ++j)
            for (std::int64_t i = 0; i < Gi.rows(); ++i) GimA22i(i, j) = Gi(i, j) - A22i(i, j);
    }
    // Members are built in the constructor, before SetUp runs, so SetUp can use them.
    const dense::matrix<double> Gi = inverse_of(G);
    const dense::matrix<double> A22i = inverse_of(A22);
    dense::matrix<double> GimA22i = dense::matrix<double>(G.rows(), G.cols());
};

TEST_F(DriverGimA22i, MadeAndSavedInBothFormats) {
    for (const bool new_format : {true, false}) {
        SCOPED_TRACE(new_format);
        genomic_options& o = genomic_opts();
        o.new_format = new_format;
        o.msg = 1;
        o.GimA22i.save = o.saveGimA22iOrig = o.saveGimA22iRen = true;
        // Cleared so that each format builds the matrix afresh.
        genomic_mats().GimA22i = {};
        const block_values blocks = values_of(genomic_apy());
        const std::string out = obtain();
        // The GimA22i path must leave the APY record's blocks untouched.
        EXPECT_EQ(values_of(genomic_apy()), blocks);
        EXPECT_NE(out.find(" Check for diagonal of Inverse Genomic"), std::string::npos);
        EXPECT_EQ(lines_starting(out, stage_lines),
                  (std::vector<std::string>{" Creating GimA22i ", " Saving GimA22i in file: \"GimA22i\"",
                                            " Saving GimA22i with OriginalID in file: \"GimA22i_Orig.txt\"",
                                            " Saving GimA22i with renum ID in file: \"GimA22i_ren.txt\""}));
        EXPECT_NE(out.find("\n ------------------------------\n  Final G Inv - A22 Inv Matrix \n"
                           " ------------------------------\n"),
                  std::string::npos);
        EXPECT_EQ(genomic_mats().GimA22i.a, densem_of(GimA22i).a);
        EXPECT_TRUE(std::filesystem::exists("GimA22i_Orig.txt"));

        sparsem::densem back;
        // Reads back with the file settings of GimA22i and compares exactly.
        testing::capture_stdout([&] { read_grm_file(back, o.GimA22i, genomic_geno().nGen); });
        EXPECT_EQ(back.a, densem_of(GimA22i).a);

        // Pedigree codes, the smaller first, once per pair.
        std::map<std::pair<int, int>, double> pairs;
        for (const auto& w : words_of("GimA22i_ren.txt")) {
            ASSERT_EQ(w.size(), 3u);
            const int r = std::stoi(w[0]), c = std::stoi(w[1]);
            EXPECT_LE(r, c);
            // emplace fails on a repeated pair, so each pair must appear only once.
            EXPECT_TRUE(pairs.emplace(std::pair{r, c}, std::strtod(w[2].c_str(), nullptr)).second);
        }
        // One entry per pair with row ≤ column: 10 × 11 / 2 = 55.
        ASSERT_EQ(pairs.size(), genotyped.size() * (genotyped.size() + 1) / 2);
        for (std::size_t i = 0; i < genotyped.size(); ++i)
            for (std::size_t j = 0; j < genotyped.size(); ++j) {
                // The file is keyed by ordered pedigree codes, so each genotype-order pair is
                // mapped to them.
                const int r = std::min(genotyped[i], genotyped[j]), c = std::max(genotyped[i], genotyped[j]);
                EXPECT_NEAR(pairs.at({r, c}), GimA22i(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)),
                            1e-9);
            }
        // Removed so the next format starts without the earlier files.
        for (const char* file : {"GimA22i", "GimA22i_Orig.txt", "GimA22i_ren.txt"}) std::filesystem::remove(file);
    }
}

TEST_F(DriverGimA22i, ReadIsNeitherScaledNorChecked) {
    genomic_options& o = genomic_opts();
    o.saveGimA22iOrig = true;
    o.GimA22i.save = true;
    testing::capture_stdout([&] { obtain_apy_inverse_and_gima22i(run); });
    // Keyed original identifiers, as the pedigree reader leaves them for
    // reading inverses by original identifier.
    utilities::db_hash& table = genomic_ped().origid_table;
    // Loads each pedigree code under its original identifier, so the text file can be read by
    // original identifier.
    init_origid_db();
    utilities::align_db(table, 64);
    for (std::int32_t code = 1; code < static_cast<std::int32_t>(pedigree.size()); ++code) {
        utilities::insert_el_char(table, "OrigID", orig_id_of(code));
        utilities::insert_el_int(table, "ren", code);
    }
    struct read_case {
        bool orig;
        const char* line;
    };
    for (const read_case c : {read_case{false, " Reading GimA22i from file: \"GimA22i\""},
                              read_case{true, " Reading GimA22i OrigID from file: \"GimA22i_Orig.txt\""}}) {
        SCOPED_TRACE(c.orig);
        o.Gi.make = false;
        o.ApyGi.make = false;
        o.GimA22i.make = false;
        o.GimA22i.read = true;
        o.read_orig_inverse = c.orig;
        o.binaries_files = !c.orig;  // the original-identifier file is text
        // tau is 2 and the check printout is off, yet the values must come back unscaled and with
        // no check line.
        o.tau = 2.0;
        genomic_mats().Gi = {};
        genomic_mats().GimA22i = {};
        const std::string out = obtain();
        EXPECT_EQ(lines_starting(out, stage_lines), std::vector<std::string>{c.line});
        EXPECT_EQ(out.find(" Check for diagonal"), std::string::npos);
        EXPECT_NE(out.find("  Final G Inv - A22 Inv Matrix \n"), std::string::npos);
        const sparsem::densem& got = genomic_mats().GimA22i;
        ASSERT_EQ(got.n, static_cast<std::int32_t>(genotyped.size()));
        for (std::int64_t j = 0; j < GimA22i.cols(); ++j)
            for (std::int64_t i = 0; i < GimA22i.rows(); ++i)
                EXPECT_NEAR(got.a[static_cast<std::size_t>(i + j * got.n)], GimA22i(i, j), c.orig ? 1e-8 : 0.0);
    }
}

}  // namespace
}  // namespace tallix::genomic::driver_apy_inverse_test

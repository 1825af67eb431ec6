// The APY path of G: tuning before or after the blend, the blend decisions,
// gamma and delta with the sum of G kept by formula, the block and diagonal
// files and the stop by request, against dense G and A22 computed here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver_apy_fixture.h"
#include "apy/apysub.h"
#include "pedigree/pedigreesub.h"

namespace tallix::genomic::driver_apy_g_test {
namespace {

using namespace driver_apy_fixture;

// Means of the diagonal and of the off-diagonal elements of a dense matrix.
struct element_means {
    double diag = 0.0, offd = 0.0;
};
// Divides the trace by n and the rest of the sum by the n*n - n off-diagonal elements: for the 10
// genotyped animals that is 10 diagonal and 90 off-diagonal elements. A 1 by 1 matrix would divide
// by zero.
element_means means_of(const dense::matrix<double>& M) {
    const auto n = static_cast<double>(M.rows());
    double trace = 0.0;
    for (std::int64_t i = 0; i < M.rows(); ++i) trace += M(i, i);
    return {trace / n, (sum_of(M) - trace) / (n * n - n)};
}

// a + b M with a and b matching the diagonal and off-diagonal means of M to
// those of A22 (the default tuning).
struct affine {
    // The defaults a = 0, b = 1 leave a matrix unchanged, so a default affine stands for "no
    // tuning" in the expectations below.
    double a = 0.0, b = 1.0;
};
// Solves a + b m.diag = t.diag and a + b m.offd = t.offd: subtracting the two gives b, then a
// follows from the diagonal equation. Example: means 1.0 and 0.1 in M and 1.05 and 0.2 in A give b
// = 0.85 / 0.9 ≈ 0.944 and a = 1.05 - 0.944 ≈ 0.106. Equal diagonal and off-diagonal means in M
// divide by zero.
affine tuning_to(const dense::matrix<double>& M, const dense::matrix<double>& A) {
    const element_means m = means_of(M), t = means_of(A);
    const double b = (t.diag - t.offd) / (m.diag - m.offd);
    return {t.diag - m.diag * b, b};
}
dense::matrix<double> apply(const affine& f, const dense::matrix<double>& M) {
    dense::matrix<double> R(M.rows(), M.cols());
    for (std::int64_t j = 0; j < M.cols(); ++j)
        for (std::int64_t i = 0; i < M.rows(); ++i) R(i, j) = f.a + f.b * M(i, j);
    return R;
}
// Element by element alpha M + beta A, with both matrices in genotype order and of the same size.
dense::matrix<double> blend(double alpha, const dense::matrix<double>& M, double beta, const dense::matrix<double>& A) {
    dense::matrix<double> R(M.rows(), M.cols());
    for (std::int64_t j = 0; j < M.cols(); ++j)
        for (std::int64_t i = 0; i < M.rows(); ++i) R(i, j) = alpha * M(i, j) + beta * A(i, j);
    return R;
}

// Prefixes that pick the stage messages out of the captured output. They are matched at the very
// start of a line, so the leading spaces are part of each prefix.
const std::vector<std::string> stage_lines = {" Tuning first", " Blend G",  " Creating partial", " Calculating s",
                                              "Adjust G",      " Saving",   "Diagonals",         " This program",
                                              "before tuning", "after tuning"};

class DriverApyG : public DriverApyTest {
protected:
    // Runs the APY G stage on the fixture's run and returns all it printed.
    std::string adjust() {
        return testing::capture_stdout([&] { adjust_apy_g_blocks(run); });
    }
};

TEST_F(DriverApyG, TuningFirstThenTheBlendLeavesTheSumOfG) {
    // With the options as reset in SetUp, the stage tunes first, then blends with 0.95 and 0.05,
    // as the expected lines show.
    const std::string out = adjust();
    EXPECT_EQ(lines_starting(out, stage_lines),
              (std::vector<std::string>{" Tuning first for APY",
                                        " Blend G as alpha*G + beta*A22: (alpha,beta)     0.950     0.050",
                                        " Creating partial A22 for APY"}));
    // Checks the blank lines printed around the stage messages, which lines_starting cannot see.
    for (const char* line : {" \n Tuning first for APY\n", " \n Blend G as", "\n\n Creating partial A22 for APY\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    const affine t = tuning_to(G, A22);
    // Expected blocks: G is first tuned to the means of A22 and then blended with A22.
    expect_blocks(genomic_apy(), blend(0.95, apply(t, G), 0.05, A22), 1e-12);
    const apysub::apy& a = genomic_apy();
    // The sum and the two averages in the record stay those of the raw G, because the tuning runs
    // before the blend.
    EXPECT_DOUBLE_EQ(a.sum_G, sum_of(G));
    EXPECT_NEAR(a.avg_diag_G, means_of(G).diag, 1e-14);
    EXPECT_NEAR(a.avg_offd_G, means_of(G).offd, 1e-14);
    // The tuning coefficients the stage used are left in the options.
    EXPECT_NEAR(genomic_opts().tunedG_a, t.a, 1e-12);
    EXPECT_NEAR(genomic_opts().tunedG_b, t.b, 1e-12);
}

// "tunedG 0" under APY: no tuning before the blend (the method 0 is no
// tuning method and would stop the run), the blend as usual.
TEST_F(DriverApyG, TuningSwitchedOffIsNotRunBeforeTheBlend) {
    genomic_options& o = genomic_opts();
    // Both switches are set, so that tunedG and tuning_on agree that no tuning is wanted.
    o.tunedG = 0;
    o.tuning_on = false;
    const std::string out = adjust();
    EXPECT_EQ(lines_starting(out, stage_lines),
              (std::vector<std::string>{" Blend G as alpha*G + beta*A22: (alpha,beta)     0.950     0.050",
                                        " Creating partial A22 for APY"}));
    expect_blocks(genomic_apy(), blend(0.95, G, 0.05, A22), 1e-12);
}

// Tuning runs after the blend in every case. Each row sets the blend and tuning switches and lists
// the stage lines expected; msg 101 adds the printouts around the tuning.
TEST_F(DriverApyG, BlendDecisionsWithTheTuningAfter) {
    struct decision {
        const char* name;
        double alpha, beta;
        bool blend_g, tuning_on, tuning_coef_apy, new_blending;
        std::vector<std::string> lines;
        std::int32_t msg = 0;
    };
    const std::string no_blend_stats = " Calculating stats(A22) for tuned G without blending with A22";
    const std::string no_blend_sums = " Calculating sum(A22) for tuned G";
    const std::string partial = " Creating partial A22 for APY";
    const std::vector<decision> decisions = {
        {"statistics of A22 for the tuning", 1.0, 0.0, false, true, true, true, {no_blend_stats}},
        {"sums by the core columns", 1.0, 0.0, false, true, false, true, {no_blend_sums}},
        {"sums by every column", 1.0, 0.0, false, true, false, false, {no_blend_sums}},
        {"neither blend nor tuning", 1.0, 0.0, false, false, true, true, {}},
        {"printouts around the tuning",
         1.0, 0.0, false, true, true, true, {no_blend_stats, "before tuning", "after tuning"}, 101},
        {"blend asked with 1 and 0",
         1.0, 0.0, true, false, true, true,
         {" Blend G as alpha*G + beta*A22: (alpha,beta)     1.000     0.000", partial}},
        {"blend then tuning",
         0.8, 0.2, false, true, true, true,
         {" Blend G as alpha*G + beta*A22: (alpha,beta)     0.800     0.200", partial}},
        {"blend by every column",
         0.7, 0.3, false, false, true, false,
         {" Blend G as alpha*G + beta*A22: (alpha,beta)     0.700     0.300", partial}},
    };
    for (const decision& d : decisions) {
        SCOPED_TRACE(d.name);
        // The stage overwrites the record's blocks in place, so each case starts from a fresh
        // record of the raw G.
        genomic_apy() = record_of(G);
        genomic_options& o = genomic_opts();
        o.tunedG_first = false;
        o.alpha = d.alpha;
        o.beta = d.beta;
        o.blend_g = d.blend_g;
        o.tuning_on = d.tuning_on;
        o.tuning_coef_apy = d.tuning_coef_apy;
        o.new_blending = d.new_blending;
        o.msg = d.msg;
        const std::string out = adjust();
        EXPECT_EQ(lines_starting(out, stage_lines), d.lines);
        // Nothing is blended only for alpha 1 and beta 0 with no blend asked for. "Blend asked
        // with 1 and 0" still blends, which leaves G as it is but prints the blend line.
        const bool blended = !(d.alpha == 1.0 && d.beta == 0.0 && !d.blend_g);
        const dense::matrix<double> B = blended ? blend(d.alpha, G, d.beta, A22) : G;
        // When tuning is on, it matches the blended matrix to A22; otherwise the identity affine
        // is used.
        const affine t = d.tuning_on ? tuning_to(B, A22) : affine{};
        const apysub::apy& a = genomic_apy();
        expect_blocks(a, apply(t, B), 1e-12);
        const double n = static_cast<double>(genotyped.size());
        // The tuning maps each of the n*n elements to a + b x, so the sum becomes a n² + b sum(B):
        // with n = 10, 100 a + b sum(B).
        EXPECT_NEAR(a.sum_G, t.a * n * n + t.b * sum_of(B), 1e-11);
        // The averages in the record are those of B, before the tuning.
        EXPECT_NEAR(a.avg_diag_G, means_of(B).diag, 1e-13);
        EXPECT_NEAR(a.avg_offd_G, means_of(B).offd, 1e-13);
    }
}

TEST_F(DriverApyG, MetafoundersTakeA22FromTheSubPedigreeOfTheEffect) {
    // The unknown parents of the fixture pedigree become metafounders 15 and
    // 16, related by Gamma; A by the tabular method over both.
    const std::int32_t n = static_cast<std::int32_t>(pedigree.size()) - 1, mf = n + 1;
    std::vector<pedigreesub::parents> ped(pedigree.size());
    for (std::int32_t i = 1; i <= n; ++i) {
        const auto [s, d] = pedigree[static_cast<std::size_t>(i)];
        // Unknown parents become the metafounders 15 + i%2 and 15 + (i+1)%2. For example animal 1
        // gets sire 16 and dam 15, animal 2 gets sire 15 and dam 16, and animal 6 (sire 3) gets
        // dam 16.
        ped[static_cast<std::size_t>(i)] = {s ? s : mf + i % 2, d ? d : mf + (i + 1) % 2};
    }
    dense::matrix<double> Gamma(2, 2);
    Gamma(0, 0) = 0.6;
    Gamma(1, 1) = 0.8;
    Gamma(0, 1) = Gamma(1, 0) = 0.3;
    // Indices run up to n + 2 = 16, so that the two metafounders fit after the animals.
    dense::matrix<double> A(n + 3, n + 3, 0.0);
    for (std::int32_t k = 0; k < 2; ++k)
        for (std::int32_t l = 0; l < 2; ++l) A(mf + k, mf + l) = Gamma(k, l);
    for (std::int32_t i = 1; i <= n; ++i) {
        const auto [s, d] = ped[static_cast<std::size_t>(i)];
        for (std::int32_t j = 1; j <= n + 2; ++j)
            if (j < i || j >= mf) A(i, j) = A(j, i) = 0.5 * (A(j, s) + A(j, d));
        // For two metafounders as parents, A(s, d) is Gamma(0, 1) = 0.3, so animal 1 gets 1.15 on
        // the diagonal.
        A(i, i) = 1.0 + 0.5 * A(s, d);
    }
    std::vector<double> F(static_cast<std::size_t>(n) + 3, 0.0);
    // F covers the metafounders too, and is negative for them: 0.6 - 1 = -0.4 and 0.8 - 1 = -0.2.
    for (std::int32_t i = 1; i <= n + 2; ++i) F[static_cast<std::size_t>(i)] = A(i, i) - 1.0;
    dense::matrix<double> A22mf(G.rows(), G.cols());
    for (std::int64_t j = 0; j < G.cols(); ++j)
        for (std::int64_t i = 0; i < G.rows(); ++i) A22mf(i, j) = A(genotyped[i], genotyped[j]);

    genomic_metafounders& groups = genomic_mf();
    groups.metafounders_on = true;
    groups.mfinfo.resize(1);
    groups.mfinfo[0].nmf = 2;
    groups.mfinfo[0].gamma = Gamma;
    groups.effect_subp.resize(1);
    // Builds the sub-pedigree of the genotyped animals for the first effect; the fixture runs
    // effect 1.
    pedigreesub::extract_subp(genotyped, ped, F, groups.effect_subp[0]);

    struct mf_case {
        const char* name;
        double alpha, beta;
        bool tuning_on, new_blending;
        std::vector<std::string> lines;
    };
    const std::string blend_line = " Blend G as alpha*G + beta*A22: (alpha,beta)     0.900     0.100";
    const std::string partial = " Creating partial A22 for APY with metafounders";
    for (const mf_case& c : {mf_case{"core columns", 0.9, 0.1, false, true, {blend_line, partial}},
                             mf_case{"every column", 0.9, 0.1, false, false, {blend_line, partial}},
                             mf_case{"sums for the tuning",
                                     1.0, 0.0, true, true, {" Calculating sum(A22) for tuned G with metafounders"}}}) {
        SCOPED_TRACE(c.name);
        genomic_apy() = record_of(G);
        genomic_options& o = genomic_opts();
        o.tunedG_first = false;
        o.tuning_coef_apy = false;
        o.alpha = c.alpha;
        o.beta = c.beta;
        o.tuning_on = c.tuning_on;
        o.new_blending = c.new_blending;
        EXPECT_EQ(lines_starting(adjust(), stage_lines), c.lines);
        // With alpha 1 and beta 0, B is G itself, so a single formula covers all three cases.
        const dense::matrix<double> B = blend(c.alpha, G, c.beta, A22mf);
        const affine t = c.tuning_on ? tuning_to(B, A22mf) : affine{};
        expect_blocks(genomic_apy(), apply(t, B), 1e-12);
        const double nn = static_cast<double>(genotyped.size() * genotyped.size());
        // Same rule as in the decisions test: a n² + b sum(B).
        EXPECT_NEAR(genomic_apy().sum_G, t.a * nn + t.b * sum_of(B), 1e-11);
    }
}

TEST_F(DriverApyG, GammaAndDeltaKeepTheSumOfGByFormulaOnlyWhenTunedAfter) {
    struct shift_case {
        bool tuned_first, hold_gpy;
    };
    const double gamma = 0.1, delta = 0.02;
    // The cases are shifts after no tuning (with and without Gpy in memory) and shifts after
    // tuning first.
    for (const shift_case c : {shift_case{false, true}, shift_case{false, false}, shift_case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.tuned_first) + " " + std::to_string(c.hold_gpy));
        genomic_apy() = record_of(G, c.hold_gpy);
        genomic_options& o = genomic_opts();
        o.tunedG_first = c.tuned_first;
        o.tuning_on = c.tuned_first;  // tuned before the shifts only
        o.alpha = 1.0;
        o.beta = 0.0;
        o.gamma = gamma;
        o.delta = delta;
        const std::string out = adjust();
        EXPECT_EQ(lines_starting(out, {"Adjust G"}),
                  (std::vector<std::string>{"Adjust G as G + I gamma      0.100", "Adjust G as G + delta      0.020"}));
        // Expected blocks: G, tuned first when asked, plus delta on every element and gamma on the
        // diagonal.
        dense::matrix<double> M = c.tuned_first ? apply(tuning_to(G, A22), G) : G;
        for (std::int64_t j = 0; j < M.cols(); ++j)
            for (std::int64_t i = 0; i < M.rows(); ++i) M(i, j) += delta + (i == j ? gamma : 0.0);
        const apysub::apy& a = genomic_apy();
        expect_blocks(a, M, 1e-12);
        EXPECT_EQ(a.Gpy.allocated(), c.hold_gpy);
        const double n = static_cast<double>(genotyped.size());
        // The sum is updated only when the shifts run without tuning first: n gamma + n² delta =
        // 10 × 0.1 + 100 × 0.02 = 3 is added. After tuning first, the sum stays that of the raw G.
        const double sum_G = sum_of(G) + (c.tuned_first ? 0.0 : n * gamma + n * n * delta);
        EXPECT_NEAR(a.sum_G, sum_G, 1e-12);
        // The averages follow the same split: those of the raw G after tuning first, and those of
        // the shifted matrix otherwise.
        const element_means m = means_of(c.tuned_first ? G : M);
        EXPECT_NEAR(a.avg_diag_G, m.diag, 1e-14);
        EXPECT_NEAR(a.avg_offd_G, m.offd, 1e-14);
    }
}

// F0.12: no leading zero before the decimal point.
std::string f0_12(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12f", x);
    std::string s = text;
    // 0.5 prints as "0.500000000000" and becomes ".500000000000".
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    // -0.5 becomes "-.500000000000"; only the zero after the sign is removed.
    if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

// (i, j) -> value of the lines "i j value" of a text file.
std::map<std::pair<int, int>, double> triplets_of(const std::string& file) {
    std::map<std::pair<int, int>, double> t;
    std::ifstream in(file);
    int i = 0, j = 0;
    double v = 0.0;
    while (in >> i >> j >> v) t[{i, j}] = v;
    return t;
}

TEST_F(DriverApyG, BlockAndDiagonalFiles) {
    genomic_options& o = genomic_opts();
    o.tunedG_first = false;
    o.tuning_on = false;
    o.alpha = 1.0;
    o.beta = 0.0;
    o.binaries_files = false;
    // All four saves are on, in text form, so that the dense triplets can be parsed below.
    o.G.save = o.SaveApyG = o.saveDiagApyG = o.saveDiagApyGRen = true;
    const std::string out = adjust();
    EXPECT_EQ(lines_starting(out, stage_lines),
              (std::vector<std::string>{" Saving dense APY-G (sorted) in file: \"G\"",
                                        " Saving block APY G in file: \"ApyG\"",
                                        "Diagonals of ApyG printed in (binary) file \"DiagApyG\"",
                                        "Diagonals of ApyG printed in file \"DiagApyGRen.txt\""}));

    // Diagonals in genotype order: Gpp for core animals, Gyy for young ones.
    std::string text, records;
    for (std::size_t k = 0; k < genotyped.size(); ++k) {
        const double d = G(static_cast<std::int64_t>(k), static_cast<std::int64_t>(k));
        // The text file identifies each animal by its pedigree code.
        text += std::to_string(genotyped[k]) + " " + f0_12(d) + "\n";
        const std::int32_t length = 12, position = static_cast<std::int32_t>(k + 1);
        // Each binary record is framed by its byte count 12 before and after: a 4-byte position
        // plus an 8-byte value. The position is the genotype position, k + 1.
        const auto bytes = [&records](const auto& x) { records.append(reinterpret_cast<const char*>(&x), sizeof x); };
        bytes(length);
        bytes(position);
        bytes(d);
        bytes(length);
    }
    EXPECT_EQ(testing::read_text_file("DiagApyGRen.txt"), text);
    EXPECT_EQ(testing::read_text_file("DiagApyG"), records);

    // Triplets with row <= column; two different young animals have none.
    const apysub::apy& a = genomic_apy();
    const auto t = triplets_of("G");
    std::size_t expected = 0;
    for (std::int32_t i = 1; i <= a.nGen; ++i)
        for (std::int32_t j = i; j <= a.nGen; ++j) {
            // Of the 55 pairs with row ≤ column among the 10 animals, the 15 off-diagonal pairs of
            // the 6 young animals are skipped, which leaves 40 triplets.
            if (!a.is_proven(i) && !a.is_proven(j) && i != j) continue;
            ++expected;
            const auto at = t.find({i, j});
            ASSERT_NE(at, t.end()) << i << " " << j;
            EXPECT_NEAR(at->second, G(i - 1, j - 1), 5e-13);
        }
    // Together with the finds above, the triplet count shows the file holds no extra pairs.
    EXPECT_EQ(t.size(), expected);

    // The block file reads back into a record of the same animals.
    apysub::apy back = record_of(dense::matrix<double>(G.rows(), G.cols(), 0.0));
    testing::capture_stdout([&] { apysub::readApyGBlocks(back, "ApyG", false, 1.0, 1); });
    expect_blocks(back, G, 5e-13);
}

TEST_F(DriverApyG, StopByRequestAfterTheFilesEndsWithStatusZero) {
    genomic_options& o = genomic_opts();
    o.saveDiagApyGRen = true;
    o.stop_after_apy_g = true;
    const run_result r = run_to_end([&] { adjust_apy_g_blocks(run); });
    EXPECT_EQ(r.status, 0);
    // 32 is the length of the stop message, trailing newline included.
    ASSERT_GE(r.out.size(), 32u);
    EXPECT_EQ(r.out.substr(r.out.size() - 32), " This program stops by request.\n");
    // The diagonal file is written before the stop.
    EXPECT_TRUE(std::filesystem::exists("DiagApyGRen.txt"));
}

}  // namespace
}  // namespace tallix::genomic::driver_apy_g_test

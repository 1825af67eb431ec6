// The right-hand-side update by G and A22 and the file of its saved
// products, against the inverses formed in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/rhs_update.h"
#include "group_fixtures.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using namespace group_testing;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// Both matrices are symmetric and positive definite, and they stand for G and A22 of the three
// genotyped animals. The tests invert them with dense_inverse to form the expected products, so
// any change here changes every expected value.
const dense_rows update_G = {{1.2, 0.3, 0.1}, {0.3, 1.1, 0.2}, {0.1, 0.2, 0.9}};
const dense_rows update_A22 = {{1.0, 0.25, 0.0}, {0.25, 1.0, 0.5}, {0.0, 0.5, 1.25}};

// Dense product M u. Each row runs over u's length, so u must have as many entries as M has
// columns.
std::vector<double> times(const dense_rows& M, const std::vector<double>& u) {
    std::vector<double> r(M.size(), 0.0);
    for (std::size_t i = 0; i < M.size(); ++i)
        for (std::size_t j = 0; j < u.size(); ++j) r[i] += M[i][j] * u[j];
    return r;
}

// The doubles of record `index` (0-based) of a record-framed file.
std::vector<double> record_of(const std::string& bytes, int index) {
    // Each record is framed as a 4-byte byte count, the payload, then a trailing 4-byte count, so
    // the next record starts 8 + length bytes on. For example, three doubles give a length of 24,
    // the next record starts at 32, and 24 / 8 = 3 values are returned. The index must name a
    // record that exists.
    std::size_t at = 0;
    for (int r = 0;; ++r) {
        std::int32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        if (r == index) {
            std::vector<double> v(static_cast<std::size_t>(length) / 8);
            std::memcpy(v.data(), bytes.data() + at + 4, static_cast<std::size_t>(length));
            return v;
        }
        at += 8 + static_cast<std::size_t>(length);
    }
}

// Solver options are reset before and after each test, and the module state after it. Without
// this, the wld and group model set by one test would carry into the next. dir is held for the
// whole test, so the file xAoldxGold, written by relative name, is looked up in it.
class RhsUpdate : public ::testing::Test {
protected:
    void SetUp() override { sparsem::reset_solver_options(); }
    void TearDown() override {
        sparsem::reset_solver_options();
        reset_genomic_module_state();
    }
    tallix::testing::scoped_work_dir dir;
};

// wld 1 gives the undamped (A22-inverse - G-inverse) u V; wld 0 the saved
// products alone, though the solves still run. The file then holds yA and
// yG as two records of nGen doubles.
TEST_F(RhsUpdate, CorrectionWithAndWithoutDamping) {
    // The 1x1 variance 2.0 scales the correction, so each affected d entry is (a - g) * 2.0.
    const dense_rows V = {{2.0}};
    const std::vector<double> Aold = {0.1, -0.2, 0.3}, Gold = {0.05, 0.15, -0.25};
    // Aold and Gold are never changed by the call. Both passes therefore blend against the same
    // old products.
    for (const double wld : {1.0, 0.0}) {
        set_group_model(1, V);
        genomic_opts().wld = wld;
        const std::vector<double> sol = varied_vector(equation_count(1), 1.0);
        std::vector<double> rhs = varied_vector(equation_count(1), 0.3), d(rhs.size(), 9.0);
        const std::vector<double> rhs0 = rhs;
        std::vector<double> u;
        // The genotyped animals' solutions start after four leading equations. For example, code 5
        // reads sol[8].
        for (const std::int32_t code : genotyped_codes) u.push_back(sol[4 + code - 1]);
        const std::vector<double> yA = times(tallix::testing::dense_inverse(update_A22), u);
        const std::vector<double> yG = times(tallix::testing::dense_inverse(update_G), u);
        const std::string out = capture_stdout([&] {
            update_rhs_by_g_a22(rhs, sol, Gold, Aold, group_eff, group_offsets, 1, 1, densem_of_rows(update_G),
                                densem_of_rows(update_A22), d);
        });
        EXPECT_NE(out.find("solving for A done"), std::string::npos) << out;
        for (std::size_t l = 0; l < 3; ++l) {
            // wld 1 gives the new products alone, and wld 0 gives the old ones alone. For example,
            // with wld 0 and l 0: a = 0.1, g = 0.05, so d = (0.1 - 0.05) * 2 = 0.1.
            const double a = wld * yA[l] + (1 - wld) * Aold[l], g = wld * yG[l] + (1 - wld) * Gold[l];
            const std::size_t e = static_cast<std::size_t>(4 + genotyped_codes[l] - 1);
            EXPECT_NEAR(d[e], (a - g) * 2.0, 1e-9) << wld;
            EXPECT_NEAR(rhs[e], rhs0[e] + d[e], 1e-12);
            const std::string file = tallix::testing::read_text_file("xAoldxGold");
            // Two records, each with 8 framing bytes and 3 doubles: 2 * (8 + 24) = 64 bytes.
            ASSERT_EQ(file.size(), 2 * (8 + 3 * 8u));
            EXPECT_NEAR(record_of(file, 0)[l], a, 1e-9);
            EXPECT_NEAR(record_of(file, 1)[l], g, 1e-9);
        }
        std::size_t changed = 0;
        // Only the equations of the three genotyped animals may change.
        for (std::size_t e = 0; e < rhs.size(); ++e) changed += rhs[e] != rhs0[e];
        EXPECT_EQ(changed, 3u);
    }
}

// A maternal effect whose solutions are still zero gets a zero correction
// without a solve; the direct effect's step solves (wld 1: two steps fine).
TEST_F(RhsUpdate, ZeroSolutionsOfOneEffect) {
    // One trait with a 2x2 variance gives two steps, the second being the effect whose solutions
    // are zeroed below.
    set_group_model(1, {{1.0, 0.3}, {0.3, 0.5}});
    genomic_opts().wld = 1.0;
    std::vector<double> sol = varied_vector(equation_count(1), 1.0);
    // Zeroes the second effect's block of solutions, which starts at equation 4 + animal_levels +
    // 1.
    for (std::int32_t l = 1; l <= animal_levels; ++l) sol[4 + animal_levels + l - 1] = 0.0;
    std::vector<double> rhs(sol.size(), 0.0), d(sol.size(), 0.0);
    const std::vector<double> zeros(3, 0.0);
    const std::string out = capture_stdout([&] {
        update_rhs_by_g_a22(rhs, sol, zeros, zeros, group_eff, group_offsets, 2, 1, densem_of_rows(update_G),
                            densem_of_rows(update_A22), d);
    });
    std::size_t solves = 0;
    // Counts each printed solve. Exactly one shows that the zero-solution step skipped its solve.
    for (std::size_t at = out.find("solving for G done"); at != std::string::npos;
         at = out.find("solving for G done", at + 1))
        ++solves;
    EXPECT_EQ(solves, 1u);
    for (std::size_t e = 0; e < d.size(); ++e) {
        EXPECT_FALSE(std::isnan(d[e]));
        // Every equation of the zeroed effect must get exactly 0, not just a small value.
        if (e >= static_cast<std::size_t>(4 + animal_levels)) {
            EXPECT_EQ(d[e], 0.0);
        }
    }
    // The direct effect's equation for code 5 does get a correction.
    EXPECT_NE(d[4 + 5 - 1], 0.0);
}

// Two traits of one effect under the default damping: each trait's step
// damps against its own block of the saved products, adds its correction
// once, and the file keeps both blocks for the next call, which reads them
// back through read_aold_gold.
TEST_F(RhsUpdate, TwoTraitsDampEachAgainstTheirOwnProducts) {
    const dense_rows V = {{2.0, 0.4}, {0.4, 1.5}};
    set_group_model(2, V);
    const double wld = genomic_opts().wld;
    // The expected values are computed with this default. For example, a = 0.6 * yA + 0.4 * Aold.
    ASSERT_EQ(wld, 0.6);
    const dense_rows Ai = tallix::testing::dense_inverse(update_A22), Gi = tallix::testing::dense_inverse(update_G);
    // Six entries per vector: 0 to 2 are trait 1's block and 3 to 5 are trait 2's.
    std::vector<double> Aold = {0.1, -0.2, 0.3, 0.7, 0.0, -0.4}, Gold = {0.05, 0.15, -0.25, -0.3, 0.2, 0.6};
    // The second call uses the products read back from the first call's file as its old products.
    for (int call = 0; call < 2; ++call) {
        const std::vector<double> sol = varied_vector(equation_count(2), 1.0 + call);
        std::vector<double> rhs = varied_vector(equation_count(2), 0.3), d(rhs.size(), 9.0);
        const std::vector<double> rhs0 = rhs;
        std::vector<double> expected_d(rhs.size(), 0.0), saved_A, saved_G;
        for (std::int32_t t = 1; t <= 2; ++t) {
            std::vector<double> u;
            for (const std::int32_t code : genotyped_codes) u.push_back(sol[group_equation(1, code, t, 2) - 1]);
            const std::vector<double> yA = times(Ai, u), yG = times(Gi, u);
            for (std::size_t l = 0; l < 3; ++l) {
                // Picks trait t's block. For example, t 2 and l 1 give index 4.
                const std::size_t old = static_cast<std::size_t>(t - 1) * 3 + l;
                saved_A.push_back(wld * yA[l] + (1 - wld) * Aold[old]);
                saved_G.push_back(wld * yG[l] + (1 - wld) * Gold[old]);
                // Only the diagonal of V scales trait t's correction, so the covariance 0.4 never
                // enters d.
                expected_d[group_equation(1, genotyped_codes[l], t, 2) - 1] =
                    (saved_A.back() - saved_G.back()) * V[t - 1][t - 1];
            }
        }
        capture_stdout([&] {
            update_rhs_by_g_a22(rhs, sol, Gold, Aold, group_eff, group_offsets, 1, 2, densem_of_rows(update_G),
                                densem_of_rows(update_A22), d);
        });
        for (std::size_t e = 0; e < rhs.size(); ++e) {
            EXPECT_NEAR(d[e], expected_d[e], 1e-9) << "call " << call << " equation " << e + 1;
            EXPECT_NEAR(rhs[e], rhs0[e] + expected_d[e], 1e-9);
        }
        const std::string file = tallix::testing::read_text_file("xAoldxGold");
        // Two records of six doubles: 2 * (8 + 48) = 112 bytes.
        ASSERT_EQ(file.size(), 2 * (8 + 6 * 8u));
        // Replaces Aold and Gold with the saved blocks for the next call.
        capture_stdout([&] { read_aold_gold(Aold, std::span<double>(Gold)); });
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_NEAR(Aold[k], saved_A[k], 1e-9);
            EXPECT_NEAR(Gold[k], saved_G[k], 1e-9);
        }
    }
}

TEST_F(RhsUpdate, QuickReturnsAndRefusals) {
    set_group_model(1, {{1.0, 0.3}, {0.3, 0.5}});
    const std::vector<double> zeros(3, 0.0);
    std::vector<double> sol(static_cast<std::size_t>(equation_count(1)), 0.0), rhs(sol.size(), 1.0), d(sol.size(), 7.0);
    const sparsem::densem G = densem_of_rows(update_G), A22 = densem_of_rows(update_A22);
    genomic_opts().wld = 1.0;
    // With every solution zero, the function returns early, d is set to 0 over its earlier 7s, and
    // no file is written.
    EXPECT_EQ(capture_stdout([&] {
                  update_rhs_by_g_a22(rhs, sol, zeros, zeros, group_eff, group_offsets, 2, 1, G, A22, d);
              }),
              " all solutions zero, quick return\n");
    for (std::size_t e = 0; e < d.size(); ++e) EXPECT_EQ(d[e], 0.0);
    EXPECT_FALSE(std::filesystem::exists("xAoldxGold"));
    // A single nonzero solution at equation 9 (4 + 5) defeats the quick return.
    sol[8] = 1.0;
    genomic_opts().wld = 0.6;
    // Two damped steps cannot share one pair of saved products.
    EXPECT_NE(expect_stop([&] { update_rhs_by_g_a22(rhs, sol, zeros, zeros, group_eff, group_offsets, 2, 1, G, A22, d); })
                  .find("update_rhs_by_g_a22: length of Gold and nGen times the steps with a variance"),
              std::string::npos);
    // Passing the optional last matrix takes a path that stops.
    EXPECT_NE(expect_stop([&] {
                  update_rhs_by_g_a22(rhs, sol, zeros, zeros, group_eff, group_offsets, 1, 1, G, A22, d, &G);
              }).find("doing update rhs by GimA22i not implemented"),
              std::string::npos);
    // Two entries against nGen 3 is refused.
    const std::vector<double> short_old(2, 0.0);
    EXPECT_NE(expect_stop([&] {
                  update_rhs_by_g_a22(rhs, sol, short_old, zeros, group_eff, group_offsets, 1, 1, G, A22, d);
              }).find("update_rhs_by_g_a22: length of Gold and nGen"),
              std::string::npos);
    // Every refusal above leaves rhs at its starting value.
    for (const double r : rhs) EXPECT_EQ(r, 1.0);
}

// Without the file the products start at zero; a file written without Gold
// has one record, which a read asking for Gold refuses.
TEST_F(RhsUpdate, SavedProductsFile) {
    // Starting at 5.0 makes the reset to zero visible when no file exists.
    std::vector<double> a(3, 5.0), g(3, 5.0);
    EXPECT_EQ(capture_stdout([&] { read_aold_gold(a, std::span<double>(g)); }),
              " Reading Aold, Gold\n Reading Aold, Gold NOT EXIST quick return\n");
    EXPECT_EQ(a, std::vector<double>(3, 0.0));
    EXPECT_EQ(g, std::vector<double>(3, 0.0));
    const std::vector<double> saved = {1.0, 2.0, 3.0}, saved_g = {4.0, 5.0, 6.0};
    EXPECT_EQ(capture_stdout([&] { save_aold_gold(saved, std::span<const double>(saved_g)); }), " Saving Aold, Gold\n");
    capture_stdout([&] { read_aold_gold(a, std::span<double>(g)); });
    EXPECT_EQ(a, saved);
    EXPECT_EQ(g, saved_g);
    // Without Gold, one record of 8 + 24 bytes is written, and a read that asks for Gold then
    // stops.
    capture_stdout([&] { save_aold_gold(saved); });
    EXPECT_EQ(tallix::testing::read_text_file("xAoldxGold").size(), 8 + 24u);
    EXPECT_NE(expect_stop([&] { read_aold_gold(a, std::span<double>(g)); }).find("read_aold_gold:"), std::string::npos);
}

}  // namespace
}  // namespace tallix::genomic

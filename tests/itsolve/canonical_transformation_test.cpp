// Canonical transformation by multiple diagonalization: the defining
// identities T R T' = I, T G_k T' diagonal with ratio(i, k) = 1/(T G_k T')(i, i)
// and T T^-1 = I, the weight search, the messages and the stops.
#include <gtest/gtest.h>

#include <functional>

#include "itsolve/multidiag.h"
#include "matrix_checks.h"
#include "support/testing.h"

namespace tallix::multidiag {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::leading;
using testing::matrix;

constexpr std::int32_t model_ld = 5;  // above every order used, as callers' arrays often are

// ntrait is the order and nrand the number of random effects. r holds one ld×ld block, and g holds
// nrand such blocks back to back.
struct model {
    std::int32_t ntrait = 0, nrand = 0;
    std::vector<double> g, r;
};

model make_model(const matrix<double>& r, const std::vector<matrix<double>>& gs) {
    model m;
    m.ntrait = static_cast<std::int32_t>(r.rows());
    m.nrand = static_cast<std::int32_t>(gs.size());
    // Entries outside the leading order hold -9, so any read past the order shows up in the
    // results.
    m.r.assign(model_ld * model_ld, -9.0);
    testing::store_leading(m.r, model_ld, r);
    // At least one block is allocated, so a model with no random effect still has a valid g.
    m.g.assign(static_cast<std::size_t>(model_ld * model_ld) * std::max<std::size_t>(gs.size(), 1), -9.0);
    // Effect k is stored at offset k·ld·ld.
    for (std::size_t k = 0; k < gs.size(); ++k) testing::store_leading(m.g, model_ld, gs[k], static_cast<std::int64_t>(k));
    return m;
}

// R = M M' and G_k = M D_k M': one transformation diagonalises all exactly.
model co_diagonalisable(std::int32_t n, std::int32_t nrand) {
    // The rotation's columns are scaled by 1 + 0.3(i + 2j), so mm is not orthogonal and R = mm mm'
    // is not the identity.
    matrix<double> mm = testing::rotation_product(n, 0.8);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) mm(i, j) *= 1.0 + 0.3 * static_cast<double>(i + 2 * j);
    std::vector<matrix<double>> gs;
    for (std::int32_t k = 0; k < nrand; ++k) {
        std::vector<double> d;
        // The diagonal values are 0.2 + 0.5·((7i + 3k) mod 5), between 0.2 and 2.2, and they vary
        // with both trait and effect.
        for (std::int32_t i = 0; i < n; ++i) d.push_back(0.2 + 0.5 * ((i * 7 + k * 3) % 5));
        gs.push_back(testing::multiply(mm, testing::multiply(testing::diagonal(d), testing::transpose(mm))));
    }
    return make_model(testing::multiply(mm, testing::transpose(mm)), gs);
}

// Positive definite matrices with unrelated eigenvectors.
model general(std::int32_t n, std::int32_t nrand) {
    std::vector<matrix<double>> gs;
    for (std::int32_t k = 0; k < nrand; ++k) {
        std::vector<double> d;
        // The eigenvalues are 0.3 + ((i + k) mod 3), and the rotation angle changes with k, so the
        // effects share no eigenvectors.
        for (std::int32_t i = 0; i < n; ++i) d.push_back(0.3 + (i + k) % 3);
        gs.push_back(testing::with_spectrum(d, testing::rotation_product(n, 0.4 + 0.9 * k)));
    }
    std::vector<double> dr;
    // R has eigenvalues 1 to n.
    for (std::int32_t i = 0; i < n; ++i) dr.push_back(1.0 + i);
    return make_model(testing::with_spectrum(dr, testing::rotation_product(n, 2.2)), gs);
}

// weights and rel are written only by the best-weights entry; printed holds everything sent to
// stdout.
struct transformation {
    std::vector<double> trans, trans_inv, ratio, weights, rel;
    std::string printed;
};

enum class entry { best_weights, unit_weights };

transformation transform(const model& m, entry e) {
    transformation t;
    t.trans.assign(model_ld * model_ld, 5.0);  // cleared by the entries
    t.trans_inv.assign(model_ld * model_ld, 5.0);
    // ratio has model_ld slots per effect, with effect k starting at k·model_ld.
    t.ratio.assign(static_cast<std::size_t>(model_ld) * std::max(m.nrand, 1), 0.0);
    t.weights.assign(static_cast<std::size_t>(std::max(m.nrand, 1)), 0.0);
    t.rel.assign(t.weights.size(), 0.0);
    // Standard output is captured, so messages can be compared exactly.
    t.printed = capture_stdout([&] {
        if (e == entry::best_weights)
            multiple_diagonalization_best_weights(model_ld, m.ntrait, m.nrand, m.g, m.r, t.trans, t.trans_inv, t.ratio,
                                                  std::span<double>(t.weights), std::span<double>(t.rel));
        else
            multiple_diagonalization(model_ld, m.ntrait, m.nrand, m.g, m.r, t.trans, t.trans_inv, t.ratio);
    });
    return t;
}

// Relative off-diagonal measure of T G_k T' with eps 1e-20.
double relative_offdiagonal(const matrix<double>& y) {
    const std::int64_t n = y.rows();
    double s = 0.0;
    for (std::int64_t j = 1; j < n; ++j)
        for (std::int64_t i = 0; i < j; ++i) s += std::abs(y(i, j) * y(i, j) / y(i, i) / y(j, j));
    // For an exactly diagonal y the sum is zero, and the result is sqrt(1e-20)/p = 1e-10/p; with 3
    // traits there are 3 pairs, giving 0.33e-10.
    return std::sqrt(s + 1e-20) / static_cast<double>(n * (n - 1) / 2);
}

// The identities every result satisfies; returns the measures of T G_k T'.
std::vector<double> expect_identities(const model& m, const transformation& t, double tol) {
    const std::int64_t n = m.ntrait;
    // leading takes the n×n block out of the ld-strided storage.
    const matrix<double> tm = leading(t.trans, model_ld, n), ti = leading(t.trans_inv, model_ld, n);
    EXPECT_LT(testing::max_abs_difference(testing::multiply(tm, ti), testing::identity(n)), tol);
    // The congruence of R with T' is T R T', which must be the identity.
    EXPECT_LT(testing::max_abs_difference(testing::congruence(leading(m.r, model_ld, n), testing::transpose(tm)),
                                          testing::identity(n)),
              tol);
    std::vector<double> rel;
    for (std::int32_t k = 0; k < m.nrand; ++k) {
        const matrix<double> y = testing::congruence(leading(m.g, model_ld, n, k), testing::transpose(tm));
        for (std::int64_t i = 0; i < n; ++i)
            EXPECT_NEAR(t.ratio[static_cast<std::size_t>(k) * model_ld + i] * y(i, i), 1.0, tol) << "effect " << k + 1;
        rel.push_back(relative_offdiagonal(y));
    }
    // Rows and columns beyond the order are left alone.
    EXPECT_EQ(t.trans[n], n < model_ld ? 5.0 : t.trans[n]);
    return rel;
}

TEST(CanonicalTransformation, CoDiagonalisableModelsAreDiagonalisedExactly) {
    struct Case {
        std::int32_t ntrait, nrand;
        entry e;
    };
    const std::vector<Case> cases = {{2, 1, entry::unit_weights}, {3, 1, entry::unit_weights},
                                     {4, 1, entry::best_weights}, {3, 1, entry::best_weights},
                                     {2, 2, entry::unit_weights}, {4, 3, entry::unit_weights},
                                     {3, 2, entry::best_weights}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ntrait << " traits, " << c.nrand << " effects, entry "
                                          << (c.e == entry::best_weights ? "best weights" : "unit weights"));
        const model m = co_diagonalisable(c.ntrait, c.nrand);
        const transformation t = transform(m, c.e);
        const std::vector<double> rel = expect_identities(m, t, 1e-11);
        const double floor = 1e-10 / static_cast<double>(c.ntrait * (c.ntrait - 1) / 2);  // sqrt(eps) / p
        // Every measure sits at the floor within 0.1%, which means the effects were diagonalised
        // exactly.
        for (double x : rel) EXPECT_NEAR(x, floor, 1e-3 * floor);
        if (c.e == entry::best_weights) {
            // The searched entry reports the same floor in its own rel output.
            for (std::int32_t k = 0; k < c.nrand; ++k) EXPECT_NEAR(t.rel[k], floor, 1e-3 * floor);
            if (c.nrand == 1) {
                EXPECT_EQ(t.weights[0], 1.0);  // one trial at weight 1
            }
        }
    }
}

TEST(CanonicalTransformation, UnitWeightsReportTheRelativeOffDiagonals) {
    const transformation t = transform(co_diagonalisable(3, 2), entry::unit_weights);
    // With 3 traits the floor is 1e-10 / 3, printed as 0.33E-10 for each of the two effects.
    EXPECT_EQ(t.printed, " relative off-diagonals in G after diagonalization:\n  0.33E-10  0.33E-10\n");
}

// The weight search never does worse than unit weights, which are its first trial.
TEST(CanonicalTransformation, SearchedWeightsDoNoWorseThanUnitWeights) {
    for (std::int32_t nrand : {2, 3}) {
        SCOPED_TRACE(::testing::Message() << nrand << " effects");
        // These G_k share no eigenvectors, so no single T can diagonalise all of them.
        const model m = general(3, nrand);
        const transformation best = transform(m, entry::best_weights);
        const transformation unit = transform(m, entry::unit_weights);
        const std::vector<double> rel_best = expect_identities(m, best, 1e-11);
        const std::vector<double> rel_unit = expect_identities(m, unit, 1e-11);
        double total_best = 0.0, total_unit = 0.0;
        for (std::int32_t k = 0; k < nrand; ++k) {
            // The rel that the search reports must match the measure recomputed from the T it
            // returned.
            EXPECT_NEAR(best.rel[k], rel_best[k], 1e-9 * rel_best[k]);
            // The searched weights stay within [1, 1000].
            EXPECT_GE(best.weights[k], 1.0);
            EXPECT_LE(best.weights[k], 1000.0);
            total_best += rel_best[k];
            total_unit += rel_unit[k];
        }
        // The small relative slack allows for rounding when the search settles on unit weights.
        EXPECT_LE(total_best, total_unit * (1.0 + 1e-9));
        // Guards against a general model that turns out to be co-diagonalisable, in which case
        // both totals would sit at the floor.
        EXPECT_GT(total_unit, 1e-3);  // the effects cannot all be diagonalised
    }
}

TEST(CanonicalTransformation, NonPositiveDefiniteMatricesAreReportedAndRepaired) {
    const matrix<double> q = testing::rotation_product(3, 1.9);
    // pd has eigenvalues 1, 2 and 0.5; indefinite has -0.5 among its eigenvalues.
    const matrix<double> pd = testing::with_spectrum({1.0, 2.0, 0.5}, q);
    const matrix<double> indefinite = testing::with_spectrum({2.0, -0.5, 1.0}, testing::rotation_product(3, 0.6));

    // G_1 indefinite: reported for G and for its whitened form; the
    // transformation still whitens R.
    const model mg = make_model(pd, {indefinite, pd});
    const transformation tg = transform(mg, entry::unit_weights);
    // Each message line is 40 characters long, so 80 characters cover exactly the two lines; later
    // output is not compared.
    EXPECT_EQ(tg.printed.substr(0, 80), " g(           1 ) not positive definite\n y(           1 ) not positive definite\n");
    const matrix<double> tm = leading(tg.trans, model_ld, 3);
    // T still whitens R even though G_1 is indefinite.
    EXPECT_LT(testing::max_abs_difference(testing::congruence(pd, testing::transpose(tm)), testing::identity(3)), 1e-12);

    // R indefinite: its negative eigenvalue is taken as 1e-10 (single
    // precision), so T^-1 T^-T is R with that eigenvalue replaced.
    const model mr = make_model(indefinite, {pd});
    const transformation tr = transform(mr, entry::unit_weights);
    // rfind from position 0 returns 0 only if the output begins with the message.
    EXPECT_EQ(tr.printed.rfind(" r not positive definite\n", 0), 0u) << tr.printed;
    const matrix<double> ti = leading(tr.trans_inv, model_ld, 3);
    const matrix<double> repaired = testing::with_spectrum({2.0, 1.000000013351432e-10, 1.0}, testing::rotation_product(3, 0.6));
    // T^-1 T^-T must equal R with the repaired eigenvalue.
    EXPECT_LT(testing::max_abs_difference(testing::multiply(ti, testing::transpose(ti)), repaired), 1e-12);
    // The looser bound is needed because the repaired 1e-10 eigenvalue gives T^-1 a singular value
    // near 1e-5, so T has entries near 1e5.
    EXPECT_LT(testing::max_abs_difference(testing::multiply(leading(tr.trans, model_ld, 3), ti), testing::identity(3)), 1e-8);
}

// An indefinite G_1 whose whitened, repaired form the rotation must accept
// (it checks exact symmetry): both entries go on and still whiten R.
TEST(CanonicalTransformation, IndefiniteRandomEffectGoesOnInBothEntries) {
    const matrix<double> pd = testing::with_spectrum({1.0, 2.0, 0.5}, testing::rotation_product(3, 1.9));
    // Three rotations of the indefinite G_1 are tried with both entries.
    for (double seed : {0.3, 0.6, 1.1})
        for (entry e : {entry::best_weights, entry::unit_weights}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", entry "
                                              << (e == entry::best_weights ? "best weights" : "unit weights"));
            const matrix<double> indefinite = testing::with_spectrum({2.0, -0.5, 1.0}, testing::rotation_product(3, seed));
            const model m = make_model(pd, {indefinite, pd});
            transformation t;
            // The repaired whitened form must not make either entry throw.
            ASSERT_NO_THROW(t = transform(m, e));
            EXPECT_EQ(t.printed.rfind(" g(           1 ) not positive definite\n y(           1 ) not positive definite\n", 0),
                      0u)
                << t.printed;
            // No flag line may appear in the output for these cases.
            EXPECT_EQ(t.printed.find("flag="), std::string::npos) << t.printed;
            const matrix<double> tm = leading(t.trans, model_ld, 3);
            EXPECT_LT(testing::max_abs_difference(testing::congruence(pd, testing::transpose(tm)), testing::identity(3)),
                      1e-12);
            EXPECT_LT(testing::max_abs_difference(testing::multiply(tm, leading(t.trans_inv, model_ld, 3)), testing::identity(3)),
                      1e-12);
        }
}

TEST(CanonicalTransformation, OneTraitUsesTheClosedForms) {
    for (entry e : {entry::best_weights, entry::unit_weights}) {
        const model m = make_model(matrix<double>::from_rows({{4.0}}), {matrix<double>::from_rows({{2.0}}),
                                                                         matrix<double>::from_rows({{0.5}})});
        const transformation t = transform(m, e);
        EXPECT_EQ(t.printed, "");
        // T = 1/sqrt(4) = 0.5 and T^-1 = 2. T G T' is 0.25 × 2 = 0.5 and 0.25 × 0.5 = 0.125, so
        // the ratios are 2 and 8, the second one at slot model_ld.
        EXPECT_EQ(t.trans[0], 0.5);
        EXPECT_EQ(t.trans_inv[0], 2.0);
        EXPECT_EQ(t.ratio[0], 2.0);
        EXPECT_EQ(t.ratio[model_ld], 8.0);
        EXPECT_EQ(t.weights[0], 0.0);  // the optional outputs are not written

        const model negative = make_model(matrix<double>::from_rows({{-4.0}}), {matrix<double>::from_rows({{2.0}})});
        const transformation tn = transform(negative, e);
        EXPECT_EQ(tn.printed, "");
        // R = -4 makes 1/sqrt(R) NaN without any message; the ratio is still -4/2 = -2.
        EXPECT_TRUE(std::isnan(tn.trans[0]));
        EXPECT_EQ(tn.ratio[0], -2.0);
    }
}

// Twenty traits and five effects are within the limits; these five
// unrelated effects are not co-diagonalised within 15 sweeps, which is
// reported and the rotation reached is used.
TEST(CanonicalTransformation, TwentyTraitsAndFiveEffectsRun) {
    // The leading dimension here equals the order of 20, so there are no spare rows.
    std::vector<double> r(20 * 20), g(20 * 20 * 5);
    const matrix<double> rm = testing::identity(20);
    testing::store_leading(r, 20, rm);
    for (std::int64_t k = 0; k < 5; ++k) {
        std::vector<double> d;
        // The eigenvalues are 0.5 + ((i(k + 1)) mod 7), and the rotation angle changes with each
        // effect.
        for (int i = 0; i < 20; ++i) d.push_back(0.5 + (i * (k + 1)) % 7);
        testing::store_leading(g, 20, testing::with_spectrum(d, testing::rotation_product(20, 0.3 * k + 0.1)), k);
    }
    // ratio holds 20 slots for each of the 5 effects, 100 in all.
    std::vector<double> trans(400), trans_inv(400), ratio(100);
    const std::string printed =
        capture_stdout([&] { multiple_diagonalization(20, 20, 5, g, r, trans, trans_inv, ratio); });
    // The flag 4 line must come first, followed by the measures; the rest of the output is not
    // compared.
    EXPECT_EQ(printed.rfind(" flag=           4  in multiple diagonalization\n"
                            " relative off-diagonals in G after diagonalization:\n",
                            0),
              0u)
        << printed;
    const matrix<double> tm = leading(trans, 20, 20);
    // With R the identity, T T' must still be the identity even though the G_k are not
    // diagonalised.
    EXPECT_LT(testing::max_abs_difference(testing::congruence(rm, testing::transpose(tm)), testing::identity(20)), 1e-12);
}

TEST(CanonicalTransformation, Stops) {
    const model big = general(2, 1);
    struct Case {
        const char* name;
        std::int32_t ntrait, nrand;
        entry e;
        std::string message;
    };
    // 21 traits or 6 effects exceed the limits. With no effect, the unit-weights entry prints flag
    // 1 while the best-weights entry prints a different stop message.
    const std::vector<Case> cases = {
        {"21 traits", 21, 1, entry::unit_weights, " nscr too low or too many random effects\n"},
        {"21 traits", 21, 1, entry::best_weights, " nscr too low or too many random effects\n"},
        {"6 effects", 2, 6, entry::unit_weights, " nscr too low or too many random effects\n"},
        {"6 effects", 2, 6, entry::best_weights, " nscr too low or too many random effects\n"},
        {"no effect", 2, 0, entry::unit_weights, " flag=           1  in multiple diagonalization\n"},
        {"no effect", 2, 0, entry::best_weights, " multiple diagonalization was fault\n"},
    };
    for (const Case& c : cases) {
        std::vector<double> trans(400), trans_inv(400), ratio(400);
        // g is sized for the largest case and filled with ones.
        const std::vector<double> g(400 * 6, 1.0), r = big.r;
        // expect_stop returns the output printed before the stop.
        const std::string printed = expect_stop([&] {
            if (c.e == entry::best_weights)
                multiple_diagonalization_best_weights(model_ld, c.ntrait, c.nrand, g, r, trans, trans_inv, ratio);
            else
                multiple_diagonalization(model_ld, c.ntrait, c.nrand, g, r, trans, trans_inv, ratio);
        });
        EXPECT_EQ(printed, c.message) << c.name;
    }
}

}  // namespace
}  // namespace tallix::multidiag

// Breeding values sampled from H and the multivariate-normal samplers: with
// U the identity the sample's rows are the factor of H, so U U' must equal H
// built here by its formula from a tabular A; the draws are replayed from a
// seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_detail.h"
#include "genomic/vodorir/vodorir_fixtures.h"
#include "random/deviates.h"
#include "random/generator.h"
#include "support/testing.h"

namespace tallix::vodorir {
namespace {

using fixtures::dmat;
using pedigreesub::parents;

// Computes a + sign * b. The default sign of -1 gives a difference, and a sign of 1 gives a sum.
dmat difference(const dmat& a, const dmat& b, double sign = -1.0) {
    dmat d = a;
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i) d(i, j) += sign * b(i, j);
    return d;
}

// A pedigree with animals 1..n (genotyped in the order 5, 3, 6), and with
// Gamma metafounders n+1..n+nmf; the components from its whole
// sub-pedigree (with the Gamma-inverse under metafounders), and H built by
// its formula from the tabular A.
struct h_fixture {
    // ped[0] is a placeholder, so animal i's parents sit at ped[i].
    std::vector<parents> ped;
    dmat Gamma;
    std::vector<std::int32_t> genotyped = {5, 3, 6};
    // Every code not in genotyped, in ascending order; the metafounder codes come last.
    std::vector<std::int32_t> others;  // the other rows of U: animals, then metafounders
    // A is built in its default initializer from ped and Gamma, so it depends on those two being
    // declared before it.
    dmat A = fixtures::tabular_a(ped, Gamma);
    dmat G = dmat::from_rows({{1.3, 0.4, 0.6}, {0.4, 1.1, 0.5}, {0.6, 0.5, 1.2}});
    std::vector<double> F;
    pedigreesub::subp sp;
    a22matrix::a22ic ic;

    // 1, 2 founders; 3 = 1 x 2; 4 = 1 x unknown; 5 = 3 x 4; 6 = 3 x 2.
    h_fixture() : h_fixture({{0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 0}, {3, 4}, {3, 2}}) {}

    h_fixture(std::vector<parents> p, dmat gamma = dmat()) : ped(std::move(p)), Gamma(std::move(gamma)) {
        // codes counts rows of A, metafounders included. F is indexed by code from 1, with F[0]
        // left at 0.
        const auto codes = static_cast<std::int32_t>(A.rows());
        F.assign(static_cast<std::size_t>(codes) + 1, 0.0);
        for (std::int32_t i = 1; i <= codes; ++i) {
            // A diagonal entry of the tabular A is 1 + F, so F is recovered by subtracting 1.
            F[i] = A(i - 1, i - 1) - 1.0;
            if (std::find(genotyped.begin(), genotyped.end(), i) == genotyped.end()) others.push_back(i);
        }
        pedigreesub::extract_subp(genotyped, ped, F, sp, false, true);
        // The inverse of Gamma is formed only when there are metafounders.
        const dmat Gamma_inverse = Gamma.rows() > 0 ? fixtures::inverse_of(Gamma) : dmat();
        // The call's printed output is captured rather than checked.
        testing::capture_stdout(
            [&] { a22matrix::compute_a22_inverse_components(sp, ic, Gamma.rows() > 0, Gamma_inverse); });
    }

    // H in pedigree order (metafounders last).
    dmat H() const {
        // W = A12 A22^-1 gives H12 = W G. H11 = A11 + W (G - A22) W' comes from difference with
        // sign 1. H22 is G.
        const dmat A22 = fixtures::submatrix(A, genotyped, genotyped), A12 = fixtures::submatrix(A, others, genotyped);
        const dmat W = fixtures::product(A12, fixtures::inverse_of(A22));  // A12 A22^-1
        const dmat H12 = fixtures::product(W, G);
        const dmat H11 =
            difference(fixtures::submatrix(A, others, others),
                       fixtures::product(fixtures::product(W, difference(G, A22)), fixtures::transpose(W)), 1.0);
        // The blocks are scattered back to code positions, so Hp is indexed by pedigree code minus
        // 1.
        dmat Hp(A.rows(), A.cols());
        for (std::size_t i = 0; i < genotyped.size(); ++i)
            for (std::size_t j = 0; j < genotyped.size(); ++j) Hp(genotyped[i] - 1, genotyped[j] - 1) = G(i, j);
        for (std::size_t i = 0; i < others.size(); ++i) {
            for (std::size_t j = 0; j < others.size(); ++j) Hp(others[i] - 1, others[j] - 1) = H11(i, j);
            for (std::size_t j = 0; j < genotyped.size(); ++j)
                Hp(others[i] - 1, genotyped[j] - 1) = Hp(genotyped[j] - 1, others[i] - 1) = H12(i, j);
        }
        return Hp;
    }
};

// Every founder descends from the metafounders 7 and 8: 1 = 7 x 7,
// 2 = 7 x 8, 3 = 1 x 2, 4 = 1 x 8, 5 = 3 x 4, 6 = 3 x 2.
h_fixture metafounder_fixture() {
    // The Gamma matrix is 2 x 2 for metafounders 7 and 8, with rows in the order of their codes.
    return h_fixture({{0, 0}, {7, 7}, {7, 8}, {1, 2}, {1, 8}, {3, 4}, {3, 2}},
                     dmat::from_rows({{0.6, 0.1}, {0.1, 0.3}}));
}

TEST(VodorirSampling, IdentityDeviatesGiveTheFactorOfHForEachGenomicFactor) {
    const h_fixture fx;
    const dmat H = fx.H();

    sparsem::densem cholG = fixtures::densem_of(fx.G);
    sparsem::densem cholGi = fixtures::densem_of(fixtures::inverse_of(fx.G));
    std::int32_t info = -1;
    cholesky_densem(cholG, info);
    ASSERT_EQ(info, 0);
    cholesky_densem(cholGi, info);
    ASSERT_EQ(info, 0);
    // Genotyped positions 1 and 3 core, 2 young: with one young animal the
    // APY G is G itself.
    const dmat Gi = fixtures::inverse_of(fx.G);
    dmat Gi_apy(3, 3);
    const std::int32_t order[] = {1, 3, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Gi_apy(i, j) = Gi(order[i] - 1, order[j] - 1);
    apysub::apy apy = fixtures::apy_blocks_of(Gi_apy, 2);
    for (std::int32_t k = 1; k <= 3; ++k) apy.iperm(k) = order[k - 1];
    cholesky_ApyGi(apy, info);
    ASSERT_EQ(info, 0);

    // Each genomic_factor sets exactly one pointer: the factor of G, the factor of the G-inverse,
    // or the APY factor of the G-inverse.
    const genomic_factor factors[] = {
        {&cholG, nullptr, nullptr}, {nullptr, &cholGi, nullptr}, {nullptr, nullptr, &apy}};
    for (const genomic_factor& factor : factors) {
        // Taking U as the identity feeds one unit deviate per column, so the draw returns a factor
        // of H.
        dmat U = fixtures::identity(6);
        draw_bv_from_H(fx.sp, fx.ic, U, factor);
        fixtures::expect_near_matrix(fixtures::product(U, fixtures::transpose(U)), H, 1e-12);
    }
}

// Rows 7 and 8 of U are the metafounders: U U' is H over animals and
// metafounders, built from A with metafounders.
TEST(VodorirSampling, MetafoundersAreDrawnWithTheOtherMembers) {
    const h_fixture fx = metafounder_fixture();
    sparsem::densem cholG = fixtures::densem_of(fx.G);
    std::int32_t info = -1;
    cholesky_densem(cholG, info);
    ASSERT_EQ(info, 0);
    // U has eight rows: the six animals and the two metafounders.
    dmat U = fixtures::identity(8);
    draw_bv_from_H(fx.sp, fx.ic, U, {&cholG, nullptr, nullptr}, fx.Gamma);
    fixtures::expect_near_matrix(fixtures::product(U, fixtures::transpose(U)), fx.H(), 1e-12);

    const h_fixture standard;
    const dmat wrong_order = dmat::from_rows({{0.6}});
    struct stop_case {
        const h_fixture* fx;
        std::int64_t rows;
        const dmat* Gamma;
        const char* line;
    };
    const dmat none;
    for (const stop_case& c : {
             // The four cases are: six rows for eight members; an empty Gamma; a 1 x 1 Gamma for
             // two metafounders; and a Gamma given for a pedigree without metafounders. After each
             // stop, V must still be all ones.
             stop_case{&fx, 6, &fx.Gamma, "ERROR in draw_bv_from_H: size mismatch between subped and U\n"},
             stop_case{&fx, 8, &none,
                       "ERROR in draw_bv_from_H: size mismatch between Gamma and the metafounders of a22ic\n"},
             stop_case{&fx, 8, &wrong_order,
                       "ERROR in draw_bv_from_H: size mismatch between Gamma and the metafounders of a22ic\n"},
             stop_case{&standard, 6, &fx.Gamma,
                       "ERROR in draw_bv_from_H: size mismatch between Gamma and the metafounders of a22ic\n"},
         }) {
        dmat V(c.rows, 2, 1.0);
        EXPECT_EQ(testing::expect_stop(
                      [&] { draw_bv_from_H(c.fx->sp, c.fx->ic, V, {&cholG, nullptr, nullptr}, *c.Gamma); }),
                  c.line);
        EXPECT_EQ(V, dmat(c.rows, 2, 1.0));
    }
}

// The pedigree product of the sampler against the dense A of each fixture:
// the rows of the other members (and metafounders) of A X.
TEST(VodorirSampling, PedigreeProductWithAndWithoutMetafounders) {
    const h_fixture standard, metafounders = metafounder_fixture();
    const dmat X = dmat::from_rows({{1.0, -0.5}, {0.25, 2.0}, {-1.5, 0.75}});
    for (const h_fixture* fx : {&standard, &metafounders}) {
        std::vector<std::int32_t> others;  // new IDs; metafounder codes stay
        for (const std::int32_t r : fx->others)
            others.push_back(r <= fx->sp.nped ? fx->sp.iperm[static_cast<std::size_t>(r)] : r);
        dmat Y(std::ssize(others), 2);
        // Only the first nsub + 1 entries of rped are passed.
        detail::nrm_times_gen_block(std::span(fx->sp.rped).first(static_cast<std::size_t>(fx->sp.nsub) + 1),
                                    fx->sp.newGenID, others, fx->sp.rf, X, Y, fx->Gamma);
        // Y must equal the rows of the dense A for the other members against the genotyped
        // columns, times X.
        fixtures::expect_near_matrix(Y, fixtures::product(fixtures::submatrix(fx->A, fx->others, fx->genotyped), X),
                                     1e-14);
    }
}

TEST(VodorirSampling, ZeroDeviatesAndZeroSamplesChangeNothing) {
    const h_fixture fx;
    sparsem::densem cholG = fixtures::densem_of(fx.G);
    std::int32_t info = -1;
    cholesky_densem(cholG, info);
    dmat U(6, 2, 0.0);
    // The draw is linear in the deviates, so zero deviates must give a zero sample.
    draw_bv_from_H(fx.sp, fx.ic, U, {&cholG, nullptr, nullptr});
    EXPECT_EQ(U, dmat(6, 2, 0.0));
    dmat none(6, 0);
    // A U with no columns only has to pass without a stop.
    draw_bv_from_H(fx.sp, fx.ic, none, {&cholG, nullptr, nullptr});
}

TEST(VodorirSampling, ArgumentsThatDoNotFitStopBeforeAnyChange) {
    const h_fixture fx;
    sparsem::densem cholG = fixtures::densem_of(fx.G);
    std::int32_t info = -1;
    cholesky_densem(cholG, info);
    sparsem::densem wrong_order = fixtures::densem_of(fixtures::identity(2));
    a22matrix::a22ic negative = fx.ic;
    // ia is 1-based, so a[ia[1] - 1] is the first stored value of row 1. Setting it to -0.5 makes
    // the first pivot negative.
    negative.Ai11f.a[static_cast<std::size_t>(negative.Ai11f.ia[1] - 1)] = -0.5;
    pedigreesub::subp partial;
    pedigreesub::extract_subp(std::vector<std::int32_t>{3}, fx.ped, fx.F, partial);  // animals 1, 2 and 3

    struct stop_case {
        const pedigreesub::subp* sp;
        const a22matrix::a22ic* ic;
        std::int64_t rows;
        genomic_factor factor;
        const char* line;
    };
    // The cases are: no factor; two factors; seven rows for six members; a 2 x 2 factor for three
    // genotyped animals; a negative pivot; and a sub-pedigree missing animals. U must be unchanged
    // after each one.
    const stop_case cases[] = {
        {&fx.sp, &fx.ic, 6, {}, "ERROR in draw_bv_from_H: no genomic factor\n"},
        {&fx.sp, &fx.ic, 6, {&cholG, &cholG, nullptr}, "ERROR in draw_bv_from_H: more than 1 genomic factor\n"},
        {&fx.sp,
         &fx.ic,
         7,
         {&cholG, nullptr, nullptr},
         "ERROR in draw_bv_from_H: size mismatch between subped and U\n"},
        {&fx.sp,
         &fx.ic,
         6,
         {nullptr, &wrong_order, nullptr},
         "ERROR in draw_bv_from_H: size mismatch between the genomic factor and subped\n"},
        {&fx.sp,
         &negative,
         6,
         {&cholG, nullptr, nullptr},
         "ERROR in draw_bv_from_H: negative pivot in the factor of Ai11\n"},
        {&partial,
         &fx.ic,
         partial.nsub,
         {&cholG, nullptr, nullptr},
         "ERROR in draw_bv_from_H: subped does not hold every pedigree animal\n"},
    };
    for (const stop_case& c : cases) {
        dmat U(c.rows, 2, 1.0);
        EXPECT_EQ(testing::expect_stop([&] { draw_bv_from_H(*c.sp, *c.ic, U, c.factor); }), c.line);
        EXPECT_EQ(U, dmat(c.rows, 2, 1.0));
    }
}

// Row 1: d = 4, U(1, 2) = 0.5; row 2: d = 9 (or a dropped pivot, 0).
TEST(VodorirSampling, BackwardSolveScalesByTheRootPivotAndDropsZeroPivots) {
    // In this 1-based row storage, row 1 holds (1,1) = 4 and (1,2) = 0.5, and row 2 holds (2,2) =
    // 9. The solve gives x2 = 3 / √9 = 1, then x1 = 2 / √4 - 0.5 · 1 = 0.5. With pivot 0, x2
    // becomes 0 and x1 = 2 / 2 = 1.
    const std::vector<std::int32_t> ia = {1, 3, 4}, ja = {1, 2, 2};
    std::vector<double> x = {2.0, 3.0};
    ldl_backsolve_sqrtd(2, ia, ja, std::vector<double>{4.0, 0.5, 9.0}, x);
    EXPECT_EQ(x, (std::vector<double>{0.5, 1.0}));
    x = {2.0, 3.0};
    ldl_backsolve_sqrtd(2, ia, ja, std::vector<double>{4.0, 0.5, 0.0}, x);
    EXPECT_EQ(x, (std::vector<double>{1.0, 0.0}));
}

TEST(VodorirSampling, ListAboveThresholdIsAscendingAndZeroFilled) {
    std::vector<std::int32_t> list(5, 9);
    // Values 3, 4 and 5 exceed 2, so positions 1, 3 and 5 are listed in ascending order. The two
    // remaining slots are overwritten with 0.
    list_above_threshold(5, 2, std::vector<std::int32_t>{3, 1, 4, 1, 5}, list);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 3, 5, 0, 0}));
    // No value exceeds 5, so the value 5 itself is excluded and the whole list becomes zeros.
    list_above_threshold(5, 5, std::vector<std::int32_t>{3, 1, 4, 1, 5}, list);
    EXPECT_EQ(list, (std::vector<std::int32_t>(5, 0)));
}

TEST(VodorirSampling, MendelianSamplingVarianceByKnownParents) {
    // 3 = 1 x 2; 4 = 1 x unknown; 5 = 3 x a code above n.
    const std::vector<parents> ped = {{0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 0}, {3, 9}};
    const std::vector<double> F = {0.0, 0.1, 0.2, 0.4, 0.0, 0.0};
    std::vector<double> D(6, -7.0);
    mendelian_sampling_var(ped, F, D);
    // Founders get 1. With both parents known the value is 0.5 - 0.25 (F1 + F2). With one parent
    // known it is 0.75 - 0.25 F of that parent. Code 9 lies beyond the pedigree and counts as
    // unknown. D[0] keeps its -7.
    const double expected[] = {-7.0, 1.0, 1.0, 0.5 - 0.25 * 0.3, 0.75 - 0.25 * 0.1, 0.75 - 0.25 * 0.4};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(D[i], expected[i], 1e-15) << i;
}

std::vector<double> replayed_deviates(std::size_t n) {
    // The reference deviates are drawn, then the seeds are reset so the next calls repeat the same
    // stream.
    random::set_all_seeds(11, 13);
    std::vector<double> z(n);
    for (double& v : z) v = static_cast<double>(random::normal_deviate());
    random::set_all_seeds(11, 13);
    return z;
}

TEST(VodorirSampling, FillersDrawInTheirOrder) {
    const std::vector<double> z = replayed_deviates(7);
    std::vector<double> v(4, 0.0);
    // A count of 0 draws nothing. A count of 3 then fills the first three entries from the start
    // of the stream and leaves the fourth at 0.
    fill_normal_vector(0, v);
    fill_normal_vector(3, v);
    EXPECT_EQ(v, (std::vector<double>{z[0], z[1], z[2], 0.0}));

    replayed_deviates(7);
    dmat X(2, 3);
    fill_normal_matrix(X);
    // The six draws fill X in storage order.
    EXPECT_EQ(std::vector<double>(X.values().begin(), X.values().end()), std::vector<double>(z.begin(), z.begin() + 6));
}

// V = L L' with L = [[2, 0], [1, 1]]: row r of X is L z_r.
TEST(VodorirSampling, RowsFromAMultivariateNormal) {
    // The deviates fill a 3 x 2 array column by column, so row r holds (z[r], z[3 + r]). With L =
    // [[2, 0], [1, 1]], that row becomes (2 z[r], z[r] + z[3 + r]).
    const std::vector<double> z = replayed_deviates(6);
    dmat X(3, 2);
    draw_mvn_rows(dmat::from_rows({{4.0, 2.0}, {2.0, 2.0}}), X);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(X(r, 0), 2.0 * z[r], 1e-12);
        EXPECT_NEAR(X(r, 1), z[r] + z[3 + r], 1e-12);
    }
    dmat V_wrong(3, 3, 0.0);
    EXPECT_EQ(testing::expect_stop([&] { draw_mvn_rows(V_wrong, X); }),
              "ERROR in draw_mvn_rows: V of 3 x 3 for X with 2 columns\n");
}

// Animal 1 is the progeny of 2 and 3, so the parents are drawn first.
TEST(VodorirSampling, PedigreeDrawsParentsFirstAndReturnsPedigreeOrder) {
    const std::vector<parents> ped = {{0, 0}, {2, 3}, {0, 0}, {0, 0}};
    const std::vector<double> F(4, 0.0);
    pedigreesub::subp sp;
    pedigreesub::extract_subp(std::vector<std::int32_t>{1, 2, 3}, ped, F, sp);
    // Animal 1 gets new ID 3, the last one, because both of its parents must be drawn first.
    ASSERT_EQ(sp.iperm[1], 3);
    const std::vector<double> z = replayed_deviates(6);
    dmat U(3, 2);
    draw_mvn_pedigree(sp, dmat::from_rows({{4.0, 2.0}, {2.0, 2.0}}), U);
    // Draw k of new ID i takes z[2 (i - 1) + k]; L z = (2 z0, z0 + z1).
    auto lz = [&](std::int32_t new_id, int t) {
        const double z0 = z[2 * (new_id - 1)], z1 = z[2 * (new_id - 1) + 1];
        return t == 0 ? 2.0 * z0 : z0 + z1;
    };
    for (int t = 0; t < 2; ++t) {
        const double u2 = lz(sp.iperm[2], t), u3 = lz(sp.iperm[3], t);
        EXPECT_NEAR(U(1, t), u2, 1e-12);
        EXPECT_NEAR(U(2, t), u3, 1e-12);
        // The progeny is the parent average plus a Mendelian term. With both parents known and F =
        // 0, that term's standard deviation is √0.5 times L z.
        EXPECT_NEAR(U(0, t), 0.5 * (u2 + u3) + std::sqrt(0.5) * lz(3, t), 1e-12);
    }

    pedigreesub::subp inbred = sp;
    // Raising the stored value for animal 2's new ID makes animal 1's Mendelian sampling variance
    // negative.
    inbred.rf[static_cast<std::size_t>(sp.iperm[2])] = 3.0;
    // A 1 x 1 Sigma against a U with two columns stops on size first. With one column (U1), the
    // stop comes from the negative variance instead.
    EXPECT_EQ(testing::expect_stop([&] { draw_mvn_pedigree(inbred, dmat::from_rows({{1.0}}), U); }),
              "ERROR in draw_mvn_pedigree: size mismatch: Sigma of 1 x 1, U of 3 x 2, 3 animals\n");
    dmat U1(3, 1);
    EXPECT_EQ(testing::expect_stop([&] { draw_mvn_pedigree(inbred, dmat::from_rows({{1.0}}), U1); }),
              "ERROR in draw_mvn_pedigree: negative Mendelian sampling variance of animal 1\n");
}

}  // namespace
}  // namespace tallix::vodorir

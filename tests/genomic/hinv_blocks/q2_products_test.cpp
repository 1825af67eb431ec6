// Q2 of the unknown parent groups by both routines, the products of the
// APY G-inverse and of the A22-inverse from components with a matrix, the
// group blocks of the genomic and pedigree inverses and single elements of
// the A22-inverse.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/q2_matrix.h"
#include "genomic/hinv_blocks/q_products.h"
#include "group_fixtures.h"
#include "pedigree/pedigreesub.h"
#include "hinverse/genomic_a22i.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using pedigreesub::parents;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// ---- Q2 --------------------------------------------------------------------------

// Eight animals, groups 1 and 2 are codes 9 and 10. Shares worked by hand:
// 2 (g1, ?) 0.5 | 3 (g1, g2) 0.5 0.5 | 4 (g1, g1) 1 | 5 (2, ?) 0.25 |
// 6 (3, 4) 0.75 0.25 | 7 (3, g2) 0.25 0.75 | 8 (6, 7), both through 3: 0.5 0.5.
const std::vector<parents> q2_pedigree = {{0, 0}, {0, 0}, {9, 0}, {9, 10}, {9, 9}, {2, 0},
                                          {3, 4}, {3, 10}, {6, 7}};

struct q2_case {
    const char* name;
    std::vector<std::int32_t> ids;
    std::vector<std::vector<double>> rows;  // expected rows, the extra row of Q2 zero
};
const q2_case q2_cases[] = {
    {"unknown and one group", {1, 2, 5}, {{0, 0}, {0.5, 0}, {0.25, 0}}},
    {"two groups and one twice", {3, 4}, {{0.5, 0.5}, {1, 0}}},
    {"common ancestor", {8, 6, 7}, {{0.5, 0.5}, {0.75, 0.25}, {0.25, 0.75}}},
    {"no animals", {}, {}},
};

dense::matrix<double> filled_q2(std::size_t rows) {
    return dense::matrix<double>(static_cast<std::int64_t>(rows) + 1, 2, std::numeric_limits<double>::quiet_NaN());
}

TEST(Q2Matrix, BothRoutinesAgreeWithTheSharesByHand) {
    for (const q2_case& c : q2_cases) {
        for (const bool parallel : {false, true}) {
            dense::matrix<double> Q2 = filled_q2(c.ids.size());
            CALCULATE_Q2(q2_pedigree, c.ids, Q2.ref(), parallel);
            dense::matrix<double> S = filled_q2(c.ids.size());
            if (!c.ids.empty()) calculate_q2_subp(q2_pedigree, c.ids, S.ref());
            for (std::size_t i = 0; i <= c.ids.size(); ++i)
                for (int g = 0; g < 2; ++g) {
                    const double want = i < c.rows.size() ? c.rows[i][g] : 0.0;
                    EXPECT_EQ(Q2(static_cast<std::int64_t>(i), g), want) << c.name << " row " << i + 1;
                    if (!c.ids.empty()) {
                        EXPECT_NEAR(S(static_cast<std::int64_t>(i), g), want, 1e-15) << c.name;
                    }
                }
        }
    }
}

// A listed group code has 1 in its own column; a code of 0 a zero row; a Q2
// without columns is left as it was.
TEST(Q2Matrix, ListedGroupCodesAndEmptyColumns) {
    const std::vector<std::int32_t> ids = {10, 0};
    dense::matrix<double> Q2 = filled_q2(2);
    CALCULATE_Q2(q2_pedigree, ids, Q2.ref());
    EXPECT_EQ(Q2(0, 0), 0.0);
    EXPECT_EQ(Q2(0, 1), 1.0);
    EXPECT_EQ(Q2(1, 0), 0.0);
    dense::matrix<double> none(2, 0);
    CALCULATE_Q2(q2_pedigree, ids, none.ref());
    calculate_q2_subp(q2_pedigree, ids, none.ref());
}

TEST(Q2Matrix, RefusalsBeforeAnyWalk) {
    const std::vector<parents> looped = {{0, 0}, {2, 0}, {1, 0}, {1, 0}};
    const std::vector<std::int32_t> third = {3};
    dense::matrix<double> Q2(1, 1);
    EXPECT_NE(expect_stop([&] { CALCULATE_Q2(looped, third, Q2.ref(), true); }).find("CALCULATE_Q2: pedigree loop"),
              std::string::npos);
    EXPECT_NE(expect_stop([&] { calculate_q2_subp(looped, third, Q2.ref()); }).find("calculate_q2_subp: pedigree loop"),
              std::string::npos);
    // Group 2 (code 10) is beyond a Q2 of one column.
    const std::vector<std::int32_t> four = {3};
    EXPECT_NE(expect_stop([&] { CALCULATE_Q2(q2_pedigree, four, Q2.ref()); })
                  .find("CALCULATE_Q2: group code beyond the columns of Q2"),
              std::string::npos);
    const std::vector<std::int32_t> two = {2, 5};
    EXPECT_NE(expect_stop([&] { calculate_q2_subp(q2_pedigree, two, Q2.ref()); })
                  .find("calculate_q2_subp: rows of Q2 and listed animals"),
              std::string::npos);
    dense::matrix<double> Q22(1, 2);
    const std::vector<std::int32_t> group_listed = {9};
    EXPECT_NE(expect_stop([&] { calculate_q2_subp(q2_pedigree, group_listed, Q22.ref()); })
                  .find("calculate_q2_subp: listed entry outside the pedigree"),
              std::string::npos);
}

// ---- APY G-inverse and A22-inverse times Q ----------------------------------------

using testing::dense_rows;

dense_rows times(const dense_rows& M, const dense::matrix<double>& Q) {
    dense_rows R(M.size(), std::vector<double>(static_cast<std::size_t>(Q.cols()), 0.0));
    for (std::size_t i = 0; i < M.size(); ++i)
        for (std::int64_t c = 0; c < Q.cols(); ++c)
            for (std::size_t j = 0; j < M.size(); ++j) R[i][c] += M[i][j] * Q(static_cast<std::int64_t>(j), c);
    return R;
}

dense::matrix<double> q_columns() {
    dense::matrix<double> Q(3, 2);
    const double v[3][2] = {{1.0, 0.25}, {-0.5, 2.0}, {0.75, 0.0}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c) Q(i, c) = v[i][c];
    return Q;
}

// Blocks of three animals in APY order: values[p][q], the young block
// diagonal; iperm(p) the genotype index of APY position p.
TEST(QProducts, ApyGiTimesQAgainstTheAssembledInverse) {
    const dense_rows values = {{2.0, 0.4, -0.3}, {0.4, 1.6, 0.2}, {-0.3, 0.2, 1.1}};
    const std::vector<std::int32_t> iperm = {3, 1, 2};
    for (const std::int32_t nc : {2, 3, 0}) {
        for (const bool use_Gpy : {true, false}) {
            reset_genomic_module_state();
            apysub::apy& a = genomic_apy();
            const std::int32_t ny = 3 - nc;
            a.nGen = 3, a.nCore = nc, a.nYoung = ny;
            a.iperm.allocate({3});
            for (int p = 1; p <= 3; ++p) a.iperm(p) = iperm[p - 1];
            a.Gpp.allocate({nc, nc});
            a.Gpy.allocate({nc, ny});
            a.Gyy.allocate({ny});
            dense_rows assembled(3, std::vector<double>(3, 0.0));
            for (int p = 1; p <= 3; ++p)
                for (int q = 1; q <= 3; ++q) {
                    const bool pc = p <= nc, qc = q <= nc;
                    double v = values[p - 1][q - 1];
                    if (pc && qc && p >= q) a.Gpp(p, q) = v;
                    if (pc && !qc) a.Gpy(p, q - nc) = v;
                    if (!pc && p == q) a.Gyy(p - nc) = v;
                    if ((!pc && !qc && p != q) || (!use_Gpy && pc != qc)) v = 0.0;
                    assembled[iperm[p - 1] - 1][iperm[q - 1] - 1] = v;
                }
            const dense::matrix<double> Q = q_columns();
            dense::matrix<double> R(3, 2, 7.0);
            ApyGi_times_Q(R.ref(), -2.0, a, Q.ref(), true, use_Gpy);
            const dense_rows want = times(assembled, Q);
            for (int i = 0; i < 3; ++i)
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR(R(i, c), -2.0 * want[i][c], 1e-13) << "core " << nc << " use_Gpy " << use_Gpy;
        }
    }
    genomic_apy().Gpy.release();
    const dense::matrix<double> Q = q_columns();
    dense::matrix<double> R(3, 2);
    EXPECT_EQ(expect_stop([&] { ApyGi_times_Q(R.ref(), 1.0, genomic_apy(), Q.ref()); }),
              "ERROR: ApyGi_times_Q() Gpy is not associated.\n");
    reset_genomic_module_state();
}

// Ai22 of an all-genotyped pedigree (empty block 1), upper triangle stored.
const dense_rows all_genotyped_Ai22 = {{2.0, -0.5, 0.0}, {-0.5, 1.5, 0.25}, {0.0, 0.25, 1.0}};

sparsem::sparse_ija ija_of(const dense_rows& rows) {
    sparsem::sparse_ija A;
    sparsem::convert_densem_ija(A, group_testing::densem_of_rows(rows));
    return A;
}

// Components of an all-genotyped pedigree (empty block 1) add alpha Ai22 Q;
// adding with alpha and -alpha leaves R as it was.
TEST(QProducts, A22iComponentsWithoutBlockOne) {
    const sparsem::sparse_ija Ai22 = ija_of(all_genotyped_Ai22), Ai21, Ai11f;
    const dense::matrix<double> Q = q_columns();
    dense::matrix<double> R(3, 2, 1.0);
    A22i_comp_times_Q(R.ref(), 0.5, Ai11f, Ai21, Ai22, {}, Q.ref());
    const dense_rows want = times(all_genotyped_Ai22, Q);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(R(i, c), 1.0 + 0.5 * want[i][c], 1e-14);
    A22i_comp_times_Q(R.ref(), -0.5, Ai11f, Ai21, Ai22, {}, Q.ref());
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(R(i, c), 1.0, 1e-14);
    dense::matrix<double> R2(2, 2);
    EXPECT_NE(expect_stop([&] { A22i_comp_times_Q(R2.ref(), 1.0, Ai11f, Ai21, Ai22, {}, Q.ref()); })
                  .find("A22i_comp_times_Q: rows of R and of Q"),
              std::string::npos);
}

// ---- (G-inverse - A22-inverse) Q2 and its elements ------------------------------------

// The four genotyped animals of the ten-animal pedigree: an APY G-inverse
// with two core animals (APY position p holds genotyped animal iperm(p)),
// and the same matrix assembled in genotype order.
apysub::apy four_animal_apy(dense_rows& assembled) {
    const dense_rows values = {{2.0, 0.4, -0.3, 0.1}, {0.4, 1.6, 0.2, -0.2}, {-0.3, 0.2, 1.1, 0.0},
                               {0.1, -0.2, 0.0, 1.3}};
    const std::vector<std::int32_t> iperm = {3, 1, 4, 2};
    const std::int32_t nc = 2, ny = 2;
    apysub::apy a;
    a.nGen = 4, a.nCore = nc, a.nYoung = ny;
    a.iperm.allocate({4});
    a.Gpp.allocate({nc, nc});
    a.Gpy.allocate({nc, ny});
    a.Gyy.allocate({ny});
    assembled.assign(4, std::vector<double>(4, 0.0));
    for (int p = 1; p <= 4; ++p) {
        a.iperm(p) = iperm[p - 1];
        for (int q = 1; q <= 4; ++q) {
            const double v = values[p - 1][q - 1];
            if (p <= nc && q <= nc) a.Gpp(p, q) = v;
            if (p <= nc && q > nc) a.Gpy(p, q - nc) = v;
            if (p > nc && p == q) a.Gyy(p - nc) = v;
            assembled[iperm[p - 1] - 1][iperm[q - 1] - 1] = v;
        }
    }
    return a;
}

enum class g_form { none, dense, apy };
enum class a_form { none, dense, components };
struct gq_case {
    const char* name;
    g_form g;
    a_form a;
    bool zero;
};
const gq_case gq_cases[] = {
    {"dense inverses", g_form::dense, a_form::dense, true},
    {"APY blocks and components", g_form::apy, a_form::components, true},
    {"dense Gi and components, earlier GQ overwritten", g_form::dense, a_form::components, false},
    {"components on the caller's GQ", g_form::none, a_form::components, false},
    {"no inverse", g_form::none, a_form::none, true},
};

// GQ = (G-inverse - A22-inverse) Q2 and QGQ = Q2' GQ against the products
// formed densely here. The APY record is passed with every case and its
// blocks are in the library only where it is the form used: a dense Gi wins.
TEST(GimA22iTimesQ2, EveryFormOfTheInversesAgainstDenseProducts) {
    reset_genomic_module_state();
    a22matrix::a22ic ic;
    const dense_rows A22i = group_testing::ten_animal_components(ic);
    dense_rows Gi;
    const apysub::apy a = four_animal_apy(Gi);
    const sparsem::densem Gi_dense = group_testing::densem_of_rows(Gi);
    const sparsem::densem A22i_dense = group_testing::densem_of_rows(A22i);
    dense::matrix<double> Q2(4, 2);
    for (int i = 0; i < 4; ++i) Q2(i, 0) = 0.25 * (i + 1), Q2(i, 1) = i == 2 ? 1.0 : 0.5 - 0.125 * i;
    const dense_rows GiQ = times(Gi, Q2), AiQ = times(A22i, Q2);
    for (const gq_case& c : gq_cases) {
        reset_genomic_module_state();
        if (c.g == g_form::apy) genomic_apy() = a;
        gima22i_inverses inv;
        inv.apy = &a;
        if (c.g == g_form::dense) inv.Gi = &Gi_dense;
        if (c.a == a_form::dense) inv.A22i = &A22i_dense;
        if (c.a == a_form::components) {
            inv.Ai11f = &ic.Ai11f, inv.Ai21 = &ic.Ai21, inv.Ai22 = &ic.Ai22;
            inv.iperm = ic.iperm;
        }
        if (c.g == g_form::none) inv.apy = nullptr;
        dense::matrix<double> GQ(4, 2, 7.0), QGQ(2, 2, 7.0);
        GimA22i_times_Q2(Q2.ref(), GQ.ref(), QGQ.ref(), 1.0, -1.0, inv, c.zero);
        dense_rows want(4, std::vector<double>(2, 0.0));
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 2; ++k) {
                if (c.g == g_form::none && !c.zero) want[i][k] = 7.0;
                if (c.g != g_form::none) want[i][k] += GiQ[i][k];
                if (c.a != a_form::none) want[i][k] -= AiQ[i][k];
                EXPECT_NEAR(GQ(i, k), want[i][k], 1e-10) << c.name;
            }
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l) {
                double q = 0.0;
                for (int i = 0; i < 4; ++i) q += Q2(i, k) * want[i][l];
                EXPECT_NEAR(QGQ(k, l), q, 1e-10) << c.name;
            }
    }
    reset_genomic_module_state();
}

// For fewer than ten animals with verbose > 0 the matrices are printed under
// their titles, the values of the results with five decimals; verbose 0
// prints nothing.
TEST(GimA22iTimesQ2, PrintsSmallProblemsWhenVerbose) {
    const sparsem::densem I = group_testing::densem_of_rows({{1.0, 0.0}, {0.0, 1.0}});
    gima22i_inverses inv;
    inv.Gi = &I;
    dense::matrix<double> Q2(2, 1), GQ(2, 1), QGQ(1, 1);
    Q2(0, 0) = 0.5, Q2(1, 0) = 0.25;
    EXPECT_EQ(capture_stdout([&] { GimA22i_times_Q2(Q2.ref(), GQ.ref(), QGQ.ref(), 1.0, -1.0, inv); }), "");
    EXPECT_EQ(capture_stdout([&] { GimA22i_times_Q2(Q2.ref(), GQ.ref(), QGQ.ref(), 1.0, -1.0, inv, true, 1); }),
              " denseGi\n   1.000       0.000    \n   0.000       1.000    \n"
              " temporary Gi*Q\n  0.5000    \n  0.2500    \n"
              " Q2\n  0.50000\n  0.25000\n GimA22i*Q2\n  0.50000\n  0.25000\n Q2*GimA22i*Q2\n  0.31250\n");
}

// With no groups only the (empty) results are cleared: the APY record whose
// blocks are absent is not touched and nothing is printed.
TEST(GimA22iTimesQ2, NoColumnsCallsNothing) {
    reset_genomic_module_state();
    dense_rows Gi;
    const apysub::apy a = four_animal_apy(Gi);
    gima22i_inverses inv;
    inv.apy = &a;
    const dense::matrix<double> Q2(4, 0);
    dense::matrix<double> GQ(4, 0), QGQ(0, 0);
    EXPECT_EQ(capture_stdout([&] { GimA22i_times_Q2(Q2.ref(), GQ.ref(), QGQ.ref(), 1.0, -1.0, inv, true, 1); }), "");
}

// Every element of the A22-inverse, from the library's kept components and
// from components passed in, against the dense inverse, both ways round;
// without non-genotyped animals it is the element of Ai22.
TEST(A22iElement, EqualsTheDenseInverseBothWaysRound) {
    a22matrix::a22ic ic;
    const dense_rows ten = group_testing::ten_animal_components(ic);
    struct element_case {
        const char* name;
        sparsem::sparse_ija Ai11f, Ai21, Ai22;
        std::vector<std::int32_t> iperm;
        dense_rows want;
    };
    const element_case cases[] = {
        {"six non-genotyped animals", ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, ten},
        {"all genotyped", {}, {}, ija_of(all_genotyped_Ai22), {}, all_genotyped_Ai22},
    };
    for (const element_case& c : cases) {
        reset_genomic_a22i();
        genomic_a22i_components& kept = genomic_a22i();
        kept.Ai11f = c.Ai11f, kept.Ai21 = c.Ai21, kept.Ai22 = c.Ai22, kept.iperm = c.iperm;
        const auto n = static_cast<std::int32_t>(c.want.size());
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t j = 1; j <= n; ++j) {
                const double want = c.want[j - 1][i - 1];
                EXPECT_NEAR(A22i_element(i, j), want, 1e-10) << c.name << " (" << i << ", " << j << ")";
                EXPECT_NEAR(A22i_element(j, i), want, 1e-10) << c.name;
                EXPECT_NEAR(A22i_element_comp(i, j, c.Ai11f, c.Ai21, c.Ai22, c.iperm), want, 1e-10) << c.name;
            }
    }
    reset_genomic_a22i();
}

}  // namespace
}  // namespace tallix::genomic

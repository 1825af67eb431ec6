// Colleau's products, columns and blocks of A against the tabular relationship
// matrix on random pedigrees (groups with F(g) != 0, metafounders with Gamma,
// selfing, unknown parents), and the small cases of each kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "colleau_oracle.h"
#include "pedigree/colleau.h"
#include "pedigree_fixtures.h"

namespace tallix::pedigreesub {
namespace {

using fixtures::make_pedigree;

// One random pedigree for the oracle tests: spec drives fixtures::random_pedigree, and nmf,
// group_F and unknown_F fill the base inbreeding vector that prepare hands to the oracle. A
// nonzero nmf sends each test to the metafounder kernels.
struct oracle_case {
    const char* name;
    fixtures::random_pedigree_spec spec;
    std::int32_t nmf = 0;    // metafounders (codes n+1..n+nmf) related by a random Gamma
    double group_F = 0.0;    // F of the group codes (no Gamma)
    double unknown_F = 0.0;  // F(0)
};

std::vector<oracle_case> oracle_cases() {
    std::vector<oracle_case> cases(5);
    cases[0].name = "plain pedigree with selfing";
    cases[0].spec.selfing = 0.1;
    cases[1].name = "groups with F(g) = 0.2 and F(0) = 0";
    cases[1].spec.extra_codes = 3;
    cases[1].group_F = 0.2;
    cases[2].name = "groups as unknown parents, F(0) = -0.1";
    cases[2].spec.extra_codes = 2;
    cases[2].unknown_F = -0.1;
    cases[3].name = "two metafounders, some unknown parents";
    cases[3].spec.extra_codes = 2;
    cases[3].nmf = 2;
    cases[4].name = "four metafounders, many unknown parents";
    cases[4].spec.extra_codes = 4;
    cases[4].spec.unknown = 0.4;
    cases[4].nmf = 4;
    // Names and options are set first; every case then gets 120 animals and its own seed, 40 to
    // 44, so each case is the same fixed pedigree on every run.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        cases[k].spec.n = 120;
        cases[k].spec.seed = 40 + k;
    }
    return cases;
}

// The oracle and the inbreeding vector the kernels read for one case.
struct prepared {
    std::vector<parents> ped;
    dense::matrix<double> Gamma;
    std::vector<double> F;
    dense::matrix<double> A;
    std::int32_t n = 0, top = 0;
};

// every_parent_known: unknown parents (code 0) become metafounder 1, as the
// column and block kernels with metafounders need.
prepared prepare(const oracle_case& c, bool every_parent_known = false) {
    prepared p;
    p.ped = fixtures::random_pedigree(c.spec);
    p.n = c.spec.n;
    // Only meaningful with metafounders, where code n + 1 is metafounder 1; after this loop no
    // animal has a parent code of 0.
    if (every_parent_known)
        for (std::int32_t i = 1; i <= p.n; ++i)
            for (std::int32_t* code : {&p.ped[i].sire, &p.ped[i].dam})
                if (*code == 0) *code = p.n + 1;
    if (c.nmf > 0) p.Gamma = fixtures::random_gamma(c.nmf, c.spec.seed);
    // Codes 0..n+extra_codes all start at group_F, and entries 1..n are overwritten from A's
    // diagonal below. The metafounder entries written next need extra_codes >= nmf, which holds in
    // every case here (2 >= 2, 4 >= 4, 3 >= 3).
    std::vector<double> base(static_cast<std::size_t>(p.n + c.spec.extra_codes) + 1, c.group_F);
    base[0] = c.unknown_F;
    for (std::int32_t k = 1; k <= c.nmf; ++k) base[p.n + k] = p.Gamma(k - 1, k - 1) - 1.0;
    // The oracle and the kernels read the same base values, and F is read back from the oracle's
    // own diagonal, so a mismatch points at a kernel rather than at differing inputs.
    p.A = fixtures::tabular_a_from_inbreeding(p.ped, base, p.Gamma);
    p.F = fixtures::inbreeding_by_code(p.A, base, p.n);
    // Codes above top are groups without Gamma, parents that add nothing, so vectors and
    // comparisons stop at top.
    p.top = p.n + c.nmf;
    return p;
}

// Entry 0 stays 0 so code 0 carries no value; entries 1..size-1 are uniform on [-1, 1) from a
// fixed seed.
std::vector<double> random_vector(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(size);
    for (std::size_t i = 1; i < size; ++i) x[i] = u(rng);
    return x;
}

// Dense y = A x over codes 1..top only: row and column 0 of A are left out, and so are group codes
// above top.
std::vector<double> oracle_product(const prepared& p, const std::vector<double>& x) {
    std::vector<double> y(x.size(), 0.0);
    for (std::int32_t i = 1; i <= p.top; ++i)
        for (std::int32_t j = 1; j <= p.top; ++j) y[i] += p.A(i, j) * x[j];
    return y;
}

// ASSERT stops at the first entry that is off by more than 1e-12; entry 0 is never compared.
void expect_close(std::span<const double> got, std::span<const double> want, std::int32_t top) {
    for (std::int32_t i = 1; i <= top; ++i) ASSERT_NEAR(got[i], want[i], 1e-12) << "entry " << i;
}

TEST(ColleauProducts, AgreeWithTheTabularMatrix) {
    for (const oracle_case& c : oracle_cases()) {
        SCOPED_TRACE(c.name);
        const prepared p = prepare(c);
        const std::size_t size = static_cast<std::size_t>(p.top) + 1;
        std::vector<double> y(size), w(size);
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            const std::vector<double> x = random_vector(size, seed);
            // Each case uses the kernel that matches it: the metafounder product with Gamma when
            // nmf > 0, the standard one otherwise. y and w are reused over the three seeds, so any
            // entry a call left over from the previous seed would show up as a mismatch.
            if (c.nmf > 0) nrm_times_vector_mf(p.n, p.ped, p.F, y, x, w, p.Gamma);
            else nrm_times_vector(p.n, p.ped, p.F, y, x, w);
            expect_close(y, oracle_product(p, x), p.top);
        }
    }
}

// With an empty Gamma the metafounder product must reproduce the standard product exactly;
// EXPECT_EQ compares bit for bit, not within a tolerance.
TEST(ColleauProducts, MetafounderRoutineWithoutGammaIsTheStandardOne) {
    const prepared p = prepare({"plain", {.n = 80, .seed = 5}});
    const std::vector<double> x = random_vector(p.ped.size(), 9);
    std::vector<double> y1(p.ped.size()), y2(p.ped.size()), w(p.ped.size());
    nrm_times_vector(80, p.ped, p.F, y1, x, w);
    nrm_times_vector_mf(80, p.ped, p.F, y2, x, w, {});
    EXPECT_EQ(y1, y2);
}

// Small cases with F[0] = 0: the diagonal element of animal i from x = e_i.
TEST(ColleauProducts, SmallCases) {
    struct small_case {
        const char* name;
        std::vector<parents> ped;
        std::vector<double> F;  // by code
        std::int32_t i;
        double diagonal;
    };
    // Group code with F 0.1: animal 1 has parents 3 and 0, neither related, so u = 2 and its
    // diagonal is 0.25 (2 + 2 - 0.1 - 0) = 0.975. Selfed twice: A(2,2) = 1.5, so the diagonal is
    // 0.25 (1.5 + 1.5 + 3) + 0.25 (2 - 0.5 - 0.5) = 1.75.
    const small_case cases[] = {
        {"founder", make_pedigree({{0, 0}}), {0, 0}, 1, 1.0},
        // 2 is selfed (F 0.5); 3 has 2 and an unknown parent: 0.25 A(2,2) + 0.75 - 0.25 F(2)
        {"sire known, dam unknown", make_pedigree({{0, 0}, {1, 1}, {2, 0}}), {0, 0, 0.5, 0}, 3, 1.0},
        {"dam known, sire unknown", make_pedigree({{0, 0}, {1, 1}, {0, 2}}), {0, 0, 0.5, 0}, 3, 1.0},
        {"group code with F(g) = F(0)", make_pedigree({{3, 0}, {1, 0}}), {0, 0, 0, 0}, 1, 1.0},
        {"group code with F(g) = 0.1", make_pedigree({{3, 0}, {1, 0}}), {0, 0, 0, 0.1}, 1, 1.0 - 0.025},
        {"selfed twice: 1 + A(s,s)/2", make_pedigree({{0, 0}, {1, 1}, {2, 2}}), {0, 0, 0.5, 0.75}, 3, 1.75},
    };
    for (const small_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.ped.size()) - 1;
        std::vector<double> x(c.ped.size(), 0.0), y(c.ped.size()), w(c.ped.size());
        // With x = e_i, y is column i of A, so y[i] is the diagonal that the case lists.
        x[c.i] = 1.0;
        nrm_times_vector(n, c.ped, c.F, y, x, w);
        EXPECT_NEAR(y[c.i], c.diagonal, 1e-15);
    }
}

TEST(ColleauProducts, FoundersOnlyGiveTheInputAndNoAnimalsTouchNothing) {
    const std::vector<parents> ped = make_pedigree({{0, 0}, {0, 0}, {0, 0}});
    const std::vector<double> F(4, 0.0), x = {0.0, 1.5, -2.0, 0.25};
    std::vector<double> y(4), w(4);
    nrm_times_vector(3, ped, F, y, x, w);
    // Founders with F 0 make A the identity, so y equals x exactly.
    EXPECT_EQ(y, x);
    std::vector<double> untouched = {9.0, 9.0, 9.0, 9.0};
    // With n = 0 there are no animals, and every entry of y, entry 0 included, must keep its 9.0.
    nrm_times_vector(0, ped, F, untouched, x, w);
    EXPECT_EQ(untouched, std::vector<double>(4, 9.0));
}

// A founder i whose parents are both metafounder k, and a metafounder's own
// column: Gamma's column k, halved down the generations.
TEST(ColleauProducts, MetafounderCases) {
    const dense::matrix<double> Gamma = dense::matrix<double>::from_rows({{0.6, 0.1}, {0.1, 0.3}});
    const std::vector<parents> ped = make_pedigree({{5, 5}, {4, 5}, {1, 2}});  // n = 3; 4, 5 metafounders
    // The F of each metafounder is Gamma's diagonal minus 1: 0.6 - 1 = -0.4 and 0.3 - 1 = -0.7.
    const std::vector<double> F = {0.0, 0.0, 0.0, 0.0, -0.4, -0.7};
    std::vector<double> y(6), w(6), x(6, 0.0);
    x[1] = 1.0;
    nrm_times_vector_mf(3, ped, F, y, x, w, Gamma);
    EXPECT_NEAR(y[4], 0.1, 1e-15);  // Gamma(1, 2)
    EXPECT_NEAR(y[5], 0.3, 1e-15);  // Gamma(2, 2)
    // Animal 1 has metafounder 2 as both parents: 0.25 (0.3 + 0.3 + 2 * 0.3) = 0.3, plus the
    // variance 0.25 (2 + 0 + 0.7 + 0.7) = 0.85, which gives 1.15.
    EXPECT_NEAR(y[1], 0.3 + 0.25 * (2.0 + 1.4), 1e-15);
    std::fill(x.begin(), x.end(), 0.0);
    // x = e_4 gives metafounder 1's column: Gamma(1, 1) and Gamma(2, 1) on the metafounder rows,
    // then each animal takes the mean of its parents' entries.
    x[4] = 1.0;
    nrm_times_vector_mf(3, ped, F, y, x, w, Gamma);
    EXPECT_NEAR(y[4], 0.6, 1e-15);
    EXPECT_NEAR(y[5], 0.1, 1e-15);
    EXPECT_NEAR(y[1], 0.1, 1e-15);           // both parents metafounder 2
    EXPECT_NEAR(y[2], 0.5 * (0.6 + 0.1), 1e-15);
    EXPECT_NEAR(y[3], 0.5 * (0.1 + 0.35), 1e-15);  // each animal: the mean of its parents
}

// Every column by each column kernel, the variances given as the oracle's.
TEST(ColleauColumns, AgreeWithTheTabularMatrix) {
    for (const oracle_case& c : oracle_cases()) {
        SCOPED_TRACE(c.name);
        // With metafounders, every unknown parent is first turned into metafounder 1, so the
        // column kernels never see code 0.
        const prepared p = prepare(c, c.nmf > 0);
        // The column kernels take variances rather than inbreeding. These are computed by the
        // oracle's rule from the oracle's F, so A's columns are the expected result.
        const std::vector<double> D = fixtures::sampling_variances(p.ped, p.F, p.top);
        const std::size_t size = static_cast<std::size_t>(p.top) + 1;
        std::vector<double> y(size), y2(size), w(size);
        for (std::int32_t j = 1; j <= p.top; ++j) {
            SCOPED_TRACE("column " + std::to_string(j));
            if (c.nmf > 0) {
                nrm_column_mf(p.n, p.ped, D, j, y, w, c.nmf, p.Gamma);
                nrm_column_mf2(p.n, p.ped, D, j, y2, w, c.nmf, p.Gamma);
                // The two metafounder column kernels must agree bit for bit, entry 0 included,
                // before either one is compared with A.
                EXPECT_EQ(y, y2);
            } else {
                nrm_column_standard(p.n, p.ped, D, j, y, w, 0, {});
            }
            // Every row 1..top of column j is compared with the oracle, metafounder rows and
            // columns included.
            for (std::int32_t i = 1; i <= p.top; ++i) ASSERT_NEAR(y[i], p.A(i, j), 1e-12) << "row " << i;
        }
    }
}

// Pedigree: 1 is a founder and 2 = (1, 4), with n = 2; codes 3 and 4 are metafounders 1 and 2.
TEST(ColleauColumns, StandardKernelGivesMetafounderColumnsOnlyTheirGammaPart) {
    const dense::matrix<double> Gamma = dense::matrix<double>::from_rows({{0.5, 0.2}, {0.2, 0.4}});
    const std::vector<parents> ped = make_pedigree({{0, 0}, {1, 4}});  // code 4 = metafounder 2, ignored
    const std::vector<double> D = {0.0, 1.0, 0.75};
    std::vector<double> y(5), w(5);
    nrm_column_standard(2, ped, D, 4, y, w, 2, Gamma);
    // Column 4 gets only Gamma's column 2 (0.2, 0.4) on the metafounder rows. Animal 2, a progeny
    // of code 4, stays 0, and entry 0 is not checked.
    EXPECT_EQ(y, (std::vector<double>{y[0], 0.0, 0.0, 0.2, 0.4}));
    nrm_column_standard(2, ped, D, 1, y, w, 2, Gamma);
    // In column 1, animal 2 takes half of sire 1's 1.0, and nothing flows into the metafounder
    // rows.
    EXPECT_EQ(y[1], 1.0);
    EXPECT_EQ(y[2], 0.5);
    EXPECT_EQ(y[3], 0.0);
    EXPECT_EQ(y[4], 0.0);
}

// The backward pass in pieces on 1, 2 founders, 3 = (1, 2), 4 = (3, 3),
// 5 = (4, 6) with 6 a code above n.
TEST(ColleauColumns, BackwardPieces) {
    const std::vector<parents> ped = make_pedigree({{0, 0}, {0, 0}, {1, 2}, {3, 3}, {4, 6}});
    struct piece_case {
        const char* name;
        bool metafounders;
        std::vector<double> expected;  // w[1..6] after add(5, 5, 1) and spread(1, 4)
    };
    // Trace: 5's entry of 1.0 puts 0.5 on each of its parents, 4 and, only with metafounders, code
    // 6. Then 4's 0.5 reaches 3 through both parent slots, and 3's 0.5 splits into 0.25 for 1 and
    // 0.25 for 2.
    const piece_case cases[] = {
        {"standard: code 6 ignored", false, {0.0, 0.25, 0.25, 0.5, 0.5, 1.0, 0.0}},
        {"metafounders: code 6 receives half", true, {0.0, 0.25, 0.25, 0.5, 0.5, 1.0, 0.5}},
    };
    for (const piece_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> w(7, 0.0);
        if (c.metafounders) {
            nrm_backward_add_mf(5, ped, 5, 5, 1.0, w);
            nrm_backward_spread_mf(5, ped, 1, 4, w);
        } else {
            nrm_backward_add_standard(5, ped, 5, 5, 1.0, w);
            nrm_backward_spread_standard(5, ped, 1, 4, w);
        }
        EXPECT_EQ(w, c.expected);  // the selfed animal 4 passes its whole entry to 3
    }
    std::vector<double> w(7, 0.0);
    // A NaN placed at 3 must be passed on to both of 3's parents.
    w[3] = std::numeric_limits<double>::quiet_NaN();
    nrm_backward_spread_standard(5, ped, 1, 4, w);
    EXPECT_TRUE(std::isnan(w[1]) && std::isnan(w[2]));
    std::vector<double> unchanged(7, 2.0);
    // The range 4, 3 is empty, so no entry may change.
    nrm_backward_add_standard(5, ped, 4, 3, 1.0, unchanged);
    EXPECT_EQ(unchanged, std::vector<double>(7, 2.0));
}

// Blocks: vector k of a block equals the one-vector result; chosen columns
// equal the column kernel's, repeated codes and metafounder codes included.
TEST(ColleauBlocks, AgreeWithTheOneVectorKernels) {
    // 90 animals, with all three group codes used as metafounders (extra_codes = nmf = 3) and
    // unknown parents mapped to metafounder 1.
    const prepared p = prepare({"three metafounders", {.n = 90, .extra_codes = 3, .seed = 77}, 3}, true);
    const std::vector<double> D = fixtures::sampling_variances(p.ped, p.F, p.top);
    const std::int32_t nvec = 4;
    const std::size_t size = static_cast<std::size_t>(p.top) + 1;
    // Blocks are interleaved by code: vector k's entry for code i sits at nvec * i + k.
    std::vector<double> X(nvec * size), Y(nvec * size), W(nvec * size), y(size), w(size);
    std::vector<std::vector<double>> x(nvec);
    for (std::int32_t k = 0; k < nvec; ++k) {
        x[k] = random_vector(size, 100 + k);
        for (std::size_t i = 0; i < size; ++i) X[nvec * i + k] = x[k][i];
    }
    // The block product takes the variances D while the one-vector product takes F, so agreement
    // also ties sampling_variances to the rule the product uses.
    nrm_times_block_mf(p.n, p.ped, D, nvec, Y, X, W, p.Gamma);
    for (std::int32_t k = 0; k < nvec; ++k) {
        nrm_times_vector_mf(p.n, p.ped, p.F, y, x[k], w, p.Gamma);
        for (std::int32_t i = 1; i <= p.top; ++i) ASSERT_NEAR(Y[nvec * i + k], y[i], 1e-12) << k << " " << i;
    }
    // The columns are 7 twice, metafounder 2 (code n + 2) and the last animal n.
    const std::vector<std::int32_t> cols = {7, p.n + 2, 7, p.n};
    nrm_columns_block_mf(p.n, p.ped, D, nvec, cols, Y, W, p.Gamma);
    for (std::int32_t k = 0; k < nvec; ++k) {
        nrm_column_mf(p.n, p.ped, D, cols[k], y, w, 3, p.Gamma);
        // ASSERT_EQ: each block column must equal the column kernel's result bit for bit.
        for (std::int32_t i = 1; i <= p.top; ++i) ASSERT_EQ(Y[nvec * i + k], y[i]) << k << " " << i;
    }
    // A vector count of 0 or below must leave Y untouched.
    const std::vector<double> before = Y;
    nrm_times_block_mf(p.n, p.ped, D, 0, Y, X, W, p.Gamma);
    nrm_columns_block_mf(p.n, p.ped, D, -1, cols, Y, W, p.Gamma);
    EXPECT_EQ(Y, before);
}

}  // namespace
}  // namespace tallix::pedigreesub

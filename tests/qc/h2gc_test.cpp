/*
 * Tests the pedigree-based per-marker fit qc_h2gc against a dense reference computed here.
 * tabular_a builds the additive relationship matrix and dense_fit gathers the listed animals with
 * all their ancestors, builds equations with one mean and one effect per sub-pedigree member, and
 * solves them marker by marker. storages_of puts one genotype set into real, int8 and two packed
 * layouts, so the tests can demand the same fit from every storage, thread count and solver. The
 * fixture runs in a scoped working directory and resets the factorisation state after every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "markers/packed_genotypes.h"
#include "qc/qc_relationship.h"
#include "sparseop/sparseop.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::qc_relationship {
namespace {

using pedigreesub::parents;

// Twenty animals, parents first, with full-sib matings and one animal (14)
// whose sire is its dam.
const std::vector<parents> twenty = {{0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},  {1, 2},  {1, 2},
                                     {3, 4},   {5, 6},   {5, 7},   {8, 6},   {9, 10}, {0, 4},  {11, 12},
                                     {8, 8},   {13, 0},  {14, 15}, {0, 0},   {17, 16}, {18, 0}, {19, 11}};

using testing::dense_inverse;
using testing::dense_solve;
using dense_matrix = testing::dense_rows;

// A by the tabular method (parents before progeny), entries 1..n.
dense_matrix tabular_a(const std::vector<parents>& ped) {
    // Slot 0 of the pedigree is unused and parent 0 means unknown, so the matrix is (n+1) square
    // with row and column 0 left at zero and ids index it directly.
    const std::size_t n = ped.size() - 1;
    dense_matrix a(n + 1, std::vector<double>(n + 1, 0.0));
    for (std::size_t i = 1; i <= n; ++i) {
        const auto s = static_cast<std::size_t>(ped[i].sire), d = static_cast<std::size_t>(ped[i].dam);
        for (std::size_t j = 1; j < i; ++j) {
            // Both parents precede i, so each a[j][s] and a[j][d] is already filled, whichever of
            // j and the parent came first. Example: entries 5 and 6 both have parents 1 and 2, so
            // a[6][5] = 0.5 * (0.5 + 0.5) = 0.5.
            a[i][j] = a[j][i] = 0.5 * ((s ? a[j][s] : 0.0) + (d ? a[j][d] : 0.0));
        }
        // The diagonal adds half the parents' relationship, which is the inbreeding, only when
        // both parents are known. Entry 14 has parents 8 and 8, so it gets 1 + 0.5 * a[8][8].
        a[i][i] = 1.0 + (s && d ? 0.5 * a[s][d] : 0.0);
    }
    return a;
}

// Holds the log-determinant of the coefficient matrix and, per marker, the fitted mean, the
// residual variance and the genetic variance. Markers that are not fitted keep the -99 fill.
struct fit_result {
    double log_det = 0.0;
    std::vector<double> mean, residual, genetic;
};

// The fit worked densely: the listed animals and their ancestors, C from
// A-inverse by dense inversion, one dense solve per marker.
fit_result dense_fit(const std::vector<parents>& ped, const std::vector<std::int32_t>& ids,
                     const std::vector<std::int32_t>& animal_flags, const std::vector<std::int32_t>& marker_flags,
                     const std::vector<std::vector<double>>& genotypes, double lambda) {
    const auto nped = static_cast<std::int32_t>(ped.size() - 1);
    std::set<std::int32_t> members;
    std::vector<std::int32_t> stack;
    // Ids of 0 or beyond the pedigree are left out of the sub-pedigree.
    for (const std::int32_t id : ids) {
        if (id >= 1 && id <= nped) stack.push_back(id);
    }
    while (!stack.empty()) {
        const std::int32_t a = stack.back();
        stack.pop_back();
        // The set insert drops repeats, so animals listed twice and ancestors shared by several
        // animals are walked only once.
        if (!members.insert(a).second) continue;
        for (const std::int32_t p : {ped[static_cast<std::size_t>(a)].sire, ped[static_cast<std::size_t>(a)].dam}) {
            if (p > 0) stack.push_back(p);
        }
    }
    // The set keeps the members in ascending order. Equation 0 is the mean and member k sits at
    // equation k+1.
    const std::vector<std::int32_t> sub(members.begin(), members.end());
    const auto position = [&](std::int32_t id) -> std::size_t {
        // Callers pass only in-range listed ids, and those are always members, so the search
        // always finds its id.
        return static_cast<std::size_t>(std::find(sub.begin(), sub.end(), id) - sub.begin()) + 1;
    };
    const dense_matrix a = tabular_a(ped);
    dense_matrix a_sub(sub.size(), std::vector<double>(sub.size()));
    for (std::size_t i = 0; i < sub.size(); ++i) {
        for (std::size_t j = 0; j < sub.size(); ++j) a_sub[i][j] = a[static_cast<std::size_t>(sub[i])][static_cast<std::size_t>(sub[j])];
    }
    // Inverts the block of A that belongs to the sub-pedigree members.
    const dense_matrix a_inverse = dense_inverse(a_sub);
    const std::size_t neq = sub.size() + 1;
    dense_matrix c(neq, std::vector<double>(neq, 0.0));
    // Animal flags are not consulted here, so flagged records still shape C. A duplicated id, such
    // as animal 13, adds 2 to its own diagonal.
    for (const std::int32_t id : ids) {
        if (id < 1 || id > nped) continue;
        const std::size_t k = position(id);
        c[0][0] += 1.0;
        c[0][k] += 1.0;
        c[k][0] += 1.0;
        c[k][k] += 1.0;
    }
    for (std::size_t i = 1; i < neq; ++i) {
        // Lambda times A-inverse goes on the animal block only. The mean's row and column carry no
        // penalty.
        for (std::size_t j = 1; j < neq; ++j) c[i][j] += lambda * a_inverse[i - 1][j - 1];
    }
    fit_result fit;
    // This solve has a zero right-hand side and is run only to obtain the log-determinant.
    dense_solve(c, std::vector<double>(neq, 0.0), &fit.log_det);
    const std::size_t markers = genotypes[0].size(), n = ids.size();
    fit.mean.assign(markers, -99.0);
    fit.residual.assign(markers, -99.0);
    fit.genetic.assign(markers, -99.0);
    for (std::size_t j = 0; j < markers; ++j) {
        // A nonzero flag skips the marker, so it keeps -99 in all three outputs.
        if (marker_flags[j]) continue;
        double sum = 0.0, called = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // The code 5 means missing. Records with ids outside the pedigree, such as 0 or 25,
            // still count toward the mean.
            if (!animal_flags[i] && genotypes[i][j] != 5.0) {
                sum += genotypes[i][j];
                called += 1.0;
            }
        }
        const double mean = called > 0 ? sum / called : 0.0;
        // Missing genotypes are imputed as the marker mean. With no calls at all the mean is 0.
        const auto y = [&](std::size_t i) { return genotypes[i][j] == 5.0 ? mean : genotypes[i][j]; };
        std::vector<double> r(neq, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            // Flagged records and records outside the pedigree add nothing to the right-hand side.
            // Both copies of a duplicated id add to its equation.
            if (animal_flags[i] || ids[i] < 1 || ids[i] > nped) continue;
            r[0] += y(i);
            r[position(ids[i])] += y(i);
        }
        const auto x = dense_solve(c, r);
        double ss = 0.0, m = 0.0;
        // m counts every unflagged record, including those outside the pedigree, but only
        // in-pedigree records add y*(y - mean - effect) to ss.
        for (std::size_t i = 0; i < n; ++i) {
            if (animal_flags[i]) continue;
            m += 1.0;
            if (ids[i] >= 1 && ids[i] <= nped) ss += y(i) * (y(i) - x[0] - x[position(ids[i])]);
        }
        fit.mean[j] = x[0];
        // With fewer than two unflagged records, ss is used undivided. A lambda of 0 makes the
        // genetic variance infinite.
        fit.residual[j] = m >= 2 ? ss / (m - 1) : ss;
        fit.genetic[j] = fit.residual[j] / lambda;
    }
    return fit;
}

// Twelve genotyped animals: one outside the pedigree (0), one beyond it
// (25), two records of animal 13, animal 8 flagged.
const std::vector<std::int32_t> twelve_ids = {20, 16, 0, 13, 13, 11, 25, 8, 18, 5, 19, 14};
// The -1 flags the record of animal 8, at position 8 of the list.
const std::vector<std::int32_t> twelve_flags = {0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0};

// Genotypes of the twelve at seven markers (animals x markers), some missing;
// marker 4 is flagged.
const std::vector<std::vector<double>> seven_markers = {
    {0, 1, 2, 1, 5, 2, 0}, {1, 1, 2, 0, 1, 2, 1}, {2, 0, 1, 1, 1, 5, 2}, {1, 2, 0, 1, 2, 1, 1},
    {1, 2, 5, 0, 2, 1, 0}, {0, 5, 1, 2, 0, 0, 1}, {2, 1, 1, 1, 1, 2, 2}, {0, 0, 0, 2, 2, 2, 1},
    {1, 1, 2, 1, 0, 1, 5}, {2, 2, 1, 0, 1, 0, 1}, {5, 1, 0, 2, 1, 1, 0}, {1, 0, 2, 1, 5, 2, 2}};
const std::vector<std::int32_t> seven_flags = {0, 0, 0, -1, 0, 0, 0};

// The same genotypes in four layouts. Each packed matrix has one column per animal and words_for
// rows.
struct storages {
    dense::matrix<double> real64;            // animals x markers
    dense::matrix<std::int8_t> int8;         // markers x animals
    dense::matrix<std::uint32_t> pack32;
    dense::matrix<std::uint64_t> pack64;
};

storages storages_of(const std::vector<std::vector<double>>& g) {
    const auto n = static_cast<std::int64_t>(g.size());
    const auto m = static_cast<std::int32_t>(g[0].size());
    storages s{dense::matrix<double>(n, m), dense::matrix<std::int8_t>(m, n),
               dense::matrix<std::uint32_t>(markers::words_for<std::uint32_t>(m), n),
               dense::matrix<std::uint64_t>(markers::words_for<std::uint64_t>(m), n)};
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < m; ++j) {
            s.real64(i, j) = g[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            // The int8 codes are cast from the reals, and each animal's int8 column is then packed
            // into both widths.
            s.int8(j, i) = static_cast<std::int8_t>(s.real64(i, j));
        }
        markers::pack_genotypes_32(m, s.int8.ref().column(i), s.pack32.ref().column(i));
        markers::pack_genotypes_64(m, s.int8.ref().column(i), s.pack64.ref().column(i));
    }
    return s;
}

// Calls qc_h2gc with the fixed seven_flags markers. The outputs are prefilled with -99 so any
// marker the call does not write stays visible, and nsub and status come back through references.
fit_result run_h2gc(const std::vector<parents>& ped, const std::vector<std::int32_t>& ids,
                    const std::vector<std::int32_t>& animal_flags, const h2gc_genotypes& genotypes, double lambda,
                    std::int32_t threads, std::int32_t& nsub, std::int32_t& status) {
    fit_result fit;
    const std::size_t markers = seven_flags.size();
    fit.mean.assign(markers, -99.0);
    fit.residual.assign(markers, -99.0);
    fit.genetic.assign(markers, -99.0);
    qc_h2gc(ped, seven_flags, animal_flags, ids, lambda, fit.log_det, fit.mean, fit.residual, fit.genetic, status, nsub,
            genotypes, threads);
    return fit;
}

void expect_near_fit(const fit_result& got, const fit_result& expected, double tolerance) {
    // The log-determinant and the genetic variance are compared relative to their size once it
    // exceeds 1. The mean and the residual are compared absolutely.
    EXPECT_NEAR(got.log_det, expected.log_det, tolerance * std::max(1.0, std::abs(expected.log_det)));
    for (std::size_t j = 0; j < expected.mean.size(); ++j) {
        EXPECT_NEAR(got.mean[j], expected.mean[j], tolerance) << "marker " << j + 1;
        EXPECT_NEAR(got.residual[j], expected.residual[j], tolerance) << "marker " << j + 1;
        EXPECT_NEAR(got.genetic[j], expected.genetic[j], tolerance * std::max(1.0, std::abs(expected.genetic[j])))
            << "marker " << j + 1;
    }
}

// The factorisation writes its ordering file into the working directory.
class GeneContent : public ::testing::Test {
protected:
    // Resetting after each test keeps the factorisation state from one test out of the next.
    void TearDown() override { sparseop::reset_morvel90_state(); }
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(GeneContent, MatchesTheDenseFit) {
    const storages s = storages_of(seven_markers);
    for (const double lambda : {0.0101, 0.5, 2.0}) {
        SCOPED_TRACE(lambda);
        const fit_result expected = dense_fit(twenty, twelve_ids, twelve_flags, seven_flags, seven_markers, lambda);
        // Status starts at 9 so the check shows the call actually wrote it.
        std::int32_t nsub = 0, status = 9;
        const fit_result got = run_h2gc(twenty, twelve_ids, twelve_flags, {s.real64, {}, {}, 'N'}, lambda, 1, nsub, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(nsub, 20);  // the listed animals' ancestors are the whole pedigree
        expect_near_fit(got, expected, 1e-9);
        EXPECT_EQ(got.mean[3], -99.0);  // the flagged marker keeps its values
    }
}

TEST_F(GeneContent, EveryStorageThreadCountAndEngineGivesTheSameFit) {
    const storages s = storages_of(seven_markers);
    std::int32_t nsub = 0, status = 0;
    // The reference is the real storage on one thread. The loop below compares with EXPECT_EQ, so
    // every storage and thread count must give bitwise identical numbers.
    const fit_result reference =
        run_h2gc(twenty, twelve_ids, twelve_flags, {s.real64, {}, {}, 'N'}, 0.7, 1, nsub, status);
    for (const std::int32_t threads : {1, 4}) {
        // The letter goes with the layout. 'N' pairs with the animals-by-markers reals, and 't' or
        // 'T' with the markers-by-animals matrices.
        for (const h2gc_genotypes& g : {h2gc_genotypes{s.real64, {}, {}, 'N'}, h2gc_genotypes{{}, s.int8, {}, 't'},
                                        h2gc_genotypes{{}, {}, s.pack32, 'T'}}) {
            const fit_result fit = run_h2gc(twenty, twelve_ids, twelve_flags, g, 0.7, threads, nsub, status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(fit.log_det, reference.log_det);
            EXPECT_EQ(fit.mean, reference.mean);
            EXPECT_EQ(fit.residual, reference.residual);
            EXPECT_EQ(fit.genetic, reference.genetic);
        }
    }
    // The 64-bit packed kernel on the factor the steps of the fit export.
    pedigreesub::subp sub;
    std::vector<std::int32_t> listed = twelve_ids;
    // The record of animal 25, which lies beyond the pedigree, is set to 0 before the steps are
    // called directly.
    listed[6] = 0;
    qc_h2gc_subpedigree(listed, twenty, sub, status);
    sparsem::sparse_hashm H;
    // The hash matrix has nsub + 1 equations, one per sub-pedigree member plus the mean.
    sparsem::init_hashm(H, sub.nsub + 1);
    qc_h2gc_equations(listed, sub, 0.7, H);
    sparsem::sparse_ija C, factor;
    sparsem::CONVERT_HASH_IJA(C, H);
    std::vector<std::int32_t> perm(static_cast<std::size_t>(sub.nsub + 1)), invperm(perm.size());
    sparseop::MORVEL90R4("factorization", C);
    sparseop::MORVEL90R4("perm", C, {.PERM = std::span<std::int32_t>(perm)});
    // perm is 1-based and invperm[perm[k] - 1] = k + 1 inverts it. For example, perm {3, 1, 2}
    // gives invperm {2, 3, 1}.
    for (std::size_t k = 0; k < perm.size(); ++k) invperm[static_cast<std::size_t>(perm[k] - 1)] = static_cast<std::int32_t>(k + 1);
    sparseop::MORVEL90R4("export", C, {.factija = &factor});
    fit_result wide;
    wide.mean.assign(7, -99.0);
    wide.residual.assign(7, -99.0);
    wide.genetic.assign(7, -99.0);
    QC_H2GC_KERNEL_64(s.pack64, 'T', 0.7, seven_flags, twelve_flags, listed, sub.iperm, factor, invperm, wide.mean,
                      wide.residual, wide.genetic, status, 4);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wide.mean, reference.mean);
    EXPECT_EQ(wide.genetic, reference.genetic);
    // Passing 'N' with the packed storage is refused, and status becomes -1.
    QC_H2GC_KERNEL_64(s.pack64, 'N', 0.7, seven_flags, twelve_flags, listed, sub.iperm, factor, invperm, wide.mean,
                      wide.residual, wide.genetic, status);
    EXPECT_EQ(status, -1);
    pedigreesub::free_subp(sub);

    // The supernodal engine is switched on for this one fit and then off again. Its result only
    // has to agree to 1e-10, not bitwise.
    sparseop::set_use_kivra(true);
    const fit_result supernodal =
        run_h2gc(twenty, twelve_ids, twelve_flags, {s.real64, {}, {}, 'N'}, 0.7, 4, nsub, status);
    sparseop::set_use_kivra(false);
    expect_near_fit(supernodal, reference, 1e-10);
}

TEST_F(GeneContent, FoundersOnlyAndNoPedigreeTerm) {
    const storages s = storages_of(seven_markers);
    // Founders only: lambda A-inverse is lambda I.
    std::vector<std::int32_t> founders = {1, 2, 3, 4, 17, 1, 2, 3, 4, 17, 0, 17};
    const fit_result expected = dense_fit(twenty, founders, twelve_flags, seven_flags, seven_markers, 0.4);
    std::int32_t nsub = 0, status = 0;
    const fit_result got = run_h2gc(twenty, founders, twelve_flags, {s.real64, {}, {}, 'N'}, 0.4, 1, nsub, status);
    EXPECT_EQ(nsub, 5);
    expect_near_fit(got, expected, 1e-9);

    // Without the pedigree term the genetic variance is the residual over 0.
    const fit_result none = run_h2gc(twenty, twelve_ids, twelve_flags, {s.real64, {}, {}, 'N'}, 0.0, 1, nsub, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::isinf(none.genetic[0]));
    EXPECT_GT(none.residual[0], 0.0);

    // Every animal flagged: mean 0, residual 0, genetic 0 / lambda.
    const std::vector<std::int32_t> all_flagged(12, -1);
    // With every record flagged there are no calls, so the mean is 0 and m is 0. ss is then 0, and
    // so is 0 / 2.
    const fit_result flagged = run_h2gc(twenty, twelve_ids, all_flagged, {{}, s.int8, {}, 'T'}, 2.0, 1, nsub, status);
    EXPECT_EQ(flagged.mean[0], 0.0);
    EXPECT_EQ(flagged.residual[0], 0.0);
    EXPECT_EQ(flagged.genetic[0], 0.0);

    // Only the log-determinant without genotypes.
    double log_det = 0.0;
    std::vector<double> untouched(7, -5.0);
    // Without a genotype argument only the log-determinant is computed, so the three output
    // vectors must keep their -5 fill.
    qc_h2gc(twenty, seven_flags, twelve_flags, twelve_ids, 0.5, log_det, untouched, untouched, untouched, status, nsub);
    EXPECT_EQ(untouched, std::vector<double>(7, -5.0));
    EXPECT_NEAR(log_det, dense_fit(twenty, twelve_ids, twelve_flags, seven_flags, seven_markers, 0.5).log_det, 1e-9);
}

TEST(GeneContentVectors, OneMarkerAsAVector) {
    const std::vector<double> g = {1.0, 5.0, 2.0, 0.0};
    const std::vector<std::int8_t> codes = {1, 5, 2, 0};
    // Record 2 is missing (code 5) and record 4 has id 0. The mean is (1 + 2 + 0) / 3 = 1, because
    // the out-of-pedigree record still counts.
    const std::vector<std::int32_t> ids = {1, 2, 2, 0}, flags = {0, 0, 0, 0};
    // iperm maps a pedigree id to its sub-pedigree equation. Index 0 is unused.
    const std::vector<std::int32_t> iperm = {0, 1, 2};  // pedigree entries 1, 2 -> sub-pedigree 1, 2
    EXPECT_EQ(qc_h2gc_mean_real64(g, ids, flags), 1.0);
    EXPECT_EQ(qc_h2gc_mean_int8(codes, ids, flags), 1.0);
    std::vector<double> r(3, 7.0), r8(3, 7.0);
    // The 7.0 fill is overwritten. Entry 0 gets 1 + 1 + 2 = 4, and the id-0 record adds nothing.
    qc_h2gc_rhs_real64(g, ids, iperm, flags, 1.0, r);
    qc_h2gc_rhs_int8(codes, ids, iperm, flags, 1.0, r8);
    // Animals 2 and 3 share entry 2: both records add (the missing one as the mean).
    EXPECT_EQ(r, (std::vector<double>{4.0, 1.0, 3.0}));
    EXPECT_EQ(r8, r);
    const std::vector<double> solution = {0.5, 0.25, -0.25};
    // Only the three in-pedigree records add to ss. The divisor is 3 because m counts all four
    // unflagged records and the code divides by m - 1.
    const double ss = 1.0 * (1.0 - 0.5 - 0.25) + 1.0 * (1.0 - 0.5 + 0.25) + 2.0 * (2.0 - 0.5 + 0.25);
    EXPECT_DOUBLE_EQ(qc_h2gc_residual_real64(g, ids, iperm, flags, 1.0, solution), ss / 3.0);
    EXPECT_DOUBLE_EQ(qc_h2gc_residual_int8(codes, ids, iperm, flags, 1.0, solution), ss / 3.0);
    const std::vector<std::int32_t> one = {-1, -1, 0, -1};
    // Only record 3 is unflagged, so m is 1 and its single term 3.5 is returned undivided.
    EXPECT_DOUBLE_EQ(qc_h2gc_residual_real64(g, ids, iperm, one, 1.0, solution), 2.0 * (2.0 - 0.5 + 0.25));
}

}  // namespace
}  // namespace tallix::qc_relationship

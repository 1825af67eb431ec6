/*
 * Builds shared data for the A22-inverse tests: small pedigrees with their genotype lists,
 * compressed sparse rows from plain arrays, and a reference A22 and its inverse cut from the
 * tabular relationship matrix. SetUp and TearDown reset the genomic state, the A22-inverse
 * components, the sparse factorisation state and the stopwatches, and TearDown restores the thread
 * count saved in SetUp. SetUp also installs a frozen clock for the whole test.
 * make_module_components loads a pedigree into the module and fills genomic_a22i(), which
 * components_times then reads to apply the A22 inverse to a vector.
 */
#include "hinverse_fixtures.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "genomic_state/genomic.h"
#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22i_fixtures.h"
#include "relationship/relationship_fixtures.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic::hinverse_fixtures {

// Each pair gives a member's parents by code, with 0 for unknown; the last list holds the
// genotyped codes in listing order.
genotyped_pedigree twelve_members() {
    return {"twelve_members",
            pedigreesub::fixtures::make_pedigree(
                {{0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 2}, {4, 3}, {4, 5}, {6, 0}, {7, 7}, {6, 7}, {8, 9}, {10, 5}}),
            {10, 7, 4, 9, 11}};
}

genotyped_pedigree twelve_all_genotyped() {
    genotyped_pedigree p = twelve_members();
    p.name = "all_genotyped";
    // All twelve members are listed in a shuffled order, so list order and code order differ
    // throughout.
    p.genotyped = {12, 3, 7, 1, 4, 9, 11, 2, 5, 10, 6, 8};
    return p;
}

genotyped_pedigree selfed_line() {
    return {"selfed_line",
            pedigreesub::fixtures::make_pedigree({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 0}, {6, 5}, {2, 6}}),
            {5, 7, 3, 8}};
}

// ia holds n + 1 row starts; the fixtures pass one-based ia and ja, such as {1, 2} for one row
// with one entry. nnz is taken from the length of ja.
sparse_ija make_ija(std::int32_t n, std::int32_t ncols, std::vector<std::int32_t> ia, std::vector<std::int32_t> ja,
                    std::vector<double> a) {
    sparse_ija M;
    M.n = n;
    M.ncols = ncols;
    M.nnz = static_cast<std::int32_t>(ja.size());
    M.ia.assign(ia.begin(), ia.end());
    M.ja.assign(ja.begin(), ja.end());
    M.a.assign(a.begin(), a.end());
    return M;
}

dense::matrix<double> oracle_a22(const genotyped_pedigree& p) {
    // Zero base inbreeding: founders enter the tabular method as not inbred.
    const std::vector<double> base_F(p.ped.size(), 0.0);
    const dense::matrix<double> A = pedigreesub::fixtures::tabular_a_from_inbreeding(p.ped, base_F);
    return a22matrix::fixtures::a22_of(A, p.genotyped);
}

dense::matrix<double> oracle_a22_inverse(const genotyped_pedigree& p) {
    return a22matrix::a22i_fixtures::inverse(oracle_a22(p));
}

void HinverseTest::SetUp() {
    // The thread count saved here is restored in TearDown, undoing any thread change a test makes.
    threads_ = omp_get_max_threads();
    reset_genomic_module_state();
    reset_genomic_a22i();
    sparseop::reset_morvel90_state();
    sparseop::set_use_kivra(false);
    // With the frozen clock, printed elapsed times stay constant, so captured output can be
    // compared exactly.
    a22matrix::reset_a22matrix_state(&pedigreesub::fixtures::frozen_clock);
    utilities::reset_genomic_stopwatches(&pedigreesub::fixtures::frozen_clock);
}

void HinverseTest::TearDown() {
    reset_genomic_module_state();
    reset_genomic_a22i();
    sparseop::reset_morvel90_state();
    sparseop::set_use_kivra(false);
    // TearDown makes this reset without the frozen clock argument that SetUp passes.
    a22matrix::reset_a22matrix_state();
    utilities::reset_genomic_stopwatches();
    omp_set_num_threads(threads_);
}

void make_module_components(const genotyped_pedigree& p, std::int32_t whichA22, bool diagonal) {
    a22matrix::fixtures::load_module_pedigree(p.ped, p.genotyped);
    genomic_a22i_components& c = genomic_a22i();
    // A22iD is sized to the genotyped count and zeroed; the builder fills it only when diagonal is
    // set.
    c.A22iD.assign(p.genotyped.size(), 0.0);
    // The Ai11 returned by the builder is local and dropped; components_times reads c.Ai11f
    // instead.
    sparse_ija Ai11;
    make_a22i_components(whichA22, Ai11, c.Ai22, c.Ai21,
                         diagonal ? std::optional<std::span<double>>(c.A22iD) : std::nullopt);
}

std::string build_components(const genotyped_pedigree& p, std::int32_t whichA22, bool diagonal) {
    return testing::capture_stdout([&] { make_module_components(p, whichA22, diagonal); });
}

std::vector<double> components_times(const std::vector<double>& x) {
    const genomic_a22i_components& c = genomic_a22i();
    std::vector<double> y(x.size(), 0.0);
    // With alpha 1 and beta 0, y receives only the product.
    a22matrix::A22I_TIMES_VECTOR(1.0, c.Ai11f, c.Ai21, c.Ai22, c.iperm, x, 0.0, y);
    return y;
}

double max_abs_difference(const std::vector<double>& a, const std::vector<double>& b) {
    double m = 0.0;
    // The loop runs over a's length, so b must be at least as long.
    for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

std::vector<double> diagonal_of(const dense::matrix<double>& A) {
    std::vector<double> d(static_cast<std::size_t>(A.rows()));
    for (std::int64_t i = 0; i < A.rows(); ++i) d[static_cast<std::size_t>(i)] = A(i, i);
    return d;
}

}  // namespace tallix::genomic::hinverse_fixtures

// The APY Cholesky factors, their products and solves, and breeding values
// sampled from H, each beside its floor on the same data and threads:
//
// - cholesky_apyg (CHOLESKY_APYG, nCore x nYoung) / potrf_trsm (DPOTRF of
//   Gpp and DTRSM of Gpy, called directly);
// - cholesky_apygi (cholesky_ApyGi) / syrk_potrf (DSYRK of Gpy into Gpp and
//   DPOTRF);
// - l_times_apyg/k, l_times_apyg_orig/k (L X with k columns, APY and
//   original order) / trmm_gemm/k (the DTRMM and DGEMM calls);
// - lti_times_apygi/k, lti_times_apygi_orig/k (Li^-T X) / trsm_gemm/k;
// - draw_bv_from_h (the simulated national pedigree of n animals, the
//   youngest genotyped, s samples; genomic part through an APY factor of
//   the G-inverse with a small core, timed apart as genomic_s) /
//   colleau_cholmod (per sample one Colleau product with A over the whole
//   pedigree, and one CHOLMOD solve with its factor of the same Ai11 for all
//   samples at once), when CHOLMOD is installed.
//
// Sizes: VODORIR_BENCH_CORE (5000), VODORIR_BENCH_YOUNG (45000),
// VODORIR_BENCH_ANIMALS (200000), VODORIR_BENCH_GENOTYPED (20000),
// VODORIR_BENCH_SAMPLES (10). Each benchmark runs once and reports seconds
// and the peak resident memory of its process: run one per process
// (run_apy_bench.sh with the pairs of this file).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "../pedigree/simulated_pedigree.h"
#include "dense/blas_calls.h"
#include "genomic/vodorir/vodorir.h"
#include "pedigree/colleau.h"
#include "platform/console.h"
#include "relationship/a22i_components.h"
#include "timed_once.h"

#ifdef TALLIX_WITH_CHOLMOD
#include <cholmod.h>
#endif

namespace {

using namespace tallix;
using vodorir_clock = std::chrono::steady_clock;

std::int32_t vodorir_size(const char* name, std::int32_t fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}
const std::int32_t n_core = vodorir_size("VODORIR_BENCH_CORE", 5000);
const std::int32_t n_young = vodorir_size("VODORIR_BENCH_YOUNG", 45000);
const std::int32_t n_animals = vodorir_size("VODORIR_BENCH_ANIMALS", 200000);
const std::int32_t n_genotyped = vodorir_size("VODORIR_BENCH_GENOTYPED", 20000);
const std::int32_t n_samples = vodorir_size("VODORIR_BENCH_SAMPLES", 10);

// A reproducible value in [-0.5, 0.5) for (i, j).
double spread(std::int64_t i, std::int64_t j) {
    std::uint64_t s = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL ^
                      static_cast<std::uint64_t>(j + 1) * 0xBF58476D1CE4E5B9ULL;
    s ^= s >> 31;
    s *= 0x94D049BB133111EBULL;
    s ^= s >> 29;
    return static_cast<double>(s >> 11) * 0x1.0p-53 - 0.5;
}

// Blocks of an APY record: Gpp = diag + 0.5/nCore 11', Gpy in [-0.5, 0.5),
// Gyy = young_diag; iperm puts every fifth animal first.
apysub::apy vodorir_blocks(std::int32_t nc, std::int32_t ny, double core_diag, double young_diag) {
    apysub::apy a;
    a.nCore = nc;
    a.nYoung = ny;
    a.nGen = nc + ny;
    a.Gpp.allocate({nc, nc}, 0.5 / nc);
    for (std::int32_t i = 1; i <= nc; ++i) a.Gpp(i, i) += core_diag;
    a.Gpy.allocate({nc, ny});
    large_vector<double>& gpy = a.Gpy.data();
#pragma omp parallel for schedule(static)
    for (std::int64_t j = 0; j < ny; ++j)
        for (std::int64_t i = 0; i < nc; ++i) gpy[static_cast<std::size_t>(j * nc + i)] = spread(i, j);
    a.Gyy.allocate({ny}, young_diag);
    a.iperm.allocate({a.nGen});
    std::int32_t next = 1;
    for (std::int32_t stride_start = 0; stride_start < 5; ++stride_start)
        for (std::int32_t i = stride_start; i < a.nGen; i += 5) a.iperm(next++) = i + 1;
    return a;
}

// A factor: Lpp unit lower with small entries, W small, d = 1.
apysub::apy vodorir_factor(std::int32_t nc, std::int32_t ny) {
    apysub::apy a = vodorir_blocks(nc, ny, 1.0, 1.0);
    for (double& w : a.Gpy.data()) w *= 1e-3;
    for (std::int32_t j = 1; j <= nc; ++j)
        for (std::int32_t i = j + 1; i <= nc; ++i) a.Gpp(i, j) = 1e-3 * spread(i, j);
    return a;
}

dense::matrix<double> vodorir_columns(std::int64_t rows, std::int64_t cols) {
    dense::matrix<double> X(rows, cols);
    for (std::int64_t j = 0; j < cols; ++j)
        for (std::int64_t i = 0; i < rows; ++i) X(i, j) = spread(i, j + 7);
    return X;
}

// ---- Factors ---------------------------------------------------------------------

void BM_cholesky_apyg(benchmark::State& state) {
    apysub::apy a = vodorir_blocks(n_core, n_young, 1.0, static_cast<double>(n_core));
    std::int32_t info = 0;
    bench::timed(state, [&] { vodorir::CHOLESKY_APYG(a, info, omp_get_max_threads()); });
    if (info != 0) state.SkipWithError("factor failed");
}
GENOMIC_ONCE_BENCHMARK(BM_cholesky_apyg);

void BM_potrf_trsm(benchmark::State& state) {
    apysub::apy a = vodorir_blocks(n_core, n_young, 1.0, static_cast<double>(n_core));
    bench::timed(state, [&] {
        dense::blas::potrf('L', n_core, a.Gpp.data().data(), n_core);
        dense::blas::trsm('L', 'L', 'N', 'N', n_core, n_young, 1.0, a.Gpp.data().data(), n_core, a.Gpy.data().data(),
                          n_core);
    });
}
GENOMIC_ONCE_BENCHMARK(BM_potrf_trsm);

// Gpp - Gpy Gpy' stays positive definite with Gpp = 20000 I.
void BM_cholesky_apygi(benchmark::State& state) {
    apysub::apy a = vodorir_blocks(n_core, n_young, 20000.0, 1.0);
    std::int32_t info = 0;
    bench::timed(state, [&] { vodorir::cholesky_ApyGi(a, info); });
    if (info != 0) state.SkipWithError("factor failed");
}
GENOMIC_ONCE_BENCHMARK(BM_cholesky_apygi);

void BM_syrk_potrf(benchmark::State& state) {
    apysub::apy a = vodorir_blocks(n_core, n_young, 20000.0, 1.0);
    bench::timed(state, [&] {
        dense::blas::syrk('L', 'N', n_core, n_young, -1.0, a.Gpy.data().data(), n_core, 1.0, a.Gpp.data().data(),
                          n_core);
        dense::blas::potrf('L', n_core, a.Gpp.data().data(), n_core);
    });
}
GENOMIC_ONCE_BENCHMARK(BM_syrk_potrf);

// ---- Products and solves ---------------------------------------------------------

void BM_l_times_apyg(benchmark::State& state) {
    const apysub::apy a = vodorir_factor(n_core, n_young);
    dense::matrix<double> X = vodorir_columns(a.nGen, state.range(0));
    bench::timed(state, [&] { vodorir::L_times_matrix_ApyG(a, X); });
}
GENOMIC_ONCE_BENCHMARK(BM_l_times_apyg)->Arg(64);

void BM_l_times_apyg_orig(benchmark::State& state) {
    const apysub::apy a = vodorir_factor(n_core, n_young);
    dense::matrix<double> X = vodorir_columns(a.nGen, state.range(0));
    bench::timed(state, [&] { vodorir::L_times_matrix_ApyG_orig(a, X); });
}
GENOMIC_ONCE_BENCHMARK(BM_l_times_apyg_orig)->Arg(64);

void BM_trmm_gemm(benchmark::State& state) {
    const apysub::apy a = vodorir_factor(n_core, n_young);
    dense::matrix<double> X = vodorir_columns(a.nGen, state.range(0));
    const std::int64_t k = X.cols(), ld = X.ld();
    bench::timed(state, [&] {
        dense::blas::gemm('T', 'N', n_young, k, n_core, 1.0, a.Gpy.data().data(), n_core, X.data(), ld, 1.0,
                          X.data() + n_core, ld);
        dense::blas::trmm('L', 'L', 'N', 'N', n_core, k, 1.0, a.Gpp.data().data(), n_core, X.data(), ld);
    });
}
GENOMIC_ONCE_BENCHMARK(BM_trmm_gemm)->Arg(64);

void BM_lti_times_apygi(benchmark::State& state) {
    const apysub::apy a = vodorir_factor(n_core, n_young);
    dense::matrix<double> X = vodorir_columns(a.nGen, state.range(0));
    bench::timed(state, [&] { vodorir::Lti_times_matrix_ApyGi(a, X); });
}
GENOMIC_ONCE_BENCHMARK(BM_lti_times_apygi)->Arg(64);

void BM_lti_times_apygi_orig(benchmark::State& state) {
    const apysub::apy a = vodorir_factor(n_core, n_young);
    dense::matrix<double> X = vodorir_columns(a.nGen, state.range(0));
    bench::timed(state, [&] { vodorir::Lti_times_matrix_ApyGi_orig(a, X); });
}
GENOMIC_ONCE_BENCHMARK(BM_lti_times_apygi_orig)->Arg(64);

void BM_trsm_gemm(benchmark::State& state) {
    const apysub::apy a = vodorir_factor(n_core, n_young);
    dense::matrix<double> X = vodorir_columns(a.nGen, state.range(0));
    const std::int64_t k = X.cols(), ld = X.ld();
    bench::timed(state, [&] {
        dense::blas::trsm('L', 'L', 'T', 'N', n_core, k, 1.0, a.Gpp.data().data(), n_core, X.data() + n_young, ld);
        dense::blas::gemm('T', 'N', n_young, k, n_core, -1.0, a.Gpy.data().data(), n_core, X.data() + n_young, ld, 1.0,
                          X.data(), ld);
    });
}
GENOMIC_ONCE_BENCHMARK(BM_trsm_gemm)->Arg(64);

// ---- Sampling from H --------------------------------------------------------------

// The whole simulated pedigree as a sub-pedigree listing its youngest
// animals, with inbreeding, and the components of the A22-inverse.
struct h_sampling_setup {
    std::vector<pedigreesub::parents> ped = pedigreesub::bench::simulated_pedigree(n_animals);
    std::vector<std::int32_t> ids = std::vector<std::int32_t>(static_cast<std::size_t>(n_genotyped));
    pedigreesub::subp sp;
    a22matrix::a22ic ic;

    h_sampling_setup() {
        std::iota(ids.begin(), ids.end(), n_animals - n_genotyped + 1);
        const std::vector<double> F(static_cast<std::size_t>(n_animals) + 1, 0.0);
        pedigreesub::extract_subp(ids, ped, F, sp, false, true);
        std::int32_t info = 0;
        pedigreesub::compute_subp_inbreeding(sp, info);
        const console_capture quiet;
        a22matrix::compute_a22_inverse_components(sp, ic);
    }
};

void BM_draw_bv_from_h(benchmark::State& state) {
    const h_sampling_setup setup;
    const apysub::apy factor = vodorir_factor(n_genotyped / 20, n_genotyped - n_genotyped / 20);
    dense::matrix<double> U = vodorir_columns(n_animals, n_samples);
    dense::matrix<double> U2 = vodorir_columns(n_genotyped, n_samples);
    const auto t0 = vodorir_clock::now();
    vodorir::Lti_times_matrix_ApyGi_orig(factor, U2);
    state.counters["genomic_s"] = std::chrono::duration<double>(vodorir_clock::now() - t0).count();
    bench::timed(state, [&] { vodorir::draw_bv_from_H(setup.sp, setup.ic, U, {nullptr, nullptr, &factor}); });
}
GENOMIC_ONCE_BENCHMARK(BM_draw_bv_from_h);

#ifdef TALLIX_WITH_CHOLMOD
void BM_colleau_cholmod(benchmark::State& state) {
    const h_sampling_setup setup;
    const sparsem::sparse_ija& ai11 = setup.ic.Ai11;
    cholmod_common cm;
    cholmod_start(&cm);
    const std::int64_t n = ai11.n, nnz = ai11.ia[static_cast<std::size_t>(n)] - 1;
    // The upper triangle by rows is the lower triangle by columns.
    cholmod_sparse* A = cholmod_allocate_sparse(n, n, nnz, 1, 1, -1, CHOLMOD_REAL, &cm);
    auto* p = static_cast<int*>(A->p);
    auto* i = static_cast<int*>(A->i);
    auto* x = static_cast<double*>(A->x);
    for (std::int64_t k = 0; k <= n; ++k) p[k] = ai11.ia[static_cast<std::size_t>(k)] - 1;
    for (std::int64_t k = 0; k < nnz; ++k) {
        i[k] = ai11.ja[static_cast<std::size_t>(k)] - 1;
        x[k] = ai11.a[static_cast<std::size_t>(k)];
    }
    cholmod_factor* L = cholmod_analyze(A, &cm);
    cholmod_factorize(A, L, &cm);
    cholmod_dense* B = cholmod_ones(n, n_samples, CHOLMOD_REAL, &cm);

    const pedigreesub::pedigree_ref rped = std::span(setup.sp.rped).first(static_cast<std::size_t>(setup.sp.nsub) + 1);
    std::vector<double> xv(static_cast<std::size_t>(setup.sp.nsub) + 1), y(xv.size()), w(xv.size());
    for (std::size_t k = 0; k < xv.size(); ++k) xv[k] = spread(static_cast<std::int64_t>(k), 3);
    bench::timed(state, [&] {
        for (std::int32_t s = 0; s < n_samples; ++s)
            pedigreesub::nrm_times_vector(setup.sp.nsub, rped, setup.sp.rf, y, xv, w);
        cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, &cm);
        cholmod_free_dense(&X, &cm);
    });
    state.counters["Ai11_order"] = static_cast<double>(n);
    cholmod_free_dense(&B, &cm);
    cholmod_free_factor(&L, &cm);
    cholmod_free_sparse(&A, &cm);
    cholmod_finish(&cm);
}
GENOMIC_ONCE_BENCHMARK(BM_colleau_cholmod);
#endif

}  // namespace

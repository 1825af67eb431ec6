// The T factor, the principal components of G and the spectrum of Z'Z beside
// their LAPACK floors on the same data and threads. Sizes (defaults in
// brackets): TALLIX_GRM_SNPS [5000], TALLIX_GRM_ANIMALS [2500] for the T
// factor and the spectrum, TALLIX_GRM_PCA [4000] for the order of G. Run in a
// scratch directory: the routines write their files in the working directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/blas_lapack.h"
#include "genomic_state/genomic.h"
#include "genomic/grm/diagnostics.h"
#include "platform/console.h"

namespace {

using namespace tallix;
using namespace tallix::genomic;

// Reads a size from the environment as a 64-bit count; when the variable is unset the fallback is
// used, and text that is not a number reads as 0.
std::int64_t grm_size(const char* variable, std::int64_t fallback) {
    const char* text = std::getenv(variable);
    return text ? std::atoll(text) : fallback;
}

// Centred genotypes 0, 1, 2 minus twice a frequency per marker.
dense::matrix<double> centred_genotypes(std::int64_t rows, std::int64_t cols) {
    // Rows are markers and columns animals. The fixed seed gives the same Z on every run and in
    // every benchmark that builds it, so each routine and its floor see identical data.
    dense::matrix<double> Z(rows, cols);
    std::mt19937_64 engine(48);
    std::uniform_real_distribution<double> frequency(0.05, 0.95);
    std::vector<double> p(static_cast<std::size_t>(rows));
    for (double& f : p) f = frequency(engine);
    for (std::int64_t j = 0; j < cols; ++j)
        for (std::int64_t i = 0; i < rows; ++i) {
            const double f = p[static_cast<std::size_t>(i)];
            // A code of 0, 1 or 2 is drawn per cell from the marker's frequency; e.g. f = 0.3 and
            // code 1 give 1 - 0.6 = 0.4.
            const int code = std::binomial_distribution<int>(2, f)(engine);
            Z(i, j) = code - 2.0 * f;
        }
    return Z;
}

// G = Z'Z / (number of markers) + 0.01 I from a genotype set of n animals.
sparsem::densem pca_g(std::int64_t n) {
    // Twice as many markers as animals, so Z is 2n x n and Z'Z by GEMM with 'T' is the n x n
    // product, scaled by 1/(2n).
    const dense::matrix<double> Z = centred_genotypes(2 * n, n);
    sparsem::densem G;
    G.n = static_cast<std::int32_t>(n);
    G.a.assign(static_cast<std::size_t>(n * n), 0.0);
    dense::blas::gemm('T', 'N', n, n, Z.rows(), 1.0 / static_cast<double>(Z.rows()), Z.data(), Z.ld(), Z.data(),
                      Z.ld(), 0.0, G.a.data(), n);
    // Index i*n+i is the diagonal in either storage order, so the 0.01 shift lands on G(i,i).
    for (std::int64_t i = 0; i < n; ++i) G.a[static_cast<std::size_t>(i * n + i)] += 0.01;
    return G;
}

// Resets the genomic state and installs Z as markers x animals, so nsnp is its row count and nGen
// its column count.
void set_t_factor_genotypes() {
    reset_genomic_module_state();
    genomic_genotypes& geno = genomic_geno();
    geno.Z = centred_genotypes(grm_size("TALLIX_GRM_SNPS", 5000), grm_size("TALLIX_GRM_ANIMALS", 2500));
    geno.nsnp = static_cast<std::int32_t>(geno.Z.rows());
    geno.nGen = static_cast<std::int32_t>(geno.Z.cols());
    genomic_opts().transpose_markers = true;
    // The floor below takes alpha/gamma = 0.95/0.05 = 19 as the DSYRK scale, with beta 0.
    genomic_opts().alpha = 0.95;
    genomic_opts().gamma = 0.05;
    genomic_opts().beta = 0.0;
}

// Times CREATET into the module's T, built from the genomic Z installed above; the counters are
// set after timing.
void BM_createt_identity(benchmark::State& state) {
    set_t_factor_genotypes();
    for (auto _ : state) {
        console_capture quiet;
        CREATET(genomic_mats().T);
    }
    state.counters["snps"] = genomic_geno().nsnp;
    state.counters["animals"] = genomic_geno().nGen;
}

// DSYRK + DPOTRF + DTRTRI + DTRMM of the same sizes.
void BM_createt_floor(benchmark::State& state) {
    set_t_factor_genotypes();
    const dense::matrix<double>& Z = genomic_geno().Z;
    const int m = static_cast<int>(Z.rows()), n = static_cast<int>(Z.cols());
    for (auto _ : state) {
        dense::matrix<double> W(m, m);
        // W starts as the identity so that the DSYRK below, with beta 1, builds I + 19 ZZ' in its
        // lower triangle (markers x markers).
        for (int i = 0; i < m; ++i) W(i, i) = 1.0;
        dense::blas::syrk('L', 'N', m, n, 0.95 / 0.05, Z.data(), m, 1.0, W.data(), m);
        int info = 0;
        const char lower = 'L', diag = 'N', side = 'L', trans = 'N';
        // Cholesky of W, then the inverse of its lower factor L in place.
        dpotrf_(&lower, &m, W.data(), &m, &info, 1);
        dtrtri_(&lower, &diag, &m, W.data(), &m, &info, 1, 1);
        // T is a copy so that DTRMM, which overwrites its right-hand matrix with L^-1 Z, leaves
        // the shared genomic Z unchanged for later iterations and benchmarks.
        dense::matrix<double> T = Z;
        const double scale = 1.0;
        dtrmm_(&side, &lower, &trans, &diag, &m, &n, &scale, W.data(), &m, T.data(), &m, 1, 1, 1, 1);
        benchmark::DoNotOptimize(T.data());
    }
}

void BM_pca(benchmark::State& state) {
    reset_genomic_module_state();
    const sparsem::densem G = pca_g(grm_size("TALLIX_GRM_PCA", 4000));
    // nGen is set to the order of G in the reset state before calculate_pca runs.
    genomic_geno().nGen = G.n;
    for (auto _ : state) {
        console_capture quiet;
        calculate_pca(G, false);
    }
    state.counters["n"] = G.n;
}

// DSYEVR of the six largest pairs of the same G.
void BM_pca_floor(benchmark::State& state) {
    const sparsem::densem G = pca_g(grm_size("TALLIX_GRM_PCA", 4000));
    // DSYEVR numbers eigenvalues in ascending order from 1, so il = n-5 to iu = n selects the six
    // largest; for n = 4000 that is 3995 to 4000.
    const int n = G.n, il = n - 5, iu = n;
    const char jobz = 'V', range = 'I', uplo = 'U';
    const double vl = 0.0, vu = 0.0, abstol = 0.0;
    for (auto _ : state) {
        // A is copied from G inside the loop because DSYEVR destroys its input; Zv holds six
        // eigenvectors of length n and isuppz two entries per vector.
        std::vector<double> A(G.a.begin(), G.a.end()), w(static_cast<std::size_t>(n)), Zv(static_cast<std::size_t>(n) * 6);
        std::vector<int> isuppz(12);
        int found = 0, info = 0, lwork = -1, liwork = -1, iwork_size = 0;
        double work_size = 0.0;
        // The first call, with lwork and liwork at -1, only reports the optimal workspace sizes,
        // which size work and iwork for the real call.
        dsyevr_(&jobz, &range, &uplo, &n, A.data(), &n, &vl, &vu, &il, &iu, &abstol, &found, w.data(), Zv.data(), &n,
                isuppz.data(), &work_size, &lwork, &iwork_size, &liwork, &info, 1, 1, 1);
        lwork = static_cast<int>(work_size);
        liwork = iwork_size;
        std::vector<double> work(static_cast<std::size_t>(lwork));
        std::vector<int> iwork(static_cast<std::size_t>(liwork));
        dsyevr_(&jobz, &range, &uplo, &n, A.data(), &n, &vl, &vu, &il, &iu, &abstol, &found, w.data(), Zv.data(), &n,
                isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1, 1);
        benchmark::DoNotOptimize(w.data());
    }
}

void BM_snp_eigen(benchmark::State& state) {
    set_t_factor_genotypes();
    for (auto _ : state) {
        console_capture quiet;
        snp_eigen_zz(genomic_geno().Z, true);
    }
}

// DSYRK + DSYEV (values only) of the same Z.
void BM_snp_eigen_floor(benchmark::State& state) {
    set_t_factor_genotypes();
    const dense::matrix<double>& Z = genomic_geno().Z;
    const int m = static_cast<int>(Z.rows()), n = static_cast<int>(Z.cols());
    for (auto _ : state) {
        // C is markers x markers; with beta 0 DSYRK overwrites its lower triangle, which DSYEV
        // then reads with uplo 'L'.
        std::vector<double> C(static_cast<std::size_t>(m) * m), w(static_cast<std::size_t>(m));
        dense::blas::syrk('L', 'N', m, n, 1.0, Z.data(), m, 0.0, C.data(), m);
        const char jobz = 'N', uplo = 'L';
        int info = 0, lwork = -1;
        double work_size = 0.0;
        // Workspace query first (lwork -1), then eigenvalues only, since jobz is 'N'.
        dsyev_(&jobz, &uplo, &m, C.data(), &m, w.data(), &work_size, &lwork, &info, 1, 1);
        lwork = static_cast<int>(work_size);
        std::vector<double> work(static_cast<std::size_t>(lwork));
        dsyev_(&jobz, &uplo, &m, C.data(), &m, w.data(), work.data(), &lwork, &info, 1, 1);
        benchmark::DoNotOptimize(w.data());
    }
}

// One iteration each in milliseconds: each run builds its data once before the timed loop.
BENCHMARK(BM_createt_identity)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_createt_floor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_pca)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_pca_floor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_snp_eigen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_snp_eigen_floor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

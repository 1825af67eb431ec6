// LAPACK interfaces: DSYEV and DGESVD with workspace, failure line and
// timing line; DPOTRF and DTRTRI passed through.
#include "dense/lapack_interfaces.h"

#include <algorithm>

#include "dense/blas_lapack.h"
#include "dense/blas_timing.h"
#include "dense/detail.h"
#include "dense/lapack90.h"
#include "dense/maths_kernel.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"

namespace tallix::dense {

void INTERFACE_LAPACK_DSYEV(char jobz, char uplo, std::int32_t n, double* a, std::int32_t lda, double* w,
                            std::int32_t& info) {
    const std::int32_t omp_threads = thread_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double start = wall_seconds();
    double query = 0.0;
    const int minus_one = -1;
    dsyev_(&jobz, &uplo, &n, a, &lda, w, &query, &minus_one, &info, 1, 1);
    detail::workspace<double> work;
    if (!work.reserve(static_cast<std::int64_t>(query), std::max(1, 3 * n - 1)))
        lapack90_error_report(-200, "INTERFACE_LAPACK_DSYEV");
    const int lwork = static_cast<int>(work.size());
    dsyev_(&jobz, &uplo, &n, a, &lda, w, work.data(), &lwork, &info, 1, 1);
    if (info != 0) print("   Eigenvalues were not calculated; DSYEV finished with an error=", info);
    print_timing_line(" Eigenvalue Decomposition DSYEV LAPACK MKL #threads=", mkl_threads, omp_threads,
                      wall_seconds() - start);
}

void INTERFACE_LAPACK_DGESVD(char jobu, char jobvt, std::int32_t m, std::int32_t n, double* a, std::int32_t lda,
                             double* s, double* u, std::int32_t ldu, double* vt, std::int32_t ldvt,
                             std::int32_t& info) {
    const std::int32_t omp_threads = thread_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double start = wall_seconds();
    double query = 0.0;
    const int minus_one = -1;
    dgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, &query, &minus_one, &info, 1, 1);
    const auto optimal = static_cast<std::int32_t>(query);
    print("   DGESVD: memory needed=", optimal);
    const std::int32_t small = std::min(m, n), large = std::max(m, n);
    detail::workspace<double> work;
    if (!work.reserve(optimal, std::max({1, 3 * small + large, 5 * small})))
        lapack90_error_report(-200, "INTERFACE_LAPACK_DGESVD");
    const int lwork = static_cast<int>(work.size());
    dgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work.data(), &lwork, &info, 1, 1);
    if (info != 0) print("   Singular values were not calculated; DGESV finished with an error=", info);
    print_timing_line("    Singular Value Decomposition DGESV LAPACK MKL #threads=", mkl_threads, omp_threads,
                      wall_seconds() - start);
}

void INTERFACE_BLAS_DPOTRF(char uplo, std::int32_t n, double* a, std::int32_t lda, std::int32_t& info) {
    thread_team_size();
    dpotrf_(&uplo, &n, a, &lda, &info, 1);
}

void INTERFACE_BLAS_DTRTRI(char uplo, char diag, std::int32_t n, double* a, std::int32_t lda, std::int32_t& info) {
    thread_team_size();
    dtrtri_(&uplo, &diag, &n, a, &lda, &info, 1, 1);
}

}  // namespace tallix::dense

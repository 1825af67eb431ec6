// LAPACK interfaces: DSYEV and DGESVD with workspace, failure line and
// timing line; DPOTRF and DTRTRI passed through.
#include "dense/lapack_interfaces.h"

#include <algorithm>

#include "dense/blas_calls.h"
#include "dense/blas_timing.h"
#include "dense/detail.h"
#include "dense/lapack90.h"
#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"

namespace tallix::dense {

// Runs DSYEV twice: a query with lwork -1 that writes the optimal workspace size into `query`,
// then the real call. `info` ends as the second call's code, so the query's code never reaches the
// caller.
void INTERFACE_LAPACK_DSYEV(char jobz, char uplo, std::int32_t n, double* a, std::int32_t lda, double* w,
                            std::int32_t& info) {
    // Both thread counts are read before the clock starts and go unchanged into the timing line.
    const std::int32_t omp_threads = default_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double start = wall_seconds();
    double query = 0.0;
    info = blas::syev(jobz, uplo, n, a, lda, w, &query, -1);
    detail::workspace<double> work;
    // Falls back to the minimal size 3n-1, at least 1 (n = 1 gives 2). With no info pointer
    // passed, the -200 report only prints its warning block and returns.
    if (!work.reserve(static_cast<std::int64_t>(query), std::max(1, 3 * n - 1)))
        lapack90_error_report(-200, "INTERFACE_LAPACK_DSYEV");
    info = blas::syev(jobz, uplo, n, a, lda, w, work.data(), work.size());
    if (info != 0) print("   Eigenvalues were not calculated; DSYEV finished with an error=", info);
    print_timing_line(" Eigenvalue Decomposition DSYEV LAPACK MKL #threads=", mkl_threads, omp_threads,
                      wall_seconds() - start);
}

// Uses the same query-then-call pattern as DSYEV, and the optimal size is also printed before any
// allocation.
void INTERFACE_LAPACK_DGESVD(char jobu, char jobvt, std::int32_t m, std::int32_t n, double* a, std::int32_t lda,
                             double* s, double* u, std::int32_t ldu, double* vt, std::int32_t ldvt,
                             std::int32_t& info) {
    const std::int32_t omp_threads = default_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double start = wall_seconds();
    double query = 0.0;
    info = blas::gesvd(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, &query, -1);
    const auto optimal = static_cast<std::int32_t>(query);
    print("   DGESVD: memory needed=", optimal);
    const std::int32_t small = std::min(m, n), large = std::max(m, n);
    detail::workspace<double> work;
    // The minimal size is the largest of 1, 3·min+max and 5·min; for m = 100, n = 40 that is
    // max(1, 220, 200) = 220.
    if (!work.reserve(optimal, std::max({1, 3 * small + large, 5 * small})))
        lapack90_error_report(-200, "INTERFACE_LAPACK_DGESVD");
    info = blas::gesvd(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work.data(), work.size());
    if (info != 0) print("   Singular values were not calculated; DGESV finished with an error=", info);
    print_timing_line("    Singular Value Decomposition DGESV LAPACK MKL #threads=", mkl_threads, omp_threads,
                      wall_seconds() - start);
}

// These are pass-throughs with no message, timing or stop; LAPACK's code lands in info unchanged.
void INTERFACE_BLAS_DPOTRF(char uplo, std::int32_t n, double* a, std::int32_t lda, std::int32_t& info) {
    info = blas::potrf(uplo, n, a, lda);
}

void INTERFACE_BLAS_DTRTRI(char uplo, char diag, std::int32_t n, double* a, std::int32_t lda, std::int32_t& info) {
    info = blas::trtri(uplo, diag, n, a, lda);
}

}  // namespace tallix::dense

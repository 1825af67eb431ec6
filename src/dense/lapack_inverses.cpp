// Cholesky, LU and packed inverses and the eigen-decomposition through LAPACK.
#include "dense/lapack_inverses.h"

#include <cmath>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/blas_timing.h"
#include "dense/detail.h"
#include "dense/lapack90.h"
#include "dense/maths_kernel.h"
#include "dense/packed.h"
#include "dense/thread_rule.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::dense {

namespace {

// The shared body of GETINVERSE and BLASINVERSESYM; returns ln det A when
// asked to form it.
double cholesky_inverse(std::span<double> a, std::int32_t n, bool form_log_det) {
    // The length of A is checked against n·n before LAPACK sees it.
    detail::require_length("GETINVERSE", "A", static_cast<std::int64_t>(a.size()), std::int64_t{n} * n);
    // Every call of this wrapper shares the timing state; thread counts are stored only when
    // call_count is 1, and those stored values are printed on later calls.
    blas_timing_state& state = timing_state(timed_wrapper::lapack_inverse);
    if (state.call_count == 1) state.record_threads();
    // The clock is read only when the line will be printed; end_call runs after the line, so
    // print_on as read here governs both.
    const double start = state.print_on ? wall_seconds() : 0.0;

    const std::int64_t lda = detail::ld_of(n);
    // DPOTRF writes L with A = L·L' into the lower triangle; any non-zero code, from a failed
    // leading minor or a bad argument, stops.
    std::int32_t info = blas::potrf('L', n, a.data(), lda);
    if (info != 0) stop(free_line_of("Matrix not positive-definte - info", info));
    double log_det = 0.0;
    if (form_log_det) {
        // det A is the product of the L(i,i)², so summing ln L(i,i)² gives ln det A; for A =
        // diag(4, 9), L = diag(2, 3) and ln 4 + ln 9 = ln 36.
        for (std::int64_t i = 0; i < n; ++i) {
            const double lii = a[i + i * n];
            log_det += std::log(lii * lii);
        }
    }
    // DPOTRI forms the inverse from L into the lower triangle only; the mirror then fills the
    // upper one, so callers see a full symmetric matrix.
    info = blas::potri('L', n, a.data(), lda);
    if (info != 0) stop(free_line_of("Matrix not positive-definte - info", info));
    mirror_lower_to_upper(matrix_ref<double>(a.data(), n, n, lda));
    const double end = wall_seconds();

    if (state.print_on)
        print_timing_line("    Inverse LAPACK MKL dpotrf/i  #threads=", state.mkl_threads, state.omp_threads,
                          end - start);
    state.end_call(2);
    return log_det;
}

// LAPACK's optimal workspace size from the first element of a query.
std::int64_t optimal_size(double first_work_element) { return static_cast<std::int64_t>(first_work_element); }

}  // namespace

// Always forms the log-determinant but stores it only when a pointer is given.
void GETINVERSE(std::span<double> a, std::int32_t n, double /*tolerance*/, std::int32_t& rank, double* log_det) {
    const double sum = cholesky_inverse(a, n, true);
    rank = 0;
    if (log_det) *log_det = sum;
}

// Skips the n logarithms when no log-determinant is wanted.
void BLASINVERSESYM(std::span<double> a, std::int32_t n, double* log_det) {
    const double sum = cholesky_inverse(a, n, log_det != nullptr);
    if (log_det) *log_det = sum;
}

void BLASINVERSE(std::span<double> a, std::int32_t n) {
    detail::require_length("BLASINVERSE", "A", static_cast<std::int64_t>(a.size()), std::int64_t{n} * n);
    const std::int32_t omp_threads = default_team_size();
    print("   Inverse LAPACK MKL #threads=", mkl_max_threads(), omp_threads);
    // ipiv has at least one element, so its data pointer is usable when n is 0.
    std::vector<int> ipiv(static_cast<std::size_t>(std::max(1, n)));
    const std::int64_t lda = detail::ld_of(n);
    if (blas::getrf(n, n, a.data(), lda, ipiv.data()) != 0) stop(free_line_of("wrong inverse from blas"));
    double query = 0.0;
    // Another workspace query: DGETRI's optimal size lands in query, the fallback is n (at least
    // 1), and a shortfall only warns.
    if (blas::getri(n, a.data(), lda, ipiv.data(), &query, -1) != 0) stop(free_line_of("wrong inverse from blas"));
    detail::workspace<double> work;
    if (!work.reserve(optimal_size(query), std::max(1, n))) lapack90_error_report(-200, "BLASINVERSE");
    blas::getri(n, a.data(), lda, ipiv.data(), work.data(), work.size());
}

void BLASINVERSESYMP(std::span<double> p, std::int32_t n) {
    detail::require_length("BLASINVERSESYMP", "P", static_cast<std::int64_t>(p.size()), packed_length(n));
    const std::int32_t omp_threads = default_team_size();
    print("Inverse LAPACK MKL #threads=", omp_threads, mkl_max_threads());
    // The factor and the inverse both work on the lower packed form, and the result stays packed
    // in P; a non-zero code from either step stops.
    if (blas::pptrf('L', n, p.data()) != 0) stop(free_line_of("error in inverse"));
    if (blas::pptri('L', n, p.data()) != 0) stop(free_line_of("error in inverse"));
}

// Eigenvalues go ascending into W and eigenvectors overwrite A column by column, from the upper
// triangle; a failure prints a line without stopping.
void MYEIGEN(std::span<double> a, std::span<double> w, std::int32_t n) {
    detail::require_length("MYEIGEN", "A", static_cast<std::int64_t>(a.size()), std::int64_t{n} * n);
    detail::require_length("MYEIGEN", "W", static_cast<std::int64_t>(w.size()), n);
    const std::int32_t omp_threads = default_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double start = wall_seconds();
    const std::int64_t lda = detail::ld_of(n);
    double query = 0.0;
    blas::syev('V', 'U', n, a.data(), lda, w.data(), &query, -1);
    detail::workspace<double> work;
    if (!work.reserve(optimal_size(query), std::max(1, 3 * n - 1))) lapack90_error_report(-200, "MYEIGEN");
    const std::int32_t info = blas::syev('V', 'U', n, a.data(), lda, w.data(), work.data(), work.size());
    if (info != 0) print("   Eigenvalues were not calculated; DSYEV finished with an error=", info);
    print_timing_line(" Eigenvalue Decomposition DSYEV LAPACK MKL #threads=", mkl_threads, omp_threads,
                      wall_seconds() - start);
}

}  // namespace tallix::dense

// Timed BLAS product wrappers: genotype cross-products, general products
// and the matrix-vector products of iterative solvers.
#include "dense/blas_wrappers.h"

#include <algorithm>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/blas_timing.h"
#include "dense/detail.h"
#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "platform/clocks.h"

namespace tallix::dense {

namespace {

// C (n x n) += op(A)·op(A)' with the genotype matrix in either layout.
void genotype_product(char transa, char transb, std::span<double> c, std::span<const double> a, std::int32_t n,
                      std::int32_t k, std::int64_t lda) {
    // A is checked for n*k elements in either layout, and the sizes are widened to 64 bits before
    // multiplying.
    detail::require_length("MMP", "C", static_cast<std::int64_t>(c.size()), std::int64_t{n} * n);
    detail::require_length("MMP", "A", static_cast<std::int64_t>(a.size()), std::int64_t{n} * k);
    // Both operands are the same array, so they share one leading dimension. MMP passes n (A n x
    // k, 'n','t') and MMP_MP passes k (A k x n, 't','n'). Beta 1 adds to C.
    const std::int64_t ld = detail::ld_of(lda);
    blas::gemm(transa, transb, n, n, k, 1.0, a.data(), ld, a.data(), ld, 1.0, c.data(), detail::ld_of(n));
}

// gemv and symv write straight into y. The two column kinds treat x and y as n x 1 matrices for
// gemm and symm.
enum class mv_kind { gemv, symv, gemm_column, symm_column };

// The MYMULT family: one state per member, set up on the first call.
void timed_matvec(timed_wrapper which, mv_kind kind, std::string_view label, std::span<const double> a,
                  std::span<const double> x, std::int32_t n, std::span<double> y, bool verbose) {
    blas_timing_state& state = timing_state(which);
    // Thread counts are read only on the first call, while call_count is still 1, and are reused
    // in every later report line.
    if (state.call_count == 1) state.record_threads();
    // One non-verbose call is enough. end_call never sets print_on back, so the wrapper stays
    // silent from then on.
    if (!verbose) state.print_on = false;
    // A negative n counts as 0 in the length checks, so empty spans pass.
    const std::int64_t nn = std::max<std::int32_t>(n, 0);
    detail::require_length("MYMULT", "A", static_cast<std::int64_t>(a.size()), nn * nn);
    detail::require_length("MYMULT", "x", static_cast<std::int64_t>(x.size()), nn);
    detail::require_length("MYMULT", "y", static_cast<std::int64_t>(y.size()), nn);

    const bool column = kind == mv_kind::gemm_column || kind == mv_kind::symm_column;
    std::vector<double> w1, w2;
    // The column kinds copy x into w1 and sum into a zeroed w2, which lets y be x. The vector
    // kinds zero y because gemv and symv run with beta 1 and add into it.
    if (n > 0) {
        if (column) {
            w1.assign(x.begin(), x.begin() + nn);
            w2.assign(static_cast<std::size_t>(nn), 0.0);
        } else {
            std::fill_n(y.begin(), nn, 0.0);
        }
    }
    // The clock is read only when a line will be printed.
    const double t0 = state.print_on ? wall_seconds() : 0.0;
    const std::int64_t lda = detail::ld_of(n);
    switch (kind) {
        case mv_kind::gemv: blas::gemv('n', n, n, 1.0, a.data(), lda, x.data(), 1, 1.0, y.data(), 1); break;
        case mv_kind::symv: blas::symv('U', n, 1.0, a.data(), lda, x.data(), 1, 1.0, y.data(), 1); break;
        case mv_kind::gemm_column:
            // w1 and w2 are n x 1 with leading dimension lda, and beta 1 adds into the zeroed w2.
            blas::gemm('n', 'n', n, 1, n, 1.0, a.data(), lda, w1.data(), lda, 1.0, w2.data(), lda);
            break;
        case mv_kind::symm_column:
            // 'L','U' puts A on the left and reads only its upper triangle.
            blas::symm('L', 'U', n, 1, 1.0, a.data(), lda, w1.data(), lda, 1.0, w2.data(), lda);
            break;
    }
    if (state.print_on) print_timing_line(label, state.mkl_threads, state.omp_threads, wall_seconds() - t0);
    // This runs after the report line. With limit 50, the first 51 calls of each wrapper can
    // print.
    state.end_call(50);
    // The result reaches y only here. With n <= 0 the work vectors are empty and y is left
    // untouched.
    if (column && n > 0) std::copy(w2.begin(), w2.end(), y.begin());
}

}  // namespace

void MMP(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k) {
    // The counts are read before t0, so reading them is not included in the reported seconds.
    const std::int32_t omp_threads = default_team_size();
    const std::int32_t mkl_threads = mkl_max_threads();
    const double t0 = wall_seconds();
    // A is n x k with one animal per row, giving C += A·A' with leading dimension n.
    genotype_product('n', 't', c, a, n, k, n);
    print_timing_line("    Dgemm MKL #threads= ", mkl_threads, omp_threads, wall_seconds() - t0);
}

void MMP_MP(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k) {
    // A is k x n with one animal per column, giving C += A'·A with leading dimension k. There is
    // no timing and no report.
    genotype_product('t', 'n', c, a, n, k, k);
}

void INTERFACE_BLAS_DGEMM(char transa, char transb, std::int32_t m, std::int32_t n, std::int32_t k, double alpha,
                          const double* a, std::int32_t lda, const double* b, std::int32_t ldb, double beta,
                          double* c, std::int32_t ldc) {
    // The arguments pass through unchanged. Raw pointers carry no size, so nothing is checked.
    blas::gemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void mult_ab_dgemm(std::int32_t m, std::int32_t n, std::int32_t k, std::span<const double> a,
                   std::span<const double> b, std::span<double> c) {
    detail::require_length("mult_ab_dgemm", "A", static_cast<std::int64_t>(a.size()), std::int64_t{m} * k);
    detail::require_length("mult_ab_dgemm", "B", static_cast<std::int64_t>(b.size()), std::int64_t{k} * n);
    detail::require_length("mult_ab_dgemm", "C", static_cast<std::int64_t>(c.size()), std::int64_t{m} * n);
    // Beta 0 overwrites C. The leading dimensions are the row counts m, k and m, so all three
    // arrays are stored densely column by column.
    blas::gemm('n', 'n', m, n, k, 1.0, a.data(), detail::ld_of(m), b.data(), detail::ld_of(k), 0.0, c.data(),
               detail::ld_of(m));
}

void MYMULT(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y, bool verbose) {
    // Each wrapper has its own state slot, so each one's 51-call report budget and verbose switch
    // are independent of the others.
    timed_matvec(timed_wrapper::mymult, mv_kind::gemv, " Dgemv MKL #threads=", a, x, n, y, verbose);
}
void MYMULTSYMM(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y,
                bool verbose) {
    timed_matvec(timed_wrapper::mymultsymm, mv_kind::symv, " Dsymv MKL #threads=", a, x, n, y, verbose);
}
void MYMULT_MV(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y,
               bool verbose) {
    timed_matvec(timed_wrapper::mymult_mv, mv_kind::gemm_column, " Dgemm MKL #threads=", a, x, n, y, verbose);
}
void MYMULTSYMM_MV(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y,
                   bool verbose) {
    timed_matvec(timed_wrapper::mymultsymm_mv, mv_kind::symm_column, " Dsymm MKL #threads=", a, x, n, y, verbose);
}

}  // namespace tallix::dense

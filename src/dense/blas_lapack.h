// BLAS and LAPACK through their Fortran ABI: every routine the system calls,
// declared once. Arguments are passed by address; every character argument
// has a hidden length argument of type fortran_charlen at the end of the
// list, in the order of the character arguments. Integers are 32-bit (the
// library is built with LP64 integers); matrices are column-major.
//
// xerbla_ is the library's handler for illegal arguments. This system
// defines it (lapack90.cpp) so that such a report reaches the dense module's
// own reporter instead of the library's.
#pragma once

#include <cstddef>

namespace tallix::dense {
using fortran_charlen = std::size_t;
}

extern "C" {

using tallix::dense::fortran_charlen;

// ---- Error handler --------------------------------------------------------
void xerbla_(const char* srname, const int* info, fortran_charlen srname_len);

// ---- BLAS level 1 and 2 -----------------------------------------------------
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
// Computes y = alpha x + y over n elements, stepping through x and y by incx and incy.
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y, const int* incy);
// Scales x by alpha in place over n elements with stride incx.
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
// The single-precision dot product; the float overload of blas::dot calls it, and the result comes
// back as the function value.
float sdot_(const int* n, const float* x, const int* incx, const float* y, const int* incy);

// Computes y = alpha op(A) x + beta y, with op(A) = A for trans 'N' (x has n entries, y has m) and
// A' for 'T' (x has m, y has n); trans_len is the length of the trans string, 1 for a single
// character.
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy,
            fortran_charlen trans_len);
// The single-precision form of dgemv_, with the same argument order and hidden length.
void sgemv_(const char* trans, const int* m, const int* n, const float* alpha, const float* a, const int* lda,
            const float* x, const int* incx, const float* beta, float* y, const int* incy,
            fortran_charlen trans_len);
// Computes y = alpha A x + beta y for a symmetric A, reading only the triangle that uplo names.
void dsymv_(const char* uplo, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy,
            fortran_charlen uplo_len);
// Solves op(A) x = b in place, with x holding b on entry; diag 'U' treats the diagonal as ones and
// does not read it. The three hidden lengths follow the order uplo, trans, diag.
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a, const int* lda,
            double* x, const int* incx, fortran_charlen uplo_len, fortran_charlen trans_len,
            fortran_charlen diag_len);
// The single-precision form of dtrsv_.
void strsv_(const char* uplo, const char* trans, const char* diag, const int* n, const float* a, const int* lda,
            float* x, const int* incx, fortran_charlen uplo_len, fortran_charlen trans_len,
            fortran_charlen diag_len);

// ---- BLAS level 3 -----------------------------------------------------------
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, fortran_charlen transa_len, fortran_charlen transb_len);
// The single-precision form of dgemm_, called by the float overload of blas::gemm.
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const float* alpha,
            const float* a, const int* lda, const float* b, const int* ldb, const float* beta, float* c,
            const int* ldc, fortran_charlen transa_len, fortran_charlen transb_len);
// For side 'L' this computes C = alpha A B + beta C with A m x m; for 'R' it computes C = alpha B
// A + beta C with A n x n. This is why triangle_work picks the triangle size by side.
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc,
            fortran_charlen side_len, fortran_charlen uplo_len);
// Computes C = alpha A A' + beta C (trans 'N', A n x k) or alpha A' A + beta C (trans 'T', A k x
// n), updating only the uplo triangle of C.
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, fortran_charlen uplo_len,
            fortran_charlen trans_len);
// The single-precision form of dsyrk_.
void ssyrk_(const char* uplo, const char* trans, const int* n, const int* k, const float* alpha, const float* a,
            const int* lda, const float* beta, float* c, const int* ldc, fortran_charlen uplo_len,
            fortran_charlen trans_len);
// Solves op(A) X = alpha B (side 'L') or X op(A) = alpha B (side 'R') and overwrites B with X; it
// has four hidden lengths.
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb,
            fortran_charlen side_len, fortran_charlen uplo_len, fortran_charlen transa_len,
            fortran_charlen diag_len);
// The single-precision form of dtrsm_.
void strsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const float* alpha, const float* a, const int* lda, float* b, const int* ldb, fortran_charlen side_len,
            fortran_charlen uplo_len, fortran_charlen transa_len, fortran_charlen diag_len);
// Overwrites B with alpha op(A) B or alpha B op(A), by side.
void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb,
            fortran_charlen side_len, fortran_charlen uplo_len, fortran_charlen transa_len,
            fortran_charlen diag_len);

// ---- LAPACK: general matrices (LU) -------------------------------------------
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
            int* info);
// Takes no character argument and so no hidden length. ipiv receives 1-based row interchanges, and
// info > 0 means U(info, info) is exactly zero: the factors are complete but singular.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// Needs a and ipiv exactly as dgetrf_ left them; b is overwritten with the solution.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, fortran_charlen trans_len);
// Reads the factors and ipiv from dgetrf_; called with lwork -1, it only writes the optimal
// workspace size to work[0].
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info);

// ---- LAPACK: symmetric positive definite matrices (Cholesky) -----------------
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, fortran_charlen uplo_len);
// info > 0 means the leading minor of that order is not positive definite.
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, fortran_charlen uplo_len);
// Expects the Cholesky factor from dpotrf_ and writes the inverse into the same triangle only;
// info > 0 means a zero diagonal in the factor.
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, fortran_charlen uplo_len);
// The single-precision form of dpotri_.
void spotri_(const char* uplo, const int* n, float* a, const int* lda, int* info, fortran_charlen uplo_len);
// Solves A X = B with the factor from dpotrf_, overwriting b with X.
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
             const int* ldb, int* info, fortran_charlen uplo_len);
// Packed storage keeps the triangle column by column in n(n+1)/2 values. For upper, A(i, j) with i
// <= j sits at ap[i + j(j+1)/2] (0-based); n = 3 gives six values, with A(0, 2) at 3.
void dpptrf_(const char* uplo, const int* n, double* ap, int* info, fortran_charlen uplo_len);
// Inverts in the same packed layout, from the factor dpptrf_ left in ap.
void dpptri_(const char* uplo, const int* n, double* ap, int* info, fortran_charlen uplo_len);

// ---- LAPACK: triangular matrices --------------------------------------------
void dtrtri_(const char* uplo, const char* diag, const int* n, double* a, const int* lda, int* info,
             fortran_charlen uplo_len, fortran_charlen diag_len);
// Overwrites the stored triangle with U U' (upper) or L' L (lower); applied after dtrtri_ to a
// Cholesky factor, this gives the inverse of the original matrix.
void dlauum_(const char* uplo, const int* n, double* a, const int* lda, int* info, fortran_charlen uplo_len);

// ---- LAPACK: eigenvalues and singular values --------------------------------
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info, fortran_charlen jobz_len, fortran_charlen uplo_len);
// m returns the number of eigenvalues found, and isuppz needs 2 max(1, m) entries. lwork or liwork
// -1 asks only for the workspace sizes.
void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a, const int* lda,
             const double* vl, const double* vu, const int* il, const int* iu, const double* abstol, int* m, double* w,
             double* z, const int* ldz, int* isuppz, double* work, const int* lwork, int* iwork, const int* liwork,
             int* info, fortran_charlen jobz_len, fortran_charlen range_len, fortran_charlen uplo_len);
// The contents of a are destroyed on exit, unless jobu or jobvt is 'O', in which case the vectors
// are written over it.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info,
             fortran_charlen jobu_len, fortran_charlen jobvt_len);

}  // extern "C"

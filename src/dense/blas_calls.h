// The calls of the BLAS and LAPACK routines the library makes, overloaded by
// precision where both are used. Sizes come in as 64-bit counts and are
// narrowed to the library's 32-bit integers with a check; selectors are
// single characters. Every call runs on the threads the thread rule gives its
// work (dense/thread_rule.h): its flops, of the blocked kind for level-3 BLAS
// and the blocked LAPACK routines, of the level-2 kind for the routines that
// open a region per column.
#pragma once

#include <cstdint>

#include "dense/blas_lapack.h"
#include "dense/thread_rule.h"

namespace tallix::dense::blas {

// The 32-bit integer BLAS and LAPACK take; stops when n does not fit.
int to_int(std::int64_t n);

// Flops of the common shapes, in double precision (no overflow).
inline double cube(std::int64_t m, std::int64_t n, std::int64_t k) {
    return static_cast<double>(m) * static_cast<double>(n) * static_cast<double>(k);
}

inline void gemm(char ta, char tb, std::int64_t m, std::int64_t n, std::int64_t k, double alpha, const double* a,
                 std::int64_t lda, const double* b, std::int64_t ldb, double beta, double* c, std::int64_t ldc) {
    const int im = to_int(m), in = to_int(n), ik = to_int(k), ila = to_int(lda), ilb = to_int(ldb), ilc = to_int(ldc);
    const blas_work_scope scope(work_kind::blocked, 2.0 * cube(m, n, k));
    dgemm_(&ta, &tb, &im, &in, &ik, &alpha, a, &ila, b, &ilb, &beta, c, &ilc, 1, 1);
}
inline void gemm(char ta, char tb, std::int64_t m, std::int64_t n, std::int64_t k, float alpha, const float* a,
                 std::int64_t lda, const float* b, std::int64_t ldb, float beta, float* c, std::int64_t ldc) {
    const int im = to_int(m), in = to_int(n), ik = to_int(k), ila = to_int(lda), ilb = to_int(ldb), ilc = to_int(ldc);
    const blas_work_scope scope(work_kind::blocked, 2.0 * cube(m, n, k));
    sgemm_(&ta, &tb, &im, &in, &ik, &alpha, a, &ila, b, &ilb, &beta, c, &ilc, 1, 1);
}

inline void syrk(char uplo, char trans, std::int64_t n, std::int64_t k, double alpha, const double* a,
                 std::int64_t lda, double beta, double* c, std::int64_t ldc) {
    const int in = to_int(n), ik = to_int(k), ila = to_int(lda), ilc = to_int(ldc);
    const blas_work_scope scope(work_kind::blocked, cube(n, n, k));
    dsyrk_(&uplo, &trans, &in, &ik, &alpha, a, &ila, &beta, c, &ilc, 1, 1);
}
inline void syrk(char uplo, char trans, std::int64_t n, std::int64_t k, float alpha, const float* a,
                 std::int64_t lda, float beta, float* c, std::int64_t ldc) {
    const int in = to_int(n), ik = to_int(k), ila = to_int(lda), ilc = to_int(ldc);
    const blas_work_scope scope(work_kind::blocked, cube(n, n, k));
    ssyrk_(&uplo, &trans, &in, &ik, &alpha, a, &ila, &beta, c, &ilc, 1, 1);
}

// A triangular solve or product with B m x n: the triangle is m x m on the
// left, n x n on the right.
inline double triangle_work(char side, std::int64_t m, std::int64_t n) {
    return side == 'L' || side == 'l' ? cube(m, m, n) : cube(m, n, n);
}

inline void trsm(char side, char uplo, char ta, char diag, std::int64_t m, std::int64_t n, double alpha,
                 const double* a, std::int64_t lda, double* b, std::int64_t ldb) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb);
    const blas_work_scope scope(work_kind::blocked, triangle_work(side, m, n));
    dtrsm_(&side, &uplo, &ta, &diag, &im, &in, &alpha, a, &ila, b, &ilb, 1, 1, 1, 1);
}
inline void trsm(char side, char uplo, char ta, char diag, std::int64_t m, std::int64_t n, float alpha,
                 const float* a, std::int64_t lda, float* b, std::int64_t ldb) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb);
    const blas_work_scope scope(work_kind::blocked, triangle_work(side, m, n));
    strsm_(&side, &uplo, &ta, &diag, &im, &in, &alpha, a, &ila, b, &ilb, 1, 1, 1, 1);
}

inline void trmm(char side, char uplo, char ta, char diag, std::int64_t m, std::int64_t n, double alpha,
                 const double* a, std::int64_t lda, double* b, std::int64_t ldb) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb);
    const blas_work_scope scope(work_kind::blocked, triangle_work(side, m, n));
    dtrmm_(&side, &uplo, &ta, &diag, &im, &in, &alpha, a, &ila, b, &ilb, 1, 1, 1, 1);
}

inline void trsv(char uplo, char trans, char diag, std::int64_t n, const double* a, std::int64_t lda, double* x) {
    const int in = to_int(n), ila = to_int(lda), one = 1;
    const blas_work_scope scope(work_kind::level2, cube(n, n, 1));
    dtrsv_(&uplo, &trans, &diag, &in, a, &ila, x, &one, 1, 1, 1);
}
inline void trsv(char uplo, char trans, char diag, std::int64_t n, const float* a, std::int64_t lda, float* x) {
    const int in = to_int(n), ila = to_int(lda), one = 1;
    const blas_work_scope scope(work_kind::level2, cube(n, n, 1));
    strsv_(&uplo, &trans, &diag, &in, a, &ila, x, &one, 1, 1, 1);
}

inline void symm(char side, char uplo, std::int64_t m, std::int64_t n, double alpha, const double* a,
                 std::int64_t lda, const double* b, std::int64_t ldb, double beta, double* c, std::int64_t ldc) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb), ilc = to_int(ldc);
    const blas_work_scope scope(work_kind::blocked, 2.0 * triangle_work(side, m, n));
    dsymm_(&side, &uplo, &im, &in, &alpha, a, &ila, b, &ilb, &beta, c, &ilc, 1, 1);
}

inline void gemv(char trans, std::int64_t m, std::int64_t n, double alpha, const double* a, std::int64_t lda,
                 const double* x, std::int64_t incx, double beta, double* y, std::int64_t incy) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ix = to_int(incx), iy = to_int(incy);
    const blas_work_scope scope(work_kind::level2, 2.0 * cube(m, n, 1));
    dgemv_(&trans, &im, &in, &alpha, a, &ila, x, &ix, &beta, y, &iy, 1);
}

inline void symv(char uplo, std::int64_t n, double alpha, const double* a, std::int64_t lda, const double* x,
                 std::int64_t incx, double beta, double* y, std::int64_t incy) {
    const int in = to_int(n), ila = to_int(lda), ix = to_int(incx), iy = to_int(incy);
    const blas_work_scope scope(work_kind::level2, 2.0 * cube(n, n, 1));
    dsymv_(&uplo, &in, &alpha, a, &ila, x, &ix, &beta, y, &iy, 1);
}

inline double dot(std::int64_t n, const double* x, std::int64_t incx, const double* y, std::int64_t incy) {
    const int in = to_int(n), ix = to_int(incx), iy = to_int(incy);
    const blas_work_scope scope(work_kind::level2, 2.0 * static_cast<double>(n));
    return ddot_(&in, x, &ix, y, &iy);
}
inline float dot(std::int64_t n, const float* x, std::int64_t incx, const float* y, std::int64_t incy) {
    const int in = to_int(n), ix = to_int(incx), iy = to_int(incy);
    const blas_work_scope scope(work_kind::level2, 2.0 * static_cast<double>(n));
    return sdot_(&in, x, &ix, y, &iy);
}

// Cholesky factor of a symmetric positive definite matrix in place; returns
// LAPACK's info.
inline int potrf(char uplo, std::int64_t n, double* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, cube(n, n, n) / 3.0);
    dpotrf_(&uplo, &in, a, &ila, &info, 1);
    return info;
}

// Inverse of a symmetric positive definite matrix from its Cholesky factor;
// returns LAPACK's info.
inline int potri(char uplo, std::int64_t n, double* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, cube(n, n, n) * (2.0 / 3.0));
    dpotri_(&uplo, &in, a, &ila, &info, 1);
    return info;
}
inline int potri(char uplo, std::int64_t n, float* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, cube(n, n, n) * (2.0 / 3.0));
    spotri_(&uplo, &in, a, &ila, &info, 1);
    return info;
}

// LU factorisation with partial pivoting in place (ipiv: min(m, n) rows);
// returns LAPACK's info.
inline int getrf(std::int64_t m, std::int64_t n, double* a, std::int64_t lda, int* ipiv) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, cube(m, n, m < n ? m : n) * (2.0 / 3.0));
    dgetrf_(&im, &in, a, &ila, ipiv, &info);
    return info;
}

// Solves with the LU factors of getrf; returns LAPACK's info.
inline int getrs(char trans, std::int64_t n, std::int64_t nrhs, const double* a, std::int64_t lda, const int* ipiv,
                 double* b, std::int64_t ldb) {
    const int in = to_int(n), inrhs = to_int(nrhs), ila = to_int(lda), ilb = to_int(ldb);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, 2.0 * cube(n, n, nrhs));
    dgetrs_(&trans, &in, &inrhs, a, &ila, ipiv, b, &ilb, &info, 1);
    return info;
}

// Inverse from the LU factors of getrf; lwork -1 asks for the optimal
// workspace size in work[0]. Returns LAPACK's info.
inline int getri(std::int64_t n, double* a, std::int64_t lda, const int* ipiv, double* work, std::int64_t lwork) {
    const int in = to_int(n), ila = to_int(lda), ilwork = to_int(lwork);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, cube(n, n, n) * (4.0 / 3.0));
    dgetri_(&in, a, &ila, ipiv, work, &ilwork, &info);
    return info;
}

// Cholesky factor and inverse in upper-packed or lower-packed storage;
// return LAPACK's info.
inline int pptrf(char uplo, std::int64_t n, double* ap) {
    const int in = to_int(n);
    int info = 0;
    const blas_work_scope scope(work_kind::level2, cube(n, n, n) / 3.0);
    dpptrf_(&uplo, &in, ap, &info, 1);
    return info;
}
inline int pptri(char uplo, std::int64_t n, double* ap) {
    const int in = to_int(n);
    int info = 0;
    const blas_work_scope scope(work_kind::level2, cube(n, n, n) * (2.0 / 3.0));
    dpptri_(&uplo, &in, ap, &info, 1);
    return info;
}

// Inverse of a triangular matrix in place; returns LAPACK's info.
inline int trtri(char uplo, char diag, std::int64_t n, double* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, cube(n, n, n) / 3.0);
    dtrtri_(&uplo, &diag, &in, a, &ila, &info, 1, 1);
    return info;
}

// L'L (or UU') of a triangular matrix in place; returns LAPACK's info.
inline int lauum(char uplo, std::int64_t n, double* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    const blas_work_scope scope(work_kind::blocked, cube(n, n, n) / 3.0);
    dlauum_(&uplo, &in, a, &ila, &info, 1);
    return info;
}

// Eigenvalues (and vectors with jobz "V") of a symmetric matrix; lwork -1
// asks for the optimal workspace size in work[0]. Returns LAPACK's info. The
// threaded work is the reduction to tridiagonal form (and, with vectors, the
// product of its reflectors).
inline int syev(char jobz, char uplo, std::int64_t n, double* a, std::int64_t lda, double* w, double* work,
                std::int64_t lwork) {
    const int in = to_int(n), ila = to_int(lda), ilwork = to_int(lwork);
    int info = 0;
    const bool vectors = jobz == 'V' || jobz == 'v';
    const blas_work_scope scope(work_kind::level2, cube(n, n, n) * (vectors ? 8.0 / 3.0 : 4.0 / 3.0));
    dsyev_(&jobz, &uplo, &in, a, &ila, w, work, &ilwork, &info, 1, 1);
    return info;
}

// Selected eigenvalues and vectors of a symmetric matrix (DSYEVR with its
// full argument list); returns LAPACK's info.
inline int syevr(char jobz, char range, char uplo, std::int64_t n, double* a, std::int64_t lda, double vl, double vu,
                 std::int64_t il, std::int64_t iu, double abstol, int& found, double* w, double* z, std::int64_t ldz,
                 int* isuppz, double* work, std::int64_t lwork, int* iwork, std::int64_t liwork) {
    const int in = to_int(n), ila = to_int(lda), iil = to_int(il), iiu = to_int(iu), ildz = to_int(ldz);
    const int ilwork = to_int(lwork), iliwork = to_int(liwork);
    int info = 0;
    const blas_work_scope scope(work_kind::level2, cube(n, n, n) * (4.0 / 3.0));
    dsyevr_(&jobz, &range, &uplo, &in, a, &ila, &vl, &vu, &iil, &iiu, &abstol, &found, w, z, &ildz, isuppz, work,
            &ilwork, iwork, &iliwork, &info, 1, 1, 1);
    return info;
}

// Singular values (and vectors as jobu and jobvt ask) of an m x n matrix;
// lwork -1 asks for the optimal workspace size in work[0]. Returns LAPACK's
// info. The threaded work is the reduction to bidiagonal form.
inline int gesvd(char jobu, char jobvt, std::int64_t m, std::int64_t n, double* a, std::int64_t lda, double* s,
                 double* u, std::int64_t ldu, double* vt, std::int64_t ldvt, double* work, std::int64_t lwork) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ildu = to_int(ldu), ildvt = to_int(ldvt);
    const int ilwork = to_int(lwork);
    int info = 0;
    const blas_work_scope scope(work_kind::level2, 4.0 * cube(m, n, m < n ? m : n));
    dgesvd_(&jobu, &jobvt, &im, &in, a, &ila, s, u, &ildu, vt, &ildvt, work, &ilwork, &info, 1, 1);
    return info;
}

}  // namespace tallix::dense::blas

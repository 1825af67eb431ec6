// Precision-overloaded calls of the BLAS and LAPACK routines that the dense
// templates use. Sizes come in as 64-bit counts and are narrowed to the
// library's 32-bit integers with a check; selectors are single characters.
#pragma once

#include <cstdint>

#include "dense/blas_lapack.h"

namespace tallix::dense::blas {

// The 32-bit integer BLAS and LAPACK take; stops when n does not fit.
int to_int(std::int64_t n);

inline void gemm(char ta, char tb, std::int64_t m, std::int64_t n, std::int64_t k, double alpha, const double* a,
                 std::int64_t lda, const double* b, std::int64_t ldb, double beta, double* c, std::int64_t ldc) {
    const int im = to_int(m), in = to_int(n), ik = to_int(k), ila = to_int(lda), ilb = to_int(ldb), ilc = to_int(ldc);
    dgemm_(&ta, &tb, &im, &in, &ik, &alpha, a, &ila, b, &ilb, &beta, c, &ilc, 1, 1);
}
inline void gemm(char ta, char tb, std::int64_t m, std::int64_t n, std::int64_t k, float alpha, const float* a,
                 std::int64_t lda, const float* b, std::int64_t ldb, float beta, float* c, std::int64_t ldc) {
    const int im = to_int(m), in = to_int(n), ik = to_int(k), ila = to_int(lda), ilb = to_int(ldb), ilc = to_int(ldc);
    sgemm_(&ta, &tb, &im, &in, &ik, &alpha, a, &ila, b, &ilb, &beta, c, &ilc, 1, 1);
}

inline void syrk(char uplo, char trans, std::int64_t n, std::int64_t k, double alpha, const double* a,
                 std::int64_t lda, double beta, double* c, std::int64_t ldc) {
    const int in = to_int(n), ik = to_int(k), ila = to_int(lda), ilc = to_int(ldc);
    dsyrk_(&uplo, &trans, &in, &ik, &alpha, a, &ila, &beta, c, &ilc, 1, 1);
}
inline void syrk(char uplo, char trans, std::int64_t n, std::int64_t k, float alpha, const float* a,
                 std::int64_t lda, float beta, float* c, std::int64_t ldc) {
    const int in = to_int(n), ik = to_int(k), ila = to_int(lda), ilc = to_int(ldc);
    ssyrk_(&uplo, &trans, &in, &ik, &alpha, a, &ila, &beta, c, &ilc, 1, 1);
}

inline void trsm(char side, char uplo, char ta, char diag, std::int64_t m, std::int64_t n, double alpha,
                 const double* a, std::int64_t lda, double* b, std::int64_t ldb) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb);
    dtrsm_(&side, &uplo, &ta, &diag, &im, &in, &alpha, a, &ila, b, &ilb, 1, 1, 1, 1);
}
inline void trsm(char side, char uplo, char ta, char diag, std::int64_t m, std::int64_t n, float alpha,
                 const float* a, std::int64_t lda, float* b, std::int64_t ldb) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb);
    strsm_(&side, &uplo, &ta, &diag, &im, &in, &alpha, a, &ila, b, &ilb, 1, 1, 1, 1);
}

inline void trmm(char side, char uplo, char ta, char diag, std::int64_t m, std::int64_t n, double alpha,
                 const double* a, std::int64_t lda, double* b, std::int64_t ldb) {
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb);
    dtrmm_(&side, &uplo, &ta, &diag, &im, &in, &alpha, a, &ila, b, &ilb, 1, 1, 1, 1);
}

inline void trsv(char uplo, char trans, char diag, std::int64_t n, const double* a, std::int64_t lda, double* x) {
    const int in = to_int(n), ila = to_int(lda), one = 1;
    dtrsv_(&uplo, &trans, &diag, &in, a, &ila, x, &one, 1, 1, 1);
}
inline void trsv(char uplo, char trans, char diag, std::int64_t n, const float* a, std::int64_t lda, float* x) {
    const int in = to_int(n), ila = to_int(lda), one = 1;
    strsv_(&uplo, &trans, &diag, &in, a, &ila, x, &one, 1, 1, 1);
}

// Cholesky factor of a symmetric positive definite matrix in place; returns
// LAPACK's info.
inline int potrf(char uplo, std::int64_t n, double* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    dpotrf_(&uplo, &in, a, &ila, &info, 1);
    return info;
}

// Inverse of a symmetric positive definite matrix from its Cholesky factor;
// returns LAPACK's info.
inline int potri(char uplo, std::int64_t n, double* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    dpotri_(&uplo, &in, a, &ila, &info, 1);
    return info;
}
inline int potri(char uplo, std::int64_t n, float* a, std::int64_t lda) {
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    spotri_(&uplo, &in, a, &ila, &info, 1);
    return info;
}

}  // namespace tallix::dense::blas

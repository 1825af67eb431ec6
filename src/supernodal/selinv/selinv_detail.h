// Internals of the selected inversion: thin calls of the BLAS and LAPACK
// routines that dense/blas_calls.h does not wrap (sizes narrowed with its
// check), and the product of one block column of C with T2 that both
// PanelC forms share.
#pragma once

#include <cstdint>

#include "dense/blas_calls.h"

namespace tallix::kivrapak::detail {

inline void symm(char side, char uplo, std::int64_t m, std::int64_t n, double alpha, const double* a, std::int64_t lda,
                 const double* b, std::int64_t ldb, double beta, double* c, std::int64_t ldc) {
    using dense::blas::to_int;
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb), ilc = to_int(ldc);
    dsymm_(&side, &uplo, &im, &in, &alpha, a, &ila, b, &ilb, &beta, c, &ilc, 1, 1);
}
inline void trmm(char side, char uplo, char ta, char diag, std::int64_t m, std::int64_t n, double alpha,
                 const double* a, std::int64_t lda, double* b, std::int64_t ldb) {
    using dense::blas::to_int;
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), ilb = to_int(ldb);
    dtrmm_(&side, &uplo, &ta, &diag, &im, &in, &alpha, a, &ila, b, &ilb, 1, 1, 1, 1);
}
// y := alpha A x + beta y, A m x n (lda), unit strides.
inline void gemv(char trans, std::int64_t m, std::int64_t n, double alpha, const double* a, std::int64_t lda,
                 const double* x, double beta, double* y) {
    using dense::blas::to_int;
    const int im = to_int(m), in = to_int(n), ila = to_int(lda), one = 1;
    dgemv_(&trans, &im, &in, &alpha, a, &ila, x, &one, &beta, y, &one, 1);
}
// LAPACK's status.
inline std::int32_t trtri_lower(std::int64_t n, double* a, std::int64_t lda) {
    using dense::blas::to_int;
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    dtrtri_("L", "N", &in, a, &ila, &info, 1, 1);
    return info;
}
inline std::int32_t lauum_lower(std::int64_t n, double* a, std::int64_t lda) {
    using dense::blas::to_int;
    const int in = to_int(n), ila = to_int(lda);
    int info = 0;
    dlauum_("L", &in, a, &ila, &info, 1);
    return info;
}

// Z2 rows of panel v += C_vv T2 rows of panel v (DSYMM), and, below the
// diagonal block, the two products with C(below v, v) (DGEMM "T","N" and
// "N","N"). Cvv has leading dimension ldc; T2 nb x w with leading dimension
// nb; Z2 with ldz.
void c_panel_products(std::int32_t nb, std::int32_t w, std::int32_t v, std::int32_t npC, std::int32_t dC,
                      const double* Cvv, std::int64_t ldc, const double* T2, double* Z2, std::int64_t ldz);

}  // namespace tallix::kivrapak::detail

// Products with a symmetric matrix and symmetric rank-k updates: timed
// fixed-argument wrappers, pass-through interfaces, and local loops that
// compute the same without BLAS. Matrices are column-major; the fixed
// wrappers and their loop forms take leading dimensions equal to the row
// counts.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::dense {

// C (m x n) = A·B for the symmetric A (m x m) of which only the lower
// triangle is read; B is m x n. The wrappers report on every call.
void MYDSYMMLL(std::span<const double> a, std::span<const double> b, std::span<double> c, std::int32_t m,
               std::int32_t n);
void MULTDSYMMATBLAS(std::span<const double> a, std::span<const double> b, std::span<double> c, std::int32_t m,
                     std::int32_t n);
void MULTDSYMMAT_LOOPS(std::span<const double> a, std::span<const double> b, std::span<double> c, std::int32_t m,
                       std::int32_t n);

// C (n x n) = C + A·A' on the lower triangle of C, A n x k; the strict upper
// triangle of C is not touched.
void MYDSYRKLN(std::span<const double> a, std::span<double> c, std::int32_t n, std::int32_t k);
void MULTDSYRKBLAS(std::span<const double> a, std::span<double> c, std::int32_t n, std::int32_t k);
void MULTDSYRK_LOOPS(std::span<const double> a, std::span<double> c, std::int32_t n, std::int32_t k);

// DSYRK and DSYMM with their arguments unchanged, after the thread set-up
// region.
void INTERFACE_BLAS_DSYRK(char uplo, char trans, std::int32_t n, std::int32_t k, double alpha, const double* a,
                          std::int32_t lda, double beta, double* c, std::int32_t ldc);
void INTERFACE_BLAS_DSYMM(char side, char uplo, std::int32_t m, std::int32_t n, double alpha, const double* a,
                          std::int32_t lda, const double* b, std::int32_t ldb, double beta, double* c,
                          std::int32_t ldc);

// What DSYRK (lower triangle only: uplo "U" prints its refusal and stops),
// DGEMM and DSYMM compute, by the reference loops with their early exits;
// no argument is checked, and a selector letter other than the one tested
// selects the other branch.
void LOCAL_DSYRK(char uplo, char trans, std::int32_t n, std::int32_t k, double alpha, const double* a,
                 std::int32_t lda, double beta, double* c, std::int32_t ldc);
void LOCAL_DGEMM(char transa, char transb, std::int32_t m, std::int32_t n, std::int32_t k, double alpha,
                 const double* a, std::int32_t lda, const double* b, std::int32_t ldb, double beta, double* c,
                 std::int32_t ldc);
void LOCAL_DSYMM(char side, char uplo, std::int32_t m, std::int32_t n, double alpha, const double* a,
                 std::int32_t lda, const double* b, std::int32_t ldb, double beta, double* c, std::int32_t ldc);

}  // namespace tallix::dense

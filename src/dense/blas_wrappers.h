// Timed BLAS product wrappers (reporting convention in blas_timing.h).
// Matrices are column-major with the leading dimensions stated; arrays must
// hold at least the elements those dimensions give.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::dense {

// C (n x n) := C + A·A' for A (n x k), one animal per row; a general product
// of the whole square. Reports on every call ("    Dgemm MKL #threads= ").
void MMP(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k);

// C (n x n) := C + A'·A for A (k x n), one animal per column. No report.
void MMP_MP(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k);

// DGEMM with exactly these arguments, after the thread set-up region.
void INTERFACE_BLAS_DGEMM(char transa, char transb, std::int32_t m, std::int32_t n, std::int32_t k, double alpha,
                          const double* a, std::int32_t lda, const double* b, std::int32_t ldb, double beta,
                          double* c, std::int32_t ldc);

// C (m x n) := A (m x k) · B (k x n); no region, no report.
void mult_ab_dgemm(std::int32_t m, std::int32_t n, std::int32_t k, std::span<const double> a,
                   std::span<const double> b, std::span<double> c);

// y := A·x for A (n x n): by DGEMV (MYMULT), by DSYMV on the upper triangle
// (MYMULTSYMM), by DGEMM on one column (MYMULT_MV) and by DSYMM on one column
// (MYMULTSYMM_MV). Each reports on its first 51 calls while verbose; a call
// with verbose false ends its reports for good. MYMULT and MYMULTSYMM zero y
// before the product, so x must not share storage with y; the _MV forms work
// on copies, so y may be x.
void MYMULT(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y, bool verbose);
void MYMULTSYMM(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y,
                bool verbose);
void MYMULT_MV(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y,
               bool verbose);
void MYMULTSYMM_MV(std::span<const double> a, std::span<const double> x, std::int32_t n, std::span<double> y,
                   bool verbose);

}  // namespace tallix::dense

// Dense inverses and the eigen-decomposition through LAPACK, with the
// reporting convention of blas_timing.h. Matrices are n x n, column-major,
// leading dimension n.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::dense {

// A (symmetric positive definite, lower triangle read) replaced by its
// inverse with both triangles filled, through DPOTRF and DPOTRI; log_det,
// when given, receives ln det A; rank is set to 0 and the tolerance is not
// read. A factorization or inversion failure prints "Matrix not
// positive-definte - info" with LAPACK's info and stops. GETINVERSE and
// BLASINVERSESYM share one reporting state: their first three calls report.
void GETINVERSE(std::span<double> a, std::int32_t n, double tolerance, std::int32_t& rank,
                double* log_det = nullptr);
void BLASINVERSESYM(std::span<double> a, std::int32_t n, double* log_det = nullptr);

// A (general, square) replaced by its inverse through DGETRF and DGETRI;
// prints its thread line first; a singular matrix prints "wrong inverse from
// blas" and stops.
void BLASINVERSE(std::span<double> a, std::int32_t n);

// An upper-packed P (LAPACK's lower packed storage) replaced by its inverse
// through DPPTRF and DPPTRI; a failure prints "error in inverse" and stops.
void BLASINVERSESYMP(std::span<double> p, std::int32_t n);

// W receives the eigenvalues (ascending) and the columns of A the
// eigenvectors of the symmetric matrix in A's upper triangle (DSYEV). A
// failure of DSYEV prints its line and goes on; every call reports.
void MYEIGEN(std::span<double> a, std::span<double> w, std::int32_t n);

}  // namespace tallix::dense

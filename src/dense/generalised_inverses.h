// In-place inverses of dense symmetric matrices that keep working on
// singular or nearly singular matrices, with a caller's pivot tolerance (an
// absolute bound on a pivot as it stands when it is taken). Matrices are
// column-major, n x n with leading dimension n unless stated.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::dense {

// Cholesky in natural order dropping every pivot below the tolerance (left-
// looking, the columns before a panel of 128 reaching it by one product),
// then the product of the inverted factors (DTRTRI, DLAUUM, a dropped pivot
// leaving a zero row and column): A (lower triangle read) becomes the
// generalised inverse, both triangles filled; rank = n minus the dropped
// pivots. A negative pivot not below the tolerance prints "ginv2: Negative
// pivot:" with the column and the pivot and stops. Prints the processor time
// used.
void ginv2(std::span<double> a, std::int32_t n, double tolerance, std::int32_t& rank);

// Generalised inverse of the upper-packed P (order n) by symmetric sweeps on
// the largest remaining diagonal element: rank = pivots taken, log_det = sum
// of ln|pivot|. Pivots at or below the tolerance end the pivoting; the rows
// and columns never swept are zero. `print_switch` turns its messages on.
void dkmxhf(std::span<double> p, double& log_det, double tolerance, std::int32_t& rank, std::int32_t n,
            bool print_switch);

// A (upper triangle read) replaced by the generalised inverse that dkmxhf
// gives, both triangles filled, with a short report.
void ginv_with_report(std::span<double> a, std::int32_t n, std::int32_t& rank, double& log_det, double tolerance);

// Gauss-Jordan inversion without pivoting of the leading n x n block of an
// array with leading dimension ld; a pivot below 1e-12 in magnitude is
// replaced by 1e-12 with a warning line. n > ld stops.
void invrt(std::span<double> a, std::int32_t ld, std::int32_t n);

}  // namespace tallix::dense

// Symmetric matrices in upper-packed storage (`upper_packed_array`): the
// upper triangle row by row, (1,1), (1,2), ..., (1,n), (2,2), ..., (n,n), in
// n(n+1)/2 elements. The same order is the lower triangle column by column,
// which is LAPACK's packed storage with UPLO = 'L'. The array carries no
// header; its order follows from its length (packed_order).
#pragma once

#include <cstdint>
#include <span>

#include "dense/matrix.h"

namespace tallix::dense {

// Number of elements of a packed matrix of order n.
constexpr std::int64_t packed_length(std::int64_t n) { return n * (n + 1) / 2; }

// 1-based position of element (i, j), 1 <= i <= j <= n, in 64-bit arithmetic.
constexpr std::int64_t packed_pos(std::int64_t i, std::int64_t j, std::int64_t n) {
    return (i - 1) * n - i * (i - 1) / 2 + j;
}
static_assert(packed_pos(1, 1, 4) == 1 && packed_pos(2, 2, 4) == 5 && packed_pos(4, 4, 4) == 10);

// Order of a packed matrix from its length: the largest n with
// n(n+1)/2 <= length, exact for every length (0 for length < 1). For the
// lengths n(n+1)/2 this is n.
std::int64_t packed_order(std::int64_t length);

// Position of (i, j) as a 32-bit integer, for either order of i and j; no
// range check (32-bit arithmetic: for n above 46,340 it wraps).
std::int32_t packed_index(std::int32_t i, std::int32_t j, std::int32_t n);

// Full storage from packed storage: the whole of A is zeroed, then both
// triangles of its leading n x n block (n = rows of A) are filled from
// P(1 .. n(n+1)/2). P must hold at least that many elements.
void unpack_symm_r8(std::span<const double> p, matrix_ref<double> a);
void unpack_symm_r4(std::span<const float> p, matrix_ref<float> a);

// Packed storage from full storage: the lower triangle of A (n = rows of A)
// column by column into P(1 .. n(n+1)/2), which for a symmetric A is its upper
// triangle row by row; the strict upper triangle of A is not read and P
// beyond n(n+1)/2 is not touched.
void pack_symm_r8(matrix_ref<const double> a, std::span<double> p);
void pack_symm_r4(matrix_ref<const float> a, std::span<float> p);

}  // namespace tallix::dense

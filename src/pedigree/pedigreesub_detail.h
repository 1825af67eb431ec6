// The pedigree module's own tools, which no other module calls: the key
// sorts of the renumberings (over the platform's quicksort), the pair store
// of Tier's method, the doubling of paired integer arrays that report a
// failed allocation, and the generalized Cholesky factor with the caller's
// pivot tolerance (the dense module's factor, row by row) that the
// metafounder walks use.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"
#include "platform/fallible.h"
#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub {

// ---- Key sorts (positions index the arrays directly, entry 0 present) -------

// Sorts key[lo..hi] ascending, moving carry along (equal keys in no
// particular order but always the same one).
void sort_keys_carry(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> key, std::span<std::int32_t> carry);
// Ascending insertion sort of key[lo..hi] (stable), companion moved along.
void insertion_sort_i4_with_i4(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> key,
                               std::span<std::int32_t> companion);

// ---- Tier's pair store --------------------------------------------------------

// The element of the pair (min(a,b), max(a,b)), found or created (count + 1)
// in the row list of the smaller animal; nothing when a or b is 0 or a = b.
// The caller keeps room for one more element (next and col longer than count + 1).
void tier_insert_pair(std::int32_t a, std::int32_t b, std::int64_t& count, std::int64_t& pos,
                      std::span<std::int32_t> cursor, std::span<std::int32_t> next, std::span<std::int32_t> col,
                      std::span<std::int32_t> head);

// ---- Tolerance Cholesky factor ----------------------------------------------------

// Generalized Cholesky factor L (shape of A, strict upper triangle 0) of the
// n x n lower triangle of A, n = rows of A: a pivot with |e| < tol gives a
// zero row and column; a pivot at or below -tol stops with " Matrix not
// semipositive-definite, row " and the row. rank: the pivots kept.
dense::matrix<double> chol_tol_fn_r8(dense::matrix_ref<const double> A, double tol, std::int32_t* rank = nullptr);
// The factor the metafounder walks use: as chol_tol_fn_r8, but a dropped
// pivot zeroes only its column, so that L L' reproduces a singular Gamma.
dense::matrix<double> chol_lower_tol_r8(dense::matrix_ref<const double> A, double tol);

// ---- Doubling of paired integer arrays ---------------------------------------

// A resizable int32 array with its own lower index bound.
struct bounded_int_array {
    bool allocated = false;
    std::int32_t lower = 1;  // index of values[0]
    fallible_vector<std::int32_t> values;
};
// Doubles both arrays (entries lower..size kept, the new part 0) and size.
// status: 0 done; 1 allocation failed (nothing changed); 2 the doubled size
// would reach 2^31; -1 an array not allocated; -2 lengths differ; -3 size
// outside the arrays' index range.
void double_paired_arrays(bounded_int_array& first, bounded_int_array& second, std::int32_t& size,
                          std::int32_t& status);

}  // namespace tallix::pedigreesub

// Inverses of the genomic matrices (G, A22) by a method code chosen per
// matrix ("whichGi", "whichA22i"):
//   1 generalized inverse by a generalized Cholesky factorisation (pivot
//     tolerance of the dense module), a new matrix
//   2 LU inverse with an identity right-hand side, a new matrix
//   3 generalized inverse in place with the tolerance `tol_ginv`; prints the rank
//   4 generalized inverse by sweeps on the packed upper triangle with its
//     report; prints the rank
//   5 sweep inverse (small pivots patched)
//   6 LAPACK Cholesky inverse
//   7 LAPACK LU inverse of a general matrix
//   8 inverse through the sparse factorisation interface
//   9 LAPACK Cholesky inverse (the default)
// Every method works on the matrix's own order. With `msg` above 0 the
// wall-clock line is printed before and after.
#pragma once

#include <cstdint>

#include "dense/matrix.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// result := inverse of source by the method (result takes source's order;
// it may not be source itself). Another method code prints "Wrong option
// Create Inverse" and stops.
void create_inverse(sparsem::densem& result, const sparsem::densem& source, std::int32_t method);

// A (square, contiguous) := its inverse by the in-place methods 3 to 7 or 9;
// any other code prints "Wrong option Create Inverse in
// create_inverse_direct()" and stops.
void create_inverse_direct(dense::matrix_ref<double> A, std::int32_t method);

// Method 8: A := inverse of the symmetric A (upper triangle read) solved
// column by column with one factorisation held by the sparse interface,
// which holds none before and after.
void create_inverse_sparse(sparsem::densem& A);

}  // namespace tallix::genomic

// The APY G-inverse of the genomic set-up (Misztal et al. 2014): the blocks
// of G held in the `apy` record turned into those of the inverse, the P
// matrix of regressions of young on core animals ("Pmatrix"), the inverse of
// a full G, the Cholesky form (not provided), and the zeroing of the samples
// quality control removed.
#pragma once

#include <cstdint>
#include <optional>

#include "apy/apysub.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// The blocks Gpp, Gpy and Gyy of `a` become those of the APY G-inverse
// (in place), by the blocked kernel when a block size is given (with the
// handling of zero or negative Mendelian sampling terms: method 0 stops, 1
// replaces by value) and by the plain kernel otherwise (which stops on such a
// term). With "snpapy" the core block before the inversion and its inverse
// are kept, symmetric, in `snpapy_Gpp` and `snpapy_Gppi`; with "savePmatrix"
// "Pmatrix" is written. Blocks whose extents do not match the counts stop
// before any product.
void create_apy_ginverse(apysub::apy& a, std::int32_t verbosity, std::optional<std::int32_t> block_size = std::nullopt,
                         std::int32_t method = 0, double value = 1.0);

// "Pmatrix" on unit 666: the header, then for each core position ii and
// young position jj (jj inner) ii, jj, the pedigree numbers of both and
// P(ii, jj) = -Gpy(ii, jj) / Gyy(jj) taken from the inverted blocks.
void PRINTPMATRIX(const apysub::apy& a);

// Hands the blocks to the APY Cholesky kernel, which ends the run.
[[noreturn]] void create_apy_chol(apysub::apy& a, std::int32_t verbosity);

// result := the APY G-inverse of the full G (order nGen, else a stop) in
// genotype order; G and the blocks of `a` are not changed. The method code
// is not read.
void create_apy_ginverse_dense(sparsem::densem& result, const sparsem::densem& G, const apysub::apy& a,
                               std::int32_t method, std::int32_t verbosity);

// Rows and columns of the samples with a positive exclusion code become 0
// with 1 on the diagonal, so that the matrix stays invertible and the
// removed animals get 0 in GimA22i. M must have order nGen.
void RemoveFromGenotyped(sparsem::densem& M);

}  // namespace tallix::genomic

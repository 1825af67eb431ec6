// What the files of the factor module share: views of the APY blocks, the
// size checks that come before any change, the pedigree product of the
// sampler, and a one-column view of a vector.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "apy/apysub.h"
#include "pedigree/pedigreesub.h"
#include "sparse/sparsem.h"

namespace tallix::vodorir::detail {

// The three blocks of an `apy` record as column-major views; stops with a
// line naming `routine` when Gpp, Gpy or Gyy do not have the extents
// nCore x nCore, nCore x nYoung and nYoung.
struct apy_blocks {
    std::int64_t nCore = 0;
    std::int64_t nYoung = 0;
    dense::matrix_ref<double> Gpp;
    dense::matrix_ref<double> Gpy;
    std::span<double> Gyy;
};
apy_blocks blocks_of(apysub::apy& a, std::string_view routine);
// The same, read only.
struct apy_const_blocks {
    std::int64_t nCore = 0;
    std::int64_t nYoung = 0;
    dense::matrix_ref<const double> Gpp;
    dense::matrix_ref<const double> Gpy;
    std::span<const double> Gyy;
};
apy_const_blocks blocks_of(const apysub::apy& a, std::string_view routine);

// Stops with "<routine>: <what> has <rows> rows, the factor needs at least
// <needed>" (or "exactly") unless the row count fits.
void check_rows_at_least(std::string_view routine, std::string_view what, std::int64_t rows, std::int64_t needed);
void check_rows_exactly(std::string_view routine, std::string_view what, std::int64_t rows, std::int64_t needed);

// Stops with a line naming `routine` unless iperm of the record is allocated
// with nGen = nCore + nYoung entries.
void check_apy_permutation(const apysub::apy& a, std::string_view routine);

// The densem's matrix as a view of order n; stops with a line naming
// `routine` unless it is allocated with order n.
dense::matrix_ref<const double> dense_factor_of(const sparsem::densem& L, std::int64_t n, std::string_view routine);

// Stops with "ERROR in <routine>: subped does not hold every pedigree
// animal" unless nsub = nped and iperm maps 1..nped one to one onto
// 1..nsub (rped and rf with nsub + 1 entries at least).
void check_whole_pedigree(const pedigreesub::subp& sp, std::string_view routine);

// Y(k, :) := row others[k] of A X, X holding the rows of the genotyped
// members newGenID (new IDs) and 0 elsewhere: one Colleau product over the
// sub-pedigree rped (nsub + 1 entries, inbreeding rf) per column. With
// Gamma (nmf x nmf) the codes nsub+1..nsub+nmf are metafounders, parents
// like animals, and others may name them; empty Gamma: group codes act as
// unknown parents.
void nrm_times_gen_block(pedigreesub::pedigree_ref rped, std::span<const std::int32_t> newGenID,
                         std::span<const std::int32_t> others, std::span<const double> rf,
                         dense::matrix_ref<const double> X, dense::matrix_ref<double> Y, pedigreesub::gamma_ref Gamma);

// A vector as a matrix of one column.
inline dense::matrix_ref<double> column_of(std::span<double> x) {
    return {x.data(), static_cast<std::int64_t>(x.size()), 1};
}

}  // namespace tallix::vodorir::detail

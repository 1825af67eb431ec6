// The factor held in the solver state: a view of its storage, single
// elements, loading the caller's matrix, and the description of one dense
// panel-packed block.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/solver_state.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// The factor storage of the state (status 20 and above), with the panel
// size d = IPAR(10) and neq = IPAR(41).
sx2_factor state_factor(kivra_module_state& st);

// The stored value of L(i, j) while a factor or an inverse is held
// (status >= 30), 0.0 otherwise or when not stored; pos receives its
// position in ELNZ (low 32 bits), 0 when not stored.
double kivra_get_factor_element(std::int64_t i, std::int64_t j, std::int32_t* pos = nullptr);
// Stores value at L(i, j) at status >= 30 when the storage holds it; a row
// below a panel-packed supernode stops the run.
void kivra_set_factor_element(std::int64_t i, std::int64_t j, double value, std::int32_t* pos = nullptr);

// Fills ELNZ (zeroed first) with the matrix, upper, lower or both
// triangles in compressed rows of the caller's numbering, at the positions
// of L through iperm; equations marked in iszero load as identity rows.
// info: 3 below status 20; 4 when n or ia(n+1) - 1 differ from the
// ordering's; 91 a malformed structure; 5 an entry the storage does not
// hold (the values before it stay); 0 done. The status is unchanged.
void load_sx2_matrix(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                     std::span<const double> a, std::int32_t& info);

// Describes one dense panel-packed block of n columns in np panels of d
// and clears its arrays: diagpos(c) the diagonal positions (0 when
// np <= 0, or d < 1), marks, A and B zero; packed is true when np > 0.
void init_dense_panel_storage(std::int32_t nB, std::int32_t n, std::int32_t np, std::int32_t d, std::int32_t nA,
                              logical4& packed, std::int32_t& nA_out, std::int32_t& nB_out, std::int32_t& n_out,
                              std::span<std::int32_t> diagpos, std::span<std::int32_t> marks, std::span<double> A,
                              std::span<double> B);

}  // namespace tallix::kivrapak

// Copies of the whole solver state held by the caller (`kivra_state`,
// dispatcher tasks 71 to 73) and the state file (tasks 74 and 75).
//
// A copy and the file carry the ten saved arrays of the state in the order
// perm, iperm, snode, sol2snode, snode_parent, EXTLNZ, XBSUB, BSUB, ELNZ,
// iszero, then IPAR, RPAR and first_call. EXIDIAG is never saved: every load
// rebuilds it from the structure and the panel size.
#pragma once

#include <cstdint>

#include "supernodal/solver_state.h"

namespace tallix::kivrapak {

// The version text of the package and of its state file, 16 characters.
inline constexpr char kivra_version_text[] = "1.1.5           ";

// A caller-held copy of the solver state. A fresh record has every array
// absent, the tables zero and first_call set.
struct kivra_state {
    solver_array<std::int32_t> perm;
    solver_array<std::int32_t> iperm;
    solver_array<std::int32_t> snode;
    solver_array<std::int32_t> sol2snode;
    solver_array<std::int32_t> snode_parent;
    solver_array<std::int64_t> EXTLNZ;
    solver_array<std::int64_t> XBSUB;
    solver_array<std::int32_t> BSUB;
    solver_array<double> ELNZ;
    solver_array<logical4> iszero;
    parameter_table<std::int64_t> IPAR;
    parameter_table<double> RPAR;
    logical4 first_call = true4;
};

// Calls fn on the ten saved arrays, in the saved order, of one state or
// copy, or of several side by side: fn(a.perm, b.perm), fn(a.iperm, b.iperm) ...
template <class Fn, class... Records>
void for_each_saved_array(Fn&& fn, Records&... r) {
    fn(r.perm...);
    fn(r.iperm...);
    fn(r.snode...);
    fn(r.sol2snode...);
    fn(r.snode_parent...);
    fn(r.EXTLNZ...);
    fn(r.XBSUB...);
    fn(r.BSUB...);
    fn(r.ELNZ...);
    fn(r.iszero...);
}

// Task 71: every array of the record released, the tables set to the
// defaults of kivra_init (status 1), first_call set.
void kivra_free_state(kivra_state& state);
// Task 72: the record emptied, then filled with a copy of every present
// solver array (exact lengths, absent stays absent), the tables and
// first_call. info 0; the solver is not changed.
void kivra_save_state(kivra_state& state, std::int32_t& info);
// Task 73: every solver array released (EXIDIAG too), the record's present
// arrays, tables and first_call copied in, EXIDIAG rebuilt. info 0; the
// record is not changed.
void kivra_load_state(const kivra_state& state, std::int32_t& info);

// Task 74: writes the state file on `unit` (a unit not connected opens
// "fort.<unit>", replaced, and is closed again; a unit connected for
// unformatted transfer is rewound and stays connected). info 14 for a unit
// below 1, a unit connected for formatted transfer, a file that cannot be
// opened, a failed write of the tag, or an array of more than 2^31 - 1
// elements (refused before anything is written); 0 otherwise. A failed write
// after the tag stops the run.
void kivra_save_file(std::int32_t unit, std::int32_t& info);
// Task 75: reads the state file from `unit` (a unit not connected opens
// "fort.<unit>", which must exist). Every record is read and checked
// against its announced length into a copy aside; only a complete and
// sound file replaces the solver's state: each array whose length record is
// positive, the tables and first_call (an array of length 0 leaves the
// solver's array as it was). EXIDIAG is rebuilt. info 15, the solver
// untouched, for any unit, tag or record fault and for arrays that, with
// the solver's arrays the file leaves in place, are not sound for the
// file's status (state_is_sound); info 11 for a factor type other than
// Cholesky or LDL'; 0 otherwise.
void kivra_load_file(std::int32_t unit, std::int32_t& info);

// The ten saved arrays of a state as a load would leave them (each from the
// file or kept from the solver).
struct saved_arrays_view {
    const solver_array<std::int32_t>& perm;
    const solver_array<std::int32_t>& iperm;
    const solver_array<std::int32_t>& snode;
    const solver_array<std::int32_t>& sol2snode;
    const solver_array<std::int32_t>& snode_parent;
    const solver_array<std::int64_t>& EXTLNZ;
    const solver_array<std::int64_t>& XBSUB;
    const solver_array<std::int32_t>& BSUB;
    const solver_array<double>& ELNZ;
    const solver_array<logical4>& iszero;
};

// Whether the arrays describe what the status IPAR(1) says is done, so that
// no step reads or writes outside them: from status 10 perm and iperm are
// inverse permutations of 1..neq (neq = IPAR(41) >= 1); from status 20 the
// ns = IPAR(43) supernodes partition the columns (snode, sol2snode), each
// row list is ascending beyond its supernode's columns and within neq, the
// parent is the supernode of the first row (0 for a root), every row beyond
// the parent's columns is a row of the parent, the value blocks follow one
// another with the lengths of their layouts for d = IPAR(10) up to nLNZ =
// IPAR(44), XBSUB ends at nBSUB = IPAR(46) + 1, and iszero holds neq marks.
bool state_is_sound(const parameter_table<std::int64_t>& IPAR, const saved_arrays_view& arrays);

// Rebuilds EXIDIAG after a load when EXTLNZ, XBSUB, snode and sol2snode
// are present: one entry per element of sol2snode, by the diagonal rule with
// d = IPAR(10) >= 1 and ns = IPAR(43) >= 1. When the four arrays are present
// but do not describe exactly ns supernodes over sol2snode's columns (arrays a
// state file left in place), EXIDIAG is made absent; when one of them is
// absent, EXIDIAG is left as it is.
void rebuild_diagonal_indices(kivra_module_state& st);

}  // namespace tallix::kivrapak

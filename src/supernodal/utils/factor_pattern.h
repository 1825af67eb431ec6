// Values moved between a symmetric matrix A in compressed rows (caller's
// numbering; upper, lower or both triangles) and the supernodal factor
// storage at A's pattern: entry jj of row i addresses L(row, col) with
// row = max(pr, pc), col = min(pr, pc), pr = iperm(i), pc = iperm(ja(jj)),
// so an entry and its mirror address one element. The routines take the
// factor's arrays as an sx2_factor view (the state's or copies; d the panel
// size the factor was built with) and never look at the solver's status.
// pos, when given (nnz values), receives each entry's position in ELNZ.
//
// info: 0 done; 1 an entry without a position (an index outside 1..n, a row
// missing from its supernode's list or below a panel-packed supernode): the
// routine returns at once, keeping what it did before that entry.
#pragma once

#include <cstdint>
#include <span>

#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// ELNZ(1 .. EXTLNZ(ns+1) - 1) cleared, then every entry of A stored at its
// element (the entry visited last wins). The forms with iszero load an
// equation marked there (by factor position) as a unit row and column: 1.0
// for its diagonal entry, 0.0 for its other entries.
void set_sx2_from_csr(std::int64_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const std::int32_t> iperm, const sx2_factor& L,
                      std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info,
                      std::span<std::int64_t> pos = {});
void set_sx2_from_csr8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a, std::span<const std::int32_t> iperm, const sx2_factor& L,
                       std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info,
                       std::span<std::int64_t> pos = {});
void set_sx2_from_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                         std::span<const double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                         std::int32_t ns, std::int32_t& info, std::span<std::int64_t> pos = {});

// a(jj) = the value held at each entry's element (the factor, or the
// selected inverse after the inversion); 0.0 for the entry without a
// position that ends the routine.
void get_sx2_at_csr(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                    std::span<double> a, std::span<const std::int32_t> iperm, const sx2_factor& L, std::int32_t& info,
                    std::span<std::int64_t> pos = {});
void get_sx2_at_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                       std::span<double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                       std::int32_t& info, std::span<std::int64_t> pos = {});

// get_sx2_at_csr_i8 that also writes every entry to the files "spinv.out3"
// and "spinv.out4" (records of position, pc, pr as int64 and the value),
// "spinv.out5" and "spinv.out6" (a first record n, nnz, -1 as int64, then
// the value of each entry) and "spinv.pos" (ja(jj), i, row, col, jj,
// position, value), on units 123 to 127, which the caller must not hold.
void dump_sx2_at_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                        std::span<double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                        std::int32_t& info, std::span<std::int64_t> pos = {});
// Compares the value at each entry's element with a(jj) exactly: at the
// first difference (a NaN counts as one) prints two lines and stops the run;
// "check: done." when every entry agrees. a is not changed.
void check_sx2_against_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                              std::span<const double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                              std::int32_t& info, std::span<std::int64_t> pos = {});

}  // namespace tallix::kivrapak

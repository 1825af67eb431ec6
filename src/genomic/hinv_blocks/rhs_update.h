// The genomic part of the H-inverse moved to the right-hand side: the
// product (A22-inverse - G-inverse) u with the current solutions u of the
// genotyped animals, computed by conjugate-gradient solves with G and A22
// (neither is inverted), damped against the products of the previous call
// by the relaxation weight `wld` of the genomic options, and the file
// "xAoldxGold" that keeps those products between calls and runs: record 1
// Aold (the damped A22-inverse u), record 2 Gold (the damped G-inverse u),
// doubles, no header, on unit 8877.
//
// A step is one member and trait of the random group whose variance is not
// 0. Aold and Gold hold one block of nGen products per step, in step order
// (members outer, traits inner), so that each step damps against its own
// products of the previous call; with one step that is the single pair of
// nGen. A single pair shared by several steps is accepted when wld is 1,
// where the saved products are not read; the file then keeps the last
// step's pair. Callers size the vectors they hand to read_aold_gold alike.
//
// The random group and the equation numbering (offsets[e-1] for effect e)
// are those of hinv_blocks/random_group.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sparse/sparsem.h"

namespace tallix::genomic {

// Sets Aold and Gold (when given) to 0, then fills them from "xAoldxGold"
// when the file exists. A record shorter than its vector stops.
void read_aold_gold(std::span<double> Aold, std::optional<std::span<double>> Gold = std::nullopt);
// Writes "xAoldxGold" anew: Aold, then Gold when given.
void save_aold_gold(std::span<const double> Aold, std::optional<std::span<const double>> Gold = std::nullopt);

// For each step (member j, trait t, variance V(j; t) not 0): solves
// G yG = u and A22 yA = u for the solutions u of the genotyped animals
// (both 0 without a solve when u is all zero), damps yG = wld yG + (1 - wld)
// Gold and yA alike against the step's block, saves the products in
// "xAoldxGold" and adds d = (yA - yG) V(j; t) at the step's equations of
// rhs; d (as long as rhs) returns the total correction. sol all zero:
// nothing but a message. Sets the solvers' convergence criterion to 1e-20
// for the rest of the process. With GimA22i given it stops ("not
// implemented"); Aold and Gold not laid out as above stop with a size line.
void update_rhs_by_g_a22(std::span<double> rhs, std::span<const double> sol, std::span<const double> Gold,
                         std::span<const double> Aold, std::int32_t eff, std::span<const std::int32_t> offsets,
                         std::int32_t ngroup, std::int32_t ntr, const sparsem::densem& G, const sparsem::densem& A22,
                         std::span<double> d, const sparsem::densem* GimA22i = nullptr);

}  // namespace tallix::genomic

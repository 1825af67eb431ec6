// Adding the genomic blocks of the H-inverse (Aguilar et al. 2010) into a
// stored A-inverse or mixed-model coefficient matrix: a matrix of genotyped
// order into a hash-stored A-inverse numbered by animals, a genomic matrix
// weighted by the random group's (co)variances at the equations of the
// genotyped animals, the bordered blocks of extra levels, element additions
// in genotyped numbering, and the map from an animal to its record in the
// XrefID file.
//
// Genotyped animal k (1..nGen) is pedigree animal genId(k). The random
// group, its (co)variances V from the model description and the equation
// numbering (offsets[e-1] for effect e) are those of hinv_blocks/random_group.h.
// Before adding anything every routine checks that the genotyped order is
// nGen, that ntr is the model's ntrait and that the equations fit the
// target, and stops with a line naming the routine and the two sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// Ainv(genId(i), genId(j)) += factor M(i, j) for i, j = 1..n (n the order of
// M; nothing for n 0) through add_hashm, so a 'u' table keeps the upper
// triangle. With nonzero_only an element whose product is exactly 0 is
// not added.
void AddGimA22i_ainv_hashm(const sparsem::densem& M, double factor, sparsem::sparse_hashm& Ainv,
                           bool nonzero_only = false);
// Prints "AddGimA22i_ainv_dense_symm: not implemented" and stops.
[[noreturn]] void AddGimA22i_ainv_dense_symm(const sparsem::densem& M, double factor, sparsem::dense_symm& Ainv);

// For every member pair (j, k) and trait pair (t1, t2) with member j present
// in t1 and member k in t2, adds factor G(r, c) V(j,k; t1,t2) at the
// equations of genotyped animals r and c. With skip, an element of G whose
// absolute value is not above threshold (or is not a number) is counted
// and not added; verbosity above 0 then prints the count.
void add_g_usr_gs_hash_densem(sparsem::sparse_hashm& Lhs, std::int32_t eff, std::span<const std::int32_t> offsets,
                              std::int32_t ngroup, std::int32_t ntr, const sparsem::densem& G, double factor,
                              bool skip = false, double threshold = 0.0, std::int32_t verbosity = 0);
// The same into a dense coefficient matrix, every element.
void add_g_usr_gs_dense_mme(sparsem::densem& Lhs, std::int32_t eff, std::span<const std::int32_t> offsets,
                            std::int32_t ngroup, std::int32_t ntr, const sparsem::densem& G, double factor);
// Print "<routine>: not implemented" and stop.
[[noreturn]] void add_g_usr_gs_densem_densem(sparsem::densem& Lhs, std::int32_t eff,
                                             std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                             std::int32_t ntr, const sparsem::densem& G, double factor);
[[noreturn]] void add_g_usr_gs_densem_dense_symm(sparsem::dense_symm& Lhs, std::int32_t eff,
                                                 std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                                 std::int32_t ntr, const sparsem::densem& G, double factor);

// The blocks of the last nx levels (nlev - nx + 1 .. nlev) of every member:
// -factor M1(r, c) V between genotyped animal r and extra level c, and
// factor M2(q, c) V among the extra levels. M1 is nGen x nx, M2 at least
// nx x nx. The block among the genotyped animals is not touched.
void add_g_usr_gs_hash_blocks(sparsem::sparse_hashm& Lhs, std::int32_t eff, std::span<const std::int32_t> offsets,
                              std::int32_t ngroup, std::int32_t ntr, std::int32_t nlev,
                              dense::matrix_ref<const double> M1, dense::matrix_ref<const double> M2, double factor);

// Element additions in genotyped numbering: (i, j) of a matrix of genotyped
// order; the dense_symm member ignores i > j silently; the hash member adds
// at (genId(i), genId(j)). An element outside the matrix stops.
void add_gen_el_densem(double value, std::int32_t i, std::int32_t j, sparsem::densem& A);
void add_gen_el_dense_symm(double value, std::int32_t i, std::int32_t j, sparsem::dense_symm& A);
void add_gen_el_hashm(double value, std::int32_t i, std::int32_t j, sparsem::sparse_hashm& A);

// "ON" (exactly these two characters) builds the map from the XrefID file
// of the genomic options: the n-th record's first integer, an animal, maps
// to n. Any other word releases it.
void set_xref_hash(std::string_view on_off);
// The XrefID record of animal id, 0 when it is not listed. Stops with
// "Structure sparse_hashm not ready; probably sorted" when no map is built.
std::int32_t get_xref_position(std::int32_t id);

}  // namespace tallix::genomic

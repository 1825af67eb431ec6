// Dense mixed-model equations premultiplied by H, the relationship matrix of
// single-step evaluations, in the rows of the animal effect and its
// correlated effects (the random group that begins at animal_effect()):
//     H = A + [W GmA22 W'  W GmA22 ; GmA22 W'  GmA22],  W = A12 A22^-1,
// index 1 the animals without genotype, 2 the genotyped animals (genId and
// nonGenId of the genomic state; A of the n pedigree animals). With more
// than one trait each trait's equations are multiplied by H (H (x) I in the
// level-major layout of the equations). Every size is checked before
// anything changes; a mismatch stops with one line naming the routine.
// H is local: a second call applies it again.
#pragma once

#include <span>

#include "sparse/sparsem.h"

namespace tallix::genomic {

// GmA22 and its A22-inverse by argument (densem of order nGen, genotype
// order).
void modMME_H_GmA22_densem(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A,
                           const sparsem::densem& GmA22, const sparsem::densem& A22inv);
// GmA22 packed (upper triangle), the A22-inverse the module's A22i.
void modMME_C_GmA22_dense_symm(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A,
                               const sparsem::dense_symm& GmA22);
// A run without genotypes: H = A (no genomic state read but "msg").
void modMME_H_A_densem(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A);

// A (the caller's dense A of the nanim pedigree animals) becomes H by adding
// GmA22 (densem of order nGen, genotype order) into its genotyped block,
// and the equations are premultiplied by it; A stays H after the call, so a
// second call adds GmA22 again.
void modMMEGmA22_densem(sparsem::densem& LHS, std::span<double> RHS, sparsem::densem& A, const sparsem::densem& GmA22);

// Storage kinds without an implementation: each prints its
// "<name>: not yet implemented" line and stops.
void modMMEGmA22_sparse_hashm(sparsem::densem& LHS, std::span<double> RHS, sparsem::densem& A,
                              const sparsem::sparse_hashm& GmA22);
void modMMEGmA22_dense_symm(sparsem::densem& LHS, std::span<double> RHS, sparsem::densem& A,
                            const sparsem::dense_symm& GmA22);
void modMMEGmA22_dense_symm_hash(sparsem::densem& LHS, std::span<double> RHS, sparsem::densem& A,
                                 const sparsem::sparse_hashm& GmA22);
void modMMEGmA22_sparse_hashmB(sparsem::densem& LHS, std::span<double> RHS, sparsem::densem& A,
                               const sparsem::sparse_hashm& GmA22);
void modMME_C_GmA22_sparse_hashm(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A,
                                 const sparsem::sparse_hashm& GmA22);
void modMME_C_GmA22_dense_symm_hashm(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A,
                                     const sparsem::sparse_hashm& GmA22);
void modMME_C_GmA22_sparse_hashmB(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A,
                                  const sparsem::sparse_hashm& GmA22);

}  // namespace tallix::genomic

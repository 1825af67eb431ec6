// GmA22 and GimA22i, the genomic blocks of the H-inverse over the genotyped
// animals (Aguilar et al. 2010): the weighted difference of G (or its
// inverse) and A22 (or its inverse), element by element,
//
//     result(i,j) = factor * (wG * Gx(i,j) + wA * Ax(i,j)),
//
// by default Gx - Ax, in each storage kind of the library; and the checks
// that a matrix record names the storage of its matrix.
#pragma once

#include "genomic_state/genomic.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// Gx and Ax have one order n (else the run stops with their orders). The
// result has order n: every element (densem), the upper triangle (dense_symm,
// Gx and Ax read above the diagonal only), or the upper triangle keyed by the
// pedigree codes `genId` of the genotyped animals, zeros included
// (sparse_hashm). A densem result may be one of the inputs. With the message
// level above 0 the storage and the processor time are printed.
void create_gma22_densem(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::densem& result,
                         double factor = 1.0, double wG = 1.0, double wA = -1.0);
void create_gma22_dense_symm(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::dense_symm& result,
                             double factor = 1.0, double wG = 1.0, double wA = -1.0);
void create_gma22_hashm(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::sparse_hashm& result,
                        double factor = 1.0, double wG = 1.0, double wA = -1.0);

// Stop with "Wrong Type: <description> <name> <storage>" unless the record's
// storage kind is that of the matrix ("densem", "dense_symm",
// "sparse_hashm"; trailing blanks ignored). The matrix is not read.
void check_type_densem(const sparsem::densem& matrix, const matrix_spec& spec);
void check_type_dense_symm(const sparsem::dense_symm& matrix, const matrix_spec& spec);
void check_type_hashm(const sparsem::sparse_hashm& matrix, const matrix_spec& spec);

}  // namespace tallix::genomic

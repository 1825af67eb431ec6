// The conditional genomic relationships Delta = H - A formed densely over
// the nanim pedigree animals from the module's dense A, A22i and GmA22,
//     Delta = [W GmA22 W'  W GmA22 ; GmA22 W'  GmA22],  W = A12 A22i,
// and applied to the equations of the animal effect and its correlated
// effects. For problems small enough for a dense nanim x nanim matrix.
#pragma once

#include <cstdint>
#include <span>

#include "sparse/sparsem.h"

namespace tallix::genomic {

// The module's dense numerator relationship matrix of the nanim pedigree
// animals (numbered by pedigree animal), which no routine of the library
// builds: the calling program hands it over here.
void set_dense_A(sparsem::densem A);

// For each member f = eff .. eff + ngroup - 1 of the group (ntr traits,
// the model's level counts; `offset` is not read): y's equations of the
// member := (Delta (x) I(ntr)) times x's equations of the member. Other
// entries of y keep their values; x is only read. Stops before anything
// changes when the module's A is not of order nanim ("DeltaConditional_times_x:
// dense A not set") or a size does not fit.
void DeltaConditional_times_x(std::span<double> y, std::span<const double> x, std::int32_t eff,
                              std::span<const std::int32_t> offset, std::int32_t ngroup, std::int32_t ntr);

}  // namespace tallix::genomic

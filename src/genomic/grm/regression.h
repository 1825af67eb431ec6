// The least-squares line G = b0 11' + b1 A + e of the elements of G on those
// of A (A22 of the same genotyped animals) with the correlation of the two,
// over all n² elements or over the n diagonal elements.
#pragma once

#include "sparse/sparsem.h"

namespace tallix::genomic {

// Over all elements; with rescale (and n >= 1) every element of G becomes
// (G - b0) / b1, which puts G on the scale of A. A zero or not finite slope
// prints "RegGonA: slope not finite or zero; G not adjusted" and leaves G
// as it is. Orders that differ print a line and stop.
void RegGonA(sparsem::densem& G, const sparsem::densem& A, bool rescale);

// Over the diagonal elements; G is not changed.
void RegGonADiag(const sparsem::densem& G, const sparsem::densem& A);

}  // namespace tallix::genomic

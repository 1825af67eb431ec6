// The two passes of Colleau's indirect method (Colleau 2002), written once
// for every product, column and block kernel of the library.
//
// A = T D T' with T = (I - P)^-1, P holding 1/2 in row i at the column of
// each parent of animal i, and D the diagonal of Mendelian sampling
// variances. y = A x is a backward pass w = T' x (progeny to parents), a
// scaling by D and a forward pass y = T (D w) (parents to progeny); with
// parents numbered before their progeny both passes are one sweep.
//
// Rows: the pedigree as the passes see it. Row r = 1..n holds animal
// rows.animal(r) with parents rows.sire(r) and rows.dam(r); a parent that
// takes no part in the passes (unknown, or a group the kernel ignores) is 0.
//
// Lanes: the vectors of one call. A lane is one vector holding `width`
// values per code; the entry of code c in the lane starting at offset o sits
// at index o + width * c. A plain vector indexed by code is the lane {0} of
// width 1; nvec vectors stored vector index first are the lanes 0..nvec-1 of
// width nvec.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub::colleau {

struct lanes {
    std::span<const std::int64_t> offsets;
    std::int64_t width = 1;
    std::int64_t at(std::int64_t offset, std::int32_t code) const { return offset + width * code; }
};

// A pedigree of `parents` entries 1..n; `counted` tells which parent codes
// take part (animals 1..n only, or every non-zero code).
template <bool AnimalsOnly>
struct parent_rows {
    const parents* ped;
    std::int32_t n;
    std::int32_t counted(std::int32_t c) const {
        if constexpr (AnimalsOnly) return c >= 1 && c <= n ? c : 0;
        else return c;
    }
    std::int32_t animal(std::int32_t r) const { return r; }
    std::int32_t sire(std::int32_t r) const { return counted(ped[r].sire); }
    std::int32_t dam(std::int32_t r) const { return counted(ped[r].dam); }
};
using animal_rows = parent_rows<true>;       // codes above n act as unknown
using every_code_rows = parent_rows<false>;  // codes above n are metafounders

// Half of h to each parent of row r in lane o (sire first, then dam, so that
// a parent that is both receives h).
template <class Rows>
void spread_to_parents(const Rows& rows, std::int32_t r, const lanes& L, std::int64_t o, double h, double* w) {
    if (const std::int32_t s = rows.sire(r); s != 0) w[L.at(o, s)] += 0.5 * h;
    if (const std::int32_t d = rows.dam(r); d != 0) w[L.at(o, d)] += 0.5 * h;
}

// Backward pass over rows last..first: w(a) += seed(index of a in the lane)
// (the input vector, or a constant), then w(s) += w(a)/2 and w(d) += w(a)/2.
// An entry that is exactly zero would add nothing to its parents and is
// passed over: a unit vector costs a parent update only for its ancestors.
// (w never holds -0.0, so passing over changes no bit; a NaN is spread.)
template <class Rows, class Seed>
void backward_add(const Rows& rows, std::int32_t first, std::int32_t last, const lanes& L, double* w, Seed&& seed) {
    for (std::int32_t r = last; r >= first; --r) {
        const std::int32_t a = rows.animal(r);
        for (const std::int64_t o : L.offsets) {
            const std::int64_t ia = L.at(o, a);
            const double h = w[ia] + seed(ia);
            w[ia] = h;
            if (h != 0.0) spread_to_parents(rows, r, L, o, h, w);
        }
    }
}

// The same without a seed.
template <class Rows>
void backward_spread(const Rows& rows, std::int32_t first, std::int32_t last, const lanes& L, double* w) {
    for (std::int32_t r = last; r >= first; --r) {
        const std::int32_t a = rows.animal(r);
        for (const std::int64_t o : L.offsets)
            if (const double h = w[L.at(o, a)]; h != 0.0) spread_to_parents(rows, r, L, o, h, w);
    }
}

// Forward pass over rows 1..n: y(a) = (y(s) + y(d))/2 + D(r) w(a), a parent
// that takes no part contributing 0; D(r) is the Mendelian sampling
// variance of row r.
template <class Rows, class Dfun>
void forward(const Rows& rows, std::int32_t n, const lanes& L, const double* w, double* y, Dfun&& D) {
    for (std::int32_t r = 1; r <= n; ++r) {
        const std::int32_t a = rows.animal(r), s = rows.sire(r), d = rows.dam(r);
        const double dv = D(r);
        for (const std::int64_t o : L.offsets) {
            double m = 0.0;
            if (s != 0) m = y[L.at(o, s)];
            if (d != 0) m += y[L.at(o, d)];
            y[L.at(o, a)] = 0.5 * m + dv * w[L.at(o, a)];
        }
    }
}

// The Mendelian sampling variance of an animal whose parents have
// inbreeding Fs and Fd, `unknown` of them taking no part in the passes.
inline double sampling_variance(int unknown, double Fs, double Fd) { return 0.25 * (2 + unknown - Fs - Fd); }

// The Mendelian sampling variance formed from the inbreeding of the parent
// codes, 0.25 (2 + u - F(s) - F(d)), u the number of parents that take no
// part: F is read at the codes themselves (F(0) for an unknown parent, F(c)
// for a group), so a group parent with F(c) > 0 lowers the variance.
template <class Rows>
struct variance_from_F {
    const Rows& rows;
    const parents* ped;
    const double* F;
    double operator()(std::int32_t r) const {
        const parents p = ped[r];
        const int u = (rows.sire(r) == 0) + (rows.dam(r) == 0);
        return sampling_variance(u, F[p.sire], F[p.dam]);
    }
};

// The metafounder block between the passes, lane by lane: w(n+q) becomes
// (Gamma w)(q) over the nmf metafounders q, and y(n+q) = scale * w(n+q).
inline void gamma_step(dense::matrix_ref<const double> Gamma, std::int32_t n, const lanes& L, double* w, double* y,
                       double scale) {
    const auto nmf = static_cast<std::int32_t>(Gamma.rows());
    if (nmf <= 0) return;
    std::vector<double> t(static_cast<std::size_t>(nmf));
    for (const std::int64_t o : L.offsets) {
        std::fill(t.begin(), t.end(), 0.0);
        for (std::int32_t j = 1; j <= nmf; ++j) {
            const double wj = w[L.at(o, n + j)];
            for (std::int32_t r = 1; r <= nmf; ++r) t[r - 1] += Gamma(r - 1, j - 1) * wj;
        }
        for (std::int32_t r = 1; r <= nmf; ++r) {
            w[L.at(o, n + r)] = t[r - 1];
            y[L.at(o, n + r)] = scale * t[r - 1];
        }
    }
}

}  // namespace tallix::pedigreesub::colleau

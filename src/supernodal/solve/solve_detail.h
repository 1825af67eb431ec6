// Internals of the substitutions and the products with the factor: a view
// of the right-hand sides by equation, where a column's diagonal is read,
// the zero rule, and the column-by-column passes over one supernode that
// every family of substitution kernels shares.
//
// Dead equations (the zero rule): equation c is live when it is not marked
// in iszero and its stored diagonal entry is greater than 0; a dead one gets
// 0 and reaches no other equation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "dense/blas_calls.h"
#include "platform/clocks.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/solver_array.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak::detail {

// The right-hand sides by equation: value k (0-based) of equation eq
// (1-based) at x[(eq-1)*eq_inc + k*rhs_inc]. One = a single vector with
// adjacent equations, which lets the compiler drop the loops over k.
template <bool One>
struct rhs_rows {
    double* x = nullptr;
    std::int64_t eq_inc = 1;
    std::int64_t rhs_inc = 1;
    std::int32_t n_rhs = 1;

    constexpr std::int32_t count() const {
        if constexpr (One)
            return 1;
        else
            return n_rhs;
    }
    double& at(std::int64_t eq, std::int32_t k) const {
        if constexpr (One)
            return x[eq - 1];
        else
            return x[(eq - 1) * eq_inc + k * rhs_inc];
    }
    void zero(std::int64_t eq) const {
        for (std::int32_t k = 0; k < count(); ++k) at(eq, k) = 0.0;
    }
};
using rhs_vector = rhs_rows<true>;
using rhs_block = rhs_rows<false>;

inline rhs_vector vector_rows(std::span<double> v) { return {v.data(), 1, 1, 1}; }
// Equation-major storage: the n_rhs values of one equation adjacent.
inline rhs_block equation_major_rows(double* x, std::int32_t n_rhs) { return {x, n_rhs, 1, n_rhs}; }

// Where a kernel reads a column's diagonal entry: from the layout, from
// EXIDIAG for panel-packed blocks only, or from EXIDIAG for every block.
// With a correct EXIDIAG all three give the same place.
enum class diagonal_from { layout, exidiag_packed, exidiag };

struct diagonal_source {
    diagonal_from from = diagonal_from::layout;
    std::span<const std::int32_t> EXIDIAG;
};

// Local column c of supernode S: its diagonal, the rows below it inside S
// at diag[1 ..] (contiguous in both layouts), and the off-diagonal rows of
// an ordinary block at off[0 .. S.m - 1].
struct sx2_column {
    const double* diag;
    const double* off;
};
inline sx2_column column_of(const sx2_factor& L, const supernode_shape& S, std::int64_t c, const diagonal_source& src) {
    const bool exidiag = src.from == diagonal_from::exidiag || (src.from == diagonal_from::exidiag_packed && S.panel);
    const double* diag =
        exidiag ? L.ELNZ.data() + S.block_at + src.EXIDIAG[S.first + c - 1] - 1 : column_base(L, S, c) + c;
    return {diag, S.panel ? nullptr : row_base(L, S, c)};
}
inline const std::int32_t* off_rows(const sx2_factor& L, const supernode_shape& S) { return L.BSUB.data() + S.rows_at; }

inline bool marked(std::span<const logical4> iszero, std::int64_t eq) { return is_set(iszero[eq - 1]); }
// The zero rule; a NaN pivot is dead.
inline bool live(std::span<const logical4> iszero, std::int64_t eq, double pivot) {
    return !marked(iszero, eq) && pivot > 0.0;
}

// Processor time and the counting clock at the start of a step; record()
// stores the seconds since then in RPAR(cpu) and RPAR(wall).
struct step_clock {
    double cpu0 = cpu_seconds();
    std::int32_t count0 = count_clock();
    void record(kivra_module_state& st, std::int32_t cpu, std::int32_t wall) const {
        st.RPAR(cpu) = cpu_seconds() - cpu0;
        st.RPAR(wall) = kivra_elapsed_time(count0, count_clock());
    }
};

// The start column of a product: below 1 or above neq counts as 1.
constexpr std::int32_t start_column(std::int32_t startj, std::int64_t neq) {
    return startj < 1 || startj > neq ? 1 : startj;
}

// ---- Passes over one supernode --------------------------------------------------------

// The most off-diagonal rows of a supernode among the first ns.
inline std::int64_t max_off_rows(const sx2_factor& L, std::int32_t ns) {
    std::int64_t most = 0;
    for (std::int32_t s = 1; s <= ns; ++s) most = std::max(most, L.XBSUB[s] - L.XBSUB[s - 1]);
    return most;
}

// y -= O z (forward) or z -= O' y (backward) for the off-diagonal block O
// of S (S.m x S.w, leading dimension S.m): DGEMV for a large block, plain
// loops in vector lanes for a small one, whose call would cost more.
inline constexpr std::int64_t off_product_gemv_min = 4096;
inline void subtract_off_product(const sx2_factor& L, const supernode_shape& S, bool backward, double* y, double* z) {
    const double* O = row_base(L, S, 0);
    if (S.m * S.w >= off_product_gemv_min) {
        if (backward)
            dense::blas::gemv('T', S.m, S.w, -1.0, O, S.m, y, 1, 1.0, z, 1);
        else
            dense::blas::gemv('N', S.m, S.w, -1.0, O, S.m, z, 1, 1.0, y, 1);
        return;
    }
    for (std::int64_t c = 0; c < S.w; ++c) {
        const double* o = O + c * S.m;
        if (backward) {
            double sum = 0.0;
#pragma omp simd reduction(+ : sum)
            for (std::int64_t t = 0; t < S.m; ++t) sum += o[t] * y[t];
            z[c] -= sum;
        } else {
            const double zc = z[c];
#pragma omp simd
            for (std::int64_t t = 0; t < S.m; ++t) y[t] -= o[t] * zc;
        }
    }
}

// Forward substitution over the columns of S: a dead equation gets 0;
// unit false divides by the diagonal entry; then the rows below and the
// off-diagonal rows receive -L(r, c) * x(c). skip_zero passes over a
// column whose (single) entry is exactly 0. A single vector gathers its
// off-diagonal rows into scratch (S.m values), solves the supernode's
// columns, then subtracts their product with the off-diagonal block from
// the gathered rows at once (subtract_off_product) and scatters them back.
template <bool One>
void lower_columns(const sx2_factor& L, const supernode_shape& S, rhs_rows<One> X, bool unit,
                   std::span<const logical4> iszero, const diagonal_source& src, bool skip_zero,
                   std::span<double> scratch = {}) {
    const std::int32_t* rows = off_rows(L, S);
    const bool gathered = One && !S.panel && S.m > 0 && static_cast<std::int64_t>(scratch.size()) >= S.m;
    if (gathered)
        for (std::int64_t t = 0; t < S.m; ++t) scratch[t] = X.at(rows[t], 0);
    for (std::int64_t c = 0; c < S.w; ++c) {
        const std::int64_t eq = S.first + c;
        if constexpr (One) {
            if (skip_zero && X.at(eq, 0) == 0.0) {
                X.at(eq, 0) = 0.0;
                continue;
            }
        }
        if (marked(iszero, eq)) {
            X.zero(eq);
            continue;
        }
        const sx2_column col = column_of(L, S, c, src);
        const double pivot = col.diag[0];
        if (!(pivot > 0.0)) {
            X.zero(eq);
            continue;
        }
        for (std::int32_t k = 0; k < X.count(); ++k) {
            double& xc = X.at(eq, k);
            if (!unit) xc = xc / pivot;
            const double t = xc;
            if constexpr (One) {
                double* x = &X.at(eq, 0);
#pragma omp simd
                for (std::int64_t r = 1; r < S.w - c; ++r) x[r] -= col.diag[r] * t;
            } else {
                for (std::int64_t r = 1; r < S.w - c; ++r) X.at(eq + r, k) -= col.diag[r] * t;
            }
            if (!gathered && col.off)
                for (std::int64_t t2 = 0; t2 < S.m; ++t2) X.at(rows[t2], k) -= col.off[t2] * t;
        }
    }
    if (gathered) {
        subtract_off_product(L, S, false, scratch.data(), &X.at(S.first, 0));
        for (std::int64_t t = 0; t < S.m; ++t) X.at(rows[t], 0) = scratch[t];
    }
}

// Backward substitution with L' over the columns of S, last to first: a
// dead equation gets 0; the terms are subtracted one at a time, the rows
// inside S ascending, then the off-diagonal rows in their order; unit false
// then divides by the diagonal entry. A single vector gathers its
// off-diagonal rows into scratch (S.m values) and subtracts their product
// with the off-diagonal block from the supernode's equations first
// (subtract_off_product), then the terms inside S, each column's summed in
// vector lanes.
template <bool One>
void upper_columns(const sx2_factor& L, const supernode_shape& S, rhs_rows<One> X, bool unit,
                   std::span<const logical4> iszero, const diagonal_source& src, std::span<double> scratch = {}) {
    const std::int32_t* rows = off_rows(L, S);
    const bool gathered = One && !S.panel && S.m > 0 && static_cast<std::int64_t>(scratch.size()) >= S.m;
    if (gathered) {
        for (std::int64_t t = 0; t < S.m; ++t) scratch[t] = X.at(rows[t], 0);
        subtract_off_product(L, S, true, scratch.data(), &X.at(S.first, 0));
    }
    for (std::int64_t c = S.w - 1; c >= 0; --c) {
        const std::int64_t eq = S.first + c;
        if (marked(iszero, eq)) {
            X.zero(eq);
            continue;
        }
        const sx2_column col = column_of(L, S, c, src);
        const double pivot = col.diag[0];
        if (!(pivot > 0.0)) {
            X.zero(eq);
            continue;
        }
        for (std::int32_t k = 0; k < X.count(); ++k) {
            double acc = X.at(eq, k);
            if constexpr (One) {
                // One vector: the column's terms summed in vector lanes.
                const double* x = &X.at(eq, 0);
                double sum = 0.0;
#pragma omp simd reduction(+ : sum)
                for (std::int64_t r = 1; r < S.w - c; ++r) sum += col.diag[r] * x[r];
                acc -= sum;
            } else {
                for (std::int64_t r = 1; r < S.w - c; ++r) acc -= col.diag[r] * X.at(eq + r, k);
            }
            if (!gathered && col.off) {
                for (std::int64_t t = 0; t < S.m; ++t) acc -= col.off[t] * X.at(rows[t], k);
            }
            X.at(eq, k) = unit ? acc : acc / pivot;
        }
    }
}

// D z = y for every equation, supernodes and columns last to first: a live
// equation is divided by its pivot, a dead one gets 0.
template <bool One>
void diagonal_columns(const sx2_factor& L, std::int32_t ns, rhs_rows<One> X, std::span<const logical4> iszero,
                      const diagonal_source& src) {
    for (std::int32_t s = ns; s >= 1; --s) {
        const supernode_shape S = shape_of(L, s);
        for (std::int64_t c = S.w - 1; c >= 0; --c) {
            const std::int64_t eq = S.first + c;
            if (marked(iszero, eq)) {
                X.zero(eq);
                continue;
            }
            const double pivot = column_of(L, S, c, src).diag[0];
            if (!(pivot > 0.0)) {
                X.zero(eq);
                continue;
            }
            for (std::int32_t k = 0; k < X.count(); ++k) X.at(eq, k) = X.at(eq, k) / pivot;
        }
    }
}

}  // namespace tallix::kivrapak::detail

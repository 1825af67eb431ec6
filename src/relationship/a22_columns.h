// The column loop of the A22 builders: a column of A is A times the unit
// vector of a code, read at a list of codes; the dense builders take the
// column of every listed code, read at every listed code.
//
// Each thread takes its contiguous share of the columns four at a time:
// the four unit vectors sit side by side (lanes of width 4, colleau_passes.h),
// so one visit of a row and one cache line of a parent serve four columns.
// Four rather than eight keeps the work vectors of eight threads (32 bytes
// a member each) within a shared last-level cache on large pedigrees.
// Every lane goes through exactly the arithmetic of a one-vector product
// (Colleau's backward pass, the metafounder block, the forward pass), so
// each column is bit for bit the column of one product, whatever the
// thread count. The backward pass starts at the largest listed code of the
// batch and the forward pass ends at the largest listed code: nothing
// after them reaches the listed entries. The Mendelian sampling variances
// are formed once, before the threads start.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "dense/matrix.h"
#include "dense/thread_rule.h"
#include "pedigree/colleau_passes.h"
#include "pedigree/pedigreesub.h"

namespace tallix::a22matrix::detail {

// Columns computed side by side in one pass.
inline constexpr std::int32_t columns_per_pass = 4;

// One computed column: A(read[i], column code) for i = 0..read.size()-1.
struct colleau_column {
    const double* v;
    const pedigreesub::colleau::lanes* L;
    std::int64_t lane;
    std::span<const std::int32_t> read;
    double operator[](std::size_t i) const { return v[L->at(lane, read[i])]; }
    std::size_t size() const { return read.size(); }
};

// rows: the pedigree (rows 1..n; see colleau_passes.h); D[1..n] the
// variances; Gamma (nmf x nmf) relates codes n+1..n+nmf, its block scaled by
// gamma_scale. Column j of A for the unit vector at code columns[j], read at
// the codes `read`, is handed over with the others of its pass, columns
// first..first+batch.size()-1: emit(first, batch), on the thread that
// computed them; team threads (at least 1) share the columns in contiguous
// ranges.
template <class Rows, class Emit>
void colleau_columns(const Rows& rows, std::int32_t n, std::span<const double> D, pedigreesub::gamma_ref Gamma,
                     double gamma_scale, std::span<const std::int32_t> columns, std::span<const std::int32_t> read,
                     std::int32_t team, Emit&& emit) {
    namespace colleau = pedigreesub::colleau;
    constexpr std::int32_t B = columns_per_pass;
    const auto ncols = static_cast<std::int32_t>(columns.size());
    const auto nmf = static_cast<std::int32_t>(std::max<std::int64_t>(0, Gamma.rows()));
    const std::size_t length = B * (static_cast<std::size_t>(n) + nmf + 1);
    // Rows after the last code read or set to 1 play no part.
    std::int32_t last_row = 0;
    for (const auto codes : {columns, read})
        for (const std::int32_t code : codes) last_row = std::max(last_row, std::min(code, n));
    const std::int32_t batches = (ncols + B - 1) / B;
    // A column costs two passes over the rows up to the last one used.
    team = std::max(1, std::min({team, batches, dense::loop_threads(2.0 * ncols * (last_row + nmf))}));
    std::vector<std::vector<double>> work(static_cast<std::size_t>(team), std::vector<double>(length, 0.0));
    std::vector<std::int64_t> lane_offsets(static_cast<std::size_t>(B));
    for (std::int32_t k = 0; k < B; ++k) lane_offsets[k] = k;

#pragma omp parallel for num_threads(team) schedule(static)
    for (std::int32_t batch = 0; batch < batches; ++batch) {
        // One vector a lane: w = T' x in the backward pass, then overwritten
        // row by row by y = T D w in the forward pass (a row's parents, which
        // come before it, already hold y).
        double* v = work[static_cast<std::size_t>(omp_get_thread_num())].data();
        const std::int32_t first = batch * B, count = std::min(B, ncols - first);
        const colleau::lanes L{std::span<const std::int64_t>(lane_offsets).first(count), B};
        std::fill(v, v + L.at(0, last_row + 1), 0.0);
        std::fill(v + L.at(0, n + 1), v + length, 0.0);
        std::int32_t top = 0;
        for (std::int32_t k = 0; k < count; ++k) {  // the unit vectors (nothing reaches them from below)
            v[L.at(k, columns[first + k])] = 1.0;
            top = std::max(top, std::min(columns[first + k], n));
        }
        colleau::backward_spread(rows, 1, top, L, v);
        colleau::gamma_step(Gamma, n, L, v, v, gamma_scale);
        colleau::forward(rows, last_row, L, v, v, [&](std::int32_t r) { return D[r]; });
        colleau_column computed[B];
        for (std::int32_t k = 0; k < count; ++k) computed[k] = colleau_column{v, &L, k, read};
        emit(first, std::span<const colleau_column>(computed, static_cast<std::size_t>(count)));
    }
}

// The dense A22 of the first ngen listed codes: A22 (at least ngen x ngen)
// receives the columns.
template <class Rows>
void listed_columns(const Rows& rows, std::int32_t n, std::span<const double> D, pedigreesub::gamma_ref Gamma,
                    double gamma_scale, std::span<const std::int32_t> list, std::int32_t ngen,
                    dense::matrix_ref<double> A22, std::int32_t team) {
    const std::span<const std::int32_t> listed = list.first(static_cast<std::size_t>(ngen));
    colleau_columns(rows, n, D, Gamma, gamma_scale, listed, listed, team,
                    [&](std::int32_t first, std::span<const colleau_column> batch) {
                        for (std::size_t k = 0; k < batch.size(); ++k) {
                            const std::span<double> out = A22.column(first + static_cast<std::int64_t>(k));
                            for (std::int32_t i = 0; i < ngen; ++i) out[i] = batch[k][i];
                        }
                    });
}

}  // namespace tallix::a22matrix::detail

// The stored entries of the supernodal factor column by column, in the
// order in which the exports, copies and dumps write them: for column j of
// supernode s the diagonal, the rows below it inside s in increasing order,
// then (for an ordinary supernode) the off-diagonal rows in BSUB order.
// Surplus rows of panel-packed blocks and the upper parts of diagonal
// blocks are never visited.
#pragma once

#include <cstdint>

#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// Number of supernodes a walk over the factor covers: sol2snode(neq), the
// supernode of the last column (0 when neq < 1).
inline std::int32_t sx2_supernode_count(const sx2_factor& L) {
    return L.neq < 1 ? 0 : L.sol2snode[L.neq - 1];
}

// Entries of L that a walk visits: sum of w(w+1)/2 + w*nb over the supernodes.
inline std::int64_t sx2_entry_count(const sx2_factor& L) {
    std::int64_t count = 0;
    for (std::int32_t s = 1; s <= sx2_supernode_count(L); ++s) {
        const std::int64_t w = L.snode[s] - L.snode[s - 1];
        const std::int64_t nb = L.XBSUB[s] - L.XBSUB[s - 1];
        count += w * (w + 1) / 2 + (sx2::is_panel_packed(w, nb, L.d) ? 0 : w * nb);
    }
    return count;
}

// Calls entry(s, i, j, pos) for every stored entry L(i, j) in walk order
// (pos its 1-based position in ELNZ) and column_done(j) after column j.
template <class Entry, class ColumnDone>
void for_each_sx2_entry(const sx2_factor& L, Entry&& entry, ColumnDone&& column_done) {
    for (std::int32_t s = 1; s <= sx2_supernode_count(L); ++s) {
        const std::int64_t f = L.snode[s - 1], w = L.snode[s] - f;
        const std::int64_t row_first = L.XBSUB[s - 1], nb = L.XBSUB[s] - row_first;
        const std::int64_t e = L.EXTLNZ[s - 1];
        const bool packed = sx2::is_panel_packed(w, nb, L.d);
        for (std::int64_t c = 0; c < w; ++c) {
            for (std::int64_t r = c; r < w; ++r) entry(s, f + r, f + c, e + sx2::offset(r, c, w, nb, L.d));
            if (!packed)
                for (std::int64_t t = 0; t < nb; ++t)
                    entry(s, std::int64_t{L.BSUB[row_first - 1 + t]}, f + c, e + sx2::row_offset(t, c, w, nb));
            column_done(f + c);
        }
    }
}

}  // namespace tallix::kivrapak

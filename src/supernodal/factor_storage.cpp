// The element lookup of the supernodal factor storage, single-element
// reads and writes, loading a matrix in compressed rows, and the diagonal
// positions.
#include <algorithm>

#include "platform/stop.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// Maps column j to supernode s. From there, f is the first column, w the width, nb the
// off-diagonal row count and e the block's base in ELNZ. Returned positions are 1-based; an empty
// place, position 0, means i < j, j < 1, i > neq, or a row not stored.
sx2_place sx2_locate(const sx2_factor& L, std::int64_t i, std::int64_t j) {
    if (i < j || j < 1 || i > L.neq) return {};
    const std::int64_t s = L.sol2snode[j - 1];
    const std::int64_t f = L.snode[s - 1];
    const std::int64_t w = L.snode[s] - f;
    const std::int64_t row_first = L.XBSUB[s - 1], nb = L.XBSUB[s] - row_first;
    const std::int64_t e = L.EXTLNZ[s - 1];
    // Row and column relative to the supernode; for example, f = 5, i = 7, j = 6 give r = 2 and c
    // = 1.
    const std::int64_t r = i - f, c = j - f;
    // In a panel-packed block only the diagonal rows are addressable. A row at or past w is
    // flagged beyond_panel, so callers can tell it apart from an unstored entry.
    if (sx2::is_panel_packed(w, nb, L.d)) {
        if (r >= w) return {0, true};
        return {e + sx2::offset(r, c, w, nb, L.d), false};
    }
    if (r < w) return {e + sx2::offset(r, c, w, nb, L.d), false};
    // The off-diagonal rows are ascending: a binary search finds row i.
    const auto rows = L.BSUB.subspan(static_cast<std::size_t>(row_first - 1), static_cast<std::size_t>(nb));
    // The binary search relies on each supernode's rows in BSUB being ascending.
    const auto at = std::lower_bound(rows.begin(), rows.end(), i);
    if (at == rows.end() || *at != i) return {};
    // The index found is the 0-based rank of row i among the off-diagonal rows.
    return {e + sx2::row_offset(at - rows.begin(), c, w, nb), false};
}

double get_sx2_factor_element(const sx2_factor& L, std::int64_t i, std::int64_t j, std::int64_t& pos) {
    pos = sx2_locate(L, i, j).pos;
    return pos > 0 ? L.ELNZ[pos - 1] : 0.0;
}

void set_sx2_factor_element(const sx2_factor& L, std::int64_t i, std::int64_t j, std::int64_t& pos, double value) {
    const sx2_place place = sx2_locate(L, i, j);
    // An element below a panel-packed block stops the run instead of returning.
    if (place.beyond_panel) stop("ERROR: set_sx2_factor_element() Element not allocated");
    pos = place.pos;
    if (pos > 0) L.ELNZ[pos - 1] = value;
}

// Zeroes ELNZ, then maps each 1-based compressed-row entry through iperm. Duplicate entries
// overwrite, so the last one wins. The first failure returns and keeps the values written before
// it.
template <class IaInt>
sx2_load load_csr_into_sx2(const sx2_factor& L, std::int32_t n, std::span<const IaInt> ia,
                           std::span<const std::int32_t> ja, std::span<const double> a,
                           std::span<const std::int32_t> iperm, std::span<const logical4> iszero) {
    std::fill(L.ELNZ.begin(), L.ELNZ.end(), 0.0);
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t p = iperm[i - 1];
        for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int32_t q = iperm[ja[k - 1] - 1];
            double value = a[k - 1];
            // An entry touching a marked equation loads as 1.0 on the diagonal and 0.0 elsewhere.
            if (is_set(iszero[p - 1]) || is_set(iszero[q - 1])) value = p == q ? 1.0 : 0.0;
            // Storing at the larger and smaller index puts upper-triangle entries into L, so
            // either triangle or both load.
            const sx2_place place = sx2_locate(L, std::max(p, q), std::min(p, q));
            if (place.beyond_panel) return sx2_load::beyond_panel;
            if (place.pos == 0) return sx2_load::not_stored;
            L.ELNZ[place.pos - 1] = value;
        }
    }
    // A marked equation is an identity row even when its diagonal is not
    // among the entries given (an empty row, the usual one to constrain).
    for (std::int64_t p = 1; p <= L.neq; ++p)
        if (is_set(iszero[p - 1])) L.ELNZ[sx2_locate(L, p, p).pos - 1] = 1.0;
    // Reached only after every entry and every marked diagonal has been written.
    return sx2_load::done;
}

// Instantiated for 32-bit and for 64-bit row starts.
template sx2_load load_csr_into_sx2<std::int32_t>(const sx2_factor&, std::int32_t, std::span<const std::int32_t>,
                                                  std::span<const std::int32_t>, std::span<const double>,
                                                  std::span<const std::int32_t>, std::span<const logical4>);
template sx2_load load_csr_into_sx2<std::int64_t>(const sx2_factor&, std::int32_t, std::span<const std::int64_t>,
                                                  std::span<const std::int32_t>, std::span<const double>,
                                                  std::span<const std::int32_t>, std::span<const logical4>);

// For each supernode, writes each column's 1-based diagonal position from the block layout.
// Columns outside EXIDIAG are skipped, and nothing is written when snode or XBSUB hold ns or fewer
// entries.
void set_diagonal_indices(std::span<const std::int64_t> XBSUB, std::int32_t d, std::int32_t ns,
                          std::span<const std::int32_t> snode, std::span<std::int32_t> EXIDIAG) {
    if (ns <= 0 || static_cast<std::int64_t>(snode.size()) <= ns || static_cast<std::int64_t>(XBSUB.size()) <= ns)
        return;
    const auto columns = static_cast<std::int64_t>(EXIDIAG.size());
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int64_t f = snode[s - 1], w = snode[s] - f, nb = XBSUB[s] - XBSUB[s - 1];
        for (std::int64_t c = 0; c < w; ++c)
            if (f + c >= 1 && f + c <= columns)
                EXIDIAG[f + c - 1] = static_cast<std::int32_t>(sx2::diagonal_offset(c, w, nb, d) + 1);
    }
}

// Column c lies in panel v = c/d, and its diagonal is (c mod d) strides of d(np - v) + 1 past the
// panel start. For example, d = 2, np = 3, c = 3 gives v = 1 and a stride of 5. pos must hold w
// entries.
void set_panel_diagonal_indices(std::int32_t w, std::int32_t np, std::int32_t d, std::span<std::int32_t> pos) {
    if (np <= 0 || w <= 0) return;
    for (std::int64_t c = 0; c < w; ++c) {
        const std::int64_t v = c / d;
        pos[c] = static_cast<std::int32_t>(sx2::panel_start(np, d, v) + (c % d) * (d * (np - v) + 1) + 1);
    }
}

}  // namespace tallix::kivrapak

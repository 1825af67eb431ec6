// The supernode partition of the factor, its supernodal elimination tree,
// the splitting of wide supernodes, the sizes of the factor storage and
// the packing of the row lists into it (Ashcraft and Grimes 1989; Ng and
// Peyton 1993).
#include <algorithm>
#include <cmath>

#include "platform/console.h"
#include "supernodal/sx2_storage.h"
#include "supernodal/symbolic/symbolic.h"

namespace tallix::kivrapak {
namespace {

// The partition walk: calls start(g) for the first column g of every
// supernode after the first, and start(neq + 1) at the end; returns ns.
template <class F>
std::int32_t walk_partition(std::int32_t neq, std::span<const std::int32_t> parent,
                            std::span<const std::int64_t> colcnt, F&& start) {
    std::int32_t ns = 0;
    std::int64_t f = 1;
    while (true) {
        // Column g joins the supernode of f only if f..g-1 form a chain (parent(g-1) = g) and
        // column g's count is f's count minus its distance from f; for example, parent(1) = 2,
        // parent(2) = 3 and colcnt 5, 4, 3 put columns 1..3 in one supernode.
        std::int64_t g = f + 1;
        while (g <= neq && parent[g - 2] == g && colcnt[g - 1] == colcnt[f - 1] - (g - f)) ++g;
        // Ending at neq + 1 closes the last supernode; with neq < 1 the end is 2, so the walk
        // still counts one supernode.
        if (g > neq) g = static_cast<std::int64_t>(std::max(neq, 1)) + 1;
        ++ns;
        start(static_cast<std::int32_t>(g));
        if (g > neq) return ns;
        f = g;
    }
}

// Pieces of a supernode of width w under nsplit: roots are never cut.
std::int32_t split_pieces(std::int32_t w, std::int32_t parent, std::int32_t nsplit) {
    // A root (parent <= 0) or an nsplit below 1 leaves the supernode whole.
    if (parent <= 0 || nsplit < 1) return 1;
    // For example, w = 10 and nsplit = 4 give 3 pieces, which start at f, f + 4 and f + 8; w = 0
    // gives 0 pieces.
    return static_cast<std::int32_t>(std::ceil(static_cast<double>(w) / static_cast<double>(nsplit)));
}

}  // namespace

void count_maximal_supernodes(std::int32_t neq, std::span<const std::int32_t> parent,
                              std::span<const std::int64_t> colcnt, std::int32_t& ns) {
    ns = walk_partition(neq, parent, colcnt, [](std::int32_t) {});
}

void find_maximal_supernode(std::int32_t neq, std::span<const std::int32_t> parent,
                            std::span<const std::int64_t> colcnt, std::int32_t& ns, std::span<std::int32_t> snode) {
    // The callback writes each later boundary into snode(s + 1), so a filled snode ends with neq +
    // 1; an empty span only counts the supernodes.
    if (!snode.empty()) snode[0] = 1;
    std::int32_t s = 0;
    ns = walk_partition(neq, parent, colcnt, [&](std::int32_t g) {
        ++s;
        if (!snode.empty()) snode[s] = g;
    });
}

void check_supernodal_structure(std::int32_t ns, std::span<const std::int32_t> snode, std::int32_t& ierr) {
    for (std::int32_t s = 1; s <= ns; ++s) {
        // The partition must be strictly ascending; the first s that breaks this is reported and
        // the scan stops.
        if (snode[s - 1] < snode[s]) continue;
        console_write("ERROR: snode is not sorted and/or has duplicate data.\n");
        ierr = s;
        return;
    }
    ierr = 0;
}

void find_supernodal_etree_v1(std::span<const std::int32_t> parent, std::int32_t ns,
                              std::span<const std::int32_t> snode, std::span<std::int32_t> snode_parent) {
    for (std::int32_t i = 1; i <= ns - 1; ++i) {
        // p is the parent of supernode i's last column, snode(i+1) - 1; it is 0 for a root.
        const std::int32_t p = parent[snode[i] - 2];
        // The parent column lies above supernode i, so the search covers supernodes i..ns only; p
        // = 0 is smaller than every start, so found stays 0.
        std::int32_t lo = i, hi = ns, found = 0;
        while (lo <= hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            if (p < snode[mid - 1]) {
                hi = mid - 1;
            } else if (p >= snode[mid]) {
                lo = mid + 1;
            } else {
                found = mid;
                break;
            }
        }
        snode_parent[i - 1] = found;
    }
    if (ns >= 1) snode_parent[ns - 1] = 0;
}

void find_supernodal_etree_linear(std::span<const std::int32_t> parent, std::int32_t ns,
                                  std::span<const std::int32_t> snode, std::span<std::int32_t> snode_parent) {
    for (std::int32_t i = 1; i <= ns - 1; ++i) {
        const std::int32_t p = parent[snode[i] - 2];
        std::int32_t t = i;
        while (t <= ns && !(snode[t - 1] <= p && p < snode[t])) ++t;
        snode_parent[i - 1] = t > ns ? 0 : t;
    }
    if (ns >= 1) snode_parent[ns - 1] = 0;
}

void kivra_symfac_sizes(std::span<const std::int64_t> colcnt, std::int32_t ns, std::span<const std::int32_t> snode,
                        std::int32_t d, std::int64_t& nLNZ, std::int64_t& nheight, std::int64_t& nBSUB) {
    nLNZ = nheight = nBSUB = 0;
    for (std::int32_t s = 1; s <= ns; ++s) {
        // h is the column count of the first column, the block's full height including the
        // diagonal block, so h - w is the number of off-diagonal rows nb.
        const std::int64_t h = colcnt[snode[s - 1] - 1], w = snode[s] - snode[s - 1];
        nLNZ += sx2::block_length(w, h - w, d);
        nheight += h;
        nBSUB += h - w;
    }
}

std::int64_t largest_diagonal_position(std::span<const std::int64_t> colcnt, std::int32_t ns,
                                       std::span<const std::int32_t> snode, std::int32_t d) {
    std::int64_t largest = 0;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int64_t h = colcnt[snode[s - 1] - 1], w = snode[s] - snode[s - 1];
        // The last column's diagonal lies furthest into the block in both layouts; for example, w
        // = 5, nb = 0 and d = 2 give offset 20, stored as position 21.
        largest = std::max(largest, sx2::diagonal_offset(w - 1, w, h - w, d) + 1);
    }
    return largest;
}

void pack_row_indices(std::span<const std::int64_t> colcnt, std::int32_t ns, std::span<const std::int32_t> snode,
                      std::span<std::int64_t> EXTLNZ, std::span<std::int64_t> XBSUB, std::span<std::int32_t> BSUB,
                      std::span<std::int32_t> sol2snode, std::int32_t d, std::span<const row_index_list> lists) {
    // Both indexes are 1-based; entry s + 1 is where supernode s + 1 starts.
    EXTLNZ[0] = 1;
    XBSUB[0] = 1;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int32_t A = snode[s - 1], B = snode[s];
        const std::int64_t w = B - A, h = colcnt[A - 1], m = h - w;
        EXTLNZ[s] = EXTLNZ[s - 1] + sx2::block_length(w, m, d);
        if (m > 0) {
            // The first w entries of the list of the supernode's first column are its own columns;
            // only the rows after them go into BSUB.
            const auto rows = list_rows(lists, A).subspan(static_cast<std::size_t>(w));
            std::copy(rows.begin(), rows.end(), BSUB.begin() + (XBSUB[s - 1] - 1));
        }
        // A panel-packed block has m <= 0 and adds no rows.
        XBSUB[s] = XBSUB[s - 1] + std::max<std::int64_t>(m, 0);
        for (std::int32_t j = A; j < B; ++j) sol2snode[j - 1] = s;
    }
}

void count_supernode_splits(std::int32_t ns, std::span<const std::int32_t> snode,
                            std::span<const std::int32_t> snode_parent, std::int32_t nsplit, std::int32_t& ntarget,
                            std::int32_t& splns) {
    ntarget = splns = 0;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int32_t c = split_pieces(snode[s] - snode[s - 1], snode_parent[s - 1], nsplit);
        // A supernode left whole counts as one; a width of 0 gives c = 0 and adds nothing.
        if (c > 1) {
            ++ntarget;
            splns += c;
        } else if (c == 1) {
            ++splns;
        }
    }
}

void split_supernodes(std::int32_t ns, std::span<const std::int32_t> snode, std::span<const std::int32_t> snode_parent,
                      std::int32_t nsplit, std::int32_t& ntarget, std::int32_t& splns,
                      std::span<std::int32_t> newsnode) {
    count_supernode_splits(ns, snode, snode_parent, nsplit, ntarget, splns);
    std::int32_t a = 1;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int32_t c = split_pieces(snode[s] - snode[s - 1], snode_parent[s - 1], nsplit);
        // Piece k starts nsplit columns after piece k - 1; the last piece ends at the next
        // original boundary.
        for (std::int32_t k = 0; k < c; ++k) newsnode[a + k - 1] = snode[s - 1] + k * nsplit;
        a += std::max(c, 0);
    }
    // The closing boundary neq + 1 carries over from the old partition.
    newsnode[a - 1] = snode[ns];
}

}  // namespace tallix::kivrapak

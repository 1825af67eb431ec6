// Column counts and row subscripts of the factor in one pass over the
// permuted graph, held as compressed subscripts: a column whose rows are
// the rows of its only child less the first, or a tail of the block stored
// last, shares them instead of storing its own (Sherman 1975; George and
// Liu 1981, sec. 5.4). Also the partition with its column map and the
// storage sizes from all column counts.
#include <algorithm>
#include <vector>

#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"
#include "supernodal_variants/symbolic_variants.h"

namespace tallix::kivrapak {

void find_maximal_supernode_map(std::int32_t n, std::span<const std::int32_t> parent,
                                std::span<const std::int64_t> colcnt, std::int32_t& ns,
                                std::span<std::int32_t> snode, std::span<std::int32_t> sol2snode) {
    const bool with_map = !snode.empty();
    std::int32_t f = 1, s = 0;
    if (with_map) snode[0] = 1;
    while (f <= n) {
        ++s;
        std::int32_t w = 1;
        while (f + w <= n && parent[f + w - 2] == f + w && colcnt[f + w - 1] + w == colcnt[f - 1]) ++w;
        if (with_map) {
            snode[s] = f + w;
            if (!sol2snode.empty())
                for (std::int32_t j = f; j < f + w; ++j) sol2snode[j - 1] = s;
        }
        f += w;
    }
    ns = s;
}

void kivra_symfac_sizes2(std::int32_t n, std::span<const std::int64_t> colcnt, std::int32_t ns,
                         std::span<const std::int32_t> snode, std::span<const std::int32_t> snode_parent,
                         std::int32_t d, std::int64_t& nLNZ, std::int64_t& nheight, std::int64_t& nBSUB) {
    nLNZ = 0;
    nheight = 0;
    nBSUB = 0;
    for (std::int32_t j = 0; j < n; ++j) nLNZ += colcnt[j];
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int64_t f = snode[s - 1], w = snode[s] - f, c = colcnt[f - 1];
        nLNZ -= w * (w + 1) / 2;  // the trapezoid of the supernode becomes its c x w block
        if (snode_parent[s - 1] < 1 && w > d) {
            const std::int64_t np = sx2::panel_count(w, d);
            nLNZ += std::int64_t{d} * d * (np * (np + 1) / 2);
        } else {
            nLNZ += w * w;
        }
        nheight += c;
        nBSUB += c - w;
    }
}

namespace {

// The work of one pass; every array 1-based (entry 0 unused).
class subscript_pass {
public:
    subscript_pass(std::int32_t n, std::span<const std::int32_t> xadj, std::span<const std::int32_t> adj)
        : n_(n), xadj_(xadj), adj_(adj) {}

    bool allocate(std::int64_t maxsub) {
        const auto n1 = static_cast<std::size_t>(n_) + 2;
        return allocated_with_status([&] {
            chain_.assign(n1, 0);
            mlink_.assign(n1, 0);
            marker_.assign(n1, 0);
            lptr_.assign(n1, 0);
            sptr_.assign(n1, 0);
            pool_.assign(static_cast<std::size_t>(maxsub) + 1, 0);
        });
    }

    // The first stage: colcnt, and maxsub the pool positions used. false
    // when the pool cannot grow.
    bool run(std::span<std::int64_t> colcnt, std::int64_t& maxsub) {
        maxsub_ = maxsub;
        lptr_[1] = 1;
        for (std::int64_t k = 1; k <= n_; ++k) {
            if (!column(k, colcnt)) {
                maxsub = maxsub_;
                return false;
            }
        }
        if (n_ >= 1) {
            maxsub = sptr_[n_];
            sptr_[n_ + 1] = sptr_[n_];
        }
        return true;
    }

    // The second stage: the index arrays of the partition.
    void fill(const subscript_partition& part, std::optional<std::int32_t> d) const {
        const std::int32_t ns = part.ns;
        part.XBSUB[0] = 1;
        for (std::int32_t s = 1; s <= ns; ++s)
            for (std::int32_t j = part.snode[s - 1]; j < part.snode[s]; ++j) part.sol2snode[j - 1] = s;
        for (std::int32_t s = 1; s <= ns; ++s) {
            const std::int64_t f = part.snode[s - 1], w = part.snode[s] - f;
            const std::int64_t knz = lptr_[f + 1] - lptr_[f], m = knz + 1 - w;
            part.EXTLNZ[s - 1] = lptr_[f] + f - 1;
            const std::int64_t from = sptr_[f] + w - 1, at = part.XBSUB[s - 1];
            for (std::int64_t t = 0; t < m; ++t) part.BSUB[at + t - 1] = static_cast<std::int32_t>(pool_[from + t]);
            part.XBSUB[s] = at + std::max<std::int64_t>(m, 0);
        }
        part.EXTLNZ[ns] = lptr_[n_ + 1] + n_;  // the rule lptr(f) + f - 1 at f = n + 1
        if (!d) return;
        part.EXTLNZ[0] = 1;
        for (std::int32_t s = 1; s <= ns; ++s) {
            const std::int64_t f = part.snode[s - 1], w = part.snode[s] - f;
            const std::int64_t c = lptr_[f + 1] - lptr_[f] + 1;
            std::int64_t size = c * w;
            if (c <= w && w > *d) {
                const std::int64_t np = sx2::panel_count(w, *d);
                size = (np * (np + 1) / 2) * *d * *d;
            }
            part.EXTLNZ[s] = part.EXTLNZ[s - 1] + size;
        }
    }

private:
    bool column(std::int64_t k, std::span<std::int64_t> colcnt) {
        std::int64_t knz = 0;
        bool new_rows = false;
        const std::int64_t m = mlink_[k];
        marker_[k] = m != 0 ? marker_[m] : k;
        sptr_[k] = nzend_;
        const std::int32_t first = xadj_[k - 1], last = xadj_[k] - 1;
        if (last < first) {
            colcnt[k - 1] = 1;
            lptr_[k + 1] = lptr_[k];
            return true;
        }
        // The rows of A below the diagonal, sorted, as the chain k -> .. ->
        // n + 1 (a neighbour listed twice, both triangles stored, once).
        below_.clear();
        for (std::int32_t e = first; e <= last; ++e)
            if (adj_[e - 1] > k) below_.push_back(adj_[e - 1]);
        std::sort(below_.begin(), below_.end());
        std::int64_t p = k;
        for (const std::int32_t v : below_) {
            if (v == p) continue;
            chain_[p] = v;
            p = v;
            ++knz;
            if (marker_[v] != marker_[k]) new_rows = true;
        }
        chain_[p] = std::int64_t{n_} + 1;
        std::int64_t lmax = 0;
        if (!new_rows && m != 0 && mlink_[m] == 0) {
            // One child, and every own row among its rows: its rows less the first.
            sptr_[k] = sptr_[m] + 1;
            knz = lptr_[m + 1] - lptr_[m] - 1;
        } else {
            for (std::int64_t i = mlink_[k]; i != 0; i = mlink_[i]) {
                const std::int64_t inz = lptr_[i + 1] - lptr_[i] - 1;
                if (inz > lmax) {
                    lmax = inz;
                    sptr_[k] = sptr_[i] + 1;
                }
                std::int64_t p = k;
                for (std::int64_t t = sptr_[i] + 1; t <= sptr_[i] + inz; ++t) {
                    const std::int64_t r = pool_[t];
                    while (chain_[p] < r) p = chain_[p];
                    if (chain_[p] != r) {
                        chain_[r] = chain_[p];
                        chain_[p] = r;
                        ++knz;
                    }
                    p = r;
                }
            }
            if (knz != lmax && !shares_last_block(k) && !store(k, knz)) return false;
        }
        if (knz > 1) {
            const std::int64_t p = pool_[sptr_[k]];
            mlink_[k] = mlink_[p];
            mlink_[p] = k;
        }
        lptr_[k + 1] = lptr_[k] + knz;
        colcnt[k - 1] = knz + 1;
        return true;
    }

    // Whether the rows of k are a stretch of the block stored last (sptr(k)
    // then points at it); when the block's tail matches their start, the
    // block is cut there so that the next store begins at the match.
    bool shares_last_block(std::int64_t k) {
        if (nzbeg_ > nzend_) return false;
        const std::int64_t r = chain_[k];
        for (std::int64_t j = nzbeg_; j <= nzend_; ++j) {
            if (pool_[j] < r) continue;
            if (pool_[j] > r) return false;
            sptr_[k] = j;
            std::int64_t row = r;
            for (std::int64_t at = j + 1;; ++at) {
                row = chain_[row];
                if (row > n_) return true;
                if (at > nzend_) {
                    nzend_ = j - 1;
                    return false;
                }
                if (pool_[at] != row) return false;
            }
        }
        return false;
    }

    // Stores the rows of k as a new block, growing the pool as needed.
    bool store(std::int64_t k, std::int64_t knz) {
        nzbeg_ = nzend_ + 1;
        nzend_ += knz;
        if (nzend_ > maxsub_) {
            std::int64_t length = maxsub_;
            while (length < nzend_) length = std::max(length + 1, static_cast<std::int64_t>(1.5 * static_cast<double>(length)));
            if (!allocated_with_status([&] { pool_.resize(static_cast<std::size_t>(length) + 1, 0); })) return false;
            maxsub_ = length;
        }
        std::int64_t row = chain_[k];
        for (std::int64_t j = nzbeg_; j <= nzend_; ++j) {
            pool_[j] = row;
            marker_[row] = k;
            row = chain_[row];
        }
        sptr_[k] = nzbeg_;
        marker_[k] = k;
        return true;
    }

    std::int32_t n_;
    std::span<const std::int32_t> xadj_, adj_;
    std::vector<std::int64_t> chain_, mlink_, marker_, lptr_, sptr_, pool_;
    std::vector<std::int32_t> below_;  // the neighbours above the current column
    std::int64_t nzbeg_ = 1, nzend_ = 0, maxsub_ = 0;
};

}  // namespace

void find_compressed_subscripts(std::int32_t n, std::span<const std::int32_t> xadj,
                                std::span<const std::int32_t> adj, std::int64_t& maxsub,
                                std::span<std::int64_t> colcnt, std::int32_t& ierr, const subscript_partition* part,
                                std::optional<std::int32_t> d) {
    ierr = 1;
    if (maxsub < 1) {
        const std::int64_t e = n >= 0 ? xadj[n] : 0;
        maxsub = std::max({std::int64_t{100}, e, static_cast<std::int64_t>(10.0 * static_cast<double>(e))});
    }
    subscript_pass pass(n, xadj, adj);
    if (!pass.allocate(maxsub) || !pass.run(colcnt, maxsub)) return;
    if (part != nullptr) pass.fill(*part, d);
    ierr = 0;
}

}  // namespace tallix::kivrapak

// The check that the arrays of a state read from outside (the state file)
// describe what its status says is done, before the solver takes them.
#include <limits>
#include <vector>

#include "supernodal/driver/state_copies.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {
namespace {

// perm and iperm: inverse permutations of 1..neq.
bool sound_ordering(std::int32_t neq, const saved_arrays_view& a) {
    if (!a.perm.present() || !a.iperm.present() || a.perm.size() != neq || a.iperm.size() != neq) return false;
    for (std::int32_t k = 1; k <= neq; ++k) {
        const std::int32_t i = a.perm[k - 1];
        if (i < 1 || i > neq || a.iperm[i - 1] != k) return false;
    }
    return true;
}

// The partition, the row lists, the tree and the value blocks of ns
// supernodes over neq columns with panel size d.
bool sound_structure(std::int32_t neq, const parameter_table<std::int64_t>& IPAR, const saved_arrays_view& a) {
    const std::int32_t ns = low32(IPAR(ipar::ns)), d = low32(IPAR(ipar::panel_size));
    const std::int64_t nlnz = IPAR(ipar::nlnz), nbsub = IPAR(ipar::nbsub);
    if (ns < 1 || ns > neq || d < 1 || nlnz < 1 || nbsub < 0) return false;
    const auto sized = [](const auto& array, std::int64_t n) { return array.present() && array.size() == n; };
    if (!sized(a.snode, ns + std::int64_t{1}) || !sized(a.snode_parent, ns) || !sized(a.sol2snode, neq) ||
        !sized(a.EXTLNZ, ns + std::int64_t{1}) || !sized(a.XBSUB, ns + std::int64_t{1}) || !sized(a.iszero, neq) ||
        !a.ELNZ.present() || a.ELNZ.size() < nlnz || a.BSUB.size() < nbsub)
        return false;
    // Columns: snode(1) = 1 < snode(2) < ... < snode(ns+1) = neq + 1, and
    // sol2snode names the supernode of each column.
    if (a.snode[0] != 1 || a.snode[ns] != neq + 1) return false;
    for (std::int32_t s = 1; s <= ns; ++s) {
        if (a.snode[s] <= a.snode[s - 1]) return false;
        for (std::int32_t j = a.snode[s - 1]; j < a.snode[s]; ++j)
            if (a.sol2snode[j - 1] != s) return false;
    }
    // Row lists: ascending, below the supernode's last column, within neq;
    // the parent is the supernode of the first row (0 for a root); the
    // value blocks follow one another with the lengths of their layouts.
    if (a.XBSUB[0] != 1 || a.XBSUB[ns] - 1 != nbsub || a.EXTLNZ[0] != 1 || a.EXTLNZ[ns] - 1 != nlnz) return false;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int64_t first = a.XBSUB[s - 1], end = a.XBSUB[s];
        if (end < first) return false;
        std::int64_t previous = a.snode[s] - 1;
        for (std::int64_t p = first; p < end; ++p) {
            if (a.BSUB[p - 1] <= previous || a.BSUB[p - 1] > neq) return false;
            previous = a.BSUB[p - 1];
        }
        const std::int32_t parent = end > first ? a.sol2snode[a.BSUB[first - 1] - 1] : 0;
        if (a.snode_parent[s - 1] != parent) return false;
        const std::int64_t length = sx2::block_length(a.snode[s] - a.snode[s - 1], end - first, d);
        if (length > std::numeric_limits<std::int32_t>::max() || a.EXTLNZ[s] - a.EXTLNZ[s - 1] != length)
            return false;
    }
    // Every row of a supernode beyond its parent's columns is a row of the
    // parent, so that an update finds its place in every ancestor it reaches.
    std::vector<std::int64_t> child_start(static_cast<std::size_t>(ns) + 2, 0);
    std::vector<std::int32_t> children(static_cast<std::size_t>(ns)), marks(static_cast<std::size_t>(neq), 0);
    for (std::int32_t s = 1; s <= ns; ++s) ++child_start[a.snode_parent[s - 1] + 1];
    for (std::int32_t p = 1; p <= ns + 1; ++p) child_start[p] += child_start[p - 1];
    for (std::int32_t s = 1; s <= ns; ++s) children[child_start[a.snode_parent[s - 1]]++] = s;
    for (std::int32_t p = ns; p >= 1; --p) child_start[p] = child_start[p - 1];
    child_start[0] = 0;
    for (std::int32_t p = 1; p <= ns; ++p) {
        for (std::int64_t q = a.XBSUB[p - 1]; q < a.XBSUB[p]; ++q) marks[a.BSUB[q - 1] - 1] = p;
        for (std::int64_t c = child_start[p]; c < child_start[p + 1]; ++c) {
            const std::int32_t s = children[c];
            for (std::int64_t q = a.XBSUB[s - 1]; q < a.XBSUB[s]; ++q) {
                const std::int32_t r = a.BSUB[q - 1];
                if (r >= a.snode[p] && marks[r - 1] != p) return false;
            }
        }
    }
    return true;
}

}  // namespace

bool state_is_sound(const parameter_table<std::int64_t>& IPAR, const saved_arrays_view& a) {
    const std::int32_t status = low32(IPAR(ipar::status));
    if (status < STAT_ORD) return true;
    const std::int32_t neq = low32(IPAR(ipar::neq));
    if (neq < 1 || !sound_ordering(neq, a)) return false;
    return status < STAT_SYMFAC || sound_structure(neq, IPAR, a);
}

}  // namespace tallix::kivrapak

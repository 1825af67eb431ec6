// The nested-dissection entry of method 0 and the placeholders that stand
// in for a graph-partitioning library, which this system does not link.
#include "platform/freefmt.h"
#include "supernodal/ordering/orderings.h"

namespace tallix::kivrapak {

void metis_order(std::int32_t n, std::span<const std::int32_t> xadj, std::span<const std::int32_t> adj,
                 std::span<std::int32_t> perm, std::span<std::int32_t> iperm,
                 const std::array<std::int32_t, 8>* options) {
    // A null options pointer becomes an all-zero array of eight words, so METIS_NodeND always
    // receives eight option words.
    const std::array<std::int32_t, 8> words = options ? *options : std::array<std::int32_t, 8>{};
    METIS_NodeND(n, xadj, adj, 1, words, perm, iperm);
}

void METIS_NodeND(std::int32_t n, std::span<const std::int32_t>, std::span<const std::int32_t>, std::int32_t,
                  std::span<const std::int32_t>, std::span<std::int32_t> perm, std::span<std::int32_t> iperm) {
    print("Caution: You actually use a dummy subroutine for METIS_NodeND.");
    // Writes the one-based identity ordering into both arrays, e.g. n = 3 gives perm = iperm = {1,
    // 2, 3}, so the graph and options are ignored and the node order stays as given.
    for (std::int32_t i = 1; i <= n; ++i) perm[i - 1] = iperm[i - 1] = i;
}

void METIS_NodeND8(std::int64_t n, std::span<const std::int64_t>, std::span<const std::int64_t>,
                   std::span<std::int64_t> perm, std::span<std::int64_t> iperm) {
    print("ERROR: METIS_NodeND8 is not implemented yet.");
    // Same one-based identity ordering as METIS_NodeND, on 64-bit indices.
    for (std::int64_t i = 1; i <= n; ++i) perm[i - 1] = iperm[i - 1] = i;
}

void GENMMD8(std::int64_t n, std::span<const std::int64_t>, std::span<const std::int64_t>,
             std::span<std::int64_t> iperm, std::span<std::int64_t> perm, std::int64_t, std::int64_t* count) {
    print("ERROR: GENMMD8 is not implemented yet.");
    for (std::int64_t i = 1; i <= n; ++i) iperm[i - 1] = perm[i - 1] = i;
    // The count is written only when a pointer is given, and is set to 1.
    if (count) *count = 1;
}

}  // namespace tallix::kivrapak

// Transposition between .bed rows (one marker over the samples) and packed
// words (the markers of one word row for one sample); internal to the
// module.
//
// Thirty-two samples of K rows are K 64-bit words r[0..K), r[i] holding
// eight bytes of row i. Split into lanes of W = 2K bits, lane L of the K words
// is a K x K matrix of pairs (row i = lane L of r[i], element j at bits 2j).
// Transposing every lane's matrix leaves in lane L of r[j] the K pairs of
// sample LK + j, that is its packed word; transposing again gives the rows
// back. The transposition swaps off-diagonal blocks of j x j pairs for
// j = K/2, ..., 1, a few logical operations per word for 32K pairs.
#pragma once

#include <array>
#include <cstdint>

namespace tallix::markers::detail {

// Bits whose pair index modulo 2j is below j.
constexpr std::uint64_t pair_block_mask(int j) {
    switch (j) {
        case 16:
            return 0x00000000FFFFFFFFULL;
        case 8:
            return 0x0000FFFF0000FFFFULL;
        case 4:
            return 0x00FF00FF00FF00FFULL;
        case 2:
            return 0x0F0F0F0F0F0F0F0FULL;
        default:
            return 0x3333333333333333ULL;
    }
}

// One step: swaps the j x j blocks off the diagonal of every 2j x 2j block.
template <int K, int G, int J>
constexpr void transpose_pair_step(std::array<std::array<std::uint64_t, G>, K>& r) {
    constexpr std::uint64_t m = pair_block_mask(J);
    constexpr int shift = 2 * J;
    for (int base = 0; base < K; base += 2 * J)
        for (int k = base; k < base + J; ++k)
            for (int g = 0; g < G; ++g) {
                const std::uint64_t t = ((r[k][g] >> shift) ^ r[k + J][g]) & m;
                r[k][g] ^= t << shift;
                r[k + J][g] ^= t;
            }
}

// Transposes G independent sets of K words at once (r[i][g] is word i of
// set g), so that the operations run on vectors of G words.
template <int K, int G>
constexpr void transpose_pair_lanes(std::array<std::array<std::uint64_t, G>, K>& r) {
    static_assert(K == 4 || K == 16 || K == 32);
    if constexpr (K >= 32) transpose_pair_step<K, G, 16>(r);
    if constexpr (K >= 16) {
        transpose_pair_step<K, G, 8>(r);
        transpose_pair_step<K, G, 4>(r);
    }
    transpose_pair_step<K, G, 2>(r);
    transpose_pair_step<K, G, 1>(r);
}

static_assert([] {
    // Lane of 8 bits: a 4 x 4 matrix of pairs; row i holds pairs i0, i1, i2, i3.
    std::array<std::array<std::uint64_t, 1>, 4> r = {{{0b11100100}, {0}, {0}, {0}}};  // row 0: 0, 1, 2, 3
    transpose_pair_lanes<4, 1>(r);
    return r[0][0] == 0 && r[1][0] == 1 && r[2][0] == 2 && r[3][0] == 3;
}());

}  // namespace tallix::markers::detail

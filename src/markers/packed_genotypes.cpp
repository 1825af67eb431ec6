// Packing and unpacking of genotype rows, mask packing, and the row counts.
#include "markers/packed_genotypes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "markers/packed_detail.h"

namespace tallix::markers {

namespace {

// Writes the words_for(n) words of a row of n genotypes, taking the code of
// genotype k (0-based) from code_of(k): full words first, then the last word
// with its pairs after the n-th left 00. A negative count whose row has no
// word (words_for(n) < 1) writes nothing.
template <packed_word W, class CodeOf>
void pack_row_codes(std::int32_t n, CodeOf code_of, std::span<W> row) {
    // per is 4, 16 or 32 pairs a word, depending on the word width.
    constexpr std::int32_t per = genotypes_per_word<W>;
    // full counts the words before the last one, by truncating division. With per 16, n = 40 gives
    // 2 full words and a last word of 8 pairs, and n = 32 gives 1 and a last word of 16 pairs. So
    // the last word holds 1 to per pairs for n ≥ 1; n = 0 gives full = 0 (-1/16 truncates to 0)
    // and one zero word.
    const std::int32_t full = (n - 1) / per;
    // full is negative only when n ≤ 1 - per, the same counts for which words_for(n) is below 1.
    if (full < 0) return;
    assert(static_cast<std::int64_t>(row.size()) > full);
    std::int64_t k = 0;
    for (std::int32_t w = 0; w < full; ++w) {
        W word = 0;
        // Each code is masked to two bits before the shift, so a code above 3 cannot spill into
        // the next pair. k runs on across words, so word w takes genotypes w*per to w*per+per-1
        // (0-based).
        for (std::int32_t j = 0; j < per; ++j, ++k) word |= static_cast<W>(static_cast<W>(code_of(k) & 3U) << (2 * j));
        row[static_cast<std::size_t>(w)] = word;
    }
    W last = 0;
    // n - per*full pairs remain; every higher pair of last stays 00, which keeps the row's padding
    // zero.
    for (std::int32_t j = 0; j < n - per * full; ++j, ++k)
        last |= static_cast<W>(static_cast<W>(code_of(k) & 3U) << (2 * j));
    // This word is written even when no pair is left over (n = 0), so the row always gets all its
    // words.
    row[static_cast<std::size_t>(full)] = last;
}

template <packed_word W, class T>
void pack_with_table(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<const T, 6> table,
                     std::span<W> row) {
    pack_row_codes<W>(
        n,
        [&](std::int64_t k) {
            const std::int8_t g = genotypes[static_cast<std::size_t>(k)];
            // A value outside 0..5 gives code 0 (missing) without reading the table; a table entry
            // is converted to unsigned here, and pack_row_codes keeps only its low two bits.
            return g >= 0 && g <= 5 ? static_cast<unsigned>(table[static_cast<std::size_t>(g)]) : 0U;
        },
        row);
}

// Recodes every element (c0 -> c2, c1 -> c3, c2 -> c1, other -> c0), then
// packs the first n codes.
template <packed_word W>
void pack_recoded(std::int32_t n, std::span<std::int8_t> genotypes, std::int8_t c0, std::int8_t c1, std::int8_t c2,
                  std::int8_t c3, std::span<W> row) {
    // The comparisons run in this order, so when codes coincide the first match wins: with c0 =
    // c1, an element equal to both becomes c2. Every element of the span is recoded, including
    // those after the n-th.
    for (std::int8_t& g : genotypes) g = g == c0 ? c2 : g == c1 ? c3 : g == c2 ? c1 : c0;
    // Unlike pack_genotypes, n = 0 leaves the row untouched here instead of writing one zero word.
    if (n < 1) return;
    // The recoded values are packed directly as codes: with 0, 1, 2, 3 for c0..c3, the element 2
    // becomes 1 and packs as 01.
    pack_row_codes<W>(
        n, [&](std::int64_t k) { return static_cast<unsigned>(genotypes[static_cast<std::size_t>(k)]); }, row);
}

template <packed_word W, class T>
void unpack_through(std::int32_t n, std::span<T> out, std::span<const W> row, auto value_of_code) {
    // k counts from 1 because genotype_code_at takes 1-based positions, so out[k-1] gets genotype
    // k; n < 1 runs no iteration.
    for (std::int32_t k = 1; k <= n; ++k)
        out[static_cast<std::size_t>(k - 1)] = value_of_code(genotype_code_at(row, k));
}

template <packed_word W>
void unpack_decoded(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const W> row,
                    std::span<const std::int8_t, 4> table) {
    // genotype_code_at masks c to 0..3, so it always falls inside the four entries.
    unpack_through<W>(n, genotypes, row, [&](unsigned c) { return table[c]; });
}

template <packed_word W>
void unpack_raw_codes(std::span<std::int32_t> codes, std::int32_t n, std::span<const W> row) {
    unpack_through<W>(n, codes, row, [](unsigned c) { return static_cast<std::int32_t>(c); });
}

// Over the words of row a: hits the pairs that `counted` picks among those
// present in both rows, compared all of those. Rows of 32-bit words are
// read 64 bits at a time (the same bytes: the layout is little-endian in
// every width), their odd last word alone.
template <packed_word W, class PairWord>
[[gnu::always_inline]] inline void count_row_pairs(std::span<const W> a, std::span<const W> b, PairWord counted,
                                                   std::int32_t& hits, std::int32_t& compared) {
    assert(b.size() >= a.size());
    // per_step is 2 for 32-bit words and 1 for 64-bit ones.
    constexpr std::size_t per_step = sizeof(std::uint64_t) / sizeof(W);
    // For example, with five 32-bit words, steps = 2 covers words 0..3 and the tail loop takes
    // word 4.
    const std::size_t steps = a.size() / per_step;
    std::int32_t h = 0, c = 0;
    for (std::size_t s = 0; s < steps; ++s) {
        std::uint64_t x = 0, y = 0;
        // memcpy reads the 8 bytes without needing 64-bit alignment of the data or breaking
        // aliasing rules.
        std::memcpy(&x, a.data() + s * per_step, sizeof x);
        std::memcpy(&y, b.data() + s * per_step, sizeof y);
        // both has 11 at every pair present in both rows. both11 reduces that to one low bit per
        // such pair, so its bit count is the number of pairs compared.
        const std::uint64_t both = present(x) & present(y);
        h += count_bits(counted(x, y, both));
        c += count_bits(both11(both));
    }
    // The tail starts where the wide steps stopped and runs at the row's own width; for 64-bit
    // words it runs no iteration.
    for (std::size_t w = steps * per_step; w < a.size(); ++w) {
        const W both = static_cast<W>(present(a[w]) & present(b[w]));
        h += count_bits(counted(a[w], b[w], both));
        c += count_bits(both11(both));
    }
    // The totals go through locals and overwrite the outputs rather than adding to them.
    hits = h;
    compared = c;
}

// The pair-word rules of the two row counts, for any word width.
constexpr auto matching_pairs = [](auto x, auto y, auto both) {
    using T = decltype(x);
    // Equal pairs have x ^ y = 00. ANDing with both drops pairs missing in either row, and both11
    // keeps one bit for each pair left at 11. The cast keeps type T for both11's deduction after
    // the ~ and &.
    return both11(static_cast<T>(both & ~(x ^ y)));
};
// The third argument is ignored because opposing_low builds its own presence mask from x and y.
constexpr auto opposing_pairs = [](auto x, auto y, auto) { return opposing_low(x, y); };

// The row counts are compiled once more for processors with AVX-512 vector
// population counts (VPOPCNTDQ), which no target clone of the build names,
// and chosen at run time.
template <packed_word W, class PairWord>
TALLIX_MARKERS_KERNEL void count_pairs_portable(std::span<const W> a, std::span<const W> b, PairWord counted,
                                                std::int32_t& hits, std::int32_t& compared) {
    // One body serves both routines; the attribute makes three clones of it, and one is chosen at
    // start-up.
    count_row_pairs<W>(a, b, counted, hits, compared);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <packed_word W, class PairWord>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vpopcntdq,popcnt,bmi2"))) void count_pairs_vpopcnt(
    std::span<const W> a, std::span<const W> b, PairWord counted, std::int32_t& hits, std::int32_t& compared) {
    // This is the same body, built with VPOPCNTDQ enabled so the compiler may use vector
    // population counts.
    count_row_pairs<W>(a, b, counted, hits, compared);
}
#endif

template <packed_word W, class PairWord>
void count_pairs(std::span<const W> a, std::span<const W> b, PairWord counted, std::int32_t& hits,
                 std::int32_t& compared) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is queried once per instantiation, at its first call; static initialisation
    // ensures this even when several threads call at once.
    static const bool vector_popcount = __builtin_cpu_supports("avx512vpopcntdq");
    if (vector_popcount) return count_pairs_vpopcnt<W>(a, b, counted, hits, compared);
#endif
    // Processors without VPOPCNTDQ, and builds that are not x86-64 with GNU C, take the cloned
    // path.
    count_pairs_portable<W>(a, b, counted, hits, compared);
}

template <packed_word W>
void count_matching(std::span<const W> a, std::span<const W> b, std::int32_t& matches, std::int32_t& compared) {
    count_pairs<W>(a, b, matching_pairs, matches, compared);
}

template <packed_word W>
void count_opposing(std::span<const W> a, std::span<const W> b, std::int32_t& opposing, std::int32_t& compared) {
    count_pairs<W>(a, b, opposing_pairs, opposing, compared);
}

}  // namespace

// The row's bytes are written four genotypes at a time (the words are
// little-endian, so byte b of the row holds genotypes 4b+1 .. 4b+4 whatever
// the width), a loop that runs on vector registers.
template <packed_word W>
TALLIX_MARKERS_KERNEL void pack_genotypes(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<W> row) {
    // The byte-wise writes below produce the header's layout only on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    const std::int32_t words = words_for<W>(n);
    // words < 1 only for n ≤ 1 - per word, and then nothing is written. n = 0 gives one word, and
    // the second loop zeroes every byte of it.
    if (words < 1) return;
    assert(static_cast<std::int64_t>(row.size()) >= words);
    auto* bytes = reinterpret_cast<std::uint8_t*>(row.data());
    const std::int8_t* g = genotypes.data();
    // full counts the bytes that hold four genotypes; total counts every byte of the words_for(n)
    // words. For example, n = 10 with 32-bit words gives full = 2 and total = 4, so byte 2 gets
    // genotypes 9 and 10 and byte 3 is zero.
    const std::int64_t full = std::max(n, 0) / 4, total = static_cast<std::int64_t>(words) * static_cast<std::int64_t>(sizeof(W));
    // Each of these bytes takes four consecutive values at bit offsets 0, 2, 4 and 6.
    for (std::int64_t b = 0; b < full; ++b)
        bytes[b] = static_cast<std::uint8_t>(genotype_code(g[4 * b]) | genotype_code(g[4 * b + 1]) << 2 |
                                             genotype_code(g[4 * b + 2]) << 4 | genotype_code(g[4 * b + 3]) << 6);
    for (std::int64_t b = full; b < total; ++b) {
        std::uint8_t byte = 0;
        // The bound min(n, 4b+4) stops at the last genotype, so the bytes after it stay zero; a
        // negative n runs no iteration.
        for (std::int64_t k = 4 * b; k < std::min<std::int64_t>(n, 4 * b + 4); ++k)
            byte = static_cast<std::uint8_t>(byte | genotype_code(g[k]) << (2 * (k - 4 * b)));
        bytes[b] = byte;
    }
}
// These explicit instantiations let other files call the header's template for the three widths.
template void pack_genotypes<std::uint8_t>(std::int32_t, std::span<const std::int8_t>, std::span<std::uint8_t>);
template void pack_genotypes<std::uint32_t>(std::int32_t, std::span<const std::int8_t>, std::span<std::uint32_t>);
template void pack_genotypes<std::uint64_t>(std::int32_t, std::span<const std::int8_t>, std::span<std::uint64_t>);

template <packed_word W>
void detail::pack_flag_mask(std::int32_t n, std::span<const std::int32_t> flags, bool pair_when, std::span<W> mask) {
    constexpr std::int32_t per = genotypes_per_word<W>;
    // Every word of mask is written, so the size of mask, not n, sets how many words are produced;
    // flags is read only at indexes below n.
    for (std::size_t w = 0; w < mask.size(); ++w) {
        W word = 0;
        for (std::int32_t j = 0; j < per; ++j) {
            // m is the 0-based marker index of pair j in word w.
            const std::int64_t m = static_cast<std::int64_t>(w) * per + j;
            // Pairs at or beyond n stay 00 whatever pair_when is. Only the lowest bit of a flag
            // counts, so a flag of 2 is false.
            if (m < n && detail::flag_set(flags[static_cast<std::size_t>(m)]) == pair_when)
                word |= static_cast<W>(W{3} << (2 * j));
        }
        mask[w] = word;
    }
}
// Only the 32-bit and 64-bit widths are instantiated.
template void detail::pack_flag_mask<std::uint32_t>(std::int32_t, std::span<const std::int32_t>, bool,
                                                    std::span<std::uint32_t>);
template void detail::pack_flag_mask<std::uint64_t>(std::int32_t, std::span<const std::int32_t>, bool,
                                                    std::span<std::uint64_t>);

void pack_genotypes_8(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<std::uint8_t> row) {
    // W is deduced from the row's span.
    pack_genotypes(n, genotypes, row);
}
void pack_genotypes_32(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<std::uint32_t> row) {
    pack_genotypes(n, genotypes, row);
}
void pack_genotypes_64(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<std::uint64_t> row) {
    pack_genotypes(n, genotypes, row);
}

void pack_genotypes_table_8(std::int32_t n, std::span<const std::int8_t> genotypes,
                            std::span<const std::int8_t, 6> table, std::span<std::uint8_t> row) {
    // Each width takes its table in a matching entry type; only the low two bits of an entry reach
    // the row.
    pack_with_table(n, genotypes, table, row);
}
void pack_genotypes_table_32(std::int32_t n, std::span<const std::int8_t> genotypes,
                             std::span<const std::int32_t, 6> table, std::span<std::uint32_t> row) {
    pack_with_table(n, genotypes, table, row);
}
void pack_genotypes_table_64(std::int32_t n, std::span<const std::int8_t> genotypes,
                             std::span<const std::int64_t, 6> table, std::span<std::uint64_t> row) {
    pack_with_table(n, genotypes, table, row);
}

void pack_genotypes_inplace_8(std::int32_t n, std::span<std::int8_t> genotypes, std::span<std::uint8_t> row) {
    // These codes reproduce genotype_code (0 -> 2, 1 -> 3, 2 -> 1, anything else -> 0), and the
    // genotypes span is left holding the codes.
    pack_recoded(n, genotypes, 0, 1, 2, 3, row);
}
void pack_genotypes_inplace_32(std::int32_t n, std::span<std::int8_t> genotypes, std::span<std::uint32_t> row) {
    pack_recoded(n, genotypes, 0, 1, 2, 3, row);
}
void pack_genotypes_inplace_64(std::int32_t n, std::span<std::int8_t> genotypes, std::span<std::uint64_t> row) {
    pack_recoded(n, genotypes, 0, 1, 2, 3, row);
}

void pack_genotypes_inplace_codes_8(std::int32_t n, std::span<std::int8_t> genotypes, std::int8_t c0, std::int8_t c1,
                                    std::int8_t c2, std::int8_t c3, std::span<std::uint8_t> row) {
    pack_recoded(n, genotypes, c0, c1, c2, c3, row);
}
void pack_genotypes_inplace_codes_32(std::int32_t n, std::span<std::int8_t> genotypes, std::int8_t c0, std::int8_t c1,
                                     std::int8_t c2, std::int8_t c3, std::span<std::uint32_t> row) {
    pack_recoded(n, genotypes, c0, c1, c2, c3, row);
}
void pack_genotypes_inplace_codes_64(std::int32_t n, std::span<std::int8_t> genotypes, std::int8_t c0, std::int8_t c1,
                                     std::int8_t c2, std::int8_t c3, std::span<std::uint64_t> row) {
    pack_recoded(n, genotypes, c0, c1, c2, c3, row);
}

void pack_true_mask_32(std::int32_t n, std::span<const std::int32_t> flags, std::span<std::uint32_t> mask) {
    // With pair_when true, pairs whose flag is set become 11.
    detail::pack_flag_mask(n, flags, true, mask);
}
void pack_true_mask_64(std::int32_t n, std::span<const std::int32_t> flags, std::span<std::uint64_t> mask) {
    detail::pack_flag_mask(n, flags, true, mask);
}

void unpack_genotypes_8(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint8_t> row) {
    // The decode table maps 00 to 5 (missing), 01 to 2, 10 to 0 and 11 to 1.
    unpack_decoded(n, genotypes, row, genotype_decode_table);
}
void unpack_genotypes_32(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint32_t> row) {
    unpack_decoded(n, genotypes, row, genotype_decode_table);
}
void unpack_genotypes_64(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint64_t> row) {
    unpack_decoded(n, genotypes, row, genotype_decode_table);
}
void unpack_genotypes_table_8(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint8_t> row,
                              std::span<const std::int8_t, 4> table) {
    unpack_decoded(n, genotypes, row, table);
}
void unpack_genotypes_table_32(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint32_t> row,
                               std::span<const std::int8_t, 4> table) {
    unpack_decoded(n, genotypes, row, table);
}
void unpack_genotypes_table_64(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint64_t> row,
                               std::span<const std::int8_t, 4> table) {
    unpack_decoded(n, genotypes, row, table);
}

// Here codes comes before n, unlike in the genotype unpackers.
void unpack_codes8(std::span<std::int32_t> codes, std::int32_t n, std::span<const std::uint8_t> row) {
    unpack_raw_codes(codes, n, row);
}
void unpack_codes32(std::span<std::int32_t> codes, std::int32_t n, std::span<const std::uint32_t> row) {
    unpack_raw_codes(codes, n, row);
}
void unpack_codes64(std::span<std::int32_t> codes, std::int32_t n, std::span<const std::uint64_t> row) {
    unpack_raw_codes(codes, n, row);
}

void count_matching_genotypes_32(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                 std::int32_t& matches, std::int32_t& compared) {
    // count_pairs chooses between the vector-popcount build and the cloned one.
    count_matching(a, b, matches, compared);
}
void count_matching_genotypes_64(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b,
                                 std::int32_t& matches, std::int32_t& compared) {
    count_matching(a, b, matches, compared);
}
void count_opposing_homozygotes_32(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                   std::int32_t& opposing, std::int32_t& compared) {
    // compared is computed the same way as in the matching count, so for the same rows both
    // routines give the same compared value.
    count_opposing(a, b, opposing, compared);
}
void count_opposing_homozygotes_64(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b,
                                   std::int32_t& opposing, std::int32_t& compared) {
    count_opposing(a, b, opposing, compared);
}

}  // namespace tallix::markers

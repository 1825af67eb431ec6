// The packed genotype format and the word kernels on it.
//
// A genotype (copies of the counted allele, or missing) takes two bits:
//   00 missing, 10 genotype 0, 11 genotype 1 (heterozygote), 01 genotype 2.
// A pair is non-zero exactly when the genotype is present; the high bit is set
// for genotypes 0 and 1, the low bit for 1 and 2; the homozygotes 10 and 01
// share no bit.
//
// A packed row holds n genotypes in unsigned words of W = 8, 32 or 64 bits,
// W/2 genotypes a word: genotype k (from 1) in word (k-1)/(W/2), its low bit
// at bit 2((k-1) mod (W/2)), so the first genotype takes the lowest bits. A
// row has (n-1)/(W/2)+1 words (one word for n = 0); the pairs after the n-th
// are 00. Words are little-endian, so a row has the same bytes in every
// width apart from its zero padding. A packed matrix holds each animal's row
// as one of its columns (orientation 'T'), column-major.
//
// Everything here is a pure function of its arguments: no state, no
// message, no status. Routines with a _8, _32 or _64 name are thin wrappers
// of one template over the word type.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <span>

#include "dense/matrix.h"

namespace tallix::markers {

template <class W>
concept packed_word = std::same_as<W, std::uint8_t> || std::same_as<W, std::uint32_t> || std::same_as<W, std::uint64_t>;

// Genotypes a word holds: 4, 16 or 32.
template <packed_word W>
inline constexpr std::int32_t genotypes_per_word = static_cast<std::int32_t>(sizeof(W) * 4);

// E: every even bit (the low bit of each pair); O: every odd bit.
template <packed_word W>
inline constexpr W even_bits = static_cast<W>(0x5555555555555555ULL);
template <packed_word W>
inline constexpr W odd_bits = static_cast<W>(0xAAAAAAAAAAAAAAAAULL);

// One animal's genotypes: a packed_genotype_row. A packed_genotype_matrix
// has words per row x animals; a genotype_pair_mask is a row whose pairs are
// 11 (marker used) or 00 (marker ignored).
template <packed_word W>
using packed_genotype_matrix = dense::matrix<W>;
using packed_genotype_matrix8 = packed_genotype_matrix<std::uint8_t>;
using packed_genotype_matrix32 = packed_genotype_matrix<std::uint32_t>;
using packed_genotype_matrix64 = packed_genotype_matrix<std::uint64_t>;

// unpacked_genotypes: one int8 per genotype, 0, 1, 2, or 5 for missing.
inline constexpr std::int8_t missing_genotype = 5;

// Genotype value to two-bit code: 0 -> 10, 1 -> 11, 2 -> 01, 3, 4, 5 -> 00.
template <class T>
inline constexpr std::array<T, 6> genotype_code_table = {2, 3, 1, 0, 0, 0};
// Two-bit code to genotype value.
inline constexpr std::array<std::int8_t, 4> genotype_decode_table = {5, 2, 0, 1};

// Code of any int8 value: the table above for 0..5, missing (00) for every
// value outside it.
constexpr unsigned genotype_code(std::int8_t g) { return g == 0 ? 2U : g == 1 ? 3U : g == 2 ? 1U : 0U; }

// Words per row of n genotypes: (n-1)/per_word+1 with per_word 4, 16 or 32
// for word_bytes 1, 4 or 8, and 1 for any other size (truncating division,
// so n = 0 gives 1).
constexpr std::int32_t packed_words_per_row(std::int32_t n, std::int32_t word_bytes) {
    const std::int32_t per_word = word_bytes == 1 ? 4 : word_bytes == 4 ? 16 : word_bytes == 8 ? 32 : 1;
    return (n - 1) / per_word + 1;
}
template <packed_word W>
constexpr std::int32_t words_for(std::int32_t n) {
    return (n - 1) / genotypes_per_word<W> + 1;
}

// ---------------------------------------------------------------------------
// Packers and unpackers (row: at least words_for<W>(n) words; genotypes: at
// least n values).
// ---------------------------------------------------------------------------

// Packs through genotype_code_table; values outside 0..5 pack as missing.
// Writes exactly the row's words_for(n) words (one zero word for n = 0).
// pack_genotypes<W> is the one template of the three named members.
template <packed_word W>
void pack_genotypes(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<W> row);
void pack_genotypes_8(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<std::uint8_t> row);
void pack_genotypes_32(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<std::uint32_t> row);
void pack_genotypes_64(std::int32_t n, std::span<const std::int8_t> genotypes, std::span<std::uint64_t> row);

// Packs through the caller's table (entry v for genotype value v, first
// entry for 0). Values outside 0..5 pack as missing; only the low two bits of
// an entry are used.
void pack_genotypes_table_8(std::int32_t n, std::span<const std::int8_t> genotypes,
                            std::span<const std::int8_t, 6> table, std::span<std::uint8_t> row);
void pack_genotypes_table_32(std::int32_t n, std::span<const std::int8_t> genotypes,
                             std::span<const std::int32_t, 6> table, std::span<std::uint32_t> row);
void pack_genotypes_table_64(std::int32_t n, std::span<const std::int8_t> genotypes,
                             std::span<const std::int64_t, 6> table, std::span<std::uint64_t> row);

// Recodes the whole vector in place to two-bit codes (0 -> 2, 1 -> 3,
// 2 -> 1, any other value -> 0) and packs the first n codes. Nothing is
// written to the row for n < 1.
void pack_genotypes_inplace_8(std::int32_t n, std::span<std::int8_t> genotypes, std::span<std::uint8_t> row);
void pack_genotypes_inplace_32(std::int32_t n, std::span<std::int8_t> genotypes, std::span<std::uint32_t> row);
void pack_genotypes_inplace_64(std::int32_t n, std::span<std::int8_t> genotypes, std::span<std::uint64_t> row);

// The same with the caller's recoding: elements equal to c0 become c2, else
// equal to c1 become c3, else equal to c2 become c1, any other becomes c0.
// Only the low two bits of each code are packed.
void pack_genotypes_inplace_codes_8(std::int32_t n, std::span<std::int8_t> genotypes, std::int8_t c0, std::int8_t c1,
                                    std::int8_t c2, std::int8_t c3, std::span<std::uint8_t> row);
void pack_genotypes_inplace_codes_32(std::int32_t n, std::span<std::int8_t> genotypes, std::int8_t c0, std::int8_t c1,
                                     std::int8_t c2, std::int8_t c3, std::span<std::uint32_t> row);
void pack_genotypes_inplace_codes_64(std::int32_t n, std::span<std::int8_t> genotypes, std::int8_t c0, std::int8_t c1,
                                     std::int8_t c2, std::int8_t c3, std::span<std::uint64_t> row);

// genotype_pair_mask from 32-bit logical flags (true when the lowest bit is
// set): pair k is 11 where flag k is true, 00 where false and beyond n.
// Every word of the mask is written.
void pack_true_mask_32(std::int32_t n, std::span<const std::int32_t> flags, std::span<std::uint32_t> mask);
void pack_true_mask_64(std::int32_t n, std::span<const std::int32_t> flags, std::span<std::uint64_t> mask);

// genotypes[k] = decode of pair k, k < n (nothing for n < 1).
void unpack_genotypes_8(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint8_t> row);
void unpack_genotypes_32(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint32_t> row);
void unpack_genotypes_64(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint64_t> row);
// The same through the caller's table of four entries indexed by the code.
void unpack_genotypes_table_8(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint8_t> row,
                              std::span<const std::int8_t, 4> table);
void unpack_genotypes_table_32(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint32_t> row,
                               std::span<const std::int8_t, 4> table);
void unpack_genotypes_table_64(std::int32_t n, std::span<std::int8_t> genotypes, std::span<const std::uint64_t> row,
                               std::span<const std::int8_t, 4> table);

// codes[k] = raw two-bit code of genotype k (0..3), k < n.
void unpack_codes8(std::span<std::int32_t> codes, std::int32_t n, std::span<const std::uint8_t> row);
void unpack_codes32(std::span<std::int32_t> codes, std::int32_t n, std::span<const std::uint32_t> row);
void unpack_codes64(std::span<std::int32_t> codes, std::int32_t n, std::span<const std::uint64_t> row);

// ---------------------------------------------------------------------------
// Word formulas.
// ---------------------------------------------------------------------------

// Exchanges the two bits of every pair.
template <packed_word W>
constexpr W swap_pairs(W x) {
    return static_cast<W>(((x & odd_bits<W>) >> 1) | ((x & even_bits<W>) << 1));
}
// 11 where x holds a genotype, 00 where it is missing.
template <packed_word W>
constexpr W present(W x) {
    return static_cast<W>(x | swap_pairs(x));
}
// The low bit of every pair of x that is 11.
template <packed_word W>
constexpr W both11(W x) {
    return static_cast<W>(((x & odd_bits<W>) >> 1) & x);
}
// Low bit of every present pair.
template <packed_word W>
constexpr W present_low(W x) {
    return static_cast<W>((x | (x >> 1)) & even_bits<W>);
}
// Low bit of every pair where a and b hold opposing homozygotes (0 against 2).
template <packed_word W>
constexpr W opposing_low(W a, W b) {
    return both11(static_cast<W>(present(a) & present(b) & ~(a & b)));
}

// Mendelian conflicts of one marker: indexed by
// 16 s + 4 d + p with the raw codes of sire, dam and progeny. A progeny 0
// conflicts with any known parent 2, a progeny 2 with any known parent 0, a
// progeny 1 when both parents are known and both 0 or both 2. The strict
// table keeps only the conflicts in which both parents are known.
namespace detail {
template <class T>
constexpr std::array<T, 64> conflict_table_of(std::initializer_list<int> ones) {
    std::array<T, 64> t{};
    for (int i : ones) t[static_cast<std::size_t>(i)] = 1;
    return t;
}
}  // namespace detail
template <class T>
inline constexpr std::array<T, 64> trio_conflict_table = detail::conflict_table_of<T>({6, 9, 18, 22, 23, 25, 26, 30, 33,
                                                                                       37, 38, 41, 43, 45, 54, 57});
template <class T>
inline constexpr std::array<T, 64> strict_trio_conflict_table = detail::conflict_table_of<T>({22, 23, 25, 26, 30, 37,
                                                                                              38, 41, 43, 45, 54, 57});

// Pair i of the result is 01 where the trio conflicts at pair i, 00
// elsewhere; the same word as ORing the table entry of every pair into bit
// 2i, computed a whole word at a time.
template <packed_word W>
constexpr W trio_conflict_low(W s, W d, W p) {
    constexpr W e = even_bits<W>;
    const W s_lo = s & e, s_hi = static_cast<W>((s >> 1) & e);
    const W d_lo = d & e, d_hi = static_cast<W>((d >> 1) & e);
    const W p_lo = p & e, p_hi = static_cast<W>((p >> 1) & e);
    const W s0 = s_hi & static_cast<W>(~s_lo), s2 = s_lo & static_cast<W>(~s_hi);
    const W d0 = d_hi & static_cast<W>(~d_lo), d2 = d_lo & static_cast<W>(~d_hi);
    const W p0 = p_hi & static_cast<W>(~p_lo), p2 = p_lo & static_cast<W>(~p_hi), p1 = p_hi & p_lo;
    return static_cast<W>((p0 & (s2 | d2)) | (p2 & (s0 | d0)) | (p1 & ((s0 & d0) | (s2 & d2))));
}
template <packed_word W>
constexpr W strict_trio_conflict_low(W s, W d, W p) {
    return static_cast<W>(trio_conflict_low(s, d, p) & present_low(s) & present_low(d));
}

// Pair i moved to pair per_word-1-i; the bits of a pair keep their order.
template <packed_word W>
constexpr W reverse_pairs(W x) {
    if constexpr (sizeof(W) == 4) x = __builtin_bswap32(x);
    if constexpr (sizeof(W) == 8) x = __builtin_bswap64(x);
    x = static_cast<W>(((x >> 4) & static_cast<W>(0x0F0F0F0F0F0F0F0FULL)) |
                       ((x & static_cast<W>(0x0F0F0F0F0F0F0F0FULL)) << 4));
    return static_cast<W>(((x >> 2) & static_cast<W>(0x3333333333333333ULL)) |
                          ((x & static_cast<W>(0x3333333333333333ULL)) << 2));
}

// Population count by pairwise sums.
template <packed_word W>
constexpr std::int32_t popcount_swar(W x) {
    using U = std::uint64_t;
    U v = x;
    v = (v & 0x5555555555555555ULL) + ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v & 0x0F0F0F0F0F0F0F0FULL) + ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL);
    v = (v & 0x00FF00FF00FF00FFULL) + ((v >> 8) & 0x00FF00FF00FF00FFULL);
    v = (v & 0x0000FFFF0000FFFFULL) + ((v >> 16) & 0x0000FFFF0000FFFFULL);
    return static_cast<std::int32_t>((v + (v >> 32)) & 0xFFFFFFFFULL);
}

template <packed_word W>
constexpr std::int32_t count_bits(W x) {
    return std::popcount(x);
}

// ---------------------------------------------------------------------------
// Single genotypes (k counts from 1 and must lie within the row).
// ---------------------------------------------------------------------------

template <packed_word W>
constexpr unsigned genotype_code_at(std::span<const W> row, std::int32_t k) {
    const std::int32_t i = k - 1;
    assert(i >= 0 && i / genotypes_per_word<W> < static_cast<std::int64_t>(row.size()));
    return static_cast<unsigned>(row[static_cast<std::size_t>(i / genotypes_per_word<W>)] >>
                                 (2 * (i % genotypes_per_word<W>))) &
           3U;
}

inline std::int8_t get_genotype_8(std::span<const std::uint8_t> row, std::int32_t k) {
    return genotype_decode_table[genotype_code_at(row, k)];
}
inline std::int8_t get_genotype_32(std::span<const std::uint32_t> row, std::int32_t k) {
    return genotype_decode_table[genotype_code_at(row, k)];
}
inline std::int8_t get_genotype_64(std::span<const std::uint64_t> row, std::int32_t k) {
    return genotype_decode_table[genotype_code_at(row, k)];
}
inline std::int32_t get_genotype_table_8(std::span<const std::uint8_t> row, std::int32_t k,
                                         std::span<const std::int8_t, 4> table) {
    return table[genotype_code_at(row, k)];
}
inline std::int32_t get_genotype_table_32(std::span<const std::uint32_t> row, std::int32_t k,
                                          std::span<const std::int8_t, 4> table) {
    return table[genotype_code_at(row, k)];
}
inline std::int32_t get_genotype_table_64(std::span<const std::uint64_t> row, std::int32_t k,
                                          std::span<const std::int8_t, 4> table) {
    return table[genotype_code_at(row, k)];
}

// ---------------------------------------------------------------------------
// Counts over one, two or three words, and words returned.
// ---------------------------------------------------------------------------

// Markers present in both words.
inline std::int32_t count_present_pairs_32(std::uint32_t a, std::uint32_t b) {
    return count_bits(both11(static_cast<std::uint32_t>(present(a) & present(b))));
}
inline std::int32_t count_present_pairs_64(std::uint64_t a, std::uint64_t b) {
    return count_bits(both11(present(a) & present(b)));
}
// Markers present in both with equal genotypes.
inline std::int32_t count_matching_pairs_32(std::uint32_t a, std::uint32_t b) {
    return count_bits(both11(static_cast<std::uint32_t>(present(a) & present(b) & ~(a ^ b))));
}
inline std::int32_t count_matching_pairs_64(std::uint64_t a, std::uint64_t b) {
    return count_bits(both11(present(a) & present(b) & ~(a ^ b)));
}
// Markers where one word holds genotype 0 and the other genotype 2.
inline std::int32_t count_opposing_pairs_32(std::uint32_t a, std::uint32_t b) { return count_bits(opposing_low(a, b)); }
inline std::int32_t count_opposing_pairs_64(std::uint64_t a, std::uint64_t b) { return count_bits(opposing_low(a, b)); }
inline std::int32_t count_opposing_pairs_masked_32(std::uint32_t a, std::uint32_t b, std::uint32_t mask) {
    return count_bits(opposing_low<std::uint32_t>(a & mask, b & mask));
}
inline std::int32_t count_opposing_pairs_masked_64(std::uint64_t a, std::uint64_t b, std::uint64_t mask) {
    return count_bits(opposing_low(a & mask, b & mask));
}
// Pairs 11.
inline std::int32_t count_heterozygous_pairs_32(std::uint32_t a) { return count_bits(both11(a)); }
inline std::int32_t count_heterozygous_pairs_64(std::uint64_t a) { return count_bits(both11(a)); }
inline std::int32_t popcount_swar_32(std::uint32_t a) { return popcount_swar(a); }
inline std::int32_t popcount_swar_64(std::uint64_t a) { return popcount_swar(a); }

// Sum over the pairs of trio_conflict_table(16 s + 4 d + p); the masked
// members take the progeny's pairs from progeny AND mask.
inline std::int32_t count_trio_conflicts_32(std::uint32_t s, std::uint32_t d, std::uint32_t p) {
    return count_bits(trio_conflict_low(s, d, p));
}
inline std::int32_t count_trio_conflicts_64(std::uint64_t s, std::uint64_t d, std::uint64_t p) {
    return count_bits(trio_conflict_low(s, d, p));
}
inline std::int32_t count_trio_conflicts_masked_32(std::uint32_t s, std::uint32_t d, std::uint32_t p,
                                                   std::uint32_t mask) {
    return count_bits(trio_conflict_low<std::uint32_t>(s, d, p & mask));
}
inline std::int32_t count_trio_conflicts_masked_64(std::uint64_t s, std::uint64_t d, std::uint64_t p,
                                                   std::uint64_t mask) {
    return count_bits(trio_conflict_low(s, d, p & mask));
}
inline std::int32_t count_strict_trio_conflicts_32(std::uint32_t s, std::uint32_t d, std::uint32_t p) {
    return count_bits(strict_trio_conflict_low(s, d, p));
}
inline std::int32_t count_strict_trio_conflicts_64(std::uint64_t s, std::uint64_t d, std::uint64_t p) {
    return count_bits(strict_trio_conflict_low(s, d, p));
}
inline std::int32_t count_strict_trio_conflicts_masked_32(std::uint32_t s, std::uint32_t d, std::uint32_t p,
                                                          std::uint32_t mask) {
    return count_bits(strict_trio_conflict_low<std::uint32_t>(s, d, p & mask));
}
inline std::int32_t count_strict_trio_conflicts_masked_64(std::uint64_t s, std::uint64_t d, std::uint64_t p,
                                                          std::uint64_t mask) {
    return count_bits(strict_trio_conflict_low(s, d, p & mask));
}

inline std::uint32_t present_pair_mask_32(std::uint32_t a) { return present(a); }
inline std::uint64_t present_pair_mask_64(std::uint64_t a) { return present(a); }
// 11 where a is missing.
inline std::uint32_t missing_pair_mask_32(std::uint32_t a) { return ~present(a); }
inline std::uint64_t missing_pair_mask_64(std::uint64_t a) { return ~present(a); }
inline std::uint32_t common_present_mask_32(std::uint32_t a, std::uint32_t b) { return present(a) & present(b); }
inline std::uint64_t common_present_mask_64(std::uint64_t a, std::uint64_t b) { return present(a) & present(b); }
// Pair i is 01 where a AND mask and b AND mask hold opposing homozygotes.
inline std::uint32_t opposing_pair_flags_masked_32(std::uint32_t a, std::uint32_t b, std::uint32_t mask) {
    return opposing_low<std::uint32_t>(a & mask, b & mask);
}
inline std::uint64_t opposing_pair_flags_masked_64(std::uint64_t a, std::uint64_t b, std::uint64_t mask) {
    return opposing_low(a & mask, b & mask);
}
// Pair i is 01 where the trio conflicts, the progeny taken AND mask.
inline std::uint32_t trio_conflict_flags_masked_32(std::uint32_t s, std::uint32_t d, std::uint32_t p,
                                                   std::uint32_t mask) {
    return trio_conflict_low<std::uint32_t>(s, d, p & mask);
}
inline std::uint64_t trio_conflict_flags_masked_64(std::uint64_t s, std::uint64_t d, std::uint64_t p,
                                                   std::uint64_t mask) {
    return trio_conflict_low(s, d, p & mask);
}
inline std::uint32_t reverse_pair_order_32(std::uint32_t a) { return reverse_pairs(a); }
inline std::uint64_t reverse_pair_order_64(std::uint64_t a) { return reverse_pairs(a); }

// ---------------------------------------------------------------------------
// Whole rows: over the words of row a (row b at least as long).
// ---------------------------------------------------------------------------

// matches: present in both and equal; compared: present in both.
void count_matching_genotypes_32(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                 std::int32_t& matches, std::int32_t& compared);
void count_matching_genotypes_64(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b,
                                 std::int32_t& matches, std::int32_t& compared);
// opposing: 0 against 2; compared: present in both.
void count_opposing_homozygotes_32(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                   std::int32_t& opposing, std::int32_t& compared);
void count_opposing_homozygotes_64(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b,
                                   std::int32_t& opposing, std::int32_t& compared);

}  // namespace tallix::markers

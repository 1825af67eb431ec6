// What the APY module's own files share: the 2-bit code arithmetic of
// packed words.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>

namespace tallix::apysub::detail {

template <class W>
concept packed_word = std::same_as<W, std::uint32_t> || std::same_as<W, std::uint64_t>;

// Genotypes a word holds: 16 or 32.
template <packed_word W>
inline constexpr std::int32_t genotypes_per_word = static_cast<std::int32_t>(sizeof(W) * 4);

// Every even bit: the low bit of each pair.
template <packed_word W>
inline constexpr W low_bits = static_cast<W>(0x5555555555555555ULL);

// The 2-bit code of genotype m (0-based) of a word.
template <packed_word W>
constexpr unsigned code_at(W word, std::int32_t m) {
    return static_cast<unsigned>(word >> (2 * m)) & 3U;
}

// 2-bit code to genotype: 00 missing (5), 01 two copies, 10 none, 11 one.
inline constexpr std::array<std::int32_t, 4> genotype_of_code = {5, 2, 0, 1};

}  // namespace tallix::apysub::detail

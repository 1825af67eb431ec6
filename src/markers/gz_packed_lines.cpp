// Packing of genotype characters straight into 2-bit words, and the line
// readers that use it.
#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <vector>

#include "markers/genotype_chars.h"
#include "markers/marker_files_detail.h"
#include "markers/marker_text_files.h"

namespace tallix::markers {

namespace {

static_assert(std::endian::native == std::endian::little, "packed rows are little-endian words");

// The kernel below compares with '0', '1' and '2' only: every other byte
// must code as 00.
static_assert(genotype_rule::computes(genotype_rule::pair_code, [](char c) {
    return c == '0' || c == '1' || c == '2' ? genotype_rule::of(genotype_rule::pair_code, c) : std::int8_t{0};
}));

// The codes of 16 characters, four to each 32-bit lane: lane i holds in its
// low byte the codes of characters 4i .. 4i+3, the first in the lowest
// bits. Every byte is compared with '0', '1' and '2' at once (SSE2), so no
// character takes a branch.
__m128i code_bytes_of_16_chars(const char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto code_where = [&](char c, char code) {
        return _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(c)), _mm_set1_epi8(code));
    };
    // The rule pair_code: '0' -> 10, '1' -> 11, '2' -> 01, any other byte -> 00.
    const __m128i codes = _mm_or_si128(_mm_or_si128(code_where('0', genotype_rule::pair_code['0']),
                                                    code_where('1', genotype_rule::pair_code['1'])),
                                       code_where('2', genotype_rule::pair_code['2']));
    // Two codes in the low 4 bits of each 16-bit lane, then four in the low
    // byte of each 32-bit lane.
    const __m128i two = _mm_and_si128(_mm_or_si128(codes, _mm_srli_epi16(codes, 6)), _mm_set1_epi16(0x000F));
    return _mm_and_si128(_mm_or_si128(two, _mm_srli_epi32(two, 12)), _mm_set1_epi32(0x00FF));
}

// The four bytes of 16 characters (one 32-bit word of codes).
std::uint32_t packed_bytes_of_16_chars(const char* p) {
    const __m128i four = code_bytes_of_16_chars(p);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(four, four), four)));
}

}  // namespace

namespace detail {

// Rows of every word width hold the same bytes (little-endian words), so
// the characters are packed 16 at a time into groups of four bytes: 64
// characters at once while they last, then one group at a time; the last
// group is padded with bytes that code as 00, and the groups after the last
// character up to the end of the last word are 0.
template <class W>
void pack_genotype_chars(std::span<const char> chars, std::span<W> row) {
    const std::size_t n = chars.size();
    if (n == 0) return;
    constexpr std::size_t per_word = sizeof(W) * 4;
    const std::size_t groups = ((n - 1) / per_word + 1) * sizeof(W) / 4;
    const std::size_t full = n / 16;
    auto* out = reinterpret_cast<unsigned char*>(row.data());
    const char* p = chars.data();
    std::size_t g = 0;
    for (; g + 4 <= full; g += 4, p += 64) {
        const __m128i lo = _mm_packs_epi32(code_bytes_of_16_chars(p), code_bytes_of_16_chars(p + 16));
        const __m128i hi = _mm_packs_epi32(code_bytes_of_16_chars(p + 32), code_bytes_of_16_chars(p + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g), _mm_packus_epi16(lo, hi));
    }
    for (; g < groups; ++g) {
        std::uint32_t bytes = 0;
        if (g < full) {
            bytes = packed_bytes_of_16_chars(chars.data() + 16 * g);
        } else if (16 * g < n) {
            char last[16] = {};
            std::memcpy(last, chars.data() + 16 * g, n - 16 * g);
            bytes = packed_bytes_of_16_chars(last);
        }
        std::memcpy(out + 4 * g, &bytes, 4);
    }
}

template void pack_genotype_chars<std::uint32_t>(std::span<const char>, std::span<std::uint32_t>);
template void pack_genotype_chars<std::uint64_t>(std::span<const char>, std::span<std::uint64_t>);

}  // namespace detail

namespace {

template <class W>
void read_gzip_packed_line(gzip_handle handle, std::int32_t leading, std::int32_t markers, std::span<W> row,
                      std::int32_t& status) {
    std::vector<char> scratch;
    if (!detail::gzip_skip_leading(handle, leading, status)) return;
    const auto part = detail::gzip_view_genotype_part(handle, markers, scratch, status);
    if (!part) return;
    detail::pack_genotype_chars<W>(*part, row);
    gzip_skip_line(handle);
    status = 0;
}

}  // namespace

void gzip_read_packed_line_32(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                              std::span<std::uint32_t> row, std::int32_t& status) {
    read_gzip_packed_line(handle, leading, markers, row, status);
}

void gzip_read_packed_line_64(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                              std::span<std::uint64_t> row, std::int32_t& status) {
    read_gzip_packed_line(handle, leading, markers, row, status);
}

}  // namespace tallix::markers

// The APY module's genotype packing kernels: genotypes to 2-bit packed rows
// of 32- or 64-bit words and back, and the printout of a packed row.
#include <algorithm>
#include <string>

#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/units.h"

namespace tallix::apysub {

namespace {

// Genotype value to 2-bit code: 0 -> 10, 1 -> 11, 2 -> 01; 3, 4, 5 and
// every value outside 0..5 -> 00 (missing).
template <class G>
constexpr unsigned pack_code(G g) {
    // The range test keeps g inside the six-entry table, including negative int8 values.
    constexpr unsigned table[6] = {2, 3, 1, 0, 0, 0};
    return g >= 0 && g <= 5 ? table[g] : 0U;
}

// Word f holds genotypes P f + 1 .. P f + P; the pairs after the n-th stay
// 00. For n <= 0 one zero word is stored.
template <class W, class G>
void pack_column(std::span<W> row, std::span<const G> g, std::int32_t n) {
    // Each genotype takes 2 bits, and genotype m of word f sits at bits 2m and 2m+1.
    constexpr std::int32_t P = detail::genotypes_per_word<W>;
    if (n <= 0) {
        row[0] = 0;
        return;
    }
    // Rounds n/P up to whole words. Example: P = 16 and n = 33 give 3 words, the last holding one
    // genotype.
    const std::int32_t words = (n - 1) / P + 1;
    for (std::int32_t f = 0; f < words; ++f) {
        const std::int32_t first = f * P, count = std::min(P, n - first);
        W word = 0;
        // The code is cast to W before the shift, so shifts up to the top bits of a 64-bit word
        // stay within the word type.
        for (std::int32_t m = 0; m < count; ++m) word |= static_cast<W>(pack_code(g[first + m])) << (2 * m);
        row[f] = word;
    }
}

// n genotypes 0, 1, 2 or 5 through the code table.
template <class W, class G>
void unpack_row(std::span<const W> row, std::span<G> g, std::int32_t n) {
    constexpr std::int32_t P = detail::genotypes_per_word<W>;
    // Genotype k is read from word k / P at position k % P.
    for (std::int32_t k = 0; k < n; ++k)
        g[k] = static_cast<G>(detail::genotype_of_code[detail::code_at(row[k / P], k % P)]);
}

}  // namespace

// Rounds up to whole 16-genotype words. Because integer division truncates, n = 0 gives (0 - 1) /
// 16 + 1 = 1, the single zero word that pack_column stores.
std::int32_t packed_words_32(std::int32_t n) { return (n - 1) / 16 + 1; }

void pack_genotype_column_int8_32(std::span<std::uint32_t> row, [[maybe_unused]] std::int32_t nwords,
                                  std::span<const std::int8_t> g, std::int32_t n) {
    pack_column(row, g, n);
}
void pack_genotype_column_int8_64(std::span<std::uint64_t> row, [[maybe_unused]] std::int32_t nwords,
                                  std::span<const std::int8_t> g, std::int32_t n) {
    pack_column(row, g, n);
}
void pack_genotype_column_32(std::span<std::uint32_t> row, [[maybe_unused]] std::int32_t nwords,
                             std::span<const std::int32_t> g, std::int32_t n) {
    pack_column(row, g, n);
}
void pack_genotype_column_64(std::span<std::uint64_t> row, [[maybe_unused]] std::int32_t nwords,
                             std::span<const std::int32_t> g, std::int32_t n) {
    pack_column(row, g, n);
}

void unpack_genotype_row32_int8(std::span<const std::uint32_t> row, [[maybe_unused]] std::int32_t nwords,
                                std::span<std::int8_t> g, std::int32_t n) {
    unpack_row(row, g, n);
}
void unpack_genotype_row64_int8(std::span<const std::uint64_t> row, [[maybe_unused]] std::int32_t nwords,
                                std::span<std::int8_t> g, std::int32_t n) {
    unpack_row(row, g, n);
}
void unpack_genotype_row32_int32(std::span<const std::uint32_t> row, [[maybe_unused]] std::int32_t nwords,
                                 std::span<std::int32_t> g, std::int32_t n) {
    unpack_row(row, g, n);
}
void unpack_genotype_row64_int32(std::span<const std::uint64_t> row, [[maybe_unused]] std::int32_t nwords,
                                 std::span<std::int32_t> g, std::int32_t n) {
    unpack_row(row, g, n);
}

void unpack_genotype_row32_real64(std::span<const std::uint32_t> row, std::int32_t nwords, std::span<double> g,
                                  std::int32_t n) {
    // Reads no more genotypes than n or the 16 per word that nwords words hold; a negative nwords
    // reads none. Example: n = 40 and nwords 2 read 32 values and leave g[32..39] untouched.
    const std::int64_t count = std::min<std::int64_t>(n, std::int64_t{16} * std::max(nwords, 0));
    for (std::int64_t k = 0; k < count; ++k)
        g[k] = detail::genotype_of_code[detail::code_at(row[k / 16], static_cast<std::int32_t>(k % 16))];
}

void print_packed_genotype_row32(std::span<const std::uint32_t> row, std::int32_t n) {
    std::string line = " ";
    // Each genotype is printed as one digit character, after a leading blank and with no
    // separator.
    for (std::int32_t k = 0; k < n; ++k)
        line += static_cast<char>('0' + detail::genotype_of_code[detail::code_at(row[k / 16], k % 16)]);
    write_line(stdout_unit, line);
}

}  // namespace tallix::apysub

// Fixtures of the APY tests: genotype tables packed one genotype at a time
// (written from the format, not with the module's packers), and their
// centred, scaled genotype matrix.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "dense/matrix.h"

namespace tallix::apysub::fixtures {

// The 2-bit code of a genotype: 0 -> 10, 1 -> 11, 2 -> 01, anything else 00.
inline std::uint64_t code_of(std::int32_t g) { return g == 0 ? 2 : g == 1 ? 3 : g == 2 ? 1 : 0; }

// Genotypes (rows: markers, columns: animals) packed into words of `bits`
// bits, (markers - 1) / per_word + 1 words a column (at least `min_words`).
template <class W>
dense::matrix<W> pack_table(const dense::matrix<std::int32_t>& g, std::int64_t min_words = 0) {
    constexpr std::int64_t per_word = sizeof(W) * 4;
    const std::int64_t words = std::max<std::int64_t>((g.rows() - 1) / per_word + 1, min_words);
    dense::matrix<W> packed(words, g.cols(), 0);
    for (std::int64_t a = 0; a < g.cols(); ++a)
        for (std::int64_t m = 0; m < g.rows(); ++m)
            packed(m / per_word, a) |= static_cast<W>(code_of(g(m, a)) << (2 * (m % per_word)));
    return packed;
}

// Genotypes 0, 1, 2, and 5 with probability `missing`.
inline dense::matrix<std::int32_t> random_genotypes(std::int64_t markers, std::int64_t animals, double missing,
                                                    unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    dense::matrix<std::int32_t> g(markers, animals);
    for (std::int64_t a = 0; a < animals; ++a)
        for (std::int64_t m = 0; m < markers; ++m) {
            const double p = 0.1 + 0.8 * static_cast<double>(m % 7) / 6.0;  // marker frequency
            g(m, a) = u(rng) < missing ? 5 : (u(rng) < p) + (u(rng) < p);
        }
    return g;
}

}  // namespace tallix::apysub::fixtures

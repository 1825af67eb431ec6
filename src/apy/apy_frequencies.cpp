// Allele frequencies and the per-animal scaling denominators from a 2-bit
// packed genotype matrix (one column per animal), and the code factor table
// of the G builders.
//
// Frequencies: every word of a column is counted at once. For a word x the
// pairs' low bits L = x & 0101..., high bits H = (x >> 1) & 0101...; the
// genotype of a pair is 2L - LH (01 -> 2, 11 -> 1, 10 -> 0, 00 -> 0) and it is
// called when L | H. The counts of L, L & H and L | H of three animals add
// in the 2-bit fields without a carry; they are then spread into 8-bit
// fields (four words, one for each pair position within a byte), which hold
// the counts of 255 animals, and from there into one counter per marker.
// The sums are integers, so the frequencies do not depend on how the
// animals are shared among threads.
//
// Denominators: each animal's sum runs over the markers in order, as one
// chain of additions; eight animals are summed side by side, so that the
// chains overlap (and fill vector registers), and each keeps its own order.
#include <omp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "dense/thread_rule.h"
#include "apy/apysub.h"
#include "apy/apysub_detail.h"

namespace tallix::apysub {

namespace {

// The team of an animal loop over nGen animals of nSNP markers.
std::int32_t animal_team(std::int32_t nGen, std::int32_t nSNP) {
    return dense::loop_threads(static_cast<double>(nGen) * std::max(nSNP, 0));
}

// Animals first..last-1 of thread t of a team, in contiguous ranges.
struct animal_range {
    std::int32_t first, last;
};
animal_range range_of(std::int32_t t, std::int32_t team, std::int32_t nGen) {
    const std::int64_t per = nGen / team, extra = nGen % team;
    const std::int64_t first = t * per + std::min<std::int64_t>(t, extra);
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(first + per + (t < extra ? 1 : 0))};
}

// ---- Frequencies -------------------------------------------------------------------

// Counts per marker: L (low bits), L & H and L | H (called genotypes).
struct marker_counts {
    std::vector<std::int32_t> low, both, called;
    explicit marker_counts(std::int32_t nSNP)
        : low(static_cast<std::size_t>(nSNP), 0), both(low), called(low) {}
};

// The counts of the animals of one range, word position by word position.
template <detail::packed_word W>
class vertical_counter {
public:
    static constexpr std::int32_t P = detail::genotypes_per_word<W>;
    static constexpr std::int32_t animals_per_fold = 3 * 85;  // 8-bit fields hold 255

    vertical_counter(std::int32_t nSNP, std::int32_t words)
        : nSNP_(nSNP), words_(words), fields_(static_cast<std::size_t>(12) * words, 0), zero_(words, 0) {}

    // Adds the animals of the columns first..last-1 to counts.
    void count(dense::matrix_ref<const W> Mp, std::int32_t first, std::int32_t last, marker_counts& counts) {
        for (std::int32_t a = first; a < last;) {
            const std::int32_t stop = std::min(last, a + animals_per_fold);
            for (; a < stop; a += 3)
                add_three(column(Mp, a, stop), column(Mp, a + 1, stop), column(Mp, a + 2, stop));
            fold_into(counts);
        }
    }

private:
    const W* column(dense::matrix_ref<const W> Mp, std::int32_t a, std::int32_t stop) const {
        return a < stop ? Mp.column(a).data() : zero_.data();
    }
    W* fields(int quantity, int r) { return fields_.data() + static_cast<std::size_t>(4 * quantity + r) * words_; }

    // The 2-bit counts of three columns spread into the 8-bit fields.
    void add_three(const W* x0, const W* x1, const W* x2) {
        constexpr W E = detail::low_bits<W>;
        constexpr W B = static_cast<W>(0x0303030303030303ULL);
        W* f[12];
        for (int q = 0; q < 3; ++q)
            for (int r = 0; r < 4; ++r) f[4 * q + r] = fields(q, r);
        for (std::int32_t w = 0; w < words_; ++w) {
            const W l0 = x0[w] & E, h0 = (x0[w] >> 1) & E;
            const W l1 = x1[w] & E, h1 = (x1[w] >> 1) & E;
            const W l2 = x2[w] & E, h2 = (x2[w] >> 1) & E;
            const W q[3] = {l0 + l1 + l2, (l0 & h0) + (l1 & h1) + (l2 & h2), (l0 | h0) + (l1 | h1) + (l2 | h2)};
            for (int k = 0; k < 3; ++k)
                for (int r = 0; r < 4; ++r) f[4 * k + r][w] += (q[k] >> (2 * r)) & B;
        }
    }

    // The 8-bit fields into the counters of markers 1..nSNP, then cleared.
    // Byte b of the field word of r holds pair 4b + r of the word.
    void fold_into(marker_counts& counts) {
        std::int32_t* out[3] = {counts.low.data(), counts.both.data(), counts.called.data()};
        for (int q = 0; q < 3; ++q)
            for (int r = 0; r < 4; ++r) {
                W* f = fields(q, r);
                for (std::int32_t w = 0; w < words_; ++w) {
                    for (std::int32_t b = 0; b < P / 4; ++b) {
                        const std::int64_t j = std::int64_t{w} * P + 4 * b + r;
                        if (j < nSNP_) out[q][j] += static_cast<std::int32_t>((f[w] >> (8 * b)) & 0xFF);
                    }
                    f[w] = 0;
                }
            }
    }

    std::int32_t nSNP_, words_;
    std::vector<W> fields_;
    std::vector<W> zero_;
};

template <detail::packed_word W>
void allele_frequencies(std::int32_t nGen, std::int32_t nSNP, dense::matrix_ref<const W> Mp, std::span<double> freq) {
    if (nSNP <= 0) return;
    constexpr std::int32_t P = detail::genotypes_per_word<W>;
    const std::int32_t words = (nSNP - 1) / P + 1;
    const std::int32_t animals = std::max(nGen, 0);
    const std::int32_t team = animal_team(animals, nSNP);
    marker_counts total(nSNP);
#pragma omp parallel num_threads(team)
    {
        const animal_range range = range_of(omp_get_thread_num(), omp_get_num_threads(), animals);
        marker_counts mine(nSNP);
        vertical_counter<W>(nSNP, words).count(Mp, range.first, range.last, mine);
#pragma omp critical(apy_frequency_merge)
        for (std::int32_t j = 0; j < nSNP; ++j) {
            total.low[j] += mine.low[j];
            total.both[j] += mine.both[j];
            total.called[j] += mine.called[j];
        }
    }
    for (std::int32_t j = 0; j < nSNP; ++j) {
        const double s = 2.0 * total.low[j] - total.both[j];  // the sum of the called genotypes
        const std::int32_t n = total.called[j];
        freq[j] = n >= 1 ? (s * 0.5) / static_cast<double>(static_cast<float>(n)) : s;
    }
}

// ---- Denominators ------------------------------------------------------------------

// Eight animals summed side by side.
constexpr std::int32_t chains = 8;

// The called genotypes of a word (pairs other than 00) as consecutive
// bits, the first genotype lowest.
template <detail::packed_word W>
std::uint64_t called_bits(W x) {
    std::uint64_t c = static_cast<std::uint64_t>((x | (x >> 1)) & detail::low_bits<W>);
    c = (c | (c >> 1)) & 0x3333333333333333ULL;
    c = (c | (c >> 2)) & 0x0F0F0F0F0F0F0F0FULL;
    c = (c | (c >> 4)) & 0x00FF00FF00FF00FFULL;
    c = (c | (c >> 8)) & 0x0000FFFF0000FFFFULL;
    return (c | (c >> 16)) & 0x00000000FFFFFFFFULL;
}

// The 8 x 8 bit matrix whose row i is byte i transposed (Warren, Hacker's
// Delight 7-3): row k = animal k's called bits of eight markers becomes
// row j = marker j's called animals.
std::uint64_t transpose8(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    return x ^ t ^ (t << 28);
}

// The weights 1.0 (called) and 0.0 (missing) of eight animals for each
// byte of called bits.
const std::array<std::array<double, chains>, 256>& weight_rows() {
    static const auto rows = [] {
        std::array<std::array<double, chains>, 256> r{};
        for (int mask = 0; mask < 256; ++mask)
            for (int k = 0; k < chains; ++k) r[mask][k] = (mask >> k) & 1 ? 1.0 : 0.0;
        return r;
    }();
    return rows;
}

// denomY of the animals first..last-1 and their missing genotypes. Each
// animal's sum is s = s + t(m) x weight, marker by marker; eight animals'
// sums advance together, their weights read from the transposed called
// bits of eight markers at a time.
template <detail::packed_word W>
std::int64_t denominators_of(dense::matrix_ref<const W> Mp, std::int32_t nSNP, std::span<const double> term,
                             std::int32_t first, std::int32_t last, std::span<double> denomY) {
    constexpr std::int32_t P = detail::genotypes_per_word<W>;
    const std::int32_t words = (nSNP - 1) / P + 1;
    const std::vector<W> zero(static_cast<std::size_t>(words), 0);
    const auto& weights = weight_rows();
    std::int64_t called = 0;
    for (std::int32_t a = first; a < last; a += chains) {
        const W* x[chains];
        for (std::int32_t k = 0; k < chains; ++k) x[k] = a + k < last ? Mp.column(a + k).data() : zero.data();
        double s[chains] = {};
        for (std::int32_t w = 0; w < words; ++w) {
            const std::int32_t count = std::min(P, nSNP - w * P);
            const std::uint64_t valid = count == 64 ? ~0ULL : (1ULL << count) - 1;
            std::uint64_t bits[chains];
            for (std::int32_t k = 0; k < chains; ++k) bits[k] = called_bits(x[k][w]) & valid;
            const double* t = term.data() + static_cast<std::size_t>(w) * P;
            for (std::int32_t b = 0; b * 8 < count; ++b) {
                std::uint64_t rows = 0;
                for (std::int32_t k = 0; k < chains; ++k) rows |= ((bits[k] >> (8 * b)) & 0xFF) << (8 * k);
                called += std::popcount(rows);
                const std::uint64_t columns = transpose8(rows);
                for (std::int32_t j = 0; j < 8 && 8 * b + j < count; ++j) {
                    const std::array<double, chains>& weight = weights[(columns >> (8 * j)) & 0xFF];
                    const double tm = t[8 * b + j];
#pragma omp simd
                    for (std::int32_t k = 0; k < chains; ++k) s[k] = s[k] + tm * weight[k];
                }
            }
        }
        for (std::int32_t k = 0; k < chains && a + k < last; ++k) denomY[a + k] = s[k] < 1e-8 ? 1e-8 : s[k];
    }
    return std::int64_t{last - first} * nSNP - called;
}

template <detail::packed_word W>
void denominators(std::int32_t nGen, std::int32_t nSNP, dense::matrix_ref<const W> Mp, std::span<const double> freq,
                  std::span<double> denomY, std::int64_t& missing) {
    std::fill(denomY.begin(), denomY.end(), 0.0);
    missing = 0;
    if (nGen <= 0) return;
    std::vector<double> term(static_cast<std::size_t>(std::max(nSNP, 0)));
    for (std::int32_t j = 0; j < nSNP; ++j) term[j] = (2.0 * freq[j]) * (1.0 - freq[j]);
    if (nSNP <= 0) {
        std::fill_n(denomY.begin(), nGen, 1e-8);
        return;
    }
    std::int64_t total = 0;
#pragma omp parallel num_threads(animal_team(nGen, nSNP)) reduction(+ : total)
    {
        const animal_range range = range_of(omp_get_thread_num(), omp_get_num_threads(), nGen);
        total += denominators_of(Mp, nSNP, term, range.first, range.last, denomY);
    }
    missing = total;
}

}  // namespace

void COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(std::int32_t nGen, std::int32_t nSNP, [[maybe_unused]] std::int32_t nWords,
                                          dense::matrix_ref<const std::uint32_t> Mp, std::span<double> freq) {
    allele_frequencies(nGen, nSNP, Mp, freq);
}

void COMPUTE_FREQ_WITH_PACKED_GENOTYPES64(std::int32_t nGen, std::int32_t nSNP, [[maybe_unused]] std::int32_t nWords,
                                          dense::matrix_ref<const std::uint64_t> Mp, std::span<double> freq) {
    std::fill(freq.begin(), freq.end(), 0.0);
    allele_frequencies(nGen, nSNP, Mp, freq);
}

void COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(std::int32_t nGen, std::int32_t nSNP, [[maybe_unused]] std::int32_t nWords,
                                            [[maybe_unused]] std::int32_t missing_code,
                                            dense::matrix_ref<const std::uint32_t> Mp, std::span<const double> freq,
                                            std::span<double> denomY, [[maybe_unused]] double sum2pq,
                                            std::int64_t& missing) {
    denominators(nGen, nSNP, Mp, freq, denomY, missing);
}

void COMPUTE_DENOMY_WITH_PACKED_GENOTYPES64(std::int32_t nGen, std::int32_t nSNP, [[maybe_unused]] std::int32_t nWords,
                                            [[maybe_unused]] std::int32_t missing_code,
                                            dense::matrix_ref<const std::uint64_t> Mp, std::span<const double> freq,
                                            std::span<double> denomY, [[maybe_unused]] double sum2pq,
                                            std::int64_t& missing) {
    denominators(nGen, nSNP, Mp, freq, denomY, missing);
}

std::array<double, 4> make_code_factors(double v) { return {0.0, v, v, v}; }

}  // namespace tallix::apysub

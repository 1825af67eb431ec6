// Fixtures of the APY tests: genotype tables packed one genotype at a time
// (written from the format, not with the module's packers), and their
// centred, scaled genotype matrix.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "dense/matrix.h"
#include "apy/apysub.h"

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

// The split of the animals by core (index order): is_proven, the counts,
// and perm and iperm core first, each group in index order.
inline apy split_of(const std::vector<bool>& core) {
    apy a;
    a.nGen = static_cast<std::int32_t>(core.size());
    a.is_proven.allocate({a.nGen});
    a.perm.allocate({a.nGen});
    a.iperm.allocate({a.nGen});
    for (std::int32_t i = 1; i <= a.nGen; ++i) {
        a.is_proven(i) = core[i - 1];
        a.nCore += core[i - 1];
    }
    a.nYoung = a.nGen - a.nCore;
    std::int32_t c = 0, y = a.nCore;
    for (std::int32_t i = 1; i <= a.nGen; ++i) {
        a.perm(i) = core[i - 1] ? ++c : ++y;
        a.iperm(a.perm(i)) = i;
    }
    return a;
}

// The three blocks with these values, column by column.
inline void set_blocks(apy& a, const std::vector<double>& Gpp, const std::vector<double>& Gpy,
                       const std::vector<double>& Gyy) {
    a.Gpp.allocate({a.nCore, a.nCore});
    a.Gpy.allocate({a.nCore, a.nYoung});
    a.Gyy.allocate({a.nYoung});
    a.Gpp.data() = Gpp;
    a.Gpy.data() = Gpy;
    a.Gyy.data() = Gyy;
}

// A record of the genotypes g (markers x animals in index order) split by
// core (index order): perm and iperm core first, Mp by position, the
// frequencies, denominators and factors of the called genotypes, c =
// 1 / sum2pq, and the three blocks allocated and zero.
inline apy record_of(const dense::matrix<std::int32_t>& g, const std::vector<bool>& core) {
    apy a = split_of(core);
    a.nSNP = static_cast<std::int32_t>(g.rows());
    a.nWords = (a.nSNP - 1) / 16 + 1;
    dense::matrix<std::int32_t> by_position(g.rows(), g.cols());
    for (std::int32_t k = 1; k <= a.nGen; ++k)
        for (std::int64_t m = 0; m < g.rows(); ++m) by_position(m, k - 1) = g(m, a.iperm(k) - 1);
    const dense::matrix<std::uint32_t> packed = pack_table<std::uint32_t>(by_position);
    a.Mp.allocate({packed.rows(), packed.cols()});
    std::copy_n(packed.data(), packed.rows() * packed.cols(), a.Mp.data().begin());
    a.freq.allocate({a.nSNP});
    for (std::int32_t m = 1; m <= a.nSNP; ++m) {
        double s = 0.0, n = 0.0;
        for (std::int32_t i = 0; i < a.nGen; ++i)
            if (g(m - 1, i) <= 2) {
                s += g(m - 1, i);
                n += 1.0;
            }
        a.freq(m) = n > 0 ? s / (2.0 * n) : 0.0;
        a.sum2pq += 2.0 * a.freq(m) * (1.0 - a.freq(m));
    }
    a.inv_sum2pq = 1.0 / a.sum2pq;
    a.denomY.allocate({a.nGen});
    a.wjj.allocate({a.nGen});
    for (std::int32_t k = 1; k <= a.nGen; ++k) {
        double d = 0.0;
        for (std::int32_t m = 1; m <= a.nSNP; ++m)
            if (by_position(m - 1, k - 1) <= 2) d += 2.0 * a.freq(m) * (1.0 - a.freq(m));
        a.denomY(k) = std::max(d, 1e-8);
        a.wjj(k) = std::sqrt(a.sum2pq / a.denomY(k));
    }
    a.Gpp.allocate({a.nCore, a.nCore}, 0.0);
    a.Gpy.allocate({a.nCore, a.nYoung}, 0.0);
    a.Gyy.allocate({a.nYoung}, 0.0);
    return a;
}

// G = c Z' Z by position for the record's genotypes (g in index order):
// Z(m, k) = (g - 2 freq(m)) wjj(k) weight(m), 0 for a missing genotype.
inline dense::matrix<double> dense_g(const apy& a, const dense::matrix<std::int32_t>& g,
                                     const std::vector<double>& weight = {}) {
    dense::matrix<double> Z(a.nSNP, a.nGen, 0.0);
    for (std::int32_t k = 1; k <= a.nGen; ++k)
        for (std::int32_t m = 1; m <= a.nSNP; ++m) {
            const std::int32_t x = g(m - 1, a.iperm(k) - 1);
            if (x <= 2) Z(m - 1, k - 1) = (x - 2.0 * a.freq(m)) * a.wjj(k) * (weight.empty() ? 1.0 : weight[m - 1]);
        }
    dense::matrix<double> G(a.nGen, a.nGen, 0.0);
    for (std::int32_t i = 0; i < a.nGen; ++i)
        for (std::int32_t j = 0; j < a.nGen; ++j) {
            long double s = 0.0L;
            for (std::int32_t m = 0; m < a.nSNP; ++m) s += static_cast<long double>(Z(m, i)) * Z(m, j);
            G(i, j) = static_cast<double>(s) * a.inv_sum2pq;
        }
    return G;
}

// The inverse of a square matrix by Gauss-Jordan elimination with partial
// pivoting in long double.
inline dense::matrix<double> inverse_of(const dense::matrix<double>& A) {
    const std::int64_t n = A.rows();
    std::vector<std::vector<long double>> M(n, std::vector<long double>(2 * n, 0.0L));
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < n; ++j) M[i][j] = A(i, j);
        M[i][n + i] = 1.0L;
    }
    for (std::int64_t c = 0; c < n; ++c) {
        std::int64_t p = c;
        for (std::int64_t r = c + 1; r < n; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[p][c])) p = r;
        std::swap(M[c], M[p]);
        const long double d = M[c][c];
        for (auto& x : M[c]) x /= d;
        for (std::int64_t r = 0; r < n; ++r)
            if (r != c && M[r][c] != 0.0L) {
                const long double f = M[r][c];
                for (std::int64_t j = 0; j < 2 * n; ++j) M[r][j] -= f * M[c][j];
            }
    }
    dense::matrix<double> inv(n, n);
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) inv(i, j) = static_cast<double>(M[i][n + j]);
    return inv;
}

// A genomic relationship matrix of n animals (60 markers) with 0.05 added
// to its diagonal: positive definite.
inline dense::matrix<double> positive_definite_g(std::int32_t n, unsigned seed) {
    const dense::matrix<std::int32_t> g = random_genotypes(60, n, 0.0, seed);
    const apy a = record_of(g, std::vector<bool>(static_cast<std::size_t>(n), true));
    dense::matrix<double> G = dense_g(a, g);
    for (std::int32_t i = 0; i < n; ++i) G(i, i) += 0.05;
    return G;
}

}  // namespace tallix::apysub::fixtures

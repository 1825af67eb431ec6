// Fixtures of the tests of the genomic additions, products and right-hand
// side update: a model whose effects 2 and 3 form the random group, six
// pedigree animals with animals 5, 2 and 6 genotyped in that order, and the
// genomic part of the equations assembled densely from its formula; a
// ten-animal pedigree with the components of its A22-inverse.
#pragma once

#include <cstdint>
#include <vector>

#include "genomic_state/genomic.h"
#include "hinv_fixtures.h"
#include "model/model_desc.h"
#include "pedigree/pedigreesub.h"
#include "relationship/a22i_components.h"
#include "sparse/sparsem.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic::group_testing {

using testing::dense_rows;

// Effect 1 has 4 levels, effects 2 and 3 (the group) 12 levels each: the
// animals' own levels 1..6, then the "A" set 7..9 and the "G" set 10..12.
inline constexpr std::int32_t group_eff = 2;
inline constexpr std::int32_t animal_levels = 12;
inline const std::vector<std::int32_t> group_offsets = {0, 4, 4 + animal_levels};
inline const std::vector<std::int32_t> genotyped_codes = {5, 2, 6};

inline std::int64_t equation_count(std::int32_t ntr) { return std::int64_t{4 + 2 * animal_levels} * ntr; }

// 1-based equation of level l of member i (effect eff + i - 1) for trait t.
inline std::int64_t group_equation(std::int32_t i, std::int64_t l, std::int32_t t, std::int32_t ntr) {
    return (group_offsets[static_cast<std::size_t>(group_eff + i - 2)] + l - 1) * ntr + t;
}

// The genomic state and a model of ntr traits whose group at effect 2 has
// the (co)variance matrix V (order ngroup ntr); every effect present in
// every trait unless absent lists (effect, trait) pairs.
inline void set_group_model(std::int32_t ntr, const dense_rows& V,
                            const std::vector<std::pair<std::int32_t, std::int32_t>>& absent = {}) {
    reset_genomic_module_state();
    hinv_testing::set_genotyped(6, genotyped_codes);
    genomic_geno().nNonGen = 3;
    model::reset_model();
    model::model_desc& m = model::current_model();
    m.allocate(ntr, 3);
    m.ntrait = ntr;
    m.neff = 3;
    m.nlev(1) = 4;
    m.nlev(2) = m.nlev(3) = animal_levels;
    m.random_group(group_eff) = static_cast<std::int32_t>(V.size()) / ntr;
    for (std::int32_t e = 1; e <= 3; ++e)
        for (std::int32_t t = 1; t <= ntr; ++t) m.effect_pos(e, t) = e + 1;
    for (const auto& [e, t] : absent) m.effect_pos(e, t) = 0;
    for (std::size_t a = 0; a < V.size(); ++a)
        for (std::size_t b = 0; b < V.size(); ++b)
            m.random_var(group_eff, static_cast<std::int64_t>(a + 1), static_cast<std::int64_t>(b + 1)) = V[a][b];
}

// y + sum over output combinations b (rows) and input combinations a of
// factor V(b, a) M(k, l) z(equation of a at levels_in[l]), added at the
// equation of b at levels_out[k]; input combinations with a zero diagonal
// dropped when asked (the column forms).
inline std::vector<double> assembled_product(const dense_rows& M, const std::vector<std::int32_t>& levels_out,
                                             const std::vector<std::int32_t>& levels_in, const dense_rows& V,
                                             std::int32_t ntr, double factor, const std::vector<double>& z,
                                             std::vector<double> y, bool drop_inactive = false) {
    const auto k = static_cast<std::int32_t>(V.size());
    for (std::int32_t b = 1; b <= k; ++b)
        for (std::int32_t a = 1; a <= k; ++a) {
            if (drop_inactive && V[a - 1][a - 1] == 0.0) continue;
            const double v = factor * V[b - 1][a - 1];
            for (std::size_t r = 0; r < levels_out.size(); ++r)
                for (std::size_t c = 0; c < levels_in.size(); ++c)
                    y[group_equation((b - 1) / ntr + 1, levels_out[r], (b - 1) % ntr + 1, ntr) - 1] +=
                        v * M[r][c] * z[group_equation((a - 1) / ntr + 1, levels_in[c], (a - 1) % ntr + 1, ntr) - 1];
        }
    return y;
}

// A vector of n values that differ from each other.
inline std::vector<double> varied_vector(std::int64_t n, double scale) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = scale * (0.5 + 0.37 * ((i * 7) % 11) - 0.1 * i);
    return v;
}

inline sparsem::densem densem_of_rows(const dense_rows& rows) { return hinv_testing::densem_of(rows); }

// Ten animals listed parents first; animals 7, 3, 10 and 9 genotyped.
inline const std::vector<pedigreesub::parents> ten_animals = {
    {0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 0}, {3, 4}, {3, 2}, {5, 6}, {0, 2}, {7, 8}, {5, 8}};
inline const std::vector<std::int32_t> ten_genotyped = {7, 3, 10, 9};

// A of the pedigree by the tabular method (parents before progeny).
inline dense_rows tabular_a(const std::vector<pedigreesub::parents>& ped) {
    const std::size_t n = ped.size() - 1;
    dense_rows A(n + 1, std::vector<double>(n + 1, 0.0));
    for (std::size_t i = 1; i <= n; ++i) {
        const auto s = static_cast<std::size_t>(ped[i].sire), d = static_cast<std::size_t>(ped[i].dam);
        for (std::size_t j = 1; j < i; ++j) A[i][j] = A[j][i] = 0.5 * ((s ? A[j][s] : 0.0) + (d ? A[j][d] : 0.0));
        A[i][i] = 1.0 + (s && d ? 0.5 * A[s][d] : 0.0);
    }
    return A;
}

// The A22-inverse components of ten_animals into ic (block 1: the six
// non-genotyped animals) and the dense inverse of their A22.
inline dense_rows ten_animal_components(a22matrix::a22ic& ic) {
    const dense_rows A = tabular_a(ten_animals);
    std::vector<double> F(A.size());
    for (std::size_t i = 1; i < A.size(); ++i) F[i] = A[i][i] - 1.0;
    tallix::testing::capture_stdout([&] { a22matrix::get_a22_inverse_components(ten_genotyped, ten_animals, F, ic); });
    dense_rows A22(4, std::vector<double>(4));
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) A22[i][j] = A[ten_genotyped[i]][ten_genotyped[j]];
    return tallix::testing::dense_inverse(A22);
}

}  // namespace tallix::genomic::group_testing

// Large symmetric patterns for the supernodal benchmarks: 2-D and 3-D
// grid Laplacians, the inverse relationship matrix of a simulated
// pedigree, and the mixed model equations of a herd + animal + maternal
// model, as compressed upper triangles with the diagonal first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace tallix::bench {

using vec = std::vector<std::int32_t>;

struct pattern {
    std::int32_t n = 0;
    vec ia{1}, ja;  // upper triangle, diagonal first, rows ascending
};

// Rows from a list of pairs (any orientation, repeats allowed).
inline pattern from_pairs(std::int32_t n, std::vector<std::pair<std::int32_t, std::int32_t>> pairs) {
    for (auto& [a, b] : pairs)
        if (a > b) std::swap(a, b);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    pattern p;
    p.n = n;
    p.ja.reserve(pairs.size() + n);
    std::size_t k = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        p.ja.push_back(i);
        for (; k < pairs.size() && pairs[k].first == i; ++k)
            if (pairs[k].second != i) p.ja.push_back(pairs[k].second);
        p.ia.push_back(static_cast<std::int32_t>(p.ja.size()) + 1);
    }
    return p;
}

inline pattern grid(std::int32_t nx, std::int32_t ny, std::int32_t nz) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    auto id = [&](std::int32_t x, std::int32_t y, std::int32_t z) { return (z * ny + y) * nx + x + 1; };
    for (std::int32_t z = 0; z < nz; ++z)
        for (std::int32_t y = 0; y < ny; ++y)
            for (std::int32_t x = 0; x < nx; ++x) {
                if (x + 1 < nx) e.emplace_back(id(x, y, z), id(x + 1, y, z));
                if (y + 1 < ny) e.emplace_back(id(x, y, z), id(x, y + 1, z));
                if (z + 1 < nz) e.emplace_back(id(x, y, z), id(x, y, z + 1));
            }
    return from_pairs(nx * ny * nz, std::move(e));
}

// Overlapping generations: 5% founders, then each animal gets a sire from
// the 2% of males of recent birth and a dam from recent females; 10% of
// the parents are unknown.
struct pedigree {
    vec sire, dam;
};
inline pedigree simulate_pedigree(std::int32_t animals, std::uint32_t seed) {
    std::mt19937 gen(seed);
    pedigree ped{vec(animals + 1, 0), vec(animals + 1, 0)};
    const std::int32_t founders = animals / 20;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::int32_t a = founders + 1; a <= animals; ++a) {
        const std::int32_t window = std::min(a - 1, std::max(founders, a / 4));
        auto recent = [&](std::int32_t modulo, std::int32_t residue, std::int32_t span) {
            std::int32_t c = a - 1 - static_cast<std::int32_t>(u(gen) * span);
            c -= ((c % modulo) - residue + modulo) % modulo;
            return c >= 1 ? c : 0;
        };
        if (u(gen) > 0.1) ped.sire[a] = recent(50, 1, window);
        if (u(gen) > 0.1) ped.dam[a] = recent(2, 0, window);
    }
    return ped;
}

// Non-zero pairs of the inverse relationship matrix of a pedigree, with
// animal a as equation offset + a.
inline void ainverse_pairs(const pedigree& ped, std::int32_t offset_row, std::int32_t offset_col,
                    std::vector<std::pair<std::int32_t, std::int32_t>>& out) {
    const auto n = static_cast<std::int32_t>(ped.sire.size()) - 1;
    for (std::int32_t a = 1; a <= n; ++a) {
        const std::int32_t trio[3] = {a, ped.sire[a], ped.dam[a]};
        for (std::int32_t x : trio)
            for (std::int32_t y : trio)
                if (x > 0 && y > 0 && (offset_row != offset_col || x <= y))
                    out.emplace_back(offset_row + x, offset_col + y);
    }
}

inline pattern ainverse(std::int32_t animals) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    ainverse_pairs(simulate_pedigree(animals, 7), 0, 0, e);
    return from_pairs(animals, std::move(e));
}

// Herd, animal and maternal effects: equations herds, then animals, then
// maternal effects; 70% of the animals have a record in a random herd;
// direct and maternal effects are correlated, so every A-inverse pair also
// links the two blocks.
inline pattern mixed_model(std::int32_t animals, std::int32_t herds) {
    const pedigree ped = simulate_pedigree(animals, 11);
    std::mt19937 gen(13);
    std::uniform_int_distribution<std::int32_t> herd(1, herds);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    const std::int32_t a0 = herds, m0 = herds + animals;
    for (std::int32_t a = 1; a <= animals; ++a) {
        if (u(gen) > 0.7) continue;
        const std::int32_t h = herd(gen);
        e.emplace_back(h, a0 + a);
        if (ped.dam[a] > 0) {
            e.emplace_back(h, m0 + ped.dam[a]);
            e.emplace_back(a0 + a, m0 + ped.dam[a]);
        }
    }
    ainverse_pairs(ped, a0, a0, e);
    ainverse_pairs(ped, m0, m0, e);
    ainverse_pairs(ped, a0, m0, e);
    return from_pairs(herds + 2 * animals, std::move(e));
}

}  // namespace tallix::bench

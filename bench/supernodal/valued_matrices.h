// Large symmetric positive definite matrices with values for the numeric
// benchmarks, as compressed upper triangles with the diagonal first: the
// shifted 7-point Laplacian of a 3-D grid, the mixed model equations of an
// animal model (herd-year-season and sex as fixed effects, made full rank by
// leaving out one sex), and an H-inverse-like matrix (an inverse
// relationship matrix plus a dense block for the youngest animals).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "patterns.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

namespace tallix::bench {

struct valued_matrix {
    std::int32_t n = 0;
    vec ia{1}, ja;
    std::vector<double> a;
};

struct triple {
    std::int32_t i, j;
    double v;
};

// Upper-triangle rows from triples (any orientation; repeats are summed),
// every row's diagonal first.
inline valued_matrix from_triples(std::int32_t n, std::vector<triple> t) {
    for (auto& x : t)
        if (x.i > x.j) std::swap(x.i, x.j);
    std::sort(t.begin(), t.end(),
              [](const triple& p, const triple& q) { return std::tie(p.i, p.j) < std::tie(q.i, q.j); });
    valued_matrix m;
    m.n = n;
    std::size_t k = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        m.ja.push_back(i);
        m.a.push_back(0.0);
        const std::size_t diagonal = m.a.size() - 1;
        for (; k < t.size() && t[k].i == i; ++k) {
            if (t[k].j == i) {
                m.a[diagonal] += t[k].v;
            } else if (m.ja.back() == t[k].j) {
                m.a.back() += t[k].v;
            } else {
                m.ja.push_back(t[k].j);
                m.a.push_back(t[k].v);
            }
        }
        m.ia.push_back(static_cast<std::int32_t>(m.ja.size()) + 1);
    }
    return m;
}

inline valued_matrix grid_laplacian(std::int32_t nx, std::int32_t ny, std::int32_t nz) {
    std::vector<triple> t;
    const auto id = [&](std::int32_t x, std::int32_t y, std::int32_t z) { return (z * ny + y) * nx + x + 1; };
    for (std::int32_t z = 0; z < nz; ++z)
        for (std::int32_t y = 0; y < ny; ++y)
            for (std::int32_t x = 0; x < nx; ++x) {
                t.push_back({id(x, y, z), id(x, y, z), 6.01});
                if (x + 1 < nx) t.push_back({id(x, y, z), id(x + 1, y, z), -1.0});
                if (y + 1 < ny) t.push_back({id(x, y, z), id(x, y + 1, z), -1.0});
                if (z + 1 < nz) t.push_back({id(x, y, z), id(x, y, z + 1), -1.0});
            }
    return from_triples(nx * ny * nz, std::move(t));
}

// lambda times the inverse relationship matrix by Henderson's rules
// (without inbreeding), animal a as equation offset + a.
inline void ainverse_triples(const pedigree& ped, std::int32_t offset, double lambda, std::vector<triple>& out) {
    const auto n = static_cast<std::int32_t>(ped.sire.size()) - 1;
    for (std::int32_t a = 1; a <= n; ++a) {
        const std::int32_t s = ped.sire[a], d = ped.dam[a];
        const double delta = lambda * (s > 0 && d > 0 ? 2.0 : (s > 0 || d > 0 ? 4.0 / 3.0 : 1.0));
        out.push_back({offset + a, offset + a, delta});
        for (const std::int32_t p : {s, d})
            if (p > 0) {
                out.push_back({offset + a, offset + p, -delta / 2});
                out.push_back({offset + p, offset + p, delta / 4});
            }
        if (s > 0 && d > 0) out.push_back({offset + s, offset + d, delta / 4});
    }
}

// Equations: herd-year-seasons, one sex, then the animals. A daughter is
// born in her dam's herd (founders in a random one of animals/100 herds),
// sires serve every herd; the herd-year-season is the herd and the tenth
// of the population the animal is born in. 70% of the animals have a
// record; the herd-year-seasons without one and the other sex are left
// out, which makes the equations full rank.
inline valued_matrix animal_model(std::int32_t animals) {
    const pedigree ped = simulate_pedigree(animals, 11);
    const std::int32_t herds = std::max(1, animals / 100), periods = 10;
    std::mt19937 gen(17);
    std::uniform_int_distribution<std::int32_t> any_herd(0, herds - 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::int32_t> herd(static_cast<std::size_t>(animals) + 1);
    for (std::int32_t a = 1; a <= animals; ++a) herd[a] = ped.dam[a] > 0 ? herd[ped.dam[a]] : any_herd(gen);
    // Records: (herd-year-season, male, animal); the levels with records are numbered in order.
    std::vector<std::tuple<std::int32_t, bool, std::int32_t>> records;
    std::vector<std::int32_t> level(static_cast<std::size_t>(herds) * periods, 0);
    for (std::int32_t a = 1; a <= animals; ++a) {
        if (u(gen) > 0.7) continue;
        const auto period = static_cast<std::int32_t>(std::int64_t{a - 1} * periods / animals);
        const std::int32_t h = herd[a] * periods + period;
        records.emplace_back(h, u(gen) < 0.5, a);
        level[h] = 1;
    }
    std::int32_t hys = 0;
    for (std::int32_t& l : level)
        if (l) l = ++hys;
    const std::int32_t sex = hys + 1, a0 = hys + 1;
    std::vector<triple> t;
    for (const auto& [h, male, a] : records) {
        std::vector<std::int32_t> levels = {level[h], a0 + a};
        if (male) levels.push_back(sex);
        for (std::size_t x = 0; x < levels.size(); ++x)
            for (std::size_t y = x; y < levels.size(); ++y) t.push_back({levels[x], levels[y], 1.0});
    }
    ainverse_triples(ped, a0, 2.0, t);
    return from_triples(a0 + animals, std::move(t));
}

// The inverse relationship matrix of `animals` plus, for the youngest
// `genotyped`, the dense positive definite block 0.5 * 0.99^|i-j|.
inline valued_matrix hinverse_like(std::int32_t animals, std::int32_t genotyped) {
    const pedigree ped = simulate_pedigree(animals, 7);
    std::vector<triple> t;
    ainverse_triples(ped, 0, 1.0, t);
    valued_matrix A = from_triples(animals, std::move(t));
    const std::int32_t g0 = animals - genotyped + 1;
    valued_matrix H;
    H.n = animals;
    for (std::int32_t i = 1; i <= animals; ++i) {
        if (i < g0) {
            for (std::int32_t k = A.ia[i - 1]; k < A.ia[i]; ++k) {
                H.ja.push_back(A.ja[k - 1]);
                H.a.push_back(A.a[k - 1]);
            }
        } else {  // the row's own entries all lie among the genotyped columns
            const std::size_t row0 = H.a.size();
            for (std::int32_t j = i; j <= animals; ++j) {
                H.ja.push_back(j);
                H.a.push_back(0.5 * std::pow(0.99, j - i));
            }
            for (std::int32_t k = A.ia[i - 1]; k < A.ia[i]; ++k) H.a[row0 + (A.ja[k - 1] - i)] += A.a[k - 1];
        }
        H.ia.push_back(static_cast<std::int32_t>(H.ja.size()) + 1);
    }
    return H;
}

// Our AMD ordering (post-ordered, new to old), with the dense rows (more
// than max(16, 10 sqrt(n)) entries) taken out first and ordered last, as
// minimum-degree codes usually do.
inline vec amd_dense_rows_last(const valued_matrix& m) {
    std::vector<std::int64_t> degree(static_cast<std::size_t>(m.n) + 1, 0);
    for (std::int32_t i = 1; i <= m.n; ++i)
        for (std::int32_t k = m.ia[i - 1]; k < m.ia[i]; ++k)
            if (m.ja[k - 1] != i) {
                ++degree[i];
                ++degree[m.ja[k - 1]];
            }
    const double limit = std::max(16.0, 10.0 * std::sqrt(static_cast<double>(m.n)));
    vec kept_no(static_cast<std::size_t>(m.n) + 1, 0), kept, dense;
    for (std::int32_t i = 1; i <= m.n; ++i) {
        if (static_cast<double>(degree[i]) > limit) {
            dense.push_back(i);
        } else {
            kept.push_back(i);
            kept_no[i] = static_cast<std::int32_t>(kept.size());
        }
    }
    valued_matrix r;  // the pattern without the dense rows
    r.n = static_cast<std::int32_t>(kept.size());
    for (const std::int32_t i : kept) {
        for (std::int32_t k = m.ia[i - 1]; k < m.ia[i]; ++k)
            if (kept_no[m.ja[k - 1]] > 0) r.ja.push_back(kept_no[m.ja[k - 1]]);
        r.ia.push_back(static_cast<std::int32_t>(r.ja.size()) + 1);
    }
    vec perm(static_cast<std::size_t>(r.n), 0);
    std::int32_t info = -1;
    tallix::kivrapak::reset_solver_state();
    tallix::kivrapak::kivra_order(r.n, r.ia, r.ja, 1, info, perm);
    tallix::kivrapak::reset_solver_state();
    for (std::int32_t& p : perm) p = kept[p - 1];
    perm.insert(perm.end(), dense.begin(), dense.end());
    return perm;
}

}  // namespace tallix::bench

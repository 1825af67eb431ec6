// Fixtures for the numeric factorisation: symmetric matrices with values
// (positive definite, and semidefinite with exact dependencies so that the
// dropped equations are unambiguous), a dense LL' of P A P' with the
// dropping rule as the oracle, and a walk over the stored factor.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solver_fixtures.h"
#include "supernodal/factor_access.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"

namespace tallix::kivrapak::testing {

// A symmetric matrix by its upper triangle (i <= j, 1-based).
struct sym_matrix {
    std::int32_t n = 0;
    std::map<std::pair<std::int32_t, std::int32_t>, double> upper;

    void add(std::int32_t i, std::int32_t j, double v) {
        if (i > j) std::swap(i, j);
        upper[{i, j}] += v;
    }
    // Compressed rows of the upper triangle, every row's diagonal stored
    // (zero when nothing else is there) unless the row is to stay empty.
    csr_matrix csr(const std::vector<bool>& empty_rows = {}) const {
        std::vector<std::vector<std::pair<std::int32_t, double>>> rows(static_cast<std::size_t>(n));
        for (std::int32_t i = 1; i <= n; ++i)
            if (empty_rows.empty() || !empty_rows[i - 1]) rows[i - 1].emplace_back(i, 0.0);
        for (const auto& [ij, v] : upper) {
            auto& row = rows[ij.first - 1];
            if (ij.first == ij.second && !row.empty() && row.front().first == ij.first)
                row.front().second = v;
            else
                row.emplace_back(ij.second, v);
        }
        return from_rows(rows);
    }
};

// The worked example of solver_fixtures.h as a sym_matrix.
inline sym_matrix worked_sym_matrix() {
    sym_matrix m;
    m.n = 3;
    m.add(1, 1, 4.0), m.add(1, 3, 2.0), m.add(2, 2, 5.0), m.add(2, 3, 1.0), m.add(3, 3, 3.0);
    return m;
}

// Random sparse pattern, values in [-1, 1], diagonally dominant.
inline sym_matrix random_spd(std::int32_t n, double degree, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::int32_t> pick(1, n);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    sym_matrix m;
    m.n = n;
    std::vector<double> dominance(static_cast<std::size_t>(n) + 1, 1.0);
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(degree * n / 2); ++k) {
        const std::int32_t i = pick(gen), j = pick(gen);
        if (i == j) continue;
        const double v = value(gen);
        m.add(i, j, v);
        dominance[i] += std::abs(v);
        dominance[j] += std::abs(v);
    }
    for (std::int32_t i = 1; i <= n; ++i) m.add(i, i, dominance[i] + value(gen) + 1.0);
    return m;
}

// The 7-point Laplacian of an nx x ny x nz grid, shifted to be definite.
inline sym_matrix grid_spd(std::int32_t nx, std::int32_t ny, std::int32_t nz) {
    sym_matrix m;
    m.n = nx * ny * nz;
    const auto id = [&](std::int32_t x, std::int32_t y, std::int32_t z) { return (z * ny + y) * nx + x + 1; };
    for (std::int32_t z = 0; z < nz; ++z)
        for (std::int32_t y = 0; y < ny; ++y)
            for (std::int32_t x = 0; x < nx; ++x) {
                m.add(id(x, y, z), id(x, y, z), 6.25);
                if (x + 1 < nx) m.add(id(x, y, z), id(x + 1, y, z), -1.0);
                if (y + 1 < ny) m.add(id(x, y, z), id(x, y + 1, z), -1.0);
                if (z + 1 < nz) m.add(id(x, y, z), id(x, y, z + 1), -1.0);
            }
    return m;
}

// A sparse random part, then a block of ten rows, then a dense tail of
// `dense` rows that becomes a wide root supernode. The block is dense and
// coupled to every tail row but the first, so that in natural order it is a
// supernode of its own that updates the root as one unbroken run of its
// columns; every sparse row is coupled to one tail row.
inline sym_matrix dense_tail_spd(std::int32_t n, std::int32_t dense, std::uint32_t seed) {
    const std::int32_t sparse = n - dense - 10, tail = sparse + 11;
    const sym_matrix part = random_spd(sparse, 3.0, seed);
    std::mt19937 gen(seed + 1);
    std::uniform_real_distribution<double> value(-0.5, 0.5);
    std::uniform_int_distribution<std::int32_t> tail_row(tail, n);
    sym_matrix m;
    m.n = n;
    std::vector<double> dominance(static_cast<std::size_t>(n) + 1, 1.0);
    const auto couple = [&](std::int32_t i, std::int32_t j, double v) {
        m.add(i, j, v);
        dominance[i] += std::abs(v);
        dominance[j] += std::abs(v);
    };
    for (const auto& [ij, v] : part.upper)
        if (ij.first == ij.second) m.add(ij.first, ij.first, v);
        else couple(ij.first, ij.second, v);
    for (std::int32_t i = 1; i <= sparse; ++i) couple(i, tail_row(gen), value(gen));
    for (std::int32_t i = sparse + 1; i <= n; ++i)
        for (std::int32_t j = i + 1; j <= n; ++j)
            if (i >= tail || j != tail) couple(i, j, value(gen));
    for (std::int32_t i = sparse + 1; i <= n; ++i) m.add(i, i, dominance[i]);
    for (std::int32_t i = 1; i <= sparse; ++i) m.add(i, i, dominance[i] - 1.0);
    return m;
}

// Mixed model equations of an animal model with exact dependencies: a mean,
// two sexes and `herds` herds (the sexes and the used herds each sum to the
// mean's column), a pen level that copies herd 1, the last herd unused (an
// empty row),
// then `animals` animals with a tridiagonal relationship part (dyadic
// values, so every entry is exact). Records: (sex, herd, animal) at random.
struct mme_matrix {
    sym_matrix A;
    std::vector<bool> empty_rows;  // the unused herd stores nothing at all
};
inline mme_matrix mixed_model_equations(std::int32_t herds, std::int32_t animals, std::int32_t records,
                                        std::uint32_t seed) {
    std::mt19937 gen(seed);
    const std::int32_t mean = 1, sex0 = 2, herd0 = 4, pen = herd0 + herds, animal0 = pen + 1;
    mme_matrix out;
    sym_matrix& m = out.A;
    m.n = animal0 + animals - 1;
    std::uniform_int_distribution<std::int32_t> sex(0, 1), herd(0, herds - 2), animal(0, animals - 1);
    for (std::int32_t k = 0; k < records; ++k) {
        const std::int32_t h = herd(gen);
        std::vector<std::int32_t> levels = {mean, sex0 + sex(gen), herd0 + h, animal0 + animal(gen)};
        if (h == 0) levels.push_back(pen);
        for (std::size_t a = 0; a < levels.size(); ++a)
            for (std::size_t b = a; b < levels.size(); ++b) m.add(levels[a], levels[b], 1.0);
    }
    for (std::int32_t a = 0; a < animals; ++a) {
        m.add(animal0 + a, animal0 + a, 2.5);
        if (a + 1 < animals) m.add(animal0 + a, animal0 + a + 1, -0.5);
    }
    out.empty_rows.assign(static_cast<std::size_t>(m.n), false);
    out.empty_rows[herd0 + herds - 2] = true;  // the unused herd, equation herd0 + herds - 1
    return out;
}

// The inverse relationship matrix of a pedigree (Henderson's rules, no
// inbreeding: 1, 4/3 or 2 on the diagonal for 0, 1 or 2 known parents),
// parents drawn among the 60 animals born before, a tenth founders. The
// youngest `genotyped` animals get the dense positive definite block
// 0.5 * 0.9^|i-j| added, and one more equation repeats the youngest
// animal's: the system is singular with one dependency.
inline sym_matrix hinverse_like_matrix(std::int32_t animals, std::int32_t genotyped, std::uint32_t seed) {
    std::mt19937 gen(seed);
    sym_matrix m;
    m.n = animals + 1;
    const std::int32_t founders = animals / 10;
    for (std::int32_t a = 1; a <= animals; ++a) {
        std::vector<std::int32_t> parents;
        if (a > founders) {
            std::uniform_int_distribution<std::int32_t> earlier(std::max(1, a - 60), a - 1);
            parents.push_back(earlier(gen));
            const std::int32_t dam = earlier(gen);
            if (dam != parents[0] && gen() % 5 != 0) parents.push_back(dam);
        }
        const double delta = parents.size() == 2 ? 2.0 : parents.size() == 1 ? 4.0 / 3.0 : 1.0;
        m.add(a, a, delta);
        for (std::size_t x = 0; x < parents.size(); ++x) {
            m.add(a, parents[x], -delta / 2.0);
            for (std::size_t y = x; y < parents.size(); ++y) m.add(parents[x], parents[y], delta / 4.0);
        }
    }
    for (std::int32_t i = animals - genotyped + 1; i <= animals; ++i)
        for (std::int32_t j = i; j <= animals; ++j) m.add(i, j, 0.5 * std::pow(0.9, j - i));
    const std::int32_t g = animals, e = animals + 1;
    const auto entries = m.upper;
    for (const auto& [ij, v] : entries) {
        if (ij.first != g && ij.second != g) continue;
        if (ij.first == ij.second) {
            m.add(e, e, v);
            m.add(g, e, v);
        } else {
            m.add(ij.first == g ? ij.second : ij.first, e, v);
        }
    }
    return m;
}

// Independent components, one of `large` rows and 47 small, each a random sparse
// positive definite block: a forest whose subtrees the threads share.
inline sym_matrix wide_forest_matrix(std::int32_t large = 160) {
    sym_matrix m;
    std::int32_t offset = 0;
    for (std::int32_t k = 0; k < 48; ++k) {
        const std::int32_t size = k == 0 ? large : 4 + (k * 7) % 23;
        const sym_matrix part = random_spd(size, 4.0, 100 + k);
        for (const auto& [ij, v] : part.upper) m.add(offset + ij.first, offset + ij.second, v);
        offset += size;
    }
    m.n = offset;
    return m;
}

// The dense factor of P A P' (new numbering): column-major n x n lower LL',
// with the dropping rule of the Kachman kernel where asked (a pivot whose
// reduced value is at most drop_tol times its original diagonal, or at most
// drop_tol, is dropped: 1.0 and a zero column below).
struct dense_factor {
    std::int32_t n = 0;
    std::vector<double> L;
    std::vector<bool> dropped;
    double at(std::int32_t i, std::int32_t j) const { return L[(j - 1) * static_cast<std::size_t>(n) + (i - 1)]; }
    std::int32_t rank() const {
        std::int32_t r = n;
        for (const bool d : dropped) r -= d ? 1 : 0;
        return r;
    }
    double logdet() const {  // of the kept pivots
        double sum = 0.0;
        for (std::int32_t j = 1; j <= n; ++j)
            if (!dropped[j - 1]) sum += 2.0 * std::log(at(j, j));
        return sum;
    }
};

inline dense_factor dense_cholesky(const sym_matrix& A, const std::vector<std::int32_t>& iperm, bool kachman,
                                   double drop_tol = 1e-9) {
    const std::int32_t n = A.n;
    dense_factor f;
    f.n = n;
    f.L.assign(static_cast<std::size_t>(n) * n, 0.0);
    f.dropped.assign(static_cast<std::size_t>(n), false);
    auto B = [&](std::int32_t i, std::int32_t j) -> double& {  // lower part, new numbering
        return f.L[(j - 1) * static_cast<std::size_t>(n) + (i - 1)];
    };
    for (const auto& [ij, v] : A.upper) {
        const std::int32_t p = iperm[ij.first - 1], q = iperm[ij.second - 1];
        B(std::max(p, q), std::min(p, q)) = v;
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        const double original = B(j, j);
        double t = original;
        for (std::int32_t k = 1; k < j; ++k) t -= B(j, k) * B(j, k);
        if (kachman && (t <= drop_tol * std::abs(original) || t <= drop_tol)) {
            f.dropped[j - 1] = true;
            B(j, j) = 1.0;
            for (std::int32_t i = j + 1; i <= n; ++i) B(i, j) = 0.0;
            continue;
        }
        const double l = std::sqrt(t);
        B(j, j) = l;
        for (std::int32_t i = j + 1; i <= n; ++i) {
            double s = B(i, j);
            for (std::int32_t k = 1; k < j; ++k) s -= B(i, k) * B(j, k);
            B(i, j) = s / l;
        }
    }
    return f;
}

// Calls fn(i, j, value) for every stored element of the factor (i >= j).
template <class Fn>
void for_each_stored(const sx2_factor& L, std::int32_t ns, Fn&& fn) {
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int64_t f = L.snode[s - 1], w = L.snode[s] - f;
        const std::int64_t nb = L.XBSUB[s] - L.XBSUB[s - 1], e = L.EXTLNZ[s - 1] - 1;
        for (std::int64_t c = 0; c < w; ++c) {
            for (std::int64_t r = c; r < w; ++r) fn(f + r, f + c, L.ELNZ[e + sx2::offset(r, c, w, nb, L.d)]);
            for (std::int64_t t = 0; t < nb; ++t)
                fn(L.BSUB[L.XBSUB[s - 1] - 1 + t], f + c, L.ELNZ[e + sx2::row_offset(t, c, w, nb)]);
        }
    }
}

// The factor in the state against the dense one, in its LL' or LDL' form;
// elements the storage lacks must be zero in the dense factor.
inline void expect_factor(const dense_factor& f, bool ldl, double tol, const std::string& where) {
    auto& st = solver_state();
    const sx2_factor L = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns)), n = f.n;
    std::vector<bool> seen(static_cast<std::size_t>(n) * n, false);
    std::int64_t bad = 0;
    for_each_stored(L, ns, [&](std::int64_t i, std::int64_t j, double value) {
        seen[(j - 1) * n + (i - 1)] = true;
        const double ljj = f.at(j, j);
        double expected = f.at(i, j);
        if (ldl) expected = i == j ? ljj * ljj : expected / ljj;
        if (std::abs(value - expected) > tol * (1.0 + std::abs(expected)) && bad++ < 5)
            ADD_FAILURE() << where << ": L(" << i << "," << j << ") = " << value << ", dense " << expected;
    });
    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t i = j; i <= n; ++i)
            if (!seen[(j - 1) * n + (i - 1)] && f.at(i, j) != 0.0 && bad++ < 5)
                ADD_FAILURE() << where << ": L(" << i << "," << j << ") not stored, dense " << f.at(i, j);
    EXPECT_EQ(bad, 0) << where;
}

// The state's iperm as a vector.
inline std::vector<std::int32_t> state_iperm() {
    const auto& st = solver_state();
    return {st.iperm.span().begin(), st.iperm.span().end()};
}

// The equations marked in iszero, in the new numbering.
inline std::vector<bool> marked_columns() {
    const auto& st = solver_state();
    std::vector<bool> marks;
    for (const logical4 v : st.iszero.span()) marks.push_back(is_set(v));
    return marks;
}

// A work array filled with a marker, and the words of it that the kernel
// changed: the index of the last one plus 1.
inline constexpr std::uint64_t work_marker = 0x7ff800000005a5a5;  // a quiet NaN
inline std::vector<double> marked_work(std::int64_t words) {
    return std::vector<double>(static_cast<std::size_t>(words), std::bit_cast<double>(work_marker));
}
inline std::int64_t words_used(const std::vector<double>& work) {
    for (std::int64_t k = static_cast<std::int64_t>(work.size()) - 1; k >= 0; --k)
        if (std::bit_cast<std::uint64_t>(work[k]) != work_marker) return k + 1;
    return 0;
}

}  // namespace tallix::kivrapak::testing

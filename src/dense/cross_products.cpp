// Blocked cross-product kernels: blocks of 125 markers x 125 columns x 128
// rows (animal-major) or 125 columns x 125 rows x 128 markers (marker-major)
// keep a block of Z and of G in cache; 4 x 4 register tiles reuse what they
// load. This file is compiled without contraction into fused multiply-adds,
// so that each product is rounded before it is added, as in the plain loop;
// the kernels are compiled for several vector widths and the widest the
// processor has runs.
#include "dense/cross_products.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "dense/detail.h"
#include "platform/freefmt.h"

namespace tallix::dense {

namespace {

// Marker and column block sizes of the animal-major kernel. The marker-major kernel uses
// column_block for both its row and its column tiles.
constexpr std::int64_t marker_block = 125;
constexpr std::int64_t column_block = 125;
// Rows per block of the animal-major kernel.
constexpr std::int64_t row_block = 128;
// Markers per panel of the marker-major kernel. Each panel's sums are added to G separately.
constexpr std::int64_t marker_panel = 128;

// (Z(r,l)·Z(c,l))·w(l), or Z(r,l)·Z(c,l) without weights.
template <bool Weighted>
inline double product(double zr, double zc, double wl) {
    // The two genotypes are multiplied first and the weight is applied to that product, so each
    // term is rounded as (Z·Z)·w.
    if constexpr (Weighted) return (zr * zc) * wl;
    else return zr * zc;
}

// G(r,c) += products over the markers [l0, l1) for the rows [r0, r1) and
// columns [c0, c1) of an animal-major Z (n x m). Every element receives its
// products one at a time in increasing marker order.
template <bool Weighted>
__attribute__((target_clones("avx512f", "avx2", "default"))) void animal_major_block(double* __restrict g, const double* __restrict z, const double* w, std::int64_t n,
                        std::int64_t l0, std::int64_t l1, std::int64_t c0, std::int64_t c1, std::int64_t r0,
                        std::int64_t r1) {
    // Z is column-major n x m, so z + l*n is marker l's column over all animals.
    const auto zcol = [&](std::int64_t l) { return z + l * n; };
    const auto weight = [&](std::int64_t l) { return Weighted ? w[l] : 1.0; };
    std::int64_t l = l0;
    // Four markers at a time. Every G element still receives them in the order l, l+1, l+2, l+3,
    // so its sum matches marker-by-marker accumulation.
    for (; l + 4 <= l1; l += 4) {
        const double* z0 = zcol(l);
        const double* z1 = zcol(l + 1);
        const double* z2 = zcol(l + 2);
        const double* z3 = zcol(l + 3);
        const double w0 = weight(l), w1 = weight(l + 1), w2 = weight(l + 2), w3 = weight(l + 3);
        std::int64_t c = c0;
        // Four G columns at a time. zc[q][j] is Z(c+q, l+j), loaded once and reused for every row
        // r of the block.
        for (; c + 4 <= c1; c += 4) {
            double zc[4][4];
            for (int q = 0; q < 4; ++q) {
                zc[q][0] = z0[c + q];
                zc[q][1] = z1[c + q];
                zc[q][2] = z2[c + q];
                zc[q][3] = z3[c + q];
            }
            // G is n x n column-major, so g0 to g3 are columns c to c+3.
            double* g0 = g + c * n;
            double* g1 = g0 + n;
            double* g2 = g1 + n;
            double* g3 = g2 + n;
            for (std::int64_t r = r0; r < r1; ++r) {
                const double a0 = z0[r], a1 = z1[r], a2 = z2[r], a3 = z3[r];
                // Each sum is loaded from G, takes its four terms in marker order and is stored
                // back. The running total lives in G between marker groups and blocks.
                double s0 = g0[r], s1 = g1[r], s2 = g2[r], s3 = g3[r];
                s0 += product<Weighted>(a0, zc[0][0], w0);
                s1 += product<Weighted>(a0, zc[1][0], w0);
                s2 += product<Weighted>(a0, zc[2][0], w0);
                s3 += product<Weighted>(a0, zc[3][0], w0);
                s0 += product<Weighted>(a1, zc[0][1], w1);
                s1 += product<Weighted>(a1, zc[1][1], w1);
                s2 += product<Weighted>(a1, zc[2][1], w1);
                s3 += product<Weighted>(a1, zc[3][1], w1);
                s0 += product<Weighted>(a2, zc[0][2], w2);
                s1 += product<Weighted>(a2, zc[1][2], w2);
                s2 += product<Weighted>(a2, zc[2][2], w2);
                s3 += product<Weighted>(a2, zc[3][2], w2);
                s0 += product<Weighted>(a3, zc[0][3], w3);
                s1 += product<Weighted>(a3, zc[1][3], w3);
                s2 += product<Weighted>(a3, zc[2][3], w3);
                s3 += product<Weighted>(a3, zc[3][3], w3);
                g0[r] = s0;
                g1[r] = s1;
                g2[r] = s2;
                g3[r] = s3;
            }
        }
        // Columns left over: the same four markers, one column at a time.
        for (; c < c1; ++c) {
            const double y0 = z0[c], y1 = z1[c], y2 = z2[c], y3 = z3[c];
            double* gc = g + c * n;
            for (std::int64_t r = r0; r < r1; ++r) {
                double s = gc[r];
                s += product<Weighted>(z0[r], y0, w0);
                s += product<Weighted>(z1[r], y1, w1);
                s += product<Weighted>(z2[r], y2, w2);
                s += product<Weighted>(z3[r], y3, w3);
                gc[r] = s;
            }
        }
    }
    // Markers left over: every column of the block, one marker at a time.
    for (; l < l1; ++l) {
        const double* zl = zcol(l);
        const double wl = weight(l);
        for (std::int64_t c = c0; c < c1; ++c) {
            const double y = zl[c];
            double* gc = g + c * n;
            for (std::int64_t r = r0; r < r1; ++r) gc[r] += product<Weighted>(zl[r], y, wl);
        }
    }
}

// G is zeroed and then every block is added. Markers form the outer loop, so each G element
// receives markers 0 to m-1 in increasing order across blocks.
template <bool Weighted>
void animal_major_product(std::span<double> g, std::span<const double> z, const double* w, std::int32_t n,
                          std::int32_t m) {
    // With n < 1 nothing is checked or written.
    if (n < 1) return;
    detail::require_length("g_cross_product", "G", static_cast<std::int64_t>(g.size()), std::int64_t{n} * n);
    std::fill_n(g.begin(), std::int64_t{n} * n, 0.0);
    // With no markers G stays all zero, and Z is not checked.
    if (m < 1) return;
    detail::require_length("g_cross_product", "Z", static_cast<std::int64_t>(z.size()), std::int64_t{n} * m);
    // Example with m = 300 and n = 200: marker blocks [0,125), [125,250) and [250,300); column
    // blocks [0,125) and [125,200); row blocks [0,128) and [128,200).
    for (std::int64_t l0 = 0; l0 < m; l0 += marker_block)
        for (std::int64_t c0 = 0; c0 < n; c0 += column_block)
            for (std::int64_t r0 = 0; r0 < n; r0 += row_block)
                animal_major_block<Weighted>(g.data(), z.data(), w, n, l0, std::min<std::int64_t>(l0 + marker_block, m),
                                             c0, std::min<std::int64_t>(c0 + column_block, n), r0,
                                             std::min<std::int64_t>(r0 + row_block, n));
}

// Σ over markers [l0, l1) of Z(l,r)·w(l)·Z(l,c) for a marker-major Z; the
// order of the additions within a panel is free, so they run in SIMD lanes.
inline double panel_sum(const double* zr, const double* zc, const double* w, std::int64_t l0, std::int64_t l1) {
    // SIMD lanes add in any order, so the rounding may differ from a sequential loop. Each term is
    // (Z(l,r)·w(l))·Z(l,c), with the weight applied to the row value first.
    double s = 0.0;
#pragma omp simd reduction(+ : s)
    for (std::int64_t l = l0; l < l1; ++l) s += (zr[l] * w[l]) * zc[l];
    return s;
}

// Adds the panel [l0, l1) to G for the rows [r0, r1) and columns [c0, c1):
// 4 x 4 tiles of 16 sums held in registers, the rest one element at a time.
__attribute__((target_clones("avx512f", "avx2", "default"))) void marker_major_panel(
    double* g, const double* z, const double* w, std::int64_t n, std::int64_t m, std::int64_t c0, std::int64_t c1,
    std::int64_t r0, std::int64_t r1, std::int64_t l0, std::int64_t l1) {
    // Marker-major: Z is column-major m x n, so z + i*m holds animal i's m markers contiguously.
    const auto zcol = [&](std::int64_t i) { return z + i * m; };
    std::int64_t c = c0;
    for (; c + 4 <= c1; c += 4) {
        const double* b0 = zcol(c);
        const double* b1 = zcol(c + 1);
        const double* b2 = zcol(c + 2);
        const double* b3 = zcol(c + 3);
        std::int64_t r = r0;
        // A 4 x 4 tile of G: 16 independent sums over the panel. Each row vector is scaled by w
        // once and reused for four columns.
        for (; r + 4 <= r1; r += 4) {
            const double* a0 = zcol(r);
            const double* a1 = zcol(r + 1);
            const double* a2 = zcol(r + 2);
            const double* a3 = zcol(r + 3);
            double s00 = 0, s10 = 0, s20 = 0, s30 = 0, s01 = 0, s11 = 0, s21 = 0, s31 = 0;
            double s02 = 0, s12 = 0, s22 = 0, s32 = 0, s03 = 0, s13 = 0, s23 = 0, s33 = 0;
#pragma omp simd reduction(+ : s00, s10, s20, s30, s01, s11, s21, s31, s02, s12, s22, s32, s03, s13, s23, s33)
            for (std::int64_t l = l0; l < l1; ++l) {
                const double x0 = a0[l] * w[l], x1 = a1[l] * w[l], x2 = a2[l] * w[l], x3 = a3[l] * w[l];
                s00 += x0 * b0[l];
                s10 += x1 * b0[l];
                s20 += x2 * b0[l];
                s30 += x3 * b0[l];
                s01 += x0 * b1[l];
                s11 += x1 * b1[l];
                s21 += x2 * b1[l];
                s31 += x3 * b1[l];
                s02 += x0 * b2[l];
                s12 += x1 * b2[l];
                s22 += x2 * b2[l];
                s32 += x3 * b2[l];
                s03 += x0 * b3[l];
                s13 += x1 * b3[l];
                s23 += x2 * b3[l];
                s33 += x3 * b3[l];
            }
            // sPQ: row r+P, column c+Q.
            const double sums[4][4] = {{s00, s10, s20, s30}, {s01, s11, s21, s31}, {s02, s12, s22, s32}, {s03, s13, s23, s33}};
            // Each panel adds its partial sums to G. With panels of 128, markers 0 to 299 reach
            // each element in three additions: [0,128), [128,256) and [256,300).
            for (int q = 0; q < 4; ++q)
                for (int p = 0; p < 4; ++p) g[(r + p) + (c + q) * n] += sums[q][p];
        }
        // Rows left over after the four-row tiles take one vectorized sum for each of the four
        // columns.
        for (; r < r1; ++r)
            for (int q = 0; q < 4; ++q) g[r + (c + q) * n] += panel_sum(zcol(r), zcol(c + q), w, l0, l1);
    }
    // Columns left over after the four-column tiles are done one element at a time over every row
    // of the block.
    for (; c < c1; ++c)
        for (std::int64_t r = r0; r < r1; ++r) g[r + c * n] += panel_sum(zcol(r), zcol(c), w, l0, l1);
}

// The UAR diagonal from each animal's genotypes, gathered in `row` (m values).
void uar(std::span<double> g, std::int32_t n, std::int32_t m, std::span<const double> w, std::span<const double> p,
         std::span<const double> d, const std::function<void(std::int64_t, std::vector<double>&)>& gather) {
    // A negative m gives an empty row, so no marker is summed.
    std::vector<double> row(static_cast<std::size_t>(std::max(m, 0)));
    // The label is printed once per call, before any diagonal element is computed.
    print("UAR");
    for (std::int64_t i = 0; i < n; ++i) {
        gather(i, row);
        double s = 0.0;
        for (std::int64_t l = 0; l < m; ++l) {
            const double c = row[l];
            // A code of exactly 0 is skipped, so such markers add nothing to s.
            if (c == 0.0) continue;
            const double two_p = 2 * p[l];
            const double x = c + two_p;
            // With x = c + 2p the term is (x² - (1+2p)x + 2p²)/w(l). Example with p = 0.25, c = 1
            // and w = 1: x = 1.5, (1.5 - 1.5)·1.5 + 0.125 = 0.125.
            s += ((x - (1 + two_p)) * x + p[l] * 2 * p[l]) / w[l];
        }
        // Only G(i,i) is written, as 1 + s/d(i). The off-diagonal elements keep whatever G already
        // held.
        g[i + i * std::int64_t{n}] = 1 + s / d[i];
    }
}

// Only lengths are checked, with negative n or m counted as zero.
void check_uar(std::span<double> g, std::span<const double> z, std::int32_t n, std::int32_t m,
               std::span<const double> w, std::span<const double> p, std::span<const double> d) {
    const std::int64_t nn = std::max(n, 0), mm = std::max(m, 0);
    detail::require_length("uar_diagonal", "G", static_cast<std::int64_t>(g.size()), nn * nn);
    detail::require_length("uar_diagonal", "Z", static_cast<std::int64_t>(z.size()), nn * mm);
    detail::require_length("uar_diagonal", "w", static_cast<std::int64_t>(w.size()), mm);
    detail::require_length("uar_diagonal", "p", static_cast<std::int64_t>(p.size()), mm);
    detail::require_length("uar_diagonal", "d", static_cast<std::int64_t>(d.size()), nn);
}

}  // namespace

void g_cross_product(std::span<double> g, std::span<const double> z, std::span<const double> w, std::int32_t n,
                     std::int32_t m) {
    // w is checked before G and Z and for any n. A negative m needs no elements.
    detail::require_length("g_cross_product", "w", static_cast<std::int64_t>(w.size()), std::max(m, 0));
    animal_major_product<true>(g, z, w.data(), n, m);
}

void g_cross_product_mp(std::span<double> g, std::span<const double> z, std::span<const double> w, std::int32_t n,
                        std::int32_t m) {
    if (n < 1) return;
    detail::require_length("g_cross_product_mp", "G", static_cast<std::int64_t>(g.size()), std::int64_t{n} * n);
    std::fill_n(g.begin(), std::int64_t{n} * n, 0.0);
    if (m < 1) return;
    detail::require_length("g_cross_product_mp", "Z", static_cast<std::int64_t>(z.size()), std::int64_t{n} * m);
    detail::require_length("g_cross_product_mp", "w", static_cast<std::int64_t>(w.size()), m);
    // Column tiles are outermost and marker panels innermost, so each G tile takes all panels
    // before the next tile starts.
    for (std::int64_t c0 = 0; c0 < n; c0 += column_block)
        for (std::int64_t r0 = 0; r0 < n; r0 += column_block)
            for (std::int64_t l0 = 0; l0 < m; l0 += marker_panel)
                marker_major_panel(g.data(), z.data(), w.data(), n, m, c0, std::min<std::int64_t>(c0 + column_block, n),
                                   r0, std::min<std::int64_t>(r0 + column_block, n), l0,
                                   std::min<std::int64_t>(l0 + marker_panel, m));
}

void uar_diagonal(std::span<double> g, std::span<const double> z, std::int32_t n, std::int32_t m,
                  std::span<const double> w, std::span<const double> p, std::span<const double> d) {
    check_uar(g, z, n, m, w, p, d);
    // Animal-major Z: animal i's markers are at i + l*n, a stride of n.
    uar(g, n, m, w, p, d, [&](std::int64_t i, std::vector<double>& row) {
        for (std::int64_t l = 0; l < m; ++l) row[l] = z[i + l * std::int64_t{n}];
    });
}

void uar_diagonal_mp(std::span<double> g, std::span<const double> z, std::int32_t n, std::int32_t m,
                     std::span<const double> w, std::span<const double> p, std::span<const double> d) {
    check_uar(g, z, n, m, w, p, d);
    // Marker-major Z: animal i's m markers are contiguous from i*m.
    uar(g, n, m, w, p, d, [&](std::int64_t i, std::vector<double>& row) {
        std::copy_n(z.begin() + i * std::int64_t{m}, m, row.begin());
    });
}

void scale_by_diagonal(std::span<double> g, std::int32_t n, std::span<const double> d) {
    if (n < 1) return;
    detail::require_length("scale_by_diagonal", "G", static_cast<std::int64_t>(g.size()), std::int64_t{n} * n);
    detail::require_length("scale_by_diagonal", "d", static_cast<std::int64_t>(d.size()), n);
    // G(k,i) is divided by sqrt(d(k)·d(i)). For example, d = (4, 9) turns G(0,1) into G(0,1)/6 and
    // G(0,0) into G(0,0)/4.
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t k = 0; k < n; ++k) g[k + i * std::int64_t{n}] /= std::sqrt(d[k] * d[i]);
}

// Unweighted animal-major product: C is zeroed and then C := A·A' for A n x k, so any earlier
// contents of C are discarded.
void mmp_optml(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k) {
    print("MMP - OPTML");
    animal_major_product<false>(c, a, nullptr, n, k);
}

// The same computation as mmp_optml; only the printed label differs.
void mmp_optmlp(std::span<double> c, std::span<const double> a, std::int32_t n, std::int32_t k) {
    print("MMP - OPTMLP");
    animal_major_product<false>(c, a, nullptr, n, k);
}

}  // namespace tallix::dense

// Simultaneous diagonalization of up to five symmetric matrices by one
// orthogonal matrix: Jacobi-type sweeps of plane rotations in which every
// angle minimises the weighted sum of the squared off-diagonal elements of
// its pair over all matrices, with a Gram-Schmidt re-orthonormalisation of
// the rotation after each sweep.
#include <algorithm>
#include <array>
#include <cmath>

#include "dense/matrix.h"
#include "itsolve/multidiag.h"

namespace tallix::multidiag {

namespace {

constexpr std::int64_t stack_stride = static_cast<std::int64_t>(scratch_ld) * scratch_ld;  // one matrix
// Largest change of B in a converged sweep; also the shortest vector that
// eigen_rotation_2x2 normalises.
constexpr double rotation_tolerance = 1e-10;
constexpr double angle_tolerance = 1e-14;
// pi and the restart rotation are single-precision constants.
constexpr double rotation_pi = static_cast<double>(3.14159265358979f);
constexpr double restart_cos = static_cast<double>(0.8f);
constexpr double restart_sin = static_cast<double>(0.6f);
// The pair table of the sweeps: row m holds a_pp, a_qp, a_pq, a_qq of matrix m.
constexpr int pair_table_ld = max_random_effects;

dense::matrix_ref<double> stacked(std::span<double> a, int m, int n) {
    return {a.data() + m * stack_stride, n, n, scratch_ld};
}

// A_m <- B' A_m B for m = 1..k: the triangle of B' A_m B (W = B' A_m, then
// (W B)(j, i) for i <= j), stored in both triangles.
void apply_start_rotation(std::span<double> a, std::span<const double> b, int n, int k) {
    for (int m = 0; m < k; ++m) {
        congruence_upper(a.subspan(m * stack_stride), b, n, n);
        const dense::matrix_ref<double> A = stacked(a, m, n);
        for (int j = 1; j < n; ++j)
            for (int i = 0; i < j; ++i) A(j, i) = A(i, j);
    }
}

// Rotates the pair (p, q) of one matrix by c, s from the values of its pair
// table row: the 2 x 2 block in closed form, the other rows and columns in
// the tau form.
void rotate_pair(const dense::matrix_ref<double>& A, int n, int p, int q, double app, double apq, double aqq, double c,
                 double s) {
    const double t = s / c;
    const double tau = s / (1.0 + c);
    const double c2 = c * c;
    A(p, p) = c2 * (app + 2.0 * t * apq + t * t * aqq);
    A(q, q) = c2 * (t * t * app - 2.0 * t * apq + aqq);
    A(p, q) = A(q, p) = c2 * ((aqq - app) * t + (1.0 - t * t) * apq);
    for (int r = 0; r < n; ++r) {
        if (r == p || r == q) continue;
        const double arp = A(r, p), arq = A(r, q);
        A(r, p) = A(p, r) = arp + s * (arq - tau * arp);
        A(r, q) = A(q, r) = arq - s * (arp + tau * arq);
    }
}

// One sweep over every pair p < q; every pair is rotated, also by angle 0.
void rotation_sweep(std::span<double> a, std::span<const double> w, const dense::matrix_ref<double>& B, int n, int k) {
    std::array<double, pair_table_ld * 4> table{};
    std::array<double, 4> q2{};
    for (int p = 0; p < n - 1; ++p) {
        for (int q = p + 1; q < n; ++q) {
            for (int m = 0; m < k; ++m) {
                const dense::matrix_ref<double> A = stacked(a, m, n);
                table[m] = A(p, p);
                table[m + pair_table_ld] = A(q, p);
                table[m + 2 * pair_table_ld] = A(p, q);
                table[m + 3 * pair_table_ld] = A(q, q);
            }
            joint_rotation_angle(table, q2, w, k);
            const double c = q2[0], s = q2[1];
            const double tau = s / (1.0 + c);
            // [B_p B_q] <- [B_p B_q] [[c, -s], [s, c]]
            for (int r = 0; r < n; ++r) {
                const double brp = B(r, p), brq = B(r, q);
                B(r, p) = brp + s * (brq - tau * brp);
                B(r, q) = brq - s * (brp + tau * brq);
            }
            for (int m = 0; m < k; ++m)
                rotate_pair(stacked(a, m, n), n, p, q, table[m], table[m + 2 * pair_table_ld],
                            table[m + 3 * pair_table_ld], c, s);
        }
    }
}

// B <- its Q factor by modified Gram-Schmidt on columns 1..n.
void reorthonormalise(const dense::matrix_ref<double>& B, int n) {
    std::array<double, stack_stride> q{}, r{};
    gram_schmidt_qr(std::span<double>(B.data(), stack_stride), q, r, n, scratch_ld);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) B(i, j) = q[j * scratch_ld + i];
}

}  // namespace

void joint_rotation_angle(std::span<const double> t, std::span<double> q, std::span<const double> w,
                          std::int32_t k) {
    // With h = (a_qq - a_pp)/2 the rotated off-diagonal of matrix m is
    // a_pq cos 2theta + h sin 2theta; the weighted sum of their squares is
    // const - (C/2) cos 4theta + S sin 4theta, least where tan 4theta = -2S/C.
    double C = 0.0, S = 0.0;
    for (int m = 0; m < k; ++m) {
        const double app = t[m], apq = t[m + 2 * pair_table_ld], aqq = t[m + 3 * pair_table_ld];
        const double h = (aqq - app) / 2.0;
        C += w[m] * (h * h - apq * apq);
        S += w[m] * h * apq;
    }
    const double quarter_pi = rotation_pi / 4.0, eighth_pi = rotation_pi / 8.0;
    double theta;
    if (std::abs(S) < angle_tolerance || std::abs(C) < angle_tolerance) {
        if (S <= -angle_tolerance) theta = eighth_pi;
        else if (S >= angle_tolerance) theta = -eighth_pi;
        else if (C <= -angle_tolerance) theta = -quarter_pi;
        else theta = 0.0;
    } else {
        theta = std::atan(-2.0 * S / C) / 4.0;
        if (S > 0.0 && C < 0.0) theta -= quarter_pi;
        if (S < 0.0 && C < 0.0) theta += quarter_pi;
    }
    q[0] = std::cos(theta);
    q[1] = std::sin(theta);
    q[2] = -std::sin(theta);
    q[3] = std::cos(theta);
}

void gram_schmidt_qr(std::span<double> a, std::span<double> q, std::span<double> r, std::int32_t n,
                     std::int32_t ld) {
    const dense::matrix_ref<double> A(a.data(), n, n, ld), Q(q.data(), n, n, ld), R(r.data(), n, n, ld);
    for (int i = 0; i < n; ++i) {
        double norm2 = 0.0;
        for (int l = 0; l < n; ++l) norm2 += A(l, i) * A(l, i);
        R(i, i) = std::sqrt(norm2);
        for (int l = 0; l < n; ++l) Q(l, i) = A(l, i) / R(i, i);
        for (int j = i + 1; j < n; ++j) {
            double s = 0.0;
            for (int l = 0; l < n; ++l) s += Q(l, i) * A(l, j);
            R(i, j) = s;
            for (int l = 0; l < n; ++l) A(l, j) -= s * Q(l, i);
        }
    }
}

void congruence_upper(std::span<double> a, std::span<const double> b, std::int32_t n, std::int32_t m) {
    const dense::matrix_ref<double> A(a.data(), n, n, scratch_ld);
    const dense::matrix_ref<const double> B(b.data(), n, m, scratch_ld);
    std::array<double, stack_stride> w{};
    const dense::matrix_ref<double> W(w.data(), m, n, scratch_ld);  // W = B' A
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < m; ++i) {
            double s = 0.0;
            for (int l = 0; l < n; ++l) s += B(l, i) * A(l, c);
            W(i, c) = s;
        }
    for (int j = 0; j < m; ++j)
        for (int i = 0; i <= j; ++i) {
            double s = 0.0;
            for (int l = 0; l < n; ++l) s += W(j, l) * B(l, i);
            A(i, j) = s;
        }
}

void eigen_rotation_2x2(std::span<const double> a2, std::span<double> q2) {
    const double a11 = a2[0], a12 = a2[2], a22 = a2[3];
    const double half_gap = (a11 - a22) / 2.0;
    const double lambda = (a11 + a22) / 2.0 + std::sqrt(half_gap * half_gap + a12 * a12);
    const double rho = lambda - a11;
    const double len = std::sqrt(rho * rho + a12 * a12);
    if (len < rotation_tolerance) {
        q2[0] = 1.0, q2[1] = 0.0, q2[2] = 0.0, q2[3] = 1.0;
        return;
    }
    q2[0] = q2[3] = a12 / len;
    q2[1] = rho / len;
    q2[2] = -rho / len;
}

void simultaneous_diagonalization_sweeps(std::span<double> a, std::span<const double> w, std::span<double> b,
                                         std::int32_t n, std::int32_t k, std::int32_t& flag,
                                         std::int32_t& nsweep) {
    flag = 0;
    if (k >= 1) nsweep = 0;
    apply_start_rotation(a, b, n, k);
    const dense::matrix_ref<double> B(b.data(), n, n, scratch_ld);
    std::array<double, stack_stride> previous{};
    const dense::matrix_ref<double> B_old(previous.data(), n, n, scratch_ld);
    for (;;) {
        ++nsweep;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) B_old(i, j) = B(i, j);
        rotation_sweep(a, w, B, n, k);
        reorthonormalise(B, n);
        double change = 0.0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) change = std::max(change, std::abs(B(i, j) - B_old(i, j)));
        if (change < rotation_tolerance) return;
        if (nsweep >= rotation_max_sweeps) {
            flag = 4;
            return;
        }
    }
}

void simultaneous_diagonalization(std::span<double> a, std::span<const double> w, std::span<double> b,
                                  std::int32_t n, std::int32_t k, std::int32_t& flag, std::int32_t& nsweep) {
    if (k < 1 || k > max_random_effects) {
        flag = 1;
        return;
    }
    if (n < 2 || n > max_traits) {
        flag = 2;
        return;
    }
    for (int m = 0; m < k; ++m)
        if (w[m] <= 0.0) {
            flag = 3;
            return;
        }
    for (int m = 0; m < k; ++m) {
        const dense::matrix_ref<double> A = stacked(a, m, n);
        for (int j = 1; j < n; ++j)
            for (int i = 0; i < j; ++i)
                if (A(j, i) != A(i, j)) {
                    flag = -(m + 1);
                    return;
                }
    }
    flag = 0;

    const dense::matrix_ref<double> B(b.data(), n, n, scratch_ld);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) B(i, j) = i == j ? 1.0 : 0.0;
    const std::size_t used = static_cast<std::size_t>(k) * stack_stride;
    std::array<double, max_random_effects * stack_stride> saved{};
    std::copy_n(a.begin(), used, saved.begin());

    simultaneous_diagonalization_sweeps(a, w, b, n, k, flag, nsweep);
    if (flag != 0 || nsweep > 1) return;

    // B hardly moved in the first sweep: start again from B turned by the
    // chain of plane rotations (1,2), (2,3), .., (n-1,n) in every column.
    std::copy_n(saved.begin(), used, a.begin());
    for (int c = 0; c < n; ++c)
        for (int j = 0; j < n - 1; ++j) {
            const double x = B(j, c), y = B(j + 1, c);
            B(j, c) = restart_cos * x + restart_sin * y;
            B(j + 1, c) = restart_cos * y - restart_sin * x;
        }
    simultaneous_diagonalization_sweeps(a, w, b, n, k, flag, nsweep);
}

}  // namespace tallix::multidiag

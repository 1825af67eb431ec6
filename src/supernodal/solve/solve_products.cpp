// Products with the symmetric factor K of P A P' = K K' (K = L for LL',
// K = L D^1/2 for LDL') and with its inverse, formed from the stored values
// as the sweeps go: K(c, c) = p(c), K(r, c) = q(c) L(r, c), with p = L(c, c)
// and q = 1 for LL', p = q = sqrt(D(c)) for LDL'. Dead equations give 0 and
// reach no other entry.
#include <algorithm>
#include <cmath>

#include "supernodal/solve/solve.h"
#include "supernodal/solve/solve_detail.h"

namespace tallix::kivrapak {
namespace {

// The two numbers of column c: pivot p = K(c, c) and column scale q.
struct k_column {
    double p, q;
};
k_column k_numbers(double stored_diagonal, bool isLDL) {
    if (!isLDL) return {stored_diagonal, 1.0};
    const double root = std::sqrt(stored_diagonal);
    return {root, root};
}

// Y = inv(K) Y from column startj on, supernodes and columns ascending. A
// zero entry skips its right-hand side. The division by sqrt(D) of an LDL'
// factor is a true division, or a multiplication by its reciprocal.
template <bool One>
void inverse_factor_forward(const sx2_factor& L, std::int32_t ns, detail::rhs_rows<One> Y, bool isLDL,
                            std::span<const logical4> iszero, const detail::diagonal_source& src, std::int32_t startj,
                            bool reciprocal) {
    for (std::int32_t s = 1; s <= ns; ++s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        if (S.last() < startj) continue;
        const std::int32_t* rows = detail::off_rows(L, S);
        for (std::int64_t c = std::max(S.first, startj) - S.first; c < S.w; ++c) {
            const std::int64_t eq = S.first + c;
            if constexpr (One) {
                if (Y.at(eq, 0) == 0.0) continue;
            }
            const detail::sx2_column col = detail::column_of(L, S, c, src);
            if (!detail::live(iszero, eq, col.diag[0])) {
                Y.zero(eq);
                continue;
            }
            const double p = k_numbers(col.diag[0], isLDL).p;
            const double inverse_p = reciprocal ? 1.0 / p : 0.0;
            for (std::int32_t k = 0; k < Y.count(); ++k) {
                const double t = Y.at(eq, k);
                if (t == 0.0) continue;
                const double yc = reciprocal && isLDL ? t * inverse_p : t / p;
                Y.at(eq, k) = yc;
                const double m = isLDL ? t : yc;  // K(r, c) y(c) = L(r, c) t for LDL'
                for (std::int64_t r = 1; r < S.w - c; ++r) Y.at(eq + r, k) -= col.diag[r] * m;
                if (col.off)
                    for (std::int64_t t2 = 0; t2 < S.m; ++t2) Y.at(rows[t2], k) -= col.off[t2] * m;
            }
        }
    }
}

// y = inv(K)' y for the columns from startj on, supernodes and columns
// descending; the terms q(c) L(r, c) y(r) subtracted one at a time.
void inverse_factor_backward(const sx2_factor& L, std::int32_t ns, std::span<double> y, bool isLDL,
                             std::span<const logical4> iszero, const detail::diagonal_source& src,
                             std::int32_t startj) {
    for (std::int32_t s = ns; s >= 1; --s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        if (S.last() < startj) continue;
        const std::int32_t* rows = detail::off_rows(L, S);
        for (std::int64_t c = S.w - 1; c >= std::max(S.first, startj) - S.first; --c) {
            const std::int64_t eq = S.first + c;
            const detail::sx2_column col = detail::column_of(L, S, c, src);
            if (!detail::live(iszero, eq, col.diag[0])) {
                y[eq - 1] = 0.0;
                continue;
            }
            const k_column K = k_numbers(col.diag[0], isLDL);
            double acc = y[eq - 1];
            for (std::int64_t r = 1; r < S.w - c; ++r) acc -= (K.q * col.diag[r]) * y[eq + r - 1];
            if (col.off)
                for (std::int64_t t = 0; t < S.m; ++t) acc -= (K.q * col.off[t]) * y[rows[t] - 1];
            y[eq - 1] = acc / K.p;
        }
    }
}

bool one_vector(const sx2_factor& L, std::int32_t nrhs, std::int32_t& info) {
    info = L.neq < 1 || nrhs != 1 ? 1 : 0;
    return info == 0;
}

}  // namespace

void mult_sx2_inv_LT(const sx2_factor& L, std::int32_t nrhs, std::span<const double> u, std::span<double> y, bool isLDL,
                     std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    if (!one_vector(L, nrhs, info)) return;
    std::copy_n(u.begin(), L.neq, y.begin());
    inverse_factor_backward(L, ns, y, isLDL, iszero, {}, 1);
}

void mult_sx2_inv_L(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                    std::span<const double> u, std::span<double> y, bool isLDL, std::int32_t ns,
                    std::span<const logical4> iszero, std::int32_t& info, std::int32_t startj) {
    if (!one_vector(L, nrhs, info)) return;
    std::copy_n(u.begin(), L.neq, y.begin());
    inverse_factor_forward(L, ns, detail::vector_rows(y), isLDL, iszero, {detail::diagonal_from::exidiag, EXIDIAG},
                           detail::start_column(startj, L.neq), false);
}

void mult_sx2_fact(const sx2_factor& L, std::int32_t nrhs, std::span<const double> u, std::span<double> y, bool isLDL,
                   std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    if (!one_vector(L, nrhs, info)) return;
    std::fill_n(y.begin(), L.neq, 0.0);
    for (std::int32_t s = 1; s <= ns; ++s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        const std::int32_t* rows = detail::off_rows(L, S);
        for (std::int64_t c = 0; c < S.w; ++c) {
            const std::int64_t eq = S.first + c;
            const detail::sx2_column col = detail::column_of(L, S, c, {});
            if (!detail::live(iszero, eq, col.diag[0])) {
                y[eq - 1] = 0.0;  // what earlier columns added is discarded
                continue;
            }
            const k_column K = k_numbers(col.diag[0], isLDL);
            y[eq - 1] += u[eq - 1] * K.p;
            const double m = K.q * u[eq - 1];
            for (std::int64_t r = 1; r < S.w - c; ++r) y[eq + r - 1] += col.diag[r] * m;
            if (col.off)
                for (std::int64_t t = 0; t < S.m; ++t) y[rows[t] - 1] += col.off[t] * m;
        }
    }
}

void mult_sx2_inv_L_matrix(const sx2_factor& L, std::int32_t nrhs, std::span<double> X, bool isLDL, std::int32_t ns,
                           std::span<const logical4> iszero, std::int32_t& info) {
    info = L.neq < 1 || nrhs < 1 ? 1 : 0;
    if (info != 0) return;
    inverse_factor_forward(L, ns, detail::equation_major_rows(X.data(), nrhs), isLDL, iszero, {}, 1, true);
}

void mult_sx2_inv_L_1d(const sx2_factor& L, std::int32_t nrhs, std::span<const double> w, std::span<double> y,
                       bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info,
                       std::int32_t startj) {
    if (!one_vector(L, nrhs, info)) return;
    std::copy_n(w.begin(), L.neq, y.begin());
    inverse_factor_forward(L, ns, detail::vector_rows(y), isLDL, iszero, {}, detail::start_column(startj, L.neq),
                           false);
}

void mult_sx2_inv_LT_1d(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                        std::span<const double> w, std::span<double> y, bool isLDL, std::int32_t ns,
                        std::span<const logical4> iszero, std::int32_t& info, std::int32_t startj) {
    if (!one_vector(L, nrhs, info)) return;
    std::copy_n(w.begin(), L.neq, y.begin());
    inverse_factor_backward(L, ns, y, isLDL, iszero, {detail::diagonal_from::exidiag, EXIDIAG},
                            detail::start_column(startj, L.neq));
}

}  // namespace tallix::kivrapak

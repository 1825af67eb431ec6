// The inverse of a wide root block held panel-packed, the counterpart of
// DPOTRI on that storage: the blocked lower-triangular DTRTRI (panels from
// the last, each block row multiplied by the inverted trailing triangle,
// then by the inverse of its own diagonal block) and the blocked lower
// DLAUUM (A' A), with the block rows split by the panels that hold them.
#include <algorithm>

#include "supernodal/selinv/selinv.h"
#include "supernodal/selinv/selinv_detail.h"

namespace tallix::kivrapak {

void trtri_panel(std::int32_t w, double* A, std::int32_t np, std::int32_t d, double* work, std::int32_t& info) {
    info = 0;
    for (std::int32_t v = np - 1; v >= 0; --v) {
        const std::int64_t m_v = std::min<std::int64_t>(d, w - std::int64_t{v} * d), ld = std::int64_t{d} * (np - v);
        double* Lvv = A + sx2::panel_start(np, d, v);
        if (v < np - 1) {
            const std::int64_t rows = w - (std::int64_t{v} + 1) * d;
            double* Bv = Lvv + d;
            // B_v := inv(L22) B_v, then -B_v inv(L_vv) while L_vv is still the factor.
            trmm_panel(static_cast<std::int32_t>(rows), d, 1.0, A + sx2::panel_start(np, d, v + 1), Bv,
                       static_cast<std::int32_t>(ld), np - 1 - v, d, work);
            dense::blas::trsm('R', 'L', 'N', 'N', rows, d, -1.0, Lvv, ld, Bv, ld);
        }
        info = detail::trtri_lower(m_v, Lvv, ld);
        if (info != 0) return;
    }
}

void trmm_panel(std::int32_t m, std::int32_t ncol, double alpha, const double* T, double* B, std::int32_t ldb,
                std::int32_t nt, std::int32_t d, double* work) {
    for (std::int32_t q = nt - 1; q >= 0; --q) {
        const std::int64_t row0 = std::int64_t{q} * d, m_q = std::min<std::int64_t>(d, m - row0);
        const std::int64_t ld = std::int64_t{d} * (nt - q);
        const double* Tqq = T + sx2::panel_start(nt, d, q);
        double* Bq = B + row0;
        for (std::int64_t j = 0; j < ncol; ++j) std::copy_n(Bq + j * ldb, m_q, work + j * m_q);
        detail::trmm('L', 'L', 'N', 'N', m_q, ncol, alpha, Tqq, ld, Bq, ldb);
        if (q < nt - 1)
            dense::blas::gemm('N', 'N', m - row0 - d, ncol, m_q, alpha, Tqq + d, ld, work, m_q, 1.0, Bq + d, ldb);
    }
}

void lauum_panel(std::int32_t w, double* A, std::int32_t np, std::int32_t d, std::int32_t& info) {
    info = 0;
    const auto ld_of = [&](std::int64_t v) { return std::int64_t{d} * (np - v); };
    for (std::int32_t i = 0; i < np; ++i) {
        const std::int64_t m_i = std::min<std::int64_t>(d, w - std::int64_t{i} * d), ld_i = ld_of(i);
        const std::int64_t kb = w - (std::int64_t{i} + 1) * d;
        double* Lii = A + sx2::panel_start(np, d, i);
        const double* Bi = Lii + d;
        const auto Aij = [&](std::int32_t j, std::int64_t below) {
            return A + sx2::panel_start(np, d, j) + (i - j + below) * std::int64_t{d};
        };
        for (std::int32_t j = 0; j < i; ++j)
            detail::trmm('L', 'L', 'T', 'N', m_i, d, 1.0, Lii, ld_i, Aij(j, 0), ld_of(j));
        info = detail::lauum_lower(m_i, Lii, ld_i);
        if (info != 0) return;
        if (i < np - 1) {
            for (std::int32_t j = 0; j < i; ++j)
                dense::blas::gemm('T', 'N', d, d, kb, 1.0, Bi, ld_i, Aij(j, 1), ld_of(j), 1.0, Aij(j, 0), ld_of(j));
            dense::blas::syrk('L', 'T', m_i, kb, 1.0, Bi, ld_i, 1.0, Lii, ld_i);
        }
    }
}

}  // namespace tallix::kivrapak

// The supernodal selected inversion: the walk from the last supernode to
// the first that overwrites the LDL' factor with the entries of the inverse
// at the factor's own positions (see selinv.h for the method and the terms).
#include <algorithm>
#include <cmath>

#include "dense/thread_rule.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal/selinv/selinv.h"
#include "supernodal/selinv/selinv_detail.h"

namespace tallix::kivrapak {
namespace {

// Work arrays of one inversion, allocated with a status.
struct invmf_work {
    solver_array<double> TMP, trtri;
    solver_array<std::int32_t> diagpos, cdiag;
};

// L D L' of a root block into Cholesky form in place: a column whose pivot
// is positive becomes sqrt(pivot) with the entries below it scaled by it.
void root_to_cholesky(const sx2_factor& L, const detail::supernode_shape& S) {
    for (std::int64_t u = 0; u < S.w; ++u) {
        double* diag = detail::column_base(L, S, u) + u;
        if (!(diag[0] > 0.0)) continue;
        const double root = std::sqrt(diag[0]);
        diag[0] = root;
        detail::scal(static_cast<std::int32_t>(S.w - u - 1), root, diag + 1);
    }
}

// Z_JJ = inv(L11 D L11') of a root supernode.
void invert_root_block(const sx2_factor& L, const detail::supernode_shape& S, double* trtri_work) {
    double* block = L.ELNZ.data() + S.block_at;
    if (S.w == 1) {
        if (block[0] != 0.0) block[0] = 1.0 / block[0];
        return;
    }
    root_to_cholesky(L, S);
    if (!S.panel) {
        dense::blas::potri('L', S.w, block, S.w);
        return;
    }
    const auto np = static_cast<std::int32_t>(sx2::panel_count(S.w, L.d));
    std::int32_t flag = 0;
    trtri_panel(S.w, block, np, L.d, trtri_work, flag);
    if (flag == 0) lauum_panel(S.w, block, np, L.d, flag);
}

// x := -x for n values, column by column of at most 2^31 - 1 values.
void negated_copy(const double* from, std::int64_t n, double* to) {
    std::copy_n(from, n, to);
    for (std::int64_t done = 0; done < n;) {
        const auto part = static_cast<std::int32_t>(std::min<std::int64_t>(n - done, INT32_MAX));
        detail::scal(part, -1.0, to + done);
        done += part;
    }
}

// Z_RJ and Z_JJ of a supernode with off-diagonal rows, from C = Z_RR.
void invert_with_off_rows(const sx2_factor& L, const detail::supernode_shape& S, const spinv_options& opt,
                          invmf_work& work) {
    const std::int64_t w = S.w, noff = S.m;
    double* block = L.ELNZ.data() + S.block_at;
    double* TMP = work.TMP.data();
    const std::int32_t* R = L.BSUB.data() + S.rows_at;
    const auto nb = static_cast<std::int32_t>(noff);

    double* T2 = TMP;  // -L21, noff x w
    double* Z2 = block + w * w;
    negated_copy(Z2, w * noff, T2);
    double* C = TMP + w * noff;
    if (noff < opt.limC) {
        extract_sx2_C_full(L, work.diagpos.span(), nb, R, C);
        detail::symm('L', 'L', noff, w, 1.0, C, noff, T2, noff, 0.0, Z2, noff);
    } else {
        const std::int32_t dC = opt.blksz, npC = static_cast<std::int32_t>((noff + dC - 1) / dC);
        if (opt.spdopt > 0) {
            set_panel_diagonal_indices(nb, npC, dC, work.cdiag.span());
            extract_sx2_C_panel(L, work.diagpos.span(), nb, R, C, work.cdiag.data());
            mult_C_T2_panel(nb, S.w, Z2, nb, C, work.cdiag.data(), npC, dC, T2);
        } else {
            mult_sx2_C_T2_panel_mem(L, S.w, nb, R, C, npC, dC, Z2, T2);
        }
    }

    double* T1 = TMP + w * noff;  // -L11, w x w, over C
    negated_copy(block, w * w, T1);
    double* D = T1 + w * w;
    for (std::int64_t j = 0; j < w; ++j) D[j] = block[j * (w + 1)];

    // Z2(:, j) += Z2(:, j+1..w) T1(j+1..w, j) for j = w-1 .. 1 (1-based): the
    // back substitution Z2 := Z2 inv(L11) with the unit lower L11 still in the
    // diagonal block, taken as one DTRSM (the same order of columns).
    dense::blas::trsm('R', 'L', 'N', 'U', noff, w, 1.0, block, w, Z2, noff);
    double* Z1 = block;
    dense::blas::gemm('T', 'N', w, w, noff, 1.0, Z2, noff, T2, noff, 0.0, Z1, w);
    for (std::int64_t j = 0; j < w; ++j)
        if (D[j] > 0.0) Z1[j * (w + 1)] += 1.0 / D[j];
    // For j = w-1 .. 1: Z1(i, j) += Z1(i, j+1..w) T1(j+1..w, j) for i > j, each
    // mirrored to Z1(j, i), then Z1(j, j) += Z1(j+1..w, j)' T1(j+1..w, j). The
    // trailing block Z1(j+1..w, j+1..w) is final and symmetric, so the column's
    // products form one matrix-vector product.
    for (std::int64_t j = w - 1; j >= 1; --j) {
        const double* t1 = T1 + (j - 1) * w + j;
        double* zj = Z1 + (j - 1) * w + j;  // Z1(j+1..w, j)
        detail::gemv('N', w - j, w - j, 1.0, Z1 + j * w + j, w, t1, 1.0, zj);
        for (std::int64_t i = 0; i < w - j; ++i) Z1[(j + i) * w + (j - 1)] = zj[i];
        double sum = 0.0;
        for (std::int64_t m = 0; m < w - j; ++m) sum += zj[m] * t1[m];
        Z1[(j - 1) * (w + 1)] += sum;
    }
}

}  // namespace

void supernodal_sx2_invmf(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                          const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr) {
    ierr = 1;
    if (!isLDL) return;
    ierr = 2;
    invmf_work work;
    if (!work.TMP.allocate(std::max<std::int64_t>(plan.maxTMP, 0)) || !work.trtri.allocate(std::int64_t{L.d} * L.d) ||
        !work.diagpos.allocate(L.neq) || !work.cdiag.allocate(plan.maxnc))
        return;
    // Every BLAS and LAPACK call on the calling thread: the rounding of a
    // threaded call may follow its thread count, and the inverse must not.
    const dense::blas_thread_scope one_thread(1);
    clear_sx2_iszero_equations(L, ns, iszero, 1.0);
    set_diagonal_indices(L.XBSUB, L.d, ns, L.snode, work.diagpos.span());
    for (std::int32_t s = ns; s >= 1; --s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        if (S.m <= 0)
            invert_root_block(L, S, work.trtri.data());
        else
            invert_with_off_rows(L, S, opt, work);
    }
    set_sx2_iszero_diagonal(L, ns, iszero, 0.0);
    ierr = 0;
}

}  // namespace tallix::kivrapak

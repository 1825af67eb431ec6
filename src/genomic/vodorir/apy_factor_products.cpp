// Products with the APY factor of G and solves with the APY factor of the
// G-inverse, for every column at once: one triangular BLAS call on the core
// rows, one general product for the coupling block and a loop for the
// diagonal young block. Calls with an empty dimension are skipped, so a
// factor without core animals (the diagonal alone) and zero columns work.
#include <string_view>

#include "dense/blas_calls.h"
#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_detail.h"

namespace tallix::vodorir {

namespace {

namespace blas = dense::blas;

enum class young_scaling { multiply, divide };

// X(top..top+nYoung-1, :) scaled row by row by d or by 1/d.
void scale_young_rows(const detail::apy_const_blocks& b, dense::matrix_ref<double> X, std::int64_t top,
                      young_scaling how) {
    if (b.nYoung == 0) return;
    for (std::int64_t j = 0; j < X.cols(); ++j) {
        double* x = &X(top, j);
        for (std::int64_t k = 0; k < b.nYoung; ++k) {
            if (how == young_scaling::multiply)
                x[k] *= b.Gyy[static_cast<std::size_t>(k)];
            else
                x[k] /= b.Gyy[static_cast<std::size_t>(k)];
        }
    }
}

// Lpp or its transpose, times or solved, on the nCore rows from `top`.
void core_triangle(const detail::apy_const_blocks& b, dense::matrix_ref<double> X, std::int64_t top, char trans,
                   bool solve) {
    if (b.nCore == 0 || X.cols() == 0) return;
    double* xc = &X(top, 0);
    if (solve)
        blas::trsm('L', 'L', trans, 'N', b.nCore, X.cols(), 1.0, b.Gpp.data(), b.nCore, xc, X.ld());
    else
        blas::trmm('L', 'L', trans, 'N', b.nCore, X.cols(), 1.0, b.Gpp.data(), b.nCore, xc, X.ld());
}

// Young rows += alpha W' core rows.
void young_from_core(const detail::apy_const_blocks& b, dense::matrix_ref<double> X, std::int64_t core_top,
                     std::int64_t young_top, double alpha) {
    if (b.nCore == 0 || b.nYoung == 0 || X.cols() == 0) return;
    blas::gemm('T', 'N', b.nYoung, X.cols(), b.nCore, alpha, b.Gpy.data(), b.nCore, &X(core_top, 0), X.ld(), 1.0,
               &X(young_top, 0), X.ld());
}

// Core rows += alpha W young rows.
void core_from_young(const detail::apy_const_blocks& b, dense::matrix_ref<double> X, std::int64_t core_top,
                     std::int64_t young_top, double alpha) {
    if (b.nCore == 0 || b.nYoung == 0 || X.cols() == 0) return;
    blas::gemm('N', 'N', b.nCore, X.cols(), b.nYoung, alpha, b.Gpy.data(), b.nCore, &X(young_top, 0), X.ld(), 1.0,
               &X(core_top, 0), X.ld());
}

detail::apy_const_blocks checked_blocks(const apysub::apy& a, dense::matrix_ref<double> X, std::string_view routine) {
    const detail::apy_const_blocks b = detail::blocks_of(a, routine);
    detail::check_rows_at_least(routine, "the right-hand side", X.rows(), b.nCore + b.nYoung);
    return b;
}

// The checks of an entry in original order, before the rows move.
void check_original_order(const apysub::apy& a, dense::matrix_ref<double> X, std::string_view routine) {
    detail::blocks_of(a, routine);
    detail::check_apy_permutation(a, routine);
    detail::check_rows_exactly(routine, "the right-hand side", X.rows(), a.nGen);
}

// X := L X in APY order (core rows first). The young rows take the core
// rows before the core rows change.
void apy_g_factor_times(const apysub::apy& a, dense::matrix_ref<double> X, std::string_view routine) {
    const detail::apy_const_blocks b = checked_blocks(a, X, routine);
    scale_young_rows(b, X, b.nCore, young_scaling::multiply);
    young_from_core(b, X, 0, b.nCore, 1.0);
    core_triangle(b, X, 0, 'N', false);
}

// X := L' X in APY order. The core rows take the young rows before these
// are scaled.
void apy_g_factor_transpose_times(const apysub::apy& a, dense::matrix_ref<double> X, std::string_view routine) {
    const detail::apy_const_blocks b = checked_blocks(a, X, routine);
    core_triangle(b, X, 0, 'T', false);
    core_from_young(b, X, 0, b.nCore, 1.0);
    scale_young_rows(b, X, b.nCore, young_scaling::multiply);
}

// X := Li^-T X in young-first order: the core rows are solved first.
void apy_gi_factor_transpose_solve(const apysub::apy& a, dense::matrix_ref<double> X, std::string_view routine) {
    const detail::apy_const_blocks b = checked_blocks(a, X, routine);
    core_triangle(b, X, b.nYoung, 'T', true);
    young_from_core(b, X, b.nYoung, 0, -1.0);
    scale_young_rows(b, X, 0, young_scaling::divide);
}

// X := Li^-1 X in young-first order: the young rows are solved first.
void apy_gi_factor_solve(const apysub::apy& a, dense::matrix_ref<double> X, std::string_view routine) {
    const detail::apy_const_blocks b = checked_blocks(a, X, routine);
    scale_young_rows(b, X, 0, young_scaling::divide);
    core_from_young(b, X, b.nYoung, 0, -1.0);
    core_triangle(b, X, b.nYoung, 'N', true);
}

}  // namespace

void L_times_matrix_ApyG(const apysub::apy& a, dense::matrix_ref<double> X) {
    apy_g_factor_times(a, X, "L_times_matrix_ApyG");
}

void L_times_matrix_ApyG2(const apysub::apy& a, dense::matrix_ref<double> X) {
    apy_g_factor_times(a, X, "L_times_matrix_ApyG2");
}

void L_times_vector_ApyG(const apysub::apy& a, std::span<double> x) {
    apy_g_factor_times(a, detail::column_of(x), "L_times_vector_ApyG");
}

void L_times_matrix_ApyG_orig(const apysub::apy& a, dense::matrix_ref<double> X) {
    check_original_order(a, X, "L_times_matrix_ApyG_orig");
    apy_order_rows(a, X);
    apy_g_factor_times(a, X, "L_times_matrix_ApyG_orig");
    original_order_rows(a, X);
}

void Lt_times_matrix_ApyG(const apysub::apy& a, dense::matrix_ref<double> X) {
    apy_g_factor_transpose_times(a, X, "Lt_times_matrix_ApyG");
}

void Lt_times_vector_ApyG(const apysub::apy& a, std::span<double> x) {
    apy_g_factor_transpose_times(a, detail::column_of(x), "Lt_times_vector_ApyG");
}

void Lti_times_matrix_ApyGi(const apysub::apy& a, dense::matrix_ref<double> X) {
    apy_gi_factor_transpose_solve(a, X, "Lti_times_matrix_ApyGi");
}

void Lti_times_vector_ApyGi(const apysub::apy& a, std::span<double> x) {
    apy_gi_factor_transpose_solve(a, detail::column_of(x), "Lti_times_vector_ApyGi");
}

void Lti_times_matrix_ApyGi_orig(const apysub::apy& a, dense::matrix_ref<double> X) {
    check_original_order(a, X, "Lti_times_matrix_ApyGi_orig");
    apy_order_rows(a, X);
    young_first_rows(a, X);
    apy_gi_factor_transpose_solve(a, X, "Lti_times_matrix_ApyGi_orig");
    core_first_rows(a, X);
    original_order_rows(a, X);
}

void Li_times_matrix_ApyGi(const apysub::apy& a, dense::matrix_ref<double> X) {
    apy_gi_factor_solve(a, X, "Li_times_matrix_ApyGi");
}

void Li_times_matrix_ApyGi2(const apysub::apy& a, dense::matrix_ref<double> X) {
    apy_gi_factor_solve(a, X, "Li_times_matrix_ApyGi2");
}

void Li_times_vector_ApyGi(const apysub::apy& a, std::span<double> x) {
    apy_gi_factor_solve(a, detail::column_of(x), "Li_times_vector_ApyGi");
}

}  // namespace tallix::vodorir

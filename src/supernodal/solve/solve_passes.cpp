// The substitution kernels: forward, diagonal and backward passes for one
// right-hand side (the solution task and the plain-vector kernel set), for
// several held equation-major, and for a two-dimensional array of any
// strides. All run the column passes of solve_detail.h; they differ in the
// right-hand-side view, in where the diagonal is read and in whether the
// forward pass passes over a zero entry.
#include <vector>

#include "supernodal/solve/solve.h"
#include "supernodal/solve/solve_detail.h"

namespace tallix::kivrapak {
namespace {

// Supernodes run in ascending order because each one's columns subtract their multiples from rows
// of later equations, and those rows must not be finished yet. skip_zero is handed on to
// lower_columns, and the solution task is the only caller here that sets it.
template <bool One>
void substitution_forward(const sx2_factor& L, std::int32_t ns, detail::rhs_rows<One> X, bool unit,
                          std::span<const logical4> iszero, const detail::diagonal_source& src, bool skip_zero) {
    // Only the single-vector view (One true) gets scratch, sized to the largest off-diagonal row
    // count. The several-vector views get an empty vector.
    std::vector<double> scratch(One ? static_cast<std::size_t>(detail::max_off_rows(L, ns)) : 0);
    const dense::blas_thread_scope one_thread(1);  // the same bits on any thread count
    for (std::int32_t s = 1; s <= ns; ++s)
        detail::lower_columns(L, detail::shape_of(L, s), X, unit, iszero, src, skip_zero, scratch);
}

template <bool One>
void substitution_backward(const sx2_factor& L, std::int32_t ns, detail::rhs_rows<One> X, bool unit,
                           std::span<const logical4> iszero, const detail::diagonal_source& src) {
    std::vector<double> scratch(One ? static_cast<std::size_t>(detail::max_off_rows(L, ns)) : 0);
    const dense::blas_thread_scope one_thread(1);  // the same bits on any thread count
    // Runs in descending order because each column needs the finished values of the equations
    // after it.
    for (std::int32_t s = ns; s >= 1; --s)
        detail::upper_columns(L, detail::shape_of(L, s), X, unit, iszero, src, scratch);
}

// Equation c of right-hand side k of a two-dimensional array.
detail::rhs_block rows_of_2d(bool trans, std::int32_t nrhs, const matrix_view<double>& X) {
    // With trans the equations run along X's columns, so the column increment steps between
    // equations and the row increment steps between right-hand sides. Without trans the two swap.
    return trans ? detail::rhs_block{X.data, X.col_inc, X.row_inc, nrhs}
                 : detail::rhs_block{X.data, X.row_inc, X.col_inc, nrhs};
}

}  // namespace

// ---- One right-hand side (solution task) ----------------------------------------------------

void solve_sx2_lower(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> v, bool unit,
                     std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    // neq below 1 answers 1 and leaves v as it is; otherwise the answer is 0.
    info = L.neq < 1 ? 1 : 0;
    // The diagonal comes from EXIDIAG in its packed form. This is the only forward pass in the
    // file that passes skip_zero as true.
    if (info == 0)
        substitution_forward(L, ns, detail::vector_rows(v), unit, iszero,
                             {detail::diagonal_from::exidiag_packed, EXIDIAG}, true);
}

// Takes no unit flag, because kivra_solve and kivra_msolve call it only for an LDL' factor.
void solve_sx2_diagonal(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> v,
                        std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    info = L.neq < 1 ? 1 : 0;
    if (info == 0)
        detail::diagonal_columns(L, ns, detail::vector_rows(v), iszero,
                                 {detail::diagonal_from::exidiag_packed, EXIDIAG});
}

void solve_sx2_upper(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> v, bool unit,
                     std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    info = L.neq < 1 ? 1 : 0;
    if (info == 0)
        substitution_backward(L, ns, detail::vector_rows(v), unit, iszero,
                              {detail::diagonal_from::exidiag_packed, EXIDIAG});
}

// ---- Several right-hand sides, equation-major -----------------------------------------------

void solve_sx2_lower_mrhs(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                          std::span<double> X, bool unit, std::int32_t ns, std::span<const logical4> iszero,
                          std::int32_t& info) {
    // The right-hand sides sit equation-major, with nrhs consecutive values per equation. An nrhs
    // below 1 answers 1, as an empty factor does.
    info = L.neq < 1 || nrhs < 1 ? 1 : 0;
    if (info == 0)
        substitution_forward(L, ns, detail::equation_major_rows(X.data(), nrhs), unit, iszero,
                             {detail::diagonal_from::exidiag_packed, EXIDIAG}, false);
}

void solve_sx2_diagonal_mrhs(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                             std::span<double> X, bool unit, std::int32_t ns, std::span<const logical4> iszero,
                             std::int32_t& info) {
    info = 0;
    // An LL' factor has no diagonal pass, so unit false returns 0 before the sizes are checked.
    // Even neq or nrhs below 1 then answers 0.
    if (!unit) return;
    if (L.neq < 1 || nrhs < 1) {
        info = 1;
        return;
    }
    detail::diagonal_columns(L, ns, detail::equation_major_rows(X.data(), nrhs), iszero,
                             {detail::diagonal_from::exidiag_packed, EXIDIAG});
}

void solve_sx2_upper_mrhs(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::int32_t nrhs,
                          std::span<double> X, bool unit, std::int32_t ns, std::span<const logical4> iszero,
                          std::int32_t& info) {
    info = L.neq < 1 || nrhs < 1 ? 1 : 0;
    if (info == 0)
        substitution_backward(L, ns, detail::equation_major_rows(X.data(), nrhs), unit, iszero,
                              {detail::diagonal_from::exidiag_packed, EXIDIAG});
}

// ---- The kernel set on plain vectors ----------------------------------------------------------

void solve_sx2_lower_1d(const sx2_factor& L, std::int32_t nrhs, std::span<double> x, bool unit, std::int32_t ns,
                        std::span<const logical4> iszero, std::int32_t& info) {
    // The plain-vector set takes exactly one right-hand side; any other nrhs answers 1.
    info = L.neq < 1 || nrhs != 1 ? 1 : 0;
    // This set passes an empty diagonal source where the solution task passes packed EXIDIAG, and
    // it passes skip_zero as false.
    if (info == 0) substitution_forward(L, ns, detail::vector_rows(x), unit, iszero, {}, false);
}

void solve_sx2_upper_1d(const sx2_factor& L, std::int32_t nrhs, std::span<double> x, bool unit, std::int32_t ns,
                        std::span<const logical4> iszero, std::int32_t& info) {
    info = L.neq < 1 || nrhs != 1 ? 1 : 0;
    if (info == 0) substitution_backward(L, ns, detail::vector_rows(x), unit, iszero, {});
}

// isLDL false answers 0 at once. Unlike its siblings, this one accepts any nrhs of 1 or more,
// though only the single vector x is used.
void solve_sx2_diagonal_1d(const sx2_factor& L, std::int32_t nrhs, std::span<double> x, bool isLDL, std::int32_t ns,
                           std::span<const logical4> iszero, std::int32_t& info) {
    info = 0;
    if (!isLDL) return;
    if (L.neq < 1 || nrhs < 1) {
        info = 1;
        return;
    }
    detail::diagonal_columns(L, ns, detail::vector_rows(x), iszero, {});
}

// Checks only neq, since there is no nrhs, and it reads the diagonal from packed EXIDIAG.
void solve_sx2_diagonal_exidiag(const sx2_factor& L, std::span<const std::int32_t> EXIDIAG, std::span<double> x,
                                bool isLDL, std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    info = 0;
    if (!isLDL) return;
    if (L.neq < 1) {
        info = 1;
        return;
    }
    detail::diagonal_columns(L, ns, detail::vector_rows(x), iszero, {detail::diagonal_from::exidiag_packed, EXIDIAG});
}

// ---- Two-dimensional arrays ---------------------------------------------------------------------

void solve_sx2_lower_2d(const sx2_factor& L, bool trans, std::int32_t nrhs, matrix_view<double> X, bool unit,
                        std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    // X may have any strides; rows_of_2d picks which of them steps between equations.
    info = L.neq < 1 || nrhs < 1 ? 1 : 0;
    if (info == 0) substitution_forward(L, ns, rows_of_2d(trans, nrhs, X), unit, iszero, {}, false);
}

void solve_sx2_upper_2d(const sx2_factor& L, bool trans, std::int32_t nrhs, matrix_view<double> X, bool unit,
                        std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info) {
    info = L.neq < 1 || nrhs < 1 ? 1 : 0;
    if (info == 0) substitution_backward(L, ns, rows_of_2d(trans, nrhs, X), unit, iszero, {});
}

}  // namespace tallix::kivrapak

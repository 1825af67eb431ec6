// The preconditioners of the iterative solvers: the inverted diagonal, and
// the inverse of the block-diagonal part of A formed by the sparse
// factorisation interface.
#include <algorithm>
#include <vector>

#include "itsolve/detail.h"
#include "sparseop/sparseop.h"

namespace tallix::itsolve {

namespace {

// A: a densem, a hash matrix, or the products of a solve on one.
template <class Matrix>
solver_preconditioner make_preconditioner(const Matrix& A, std::optional<std::int32_t> block_size) {
    detail::require_block_size("build_solver_preconditioner", block_size);
    solver_preconditioner M;
    const auto n = static_cast<std::int32_t>(detail::order(A));
    const std::int64_t s = block_size.value_or(1);

    if (s == 1) {
        // An exact zero leaves 0, which drops that component.
        M.type = solver_preconditioner::kind::diagonal;
        M.inverse_diagonal.assign(detail::order(A), 0.0);
        for (std::int32_t i = 1; i <= n; ++i) {
            const double a = detail::element(A, i, i);
            if (a != 0.0) M.inverse_diagonal[i - 1] = 1.0 / a;
        }
        return M;
    }

    // The upper triangle of every diagonal block of order s (the last one
    // cut at n), stored in full, zeros included; nothing outside the blocks.
    M.type = solver_preconditioner::kind::block_diagonal;
    sparsem::sparse_hashm H;
    sparsem::init_hashm(H, n);
    for (std::int64_t first = 1; first <= n; first += s) {
        const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(first + s - 1, n));
        for (auto i = static_cast<std::int32_t>(first); i <= last; ++i)
            for (std::int32_t j = i; j <= last; ++j) sparsem::add_hashm(detail::element(A, i, j), i, j, H);
    }
    sparsem::CONVERT_HASH_IJA(M.blocks, H);
    sparsem::reset_hashm(H);

    // The interface reuses a factorisation it holds for a matrix of the same
    // order, so it starts from nothing and is left with nothing.
    sparseop::MORVEL90R4("reset", M.blocks);
    sparseop::MORVEL90R4("invert", M.blocks);
    sparseop::MORVEL90R4("reset", M.blocks);
    return M;
}

}  // namespace

solver_preconditioner build_solver_preconditioner(const densem& A, std::optional<std::int32_t> block_size) {
    return make_preconditioner(A, block_size);
}

solver_preconditioner build_solver_preconditioner(const sparse_hashm& A, std::optional<std::int32_t> block_size) {
    return make_preconditioner(A, block_size);
}

namespace detail {

solver_preconditioner build_preconditioner(const densem& A, std::optional<std::int32_t> block_size) {
    return make_preconditioner(A, block_size);
}

solver_preconditioner build_preconditioner(const hash_products& A, std::optional<std::int32_t> block_size) {
    return make_preconditioner(A, block_size);
}

}  // namespace detail

void apply_solver_preconditioner(const solver_preconditioner& M, std::span<const double> v, std::span<double> y) {
    if (M.type == solver_preconditioner::kind::diagonal) {
        const std::vector<double>& d = M.inverse_diagonal;
        for (std::size_t i = 0; i < d.size(); ++i) y[i] = d[i] * v[i];
        return;
    }
    const std::vector<double> t = sparseop::mult_ija_vector(M.blocks, v);
    std::copy(t.begin(), t.end(), y.begin());
}

void release_solver_preconditioner(solver_preconditioner& M) {
    if (M.type == solver_preconditioner::kind::diagonal) {
        M.inverse_diagonal = std::vector<double>();
        return;
    }
    sparsem::reset_ija(M.blocks);
}

}  // namespace tallix::itsolve

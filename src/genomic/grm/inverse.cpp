// The dispatcher over the dense and sparse inverses of the genomic matrices.
#include "genomic/grm/inverse.h"

#include <algorithm>
#include <span>
#include <vector>

#include "dense/generalised_inverses.h"
#include "dense/ginv.h"
#include "dense/lapack_inverses.h"
#include "dense/lu.h"
#include "genomic_state/genomic.h"
#include "genomic/grm/wall_time.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic {

namespace {

// The in-place methods on an n x n array; false for any other code.
bool invert_in_place(std::span<double> a, std::int32_t n, std::int32_t method) {
    const double tol = genomic_opts().tol_ginv;
    std::int32_t rank = 0;
    double log_det = 0.0;
    switch (method) {
        case 3:
            dense::ginv2(a, n, tol, rank);
            print("   rank: ", rank);
            return true;
        case 4:
            dense::ginv_with_report(a, n, rank, log_det, tol);
            print("   rank: ", rank);
            return true;
        case 5:
            dense::invrt(a, n, n);
            return true;
        case 6:
            dense::BLASINVERSESYM(a, n);
            return true;
        case 7:
            dense::BLASINVERSE(a, n);
            return true;
        case 9:
            dense::GETINVERSE(a, n, tol, rank);
            return true;
        default:
            return false;
    }
}

}  // namespace

// The in-place methods work on a copy of the source, which the caller keeps
// (G and A22 are read after their inverses); the methods that return a new
// matrix take no copy.
void create_inverse(sparsem::densem& result, const sparsem::densem& source, std::int32_t method) {
    const bool returns_new = method == 1 || method == 2;
    if (!returns_new) sparsem::copy_densem(result, source);
    print_wall_time_above_msg_0();
    if (returns_new) {
        const dense::matrix_ref<const double> s{source.a.data(), source.n, source.n};
        const dense::matrix<double> inverse = method == 1 ? dense::ginv_fn_r8(s) : dense::lu_inverse_fn_r8(s);
        result.a.assign(inverse.values().begin(), inverse.values().end());
        result.n = source.n;
    } else if (method == 8) {
        create_inverse_sparse(result);
    } else if (!invert_in_place(result.a, result.n, method)) {
        print("Wrong option Create Inverse");
        stop();
    }
    print_wall_time_above_msg_0();
}

void create_inverse_direct(dense::matrix_ref<double> A, std::int32_t method) {
    if (A.rows() != A.cols() || A.ld() != std::max<std::int64_t>(1, A.rows()))
        stop(free_line_of("create_inverse_direct: the matrix is not square and contiguous:", A.rows(), A.cols()));
    print_wall_time_above_msg_0();
    const auto n = static_cast<std::int32_t>(A.rows());
    if (!invert_in_place({A.data(), static_cast<std::size_t>(std::int64_t{n} * n)}, n, method)) {
        print("Wrong option Create Inverse in create_inverse_direct()");
        stop();
    }
    print_wall_time_above_msg_0();
}

void create_inverse_sparse(sparsem::densem& A) {
    print("MORVEL inverse");
    sparsem::sparse_ija ija;
    sparsem::convert_densem_ija(ija, A);
    // A factorisation held from another matrix of the same order would be
    // taken for this one's.
    sparseop::MORVEL90R4("reset", ija);
    const std::int32_t n = A.n;
    std::vector<double> rhs(static_cast<std::size_t>(n), 0.0), sol(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t i = 1; i <= n; ++i) {
        std::fill(rhs.begin(), rhs.end(), 0.0);
        rhs[static_cast<std::size_t>(i - 1)] = 1.0;
        sparseop::MORVEL90R4_R8("solve", ija, rhs, sol);
        // Row i of the symmetric inverse is its column i.
        for (std::int32_t j = 1; j <= n; ++j) sparsem::set_densem(sol[static_cast<std::size_t>(j - 1)], i, j, A);
    }
    sparseop::MORVEL90R4("reset", ija);
}

}  // namespace tallix::genomic

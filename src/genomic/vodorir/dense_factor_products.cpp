// Products and solves with a dense lower Cholesky factor held in a densem:
// one level-3 BLAS call over every column. With L the factor of G, L z has
// covariance G; with L the factor of the G-inverse, L^-T z has.
#include <string_view>

#include "dense/blas_calls.h"
#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_detail.h"

namespace tallix::vodorir {

namespace {

enum class dense_factor_op { times, transpose_solve };

void apply_dense_factor(const sparsem::densem& L, dense::matrix_ref<double> X, dense_factor_op op,
                        std::string_view routine) {
    const std::int64_t m = X.rows();
    const dense::matrix_ref<const double> f = detail::dense_factor_of(L, m, routine);
    if (m == 0 || X.cols() == 0) return;
    if (op == dense_factor_op::times)
        dense::blas::trmm('L', 'L', 'N', 'N', m, X.cols(), 1.0, f.data(), m, X.data(), X.ld());
    else
        dense::blas::trsm('L', 'L', 'T', 'N', m, X.cols(), 1.0, f.data(), m, X.data(), X.ld());
}

}  // namespace

void L_times_matrix_densem(const sparsem::densem& L, dense::matrix_ref<double> X) {
    apply_dense_factor(L, X, dense_factor_op::times, "L_times_matrix_densem");
}

void L_times_matrix_densem2(const sparsem::densem& L, dense::matrix_ref<double> X) {
    apply_dense_factor(L, X, dense_factor_op::times, "L_times_matrix_densem2");
}

void Lti_times_matrix_densem(const sparsem::densem& L, dense::matrix_ref<double> X) {
    apply_dense_factor(L, X, dense_factor_op::transpose_solve, "Lti_times_matrix_densem");
}

void Lti_times_matrix_densem2(const sparsem::densem& L, dense::matrix_ref<double> X) {
    apply_dense_factor(L, X, dense_factor_op::transpose_solve, "Lti_times_matrix_densem2");
}

}  // namespace tallix::vodorir

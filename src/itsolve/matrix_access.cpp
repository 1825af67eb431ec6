// Element reads and products of the two storage kinds the solvers take.
#include <algorithm>
#include <vector>

#include "itsolve/detail.h"
#include "sparseop/sparseop.h"

namespace tallix::itsolve::detail {

double element(const densem& A, std::int32_t i, std::int32_t j) { return sparsem::get_densem(i, j, A); }

double element(const sparse_hashm& A, std::int32_t i, std::int32_t j) { return sparsem::get_hashm(i, j, A); }

void multiply(const densem& A, std::span<const double> v, std::span<double> y) {
    const std::vector<double> t = sparseop::mult_densem_vector(A, v);
    std::copy(t.begin(), t.end(), y.begin());
}

void multiply(const sparse_hashm& A, std::span<const double> v, std::span<double> y) {
    const std::vector<double> t = sparseop::mult_hashm_vector(A, v);
    std::copy(t.begin(), t.end(), y.begin());
}

}  // namespace tallix::itsolve::detail

// Element reads and products of the two storage kinds the solvers take;
// the compressed rows a hash matrix is multiplied from.
#include <algorithm>
#include <vector>

#include "itsolve/detail.h"
#include "platform/freefmt.h"
#include "sparseop/sparseop.h"

namespace tallix::itsolve::detail {

double element(const densem& A, std::int32_t i, std::int32_t j) { return sparsem::get_densem(i, j, A); }

double element(const sparse_hashm& A, std::int32_t i, std::int32_t j) { return sparsem::get_hashm(i, j, A); }

void multiply(const densem& A, std::span<const double> v, std::span<double> y) {
    const std::vector<double> t = sparseop::mult_densem_vector(A, v);
    std::copy(t.begin(), t.end(), y.begin());
}

// A table that is not ready is read through get_hashm, which refuses it.
double element(const hash_products& A, std::int32_t i, std::int32_t j) {
    if (A.rows.allocated() && A.A.status == 1) return sparsem::get_ija8(i, j, A.rows);
    return element(A.A, i, j);
}

hash_products products_of(const sparse_hashm& A, std::string_view routine) {
    hash_products products{A, {}};
    if (!sparsem::hash_product_rows(products.rows, A, routine))
        print("NOTE: ", routine, ": no memory for the matrix in compressed rows; products from the hash table");
    return products;
}

void multiply(const hash_products& A, std::span<const double> v, std::span<double> y) {
    if (!A.rows.allocated()) {
        const std::vector<double> t = sparseop::mult_hashm_vector(A.A, v);
        std::copy(t.begin(), t.end(), y.begin());
        return;
    }
    std::fill(y.begin(), y.end(), 0.0);
    sparseop::gemv_ija8(false, 1.0, A.rows, v, y);
}

}  // namespace tallix::itsolve::detail

// Forward substitution with a triangular factor held in compressed rows,
// and the conversion of a dense symmetric matrix to compressed rows.
#include <algorithm>
#include <cmath>

#include "supernodal/utils/csr_products.h"

namespace tallix::kivrapak {
namespace {

template <class IaInt>
void forward_solve(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                   std::span<const double> a, std::span<double> x, bool ldl_storage) {
    // Rows are processed in order; the first stored entry of each row is used as its diagonal, and
    // the rest of the row scatters updates into the x entries named by its columns.
    for (std::int64_t i = 1; i <= n; ++i) {
        double g = x[i - 1];
        // A zero right-hand value contributes nothing, so the row is skipped, diagonal included.
        if (g == 0.0) continue;
        const double d = a[ia[i - 1] - 1];
        // A zero diagonal sets the solution to 0 and skips the row's updates, with no error.
        if (d == 0.0) {
            x[i - 1] = 0.0;
            continue;
        }
        // Example: diagonal 4 and x = 8 give x = 4 with updates scaled by 8 in this branch, and x
        // = 2 with updates scaled by 2 in the other.
        if (ldl_storage) {
            x[i - 1] = g / std::sqrt(d);  // the row's updates use g before the division
        } else {
            g /= d;
            x[i - 1] = g;
        }
        for (IaInt k = ia[i - 1] + 1; k < ia[i]; ++k) x[ja[k - 1] - 1] -= a[k - 1] * g;
    }
}

bool kept(double value, bool on_diagonal, bool keep_diagonal) {
    // A zero on the diagonal survives only when keep_diagonal is set.
    return value != 0.0 || (on_diagonal && keep_diagonal);  // a NaN is not 0.0
}

template <class IaInt>
void to_csr(dense::matrix_ref<const double> A, std::span<IaInt> ia, std::span<std::int32_t> ja,
            std::span<double> a, std::int32_t& info, bool keep_diagonal) {
    // info is -1 for a non-square matrix and -2 when ia, ja or a is too short; nothing is written
    // in either case.
    if (A.rows() != A.cols()) {
        info = -1;
        return;
    }
    const std::int64_t n = A.rows();
    // The count uses the same kept() rule as the fill loop below, so the size check matches
    // exactly what gets written.
    const std::int64_t nnz = count_dense_nonzeros(A, keep_diagonal);
    if (static_cast<std::int64_t>(ia.size()) < n + 1 || static_cast<std::int64_t>(ja.size()) < nnz ||
        static_cast<std::int64_t>(a.size()) < nnz) {
        info = -2;
        return;
    }
    std::fill_n(ia.begin(), n + 1, IaInt{0});
    std::fill_n(ja.begin(), nnz, 0);
    std::fill_n(a.begin(), nnz, 0.0);
    ia[0] = 1;
    std::int64_t p = 1;
    // Column i of A's lower triangle becomes row i of the result, with 1-based column numbers. For
    // example, A = [[1,0],[2,3]] gives ia = {1,3,4}, ja = {1,2,2} and a = {1,2,3}.
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t r = i; r < n; ++r)
            if (kept(A(r, i), r == i, keep_diagonal)) {
                ja[p - 1] = static_cast<std::int32_t>(r + 1);
                a[p - 1] = A(r, i);
                ++p;
            }
        ia[i + 1] = static_cast<IaInt>(p);
    }
    info = 0;
}

}  // namespace

void csr_forward_solve(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a, std::span<double> x, bool ldl_storage) {
    forward_solve(n, ia, ja, a, x, ldl_storage);
}
void csr_forward_solve(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a, std::span<double> x, bool ldl_storage) {
    forward_solve(n, ia, ja, a, x, ldl_storage);
}

// Counts entries on and below the diagonal of A; a non-square A is counted anyway, up to its
// column count.
std::int32_t count_dense_nonzeros(dense::matrix_ref<const double> A, bool keep_diagonal) {
    std::int32_t count = 0;
    for (std::int64_t j = 0; j < A.cols(); ++j)
        for (std::int64_t r = j; r < A.rows(); ++r)
            if (kept(A(r, j), r == j, keep_diagonal)) ++count;
    return count;
}

void dense_to_csr(dense::matrix_ref<const double> A, std::span<std::int32_t> ia, std::span<std::int32_t> ja,
                  std::span<double> a, std::int32_t& info, bool keep_diagonal) {
    to_csr(A, ia, ja, a, info, keep_diagonal);
}
void dense_to_csr(dense::matrix_ref<const double> A, std::span<std::int64_t> ia, std::span<std::int32_t> ja,
                  std::span<double> a, std::int32_t& info, bool keep_diagonal) {
    to_csr(A, ia, ja, a, info, keep_diagonal);
}

}  // namespace tallix::kivrapak

// Products of dense, hash-stored and compressed-row matrices with vectors and
// blocks of vectors, and their scalings. One pass over the stored elements in
// storage order; nothing is sorted, searched or checked.
#include <omp.h>

#include <algorithm>
#include <utility>

#include "dense/thread_rule.h"
#include "sparseop/sparseop.h"

namespace tallix::sparseop {
namespace {

using sparsem::basic_ija;

// Every stored element (i, j, v) of upper rows in symmetric use.
template <class Ptr, class Visit>
void for_each_upper(const basic_ija<Ptr>& A, Visit&& visit) {
    // Only entries with column at or above the row are visited, with 1-based ia and ja; stored
    // lower entries are skipped.
    for (std::int32_t i = 1; i <= A.n; ++i)
        for (Ptr k = A.ia[i - 1]; k < A.ia[i]; ++k) {
            const std::int32_t j = A.ja[k - 1];
            if (j >= i) visit(i, j, A.a[k - 1]);
        }
}

template <class Ptr>
std::vector<double> mult_compressed_vector(const basic_ija<Ptr>& A, std::span<const double> x) {
    std::vector<double> y(static_cast<std::size_t>(std::max(A.n, 0)), 0.0);
    // A symmetric product from the upper triangle: an off-diagonal entry (1,3,v) adds v·x3 to y1
    // and v·x1 to y3. The diagonal is added once.
    for_each_upper(A, [&](std::int32_t i, std::int32_t j, double v) {
        y[i - 1] += v * x[j - 1];
        if (j > i) y[j - 1] += v * x[i - 1];
    });
    return y;
}

template <class Ptr>
dense::matrix<double> mult_compressed_matrix(const basic_ija<Ptr>& A, dense::matrix_ref<const double> X) {
    // Each row of X is one vector. Y has the same m rows and n columns, filled by the same
    // symmetric rule row by row.
    const std::int64_t m = X.rows();
    dense::matrix<double> Y(m, std::max(A.n, 0));
    for_each_upper(A, [&](std::int32_t i, std::int32_t j, double v) {
        for (std::int64_t r = 0; r < m; ++r) Y(r, i - 1) += v * X(r, j - 1);
        if (j > i)
            for (std::int64_t r = 0; r < m; ++r) Y(r, j - 1) += v * X(r, i - 1);
    });
    return Y;
}

// The calling thread's share [first, last) of n rows, in whole cache lines.
std::pair<std::int64_t, std::int64_t> thread_rows(std::int64_t n) {
    const std::int64_t threads = omp_get_num_threads(), t = omp_get_thread_num();
    // Each share is rounded up to a multiple of 8 doubles. For example, n=100 on 3 threads:
    // (100+2)/3=34, plus 7 and masked gives 40, so the ranges are [0,40), [40,80), [80,100). A
    // thread beyond the rows gets an empty range.
    const std::int64_t share = ((n + threads - 1) / threads + 7) & ~std::int64_t{7};
    return {std::min(n, t * share), std::min(n, (t + 1) * share)};
}

template <class Ptr>
void gemv_compressed(bool trans, double alpha, const basic_ija<Ptr>& A, std::span<const double> x,
                     std::span<double> y) {
    // The transposed product scatters into y at the column index. Rows would collide on the same y
    // entries, so it runs on one thread.
    if (trans) {
        for (std::int32_t i = 1; i <= A.n; ++i)
            for (Ptr k = A.ia[i - 1]; k < A.ia[i]; ++k) y[A.ja[k - 1] - 1] += alpha * A.a[k - 1] * x[i - 1];
        return;
    }
    // One thread sums a row, in its stored order: the same result on any
    // number of threads.
#pragma omp parallel for num_threads(dense::loop_threads(double(A.nnz))) schedule(dynamic, 512)
    for (std::int32_t i = 1; i <= A.n; ++i) {
        // The product is added to what y already holds, not written over it.
        double sum = y[i - 1];
        for (Ptr k = A.ia[i - 1]; k < A.ia[i]; ++k) sum += alpha * A.a[k - 1] * x[A.ja[k - 1] - 1];
        y[i - 1] = sum;
    }
}

template <class Ptr>
void gemm_compressed(bool trans, double alpha, const basic_ija<Ptr>& A, dense::matrix_ref<const double> X,
                     dense::matrix_ref<double> Y) {
    // All stored entries are used as given, with no symmetric mirroring. trans swaps target and
    // source columns, and the result is added into Y.
    const std::int64_t m = X.rows();
    for (std::int32_t i = 1; i <= A.n; ++i)
        for (Ptr k = A.ia[i - 1]; k < A.ia[i]; ++k) {
            const std::int32_t j = A.ja[k - 1];
            const double s = alpha * A.a[k - 1];
            const std::int64_t to = trans ? j - 1 : i - 1, from = trans ? i - 1 : j - 1;
            for (std::int64_t r = 0; r < m; ++r) Y(r, to) += s * X(r, from);
        }
}

}  // namespace

// A is column-major, so A(i,j) is a[j*n+i]. Each thread touches only y in its own row range, so no
// two threads write the same element.
std::vector<double> mult_densem_vector(const densem& A, std::span<const double> x) {
    const std::int64_t n = std::max(A.n, 0);
    std::vector<double> y(static_cast<std::size_t>(n), 0.0);
    // y(i) gathers A(i, j) x(j) for j = 1, 2, ... in turn, four columns a
    // pass; each thread streams down the columns in its own range of rows.
#pragma omp parallel num_threads(dense::loop_threads(double(n) * n))
    {
        const auto [first, last] = thread_rows(n);
        double* const yb = y.data();
        std::int64_t j = 0;
        for (; j + 4 <= n; j += 4) {
            const double* const a0 = A.a.data() + j * n;
            const double *const a1 = a0 + n, *const a2 = a1 + n, *const a3 = a2 + n;
            const double x0 = x[j], x1 = x[j + 1], x2 = x[j + 2], x3 = x[j + 3];
            for (std::int64_t i = first; i < last; ++i)
                yb[i] = (((yb[i] + a0[i] * x0) + a1[i] * x1) + a2[i] * x2) + a3[i] * x3;
        }
        for (; j < n; ++j) {
            const double* const a0 = A.a.data() + j * n;
            for (std::int64_t i = first; i < last; ++i) yb[i] += a0[i] * x[j];
        }
    }
    return y;
}

// y(j) is column j of A dotted with x, that is x transposed times A, on one thread.
std::vector<double> mult_vector_densem(std::span<const double> x, const densem& A) {
    const std::int64_t n = std::max(A.n, 0);
    std::vector<double> y(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (std::int64_t i = 0; i < n; ++i) s += x[i] * A.a[j * n + i];
        y[j] = s;
    }
    return y;
}

std::vector<double> mult_hashm_vector(const sparse_hashm& A, std::span<const double> x) {
    std::vector<double> y(static_cast<std::size_t>(std::max(A.n, 0)), 0.0);
    const bool upper = A.storage == 'u';
    // The table holds triples of row, column and value. A row of 0.0 marks an empty slot.
    for (std::int64_t s = 0; s < A.hash_size; ++s) {
        const double row = A.table[3 * s];
        if (row == 0.0) continue;
        const auto i = static_cast<std::int64_t>(row), j = static_cast<std::int64_t>(A.table[3 * s + 1]);
        const double v = A.table[3 * s + 2];
        // Storage other than 'u' takes each stored element as it is. Upper storage counts only i ≤
        // j and mirrors the off-diagonal ones.
        if (!upper) {
            y[i - 1] += v * x[j - 1];
        } else if (i <= j) {
            y[i - 1] += v * x[j - 1];
            if (i < j) y[j - 1] += v * x[i - 1];
        }
    }
    return y;
}

std::vector<double> mult_vector_hashm(std::span<const double> x, const sparse_hashm& A) {
    return mult_hashm_vector(A, x);
}

std::vector<double> mult_ija_vector(const sparse_ija& A, std::span<const double> x) {
    return mult_compressed_vector(A, x);
}
std::vector<double> mult_ija8_vector(const sparse_ija8& A, std::span<const double> x) {
    return mult_compressed_vector(A, x);
}
// Transposed times A equals A times x for the symmetric upper-row storage this product assumes, so
// the same routine serves.
std::vector<double> mult_vector_ija(std::span<const double> x, const sparse_ija& A) {
    return mult_compressed_vector(A, x);
}
std::vector<double> mult_vector_ija8(std::span<const double> x, const sparse_ija8& A) {
    return mult_compressed_vector(A, x);
}

dense::matrix<double> mult_ija_matrix(const sparse_ija& A, dense::matrix_ref<const double> X) {
    return mult_compressed_matrix(A, X);
}
dense::matrix<double> mult_ija8_matrix(const sparse_ija8& A, dense::matrix_ref<const double> X) {
    return mult_compressed_matrix(A, X);
}

void gemv_ija(bool trans, double alpha, const sparse_ija& A, std::span<const double> x, std::span<double> y) {
    gemv_compressed(trans, alpha, A, x, y);
}
void gemv_ija8(bool trans, double alpha, const sparse_ija8& A, std::span<const double> x, std::span<double> y) {
    gemv_compressed(trans, alpha, A, x, y);
}

void gemm_ija(bool trans, double alpha, const sparse_ija& A, dense::matrix_ref<const double> X,
              dense::matrix_ref<double> Y) {
    gemm_compressed(trans, alpha, A, X, Y);
}
void gemm_ija8(bool trans, double alpha, const sparse_ija8& A, dense::matrix_ref<const double> X,
               dense::matrix_ref<double> Y) {
    gemm_compressed(trans, alpha, A, X, Y);
}

void scale_densem(densem& A, double alpha) {
    for (double& v : A.a) v *= alpha;
}
void scale_hashm(sparse_hashm& A, double alpha) {
    // Every slot's value field is scaled, empty slots included. Their row stays 0.0, so the
    // products still skip them.
    for (std::int64_t s = 0; s < A.hash_size; ++s) A.table[3 * s + 2] *= alpha;
}
void scale_ija(sparse_ija& A, double alpha) {
    for (double& v : A.a) v *= alpha;
}
void scale_ija8(sparse_ija8& A, double alpha) {
    for (double& v : A.a) v *= alpha;
}

}  // namespace tallix::sparseop

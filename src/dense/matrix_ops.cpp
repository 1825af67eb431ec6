// Kronecker products, packed matrix-vector products, symmetry tests, traces.
#include "dense/matrix_ops.h"

#include <algorithm>

#include "dense/detail.h"
#include "dense/packed.h"

namespace tallix::dense {

namespace {

template <class T>
matrix<T> kronecker(matrix_ref<const T> a, matrix_ref<const T> b) {
    const std::int64_t ra = a.rows(), ca = a.cols();
    // The blocks tile K exactly, so each element is written once. Example: A 2x2 and B 1x2 give a
    // 2x4 K, with B(1,1)·A in columns 1-2 and B(1,2)·A in columns 3-4.
    matrix<T> k(ra * b.rows(), ca * b.cols());
    for (std::int64_t l = 0; l < b.cols(); ++l)
        for (std::int64_t kb = 0; kb < b.rows(); ++kb) {
            // The coefficient is read once per block; the innermost loop runs down a column of
            // both A and K.
            const T coef = b(kb, l);
            for (std::int64_t j = 0; j < ca; ++j)
                for (std::int64_t i = 0; i < ra; ++i) k(kb * ra + i, l * ca + j) = coef * a(i, j);
        }
    return k;
}

// Row i of the packed array, read once: its diagonal term and the elements
// (i, j), j > i, which add to y(j) and to the sum of row i.
template <class T>
std::vector<T> matvec_packed(std::span<const T> p, std::span<const T> x) {
    const auto n = static_cast<std::int64_t>(x.size());
    // P must hold n(n+1)/2 elements for n = length of x; an empty x gives n = 0 and an empty y.
    detail::require_length("matvec_packed", "P", static_cast<std::int64_t>(p.size()), packed_length(n));
    std::vector<T> y(static_cast<std::size_t>(n), T{0});
    std::int64_t k = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // Element (i, j) stands for (j, i) as well: it adds p·x(i) to y(j) and p·x(j) to y(i).
        // Example n=2, P={a,b,c}: y = (a·x1 + b·x2, b·x1 + c·x2).
        y[i] += p[k++] * x[i];
        T s{0};
        for (std::int64_t j = i + 1; j < n; ++j, ++k) {
            y[j] += p[k] * x[i];
            s += p[k] * x[j];
        }
        // Row i's upper contributions are summed in s, then added to y(i) in one step.
        y[i] += s;
    }
    return y;
}

template <class T>
bool is_symmetric(matrix_ref<const T> a) {
    detail::require_columns("is_symmetric", a);
    const std::int64_t n = a.rows();
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = i; j < n; ++j)
            if (!(a(i, j) == a(j, i))) return false;
    return true;
}

template <class T>
T trace(matrix_ref<const T> a) {
    T s{0};
    // Runs over min(rows, cols) diagonal elements; an empty matrix gives 0.
    for (std::int64_t i = 0; i < std::min(a.rows(), a.cols()); ++i) s += a(i, i);
    return s;
}

}  // namespace

matrix<double> kronecker_r8(matrix_ref<const double> a, matrix_ref<const double> b) { return kronecker(a, b); }
matrix<float> kronecker_r4(matrix_ref<const float> a, matrix_ref<const float> b) { return kronecker(a, b); }
std::vector<double> matvec_packed_r8(std::span<const double> p, std::span<const double> x) {
    return matvec_packed(p, x);
}
std::vector<float> matvec_packed_r4(std::span<const float> p, std::span<const float> x) {
    return matvec_packed(p, x);
}
bool is_symmetric_r8(matrix_ref<const double> a) { return is_symmetric(a); }
bool is_symmetric_r4(matrix_ref<const float> a) { return is_symmetric(a); }
double trace_r8(matrix_ref<const double> a) { return trace(a); }
float trace_r4(matrix_ref<const float> a) { return trace(a); }

}  // namespace tallix::dense

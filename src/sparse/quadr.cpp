// Bilinear forms x'Ay for every container; the hash and compressed forms
// take a symmetric matrix stored as its upper triangle.
#include <omp.h>

#include "platform/format.h"
#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// A negative n counts as order 0; x and y must each hold exactly n values, otherwise refuse stops
// with the message.
void check_dimensions(std::span<const double> x, std::span<const double> y, std::int32_t n,
                      std::string_view message) {
    const auto order = static_cast<std::size_t>(std::max(n, 0));
    if (x.size() != order || y.size() != order) detail::refuse(message);
}

// Upper-stored element (i, j, a): itself and its mirror; below the diagonal nothing.
double upper_term(std::int64_t i, std::int64_t j, double a, std::span<const double> x, std::span<const double> y) {
    if (i == j) return a * x[i - 1] * y[i - 1];
    // A diagonal element is counted once, while an upper element stands for both a_ij and its
    // mirror a_ji, so (1, 3, 2.0) adds 2(x1 y3 + x3 y1).
    if (i < j) return a * (x[i - 1] * y[j - 1] + x[j - 1] * y[i - 1]);
    return 0.0;
}

template <class Ptr>
double rows_term(const basic_ija<Ptr>& A, std::int32_t i, std::span<const double> x, std::span<const double> y) {
    double sum = 0.0;
    // ia[i - 1] .. ia[i] - 1 are the 1-based positions of row i, hence the p - 1 into the 0-based
    // ja and a.
    for (Ptr p = A.ia[i - 1]; p < A.ia[i]; ++p) sum += upper_term(i, A.ja[p - 1], A.a[p - 1], x, y);
    return sum;
}

}  // namespace

double QUADR_DENSEM(std::span<const double> x, const densem& A, std::span<const double> y) {
    check_dimensions(x, y, A.n, "QUADR_DENSEM: incompatible dimensions");
    double sum = 0.0;
    // Every element of both triangles is read through get_densem, so the dense form assumes no
    // symmetry and costs n * n reads.
    for (std::int32_t j = 1; j <= A.n; ++j)
        for (std::int32_t i = 1; i <= A.n; ++i) sum += x[i - 1] * get_densem(i, j, A) * y[j - 1];
    return sum;
}

double QUADR_HASHM(std::span<const double> x, const sparse_hashm& A, std::span<const double> y) {
    // Full storage is refused before the lengths are checked.
    if (A.storage == 'f') detail::refuse("QUADR_HASHM: not yet implemented for full-stored matrix");
    check_dimensions(x, y, A.n, "QUADR_HASHM: incompatible dimensions");
    double sum = 0.0;
    // Each slot handed over by for_each_slot goes through upper_term, so a stored element below
    // the diagonal adds nothing.
    detail::for_each_slot(A, [&](std::int64_t i, std::int64_t j, double a) { sum += upper_term(i, j, a, x, y); });
    return sum;
}

double QUADR_IJA(std::span<const double> x, const sparse_ija& A, std::span<const double> y) {
    check_dimensions(x, y, A.n, "QUADR_IJA: incompatible dimensions");
    // Below the nnz threshold the region runs on a single thread, but the master still prints its
    // line.
    const bool parallel = std::int64_t{A.nnz} >= detail::quadr_parallel_threshold();
    double sum = 0.0;
#pragma omp parallel if (parallel) reduction(+ : sum)
    {
#pragma omp master
        // Printed on every call, also when the region is not parallel; omp_in_parallel shows which
        // case ran.
        print_formatted("(A,2I3,I10,A,L2)", {"quadr_ija: OpenMP threads=", omp_get_num_threads(),
                                            omp_get_max_threads(), A.nnz, " OMP=", omp_in_parallel() != 0});
#pragma omp for schedule(static)
        // Rows are split statically and each thread sums its rows into a private sum that the
        // reduction adds, so the rounding can change with the thread count.
        for (std::int32_t i = 1; i <= A.n; ++i) sum += rows_term(A, i, x, y);
    }
    return sum;
}

double QUADR_IJA8(std::span<const double> x, const sparse_ija8& A, std::span<const double> y) {
    check_dimensions(x, y, A.n, "QUADR_IJA: incompatible dimensions");
    double sum = 0.0;
    for (std::int32_t i = 1; i <= A.n; ++i) sum += rows_term(A, i, x, y);
    return sum;
}

double QUADR_IJA_MULT(std::span<const double> x, const sparse_ija& A, std::span<const double> y) {
    check_dimensions(x, y, A.n, "QUADR_IJA: incompatible dimensions");
    // t collects A y with each upper element also applied as its mirror; x't then gives the same
    // form as QUADR_IJA up to rounding.
    std::vector<double> t(static_cast<std::size_t>(std::max(A.n, 0)), 0.0);
    for (std::int32_t i = 1; i <= A.n; ++i)
        for (std::int32_t p = A.ia[i - 1]; p < A.ia[i]; ++p) {
            const std::int32_t j = A.ja[p - 1];
            if (i == j) {
                t[i - 1] += A.a[p - 1] * y[i - 1];
            } else if (i < j) {
                t[i - 1] += A.a[p - 1] * y[j - 1];
                t[j - 1] += A.a[p - 1] * y[i - 1];
            }
        }
    double sum = 0.0;
    for (std::int32_t i = 1; i <= A.n; ++i) sum += x[i - 1] * t[i - 1];
    return sum;
}

}  // namespace tallix::sparsem

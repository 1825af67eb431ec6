// Traces of products of two symmetric matrices, tr(A B), and of A with a
// square block of a larger B, tr(A B_blk), without forming the product.
#include <algorithm>
#include <cmath>

#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Sums of the products below, on and above the diagonal.
struct partial_sums {
    double lower = 0.0, diag = 0.0, upper = 0.0;
    // A product lands in lower when j < i, diag when j == i and upper otherwise; comparing lower
    // with upper later tells whether the inputs held one triangle or both.
    void add(std::int64_t i, std::int64_t j, double p) { (j < i ? lower : j == i ? diag : upper) += p; }
};

// Row i of A is scattered into w, then each element (i, j) of B's row i multiplies w(j), so the
// total is the sum of A(i,j) B(i,j), which is tr(A B) for symmetric A and B.
template <class Ptr>
double trace_compressed(const basic_ija<Ptr>& A, const basic_ija<Ptr>& B) {
    std::vector<double> w(static_cast<std::size_t>(std::max(A.n, 0)), 0.0);
    if (A.n != B.n) detail::refuse("TRACE_IJA: Matrices of different size");
    partial_sums s;
    double total = 0.0;
    for (std::int32_t i = 1; i <= A.n; ++i) {
        for (Ptr p = A.ia[i - 1]; p < A.ia[i]; ++p) w[A.ja[p - 1] - 1] = A.a[p - 1];
        for (Ptr p = B.ia[i - 1]; p < B.ia[i]; ++p) {
            const std::int32_t j = B.ja[p - 1];
            const double product = w[j - 1] * B.a[p - 1];
            total += product;
            s.add(i, j, product);
        }
        // Only the columns just set are cleared, so w is all zeros again for the next row at the
        // cost of A's row length, not n.
        for (Ptr p = A.ia[i - 1]; p < A.ia[i]; ++p) w[A.ja[p - 1] - 1] = 0.0;
    }
    // No product below the diagonal means upper-stored input: each off-diagonal product stands for
    // two, hence the doubling.
    if (s.lower == 0.0) return s.diag + 2.0 * s.upper;
    const double d = std::max(std::abs(s.lower), std::abs(s.upper));
    // Relative gap of the triangles: lower 2.0 and upper 2.000001 give e of about 5e-7, under
    // 1e-6, so both are added once each.
    const double e = d == 0.0 ? 0.0 : std::abs(s.lower - s.upper) / d;
    if (e < 1.0e-6) return s.diag + (s.upper + s.lower);
    // When the triangles differ by 1e-6 relative or more, the parts are printed and the plain sum
    // of all products is returned.
    print("TRACE_IJA: inconsistent trace value: tr[lower,diag,upper]= ", s.lower, s.diag, s.upper);
    return total;
}

// Block coordinates: row k of the block is row ifst + (k-1) step of B,
// column k is column jfst + (k-1) step.
struct block_map {
    std::int32_t ifst, jfst, step;
    // With ifst = 3 and step = 2, block rows 1, 2, 3 are B's rows 3, 5, 7; int64 keeps large steps
    // from overflowing before the lookups range-check.
    std::int64_t row(std::int64_t k) const { return ifst + (k - 1) * step; }
    std::int64_t col(std::int64_t k) const { return jfst + (k - 1) * step; }
};

// tr(A B_blk) contribution of the stored element (i, j, v) of an upper-stored A.
template <class Lookup>
double block_term(std::int64_t i, std::int64_t j, double v, const block_map& m, const Lookup& b_up) {
    if (i == j) return v * b_up(m.row(i), m.col(i));
    const auto b_sym = [&](std::int64_t x, std::int64_t y) { return b_up(std::min(x, y), std::max(x, y)); };
    // An off-diagonal element stands for (i, j) and (j, i), so it meets both block elements;
    // B(row(j), col(i)) is read with its coordinates ordered so the upper-stored element is found.
    return v * (b_up(m.row(i), m.col(j)) + b_sym(m.col(i), m.row(j)));
}

// Element (x, y) of compressed B as stored: the first of row x with column y.
template <class Ptr>
double compressed_up(const basic_ija<Ptr>& B, std::int64_t x, std::int64_t y) {
    // Rows outside 1..n give 0; an absent column is simply not found and also gives 0.
    if (x < 1 || x > B.n) return 0.0;
    for (Ptr p = B.ia[x - 1]; p < B.ia[x]; ++p)
        if (B.ja[p - 1] == y) return B.a[p - 1];
    return 0.0;
}

double hash_up(const sparse_hashm& B, std::int64_t x, std::int64_t y) {
    // Coordinates outside 1..int32 range give 0 before the narrowing casts, so a block reaching
    // past the index range reads as empty.
    if (x < 1 || y < 1 || x > detail::int32_limit || y > detail::int32_limit) return 0.0;
    return detail::find_value(B, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// Row loop over a compressed A, in parallel from the trace limit on.
template <class Ptr, class Lookup>
double block_trace_rows(const basic_ija<Ptr>& A, const block_map& m, const Lookup& b_up) {
    double sum = 0.0;
    // Below the limit the loop runs serially; the parallel reduction adds in another order, so the
    // last bits can differ.
    const bool parallel = static_cast<std::int64_t>(A.nnz) >= detail::trace_parallel_limit();
#pragma omp parallel for schedule(static) reduction(+ : sum) if (parallel)
    for (std::int32_t i = 1; i <= A.n; ++i)
        for (Ptr p = A.ia[i - 1]; p < A.ia[i]; ++p) sum += block_term(i, A.ja[p - 1], A.a[p - 1], m, b_up);
    return sum;
}

template <class Ptr>
double traceblock_compressed(const basic_ija<Ptr>& A, const basic_ija<Ptr>& B, std::int32_t ifst,
                             std::int32_t ilst, std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    if (ilst - ifst != jlst - jfst) detail::refuse("BLOCKTRACE_IJA: ranges not equal");
    return block_trace_rows(A, {ifst, jfst, step},
                            [&](std::int64_t x, std::int64_t y) { return compressed_up(B, x, y); });
}

template <class Ptr>
double traceblock_compressed_hash(const basic_ija<Ptr>& A, const sparse_hashm& B, std::int32_t ifst,
                                  std::int32_t ilst, std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    if (B.storage == 'f') detail::refuse("BLOCKTRACE_IJA_HASHM: not yet implemented for full-stored matrix");
    if (ilst - ifst != jlst - jfst) detail::refuse("BLOCKTRACE_IJA_HASHM: ranges not equal");
    // Every element of A looks B up, so B must be ready as soon as A has one.
    if (A.allocated() && A.ia[std::max(A.n, 0)] > 1) detail::require_ready_for_find(B);
    return block_trace_rows(A, {ifst, jfst, step}, [&](std::int64_t x, std::int64_t y) { return hash_up(B, x, y); });
}

}  // namespace

double TRACE_IJA(const sparse_ija& A, const sparse_ija& B) { return trace_compressed(A, B); }
double TRACE_IJA8(const sparse_ija8& A, const sparse_ija8& B) { return trace_compressed(A, B); }

double TRACE_HASHM(const sparse_hashm& A, const sparse_hashm& B) {
    if (A.storage == 'f' || B.storage == 'f')
        detail::refuse("TRACE_HASHM: not yet implemented for full-stored matrix");
    if (A.n != B.n) detail::refuse("TRACE_HASHM: Matrices of different size");
    // The table with fewer filled slots is scanned and each of its elements looked up in the
    // other; on a tie B is scanned.
    const bool scan_a = A.filled < B.filled;
    const sparse_hashm& scanned = scan_a ? A : B;
    const sparse_hashm& searched = scan_a ? B : A;
    partial_sums s;
    detail::for_each_slot(scanned, [&](std::int64_t i, std::int64_t j, double v) {
        s.add(i, j, v * get_hashm(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), searched));
    });
    // Both are upper-stored here, so off-diagonal products count twice; lower is not used.
    return s.diag + 2.0 * s.upper;
}

double TRACE_DENSEM(const densem& A, const densem& B) {
    if (A.n != B.n) detail::refuse("TRACE_DENSEM: Matrices of different size");
    double sum = 0.0;
    // Sums elementwise products over A's whole storage, indexing B.a with the same k; for
    // symmetric matrices in one layout that is tr(A B).
    for (std::size_t k = 0; k < A.a.size(); ++k) sum += A.a[k] * B.a[k];
    return sum;
}

double TRACEBLOCK_IJA(const sparse_ija& A, const sparse_ija& B, std::int32_t ifst, std::int32_t ilst,
                      std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    return traceblock_compressed(A, B, ifst, ilst, jfst, jlst, step);
}

double TRACEBLOCK_IJA8(const sparse_ija8& A, const sparse_ija8& B, std::int32_t ifst, std::int32_t ilst,
                       std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    return traceblock_compressed(A, B, ifst, ilst, jfst, jlst, step);
}

double TRACEBLOCK_IJA_HASHM(const sparse_ija& A, const sparse_hashm& B, std::int32_t ifst, std::int32_t ilst,
                            std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    return traceblock_compressed_hash(A, B, ifst, ilst, jfst, jlst, step);
}

double TRACEBLOCK_IJA8_HASHM(const sparse_ija8& A, const sparse_hashm& B, std::int32_t ifst, std::int32_t ilst,
                             std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    return traceblock_compressed_hash(A, B, ifst, ilst, jfst, jlst, step);
}

double BLOCKTRACE_HASHM(const sparse_hashm& A, const sparse_hashm& B, std::int32_t ifst, std::int32_t ilst,
                        std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    if (A.storage == 'f' || B.storage == 'f')
        detail::refuse("BLOCKTRACE_HASHM: not yet implemented for full-stored matrix");
    if (ilst - ifst != jlst - jfst) detail::refuse("BLOCKTRACE_HASHM: ranges not equal");
    const block_map m{ifst, jfst, step};
    const auto b_up = [&](std::int64_t x, std::int64_t y) {
        // Readiness is checked at each lookup, so an A without elements never requires B to be
        // ready for finding.
        detail::require_ready_for_find(B);
        return hash_up(B, x, y);
    };
    double sum = 0.0;
    detail::for_each_slot(A, [&](std::int64_t i, std::int64_t j, double v) { sum += block_term(i, j, v, m, b_up); });
    return sum;
}

double BLOCKTRACE_DENSEM(const densem& A, const densem& B, std::int32_t ifst, std::int32_t ilst,
                         std::int32_t jfst, std::int32_t jlst, std::int32_t step) {
    if (ilst - ifst != jlst - jfst) detail::refuse("BLOCKTRACE_DENSEM: ranges not equal");
    // Step 0 is refused before it divides in the size check.
    if (step == 0) detail::refuse("BLOCKTRACE_DENSEM: invalid step", step);
    // Block order from the range: ifst 2, ilst 8, step 3 give 6 / 3 + 1 = 3, so A must be 3 x 3;
    // ilst 9 gives the same by integer division.
    if ((ilst - ifst) / step + 1 != A.n) detail::refuse("BLOCKTRACE_DENSEM: Matrices of different size");
    const block_map m{ifst, jfst, step};
    // Block indices move linearly in k, so their extremes lie at k = 1 and k = A.n; these four
    // corners bound every index read below, and with A.n = 0 the check is skipped.
    const auto corners = {m.row(1), m.col(1), m.row(A.n), m.col(A.n)};
    if (A.n > 0 && (std::min(corners) < 1 || std::max(corners) > B.n))
        detail::refuse("BLOCKTRACE_DENSEM: block outside the matrix");
    double sum = 0.0;
    // Sums A(k, l) B(row(k), col(l)) over the whole block, which is tr(A B_blk) when A is
    // symmetric.
    for (std::int32_t l = 1; l <= A.n; ++l)
        for (std::int32_t k = 1; k <= A.n; ++k)
            sum += get_densem(k, l, A) *
                   get_densem(static_cast<std::int32_t>(m.row(k)), static_cast<std::int32_t>(m.col(l)), B);
    return sum;
}

}  // namespace tallix::sparsem

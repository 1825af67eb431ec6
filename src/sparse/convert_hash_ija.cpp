// Compressed rows from hash storage: upper rows with the diagonal first (or
// both triangles), 32-bit and 64-bit counts, and the bare triplet converter.
#include <algorithm>

#include "platform/text.h"
#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Slot k of A as (row, column) when in use (row index positive).
struct slot_indices {
    std::int64_t i, j;
};

// Two linear passes over the table: count per row, then place. Every index
// in use is checked against 1..n before the result is touched.
template <class Ptr>
void convert_hash(basic_ija<Ptr>& C, const sparse_hashm& A, bool both, std::string_view routine,
                  std::string_view full_refusal) {
    if (A.storage == 'f') detail::refuse(full_refusal);
    constexpr bool narrow = sizeof(Ptr) == 4;
    if (narrow && A.filled > detail::int32_limit)
        detail::too_many_elements("CONVERT_HASH_IJA_GENERAL: too many elements found in a hash matrix", A.filled);

    const std::int32_t n = A.n;
    std::vector<Ptr> counter(static_cast<std::size_t>(std::max(n, 0)), Ptr{0});
    std::int64_t off_diagonal = 0;
    for (std::int64_t k = 1; k <= A.hash_size; ++k) {
        const std::int64_t i = detail::trunc_index(detail::slot_row(A, k));
        if (i <= 0) continue;
        const std::int64_t j = detail::trunc_index(detail::slot_col(A, k));
        if (i > n || j < 1 || j > n) detail::refuse(std::string(routine) + ": index out of range", i, j, n);
        if (both) {
            if (i < j) {
                ++counter[i - 1];
                ++counter[j - 1];
                off_diagonal += 2;
            }
        } else if (i != j) {
            ++counter[i - 1];
            ++off_diagonal;
        }
    }
    const std::int64_t nnz = std::int64_t{std::max(n, 0)} + off_diagonal;
    if (narrow && nnz >= detail::int32_limit)
        detail::too_many_elements("CONVERT_HASH_IJA_GENERAL: too many elements found in a hash matrix", nnz);

    detail::reset_compressed(C);
    detail::allocate_compressed(C, n, nnz);
    C.ia[0] = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        C.ja[C.ia[i - 1] - 1] = i;
        C.ia[i] = C.ia[i - 1] + counter[i - 1] + 1;
    }
    std::fill(counter.begin(), counter.end(), Ptr{1});
    auto place = [&](std::int64_t row, std::int64_t col, double v) {
        const Ptr p = C.ia[row - 1] + counter[row - 1]++;
        C.ja[p - 1] = static_cast<std::int32_t>(col);
        C.a[p - 1] = v;
    };
    for (std::int64_t k = 1; k <= A.hash_size; ++k) {
        const std::int64_t i = detail::trunc_index(detail::slot_row(A, k));
        if (i <= 0) continue;
        const std::int64_t j = detail::trunc_index(detail::slot_col(A, k));
        const double v = detail::slot_value(A, k);
        if (i == j) {
            C.a[C.ia[i - 1] - 1] = v;
        } else if (i < j) {
            place(i, j, v);
            if (both) place(j, i, v);
        }
    }
}

bool both_triangles(std::optional<std::int32_t> option) { return option && *option == 1; }

}  // namespace

void CONVERT_HASH_IJA(sparse_ija& result, const sparse_hashm& A) {
    convert_hash(result, A, false, "CONVERT_HASH_IJA",
                 "CONVERT_HASH_IJA: not yet implemented for full-stored hash matrix");
}

void CONVERT_HASH_IJA_GENERAL(sparse_ija& result, const sparse_hashm& A, std::optional<std::int32_t> option) {
    convert_hash(result, A, both_triangles(option), "CONVERT_HASH_IJA_GENERAL",
                 "CONVERT_HASH_IJA_GENERAL: not yet implemented for full-stored matrix");
}

void CONVERT_HASH_IJA8(sparse_ija8& result, const sparse_hashm& A) {
    convert_hash(result, A, false, "CONVERT_HASH_IJA8",
                 "CONVERT_HASH_IJA8: not yet implemented for full-stored hash matrix");
}

void CONVERT_HASH_IJA_GENERAL8(sparse_ija8& result, const sparse_hashm& A, std::optional<std::int32_t> option) {
    convert_hash(result, A, both_triangles(option), "CONVERT_HASH_IJA_GENERAL8",
                 "CONVERT_HASH_IJA_GENERAL8: not yet implemented for full-stored matrix");
}

void hashia(std::span<double> table, std::int32_t nhash, std::int32_t n, std::span<std::int32_t> ia,
            std::span<std::int32_t> ja, std::span<double> a, std::int32_t m) {
    auto row = [&](std::int64_t k) -> double& { return table[3 * (k - 1)]; };
    auto col = [&](std::int64_t k) { return table[3 * (k - 1) + 1]; };
    std::vector<std::int64_t> counter(static_cast<std::size_t>(std::max(n, 0)), 0);
    std::int32_t bad = 0;
    for (std::int64_t k = 1; k <= nhash; ++k) {
        const std::int64_t i = detail::trunc_index(row(k));
        if (i == 0) continue;
        if (i < 0 || i > n || !(col(k) >= 1.0 && col(k) <= n)) {
            row(k) = 0.0;
            ++bad;
        } else {
            ++counter[i - 1];
        }
    }
    std::int64_t start = 1;
    ia[0] = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        start += counter[i - 1];
        ia[i] = static_cast<std::int32_t>(start);
    }
    if (m < start - 1) detail::refuse("Too small parameter m in hashia:should be > ", ia[std::max(n, 0)]);

    std::fill(counter.begin(), counter.end(), 0);
    for (std::int64_t k = 1; k <= nhash; ++k) {
        const std::int64_t i = detail::trunc_index(row(k));
        if (i == 0) continue;
        const std::int64_t p = ia[i - 1] + counter[i - 1]++;
        ja[p - 1] = static_cast<std::int32_t>(detail::trunc_index(col(k)));
        a[p - 1] = table[3 * (k - 1) + 2];
    }
    if (bad > 0) print(bad, " elements in HASH->IJA conversion had index(es) over ", n);
}

}  // namespace tallix::sparsem

// Compressed rows from hash storage: upper rows with the diagonal first (or
// both triangles), 32-bit and 64-bit counts, and the bare triplet converter.
#include <omp.h>

#include <algorithm>
#include <utility>

#include "platform/fallible.h"
#include "platform/text.h"
#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Table slots from which the entries are placed on several threads.
constexpr std::int64_t parallel_placement_slots = 1 << 20;

// The calling thread's rows [low, high) of C (1-based), as many entries
// for each thread as whole rows allow.
template <class Ptr>
std::pair<std::int64_t, std::int64_t> thread_rows(const basic_ija<Ptr>& C) {
    const std::int64_t threads = omp_get_num_threads(), t = omp_get_thread_num();
    const std::int64_t entries = C.ia[C.n] - 1;
    const auto first_row_from = [&](std::int64_t share) {
        const std::int64_t position = 1 + entries * share / threads;
        return static_cast<std::int64_t>(std::lower_bound(C.ia.begin(), C.ia.begin() + C.n, position) - C.ia.begin()) + 1;
    };
    return {t == 0 ? 1 : first_row_from(t), t + 1 == threads ? std::int64_t{C.n} + 1 : first_row_from(t + 1)};
}

// What the rows of a converted hash matrix hold: its upper triangle, both
// triangles of the symmetric matrix it stands for (each row of these two
// with its diagonal first), or every stored element in its own row.
enum class row_layout { upper, both, general };

// Two linear passes over the table: count per row, then place; one rule,
// entries_of, says what each slot gives in both. Every index in use is
// checked against 1..n before the result is touched. With a status the
// arrays are taken through the fallible allocation: false, with C reset,
// when they cannot be had.
template <class Ptr>
bool convert_hash(basic_ija<Ptr>& C, const sparse_hashm& A, row_layout layout, std::string_view routine,
                  bool with_status) {
    constexpr bool narrow = sizeof(Ptr) == 4;
    if (narrow && A.filled > detail::int32_limit)
        detail::too_many_elements("CONVERT_HASH_IJA_GENERAL: too many elements found in a hash matrix", A.filled);

    // put(row, column, value) for each entry off the reserved diagonals,
    // diagonal(row, value) for a diagonal of the diagonal-first layouts.
    const bool diagonal_first = layout != row_layout::general;
    const auto entries_of = [&](std::int64_t i, std::int64_t j, double v, auto&& put, auto&& diagonal) {
        if (!diagonal_first) {
            put(i, j, v);
        } else if (i == j) {
            diagonal(i, v);
        } else if (i < j) {
            put(i, j, v);
            if (layout == row_layout::both) put(j, i, v);
        }
    };

    // Slots whose row truncates to a positive index, in slot order.
    const auto for_each_row_slot = [&](auto&& visit) {
        for (std::int64_t k = 1; k <= A.hash_size; ++k) {
            const std::int64_t i = detail::trunc_index(detail::slot_row(A, k));
            if (i > 0) visit(i, detail::trunc_index(detail::slot_col(A, k)), detail::slot_value(A, k));
        }
    };

    const std::int32_t n = A.n;
    std::vector<Ptr> counter(static_cast<std::size_t>(std::max(n, 0)), Ptr{0});
    std::int64_t placed = 0;
    const auto count = [&](std::int64_t i, std::int64_t, double) {
        ++counter[i - 1];
        ++placed;
    };
    for_each_row_slot([&](std::int64_t i, std::int64_t j, double v) {
        if (i > n || j < 1 || j > n) detail::refuse(std::string(routine) + ": index out of range", i, j, n);
        entries_of(i, j, v, count, [](std::int64_t, double) {});
    });
    const std::int64_t reserved = diagonal_first ? std::int64_t{std::max(n, 0)} : 0;
    const std::int64_t nnz = reserved + placed;
    if (narrow && nnz >= detail::int32_limit)
        detail::too_many_elements("CONVERT_HASH_IJA_GENERAL: too many elements found in a hash matrix", nnz);

    detail::reset_compressed(C);
    const auto allocate = [&] { detail::allocate_compressed(C, n, nnz); };
    if (!with_status) {
        allocate();
    } else if (!allocated_with_status(allocate)) {
        detail::reset_compressed(C);
        return false;
    }
    const Ptr first = diagonal_first ? 1 : 0;
    C.ia[0] = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (diagonal_first) C.ja[C.ia[i - 1] - 1] = i;
        C.ia[i] = C.ia[i - 1] + counter[i - 1] + first;
    }
    // counter: the next free position of each row. Each thread places the
    // entries of its own rows, in slot order, so the rows are the same on
    // any number of threads.
    for (std::int32_t i = 1; i <= n; ++i) counter[i - 1] = C.ia[i - 1] + first;
#pragma omp parallel if (A.hash_size >= parallel_placement_slots)
    {
        const auto [low, high] = thread_rows(C);
        const auto place = [&](std::int64_t row, std::int64_t col, double v) {
            if (row < low || row >= high) return;
            const Ptr p = counter[row - 1]++;
            C.ja[p - 1] = static_cast<std::int32_t>(col);
            C.a[p - 1] = v;
        };
        const auto place_diagonal = [&](std::int64_t row, double v) {
            if (row >= low && row < high) C.a[C.ia[row - 1] - 1] = v;
        };
        for_each_row_slot([&](std::int64_t i, std::int64_t j, double v) { entries_of(i, j, v, place, place_diagonal); });
    }
    return true;
}

// The upper-stored conversions: storage 'f' refused with the routine's text.
template <class Ptr>
void convert_upper_stored(basic_ija<Ptr>& C, const sparse_hashm& A, row_layout layout, std::string_view routine,
                          std::string_view full_refusal) {
    if (A.storage == 'f') detail::refuse(full_refusal);
    convert_hash(C, A, layout, routine, false);
}

row_layout layout_of(std::optional<std::int32_t> option) {
    return option && *option == 1 ? row_layout::both : row_layout::upper;
}

}  // namespace

void CONVERT_HASH_IJA(sparse_ija& result, const sparse_hashm& A) {
    convert_upper_stored(result, A, row_layout::upper, "CONVERT_HASH_IJA",
                 "CONVERT_HASH_IJA: not yet implemented for full-stored hash matrix");
}

void CONVERT_HASH_IJA_GENERAL(sparse_ija& result, const sparse_hashm& A, std::optional<std::int32_t> option) {
    convert_upper_stored(result, A, layout_of(option), "CONVERT_HASH_IJA_GENERAL",
                 "CONVERT_HASH_IJA_GENERAL: not yet implemented for full-stored matrix");
}

void CONVERT_HASH_IJA8(sparse_ija8& result, const sparse_hashm& A) {
    convert_upper_stored(result, A, row_layout::upper, "CONVERT_HASH_IJA8",
                 "CONVERT_HASH_IJA8: not yet implemented for full-stored hash matrix");
}

void CONVERT_HASH_IJA_GENERAL8(sparse_ija8& result, const sparse_hashm& A, std::optional<std::int32_t> option) {
    convert_upper_stored(result, A, layout_of(option), "CONVERT_HASH_IJA_GENERAL8",
                 "CONVERT_HASH_IJA_GENERAL8: not yet implemented for full-stored matrix");
}

bool hash_product_rows(sparse_ija8& result, const sparse_hashm& A, std::string_view routine) {
    return convert_hash(result, A, A.storage == 'u' ? row_layout::both : row_layout::general, routine, true);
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

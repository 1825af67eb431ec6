// Conversions between the dense, packed, hash and compressed-row forms. The
// upper triangle of a symmetric source is the reference unless the source is
// a full-stored hash matrix.
#include <algorithm>

#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Compressed sources are square with columns in 1..n.
template <class Ptr>
void check_compressed_source(const basic_ija<Ptr>& S, std::string_view routine) {
    // A nonzero ncols marks a rectangular block, as CONVERT_HASH_IJA_BLOCK sets it, and is refused
    // here.
    if (S.ncols != 0) detail::refuse(std::string(routine) + ": source not square");
    // Every column is checked before any target is touched. A bad index refuses with its row,
    // column and n.
    for (std::int32_t i = 1; i <= S.n; ++i)
        for (Ptr p = S.ia[i - 1]; p < S.ia[i]; ++p)
            if (S.ja[p - 1] < 1 || S.ja[p - 1] > S.n)
                detail::refuse(std::string(routine) + ": index out of range", i, S.ja[p - 1], S.n);
}

template <class Ptr>
void compressed_to_dense(densem& D, const basic_ija<Ptr>& S, std::string_view routine) {
    check_compressed_source(S, routine);
    // D is zeroed first, so repeated entries in a row add up instead of overwriting.
    init_densem(D, S.n);
    detail::add_upper_rows(D, S);
}

template <class Ptr>
void compressed_to_hash(sparse_hashm& H, const basic_ija<Ptr>& S, std::string_view routine) {
    check_compressed_source(S, routine);
    init_hashm(H, S.n);
    // Every stored entry is passed on, lower ones included. Unlike the dense conversion, no
    // triangle is filtered here.
    for (std::int32_t i = 1; i <= S.n; ++i)
        for (Ptr p = S.ia[i - 1]; p < S.ia[i]; ++p) add_hashm(S.a[p - 1], i, S.ja[p - 1], H);
}

// Per row: the diagonal, then every nonzero above it in ascending column.
template <class Ptr>
void dense_to_compressed(basic_ija<Ptr>& C, const densem& D, std::string_view routine) {
    const std::int32_t n = D.n;
    std::vector<Ptr> count(static_cast<std::size_t>(std::max(n, 0)), Ptr{0});
    std::int64_t nnz = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = i; j <= n; ++j)
            if (j == i || get_densem(i, j, D) != 0.0) ++count[i - 1];
        nnz += count[i - 1];
    }
    // With 32-bit pointers, a count reaching int32_limit stops before anything is allocated.
    if (sizeof(Ptr) == 4 && nnz >= detail::int32_limit)
        detail::too_many_elements(std::string(routine) + ": too many elements found in a dense matrix", nnz);
    detail::reset_compressed(C);
    detail::allocate_compressed(C, n, nnz);
    C.ia[0] = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        Ptr p = C.ia[i - 1];
        for (std::int32_t j = i; j <= n; ++j) {
            const double v = get_densem(i, j, D);
            // Uses the same rule as the counting pass, so p ends exactly at ia[i-1]+count[i-1].
            // Columns come out ascending with the diagonal first.
            if (j != i && v == 0.0) continue;
            C.ja[p - 1] = j;
            C.a[p - 1] = v;
            ++p;
        }
        C.ia[i] = p;
    }
}

}  // namespace

namespace detail {

template <class Ptr>
void add_upper_rows(densem& D, const basic_ija<Ptr>& S) {
    for (std::int32_t i = 1; i <= S.n; ++i)
        for (Ptr p = S.ia[i - 1]; p < S.ia[i]; ++p) {
            const std::int32_t j = S.ja[p - 1];
            // Entries below the diagonal or beyond D's order are skipped. An upper entry (2,5)
            // adds to both D(2,5) and D(5,2), while a diagonal entry is added once.
            if (j < i || j > D.n) continue;
            add_densem(S.a[p - 1], i, j, D);
            if (j != i) add_densem(S.a[p - 1], j, i, D);
        }
}

template void add_upper_rows(densem&, const basic_ija<std::int32_t>&);
template void add_upper_rows(densem&, const basic_ija<std::int64_t>&);

void add_hash_slots(densem& D, const sparse_hashm& A) {
    for_each_slot(A, [&](std::int64_t i, std::int64_t j, double v) {
        // Slots outside 1..D.n are dropped silently. Only 'u' storage mirrors off-diagonal slots;
        // any other storage adds each slot only where it lies.
        if (i < 1 || i > D.n || j < 1 || j > D.n) return;
        const auto r = static_cast<std::int32_t>(i), c = static_cast<std::int32_t>(j);
        add_densem(v, r, c, D);
        if (A.storage == 'u' && r != c) add_densem(v, c, r, D);
    });
}

}  // namespace detail

void convert_dense_symm_densem(densem& result, const dense_symm& source) {
    init_densem(result, source.n);
    // Reads only i <= j, since get_dense_symm refuses i > j, and writes both halves.
    for (std::int32_t i = 1; i <= source.n; ++i)
        for (std::int32_t j = i; j <= source.n; ++j) {
            const double v = get_dense_symm(i, j, source);
            set_densem(v, i, j, result);
            set_densem(v, j, i, result);
        }
}

void convert_hashm_densem(densem& result, const sparse_hashm& source) {
    const std::int32_t n = source.n;
    // This validation pass runs before init_densem, so a bad index refuses while result is still
    // unchanged.
    detail::for_each_slot(source, [&](std::int64_t i, std::int64_t j, double) {
        if (i < 1 || i > n || j < 1 || j > n) detail::refuse("convert_hashm_densem: index out of range", i, j, n);
    });
    init_densem(result, n);
    detail::add_hash_slots(result, source);
}

void convert_ija_densem(densem& result, const sparse_ija& source) {
    compressed_to_dense(result, source, "convert_ija_densem");
}
void convert_ija8_densem(densem& result, const sparse_ija8& source) {
    compressed_to_dense(result, source, "convert_ija8_densem");
}
void convert_ija_hashm(sparse_hashm& result, const sparse_ija& source) {
    compressed_to_hash(result, source, "convert_ija_hashm");
}
void convert_ija8_hashm(sparse_hashm& result, const sparse_ija8& source) {
    compressed_to_hash(result, source, "convert_ija8_hashm");
}

void convert_densem_hashm(sparse_hashm& result, const densem& source) {
    init_hashm(result, source.n);
    // All n*n cells are scanned, so both triangles reach the hash. Exact zeros are skipped.
    for (std::int32_t i = 1; i <= source.n; ++i)
        for (std::int32_t j = 1; j <= source.n; ++j) {
            const double v = get_densem(i, j, source);
            if (v != 0.0) add_hashm(v, i, j, result);
        }
}

void convert_densem_dense_symm(dense_symm& result, const densem& source) {
    init_dense_symm(result, source.n);
    // Only the source's upper triangle is copied; its lower triangle is ignored.
    for (std::int32_t i = 1; i <= source.n; ++i)
        for (std::int32_t j = i; j <= source.n; ++j) set_dense_symm(get_densem(i, j, source), i, j, result);
}

void convert_densem_ija(sparse_ija& result, const densem& source) {
    dense_to_compressed(result, source, "convert_densem_ija");
}
void convert_densem_ija8(sparse_ija8& result, const densem& source) {
    dense_to_compressed(result, source, "convert_densem_ija8");
}

}  // namespace tallix::sparsem

// Deep copies of every form, index-width changes of compressed rows, storage
// changes of hash matrices and the constructor of the packed form.
#include <algorithm>

#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// Copies header and arrays; the row starts change width when the types differ.
template <class To, class From>
void copy_compressed(basic_ija<To>& result, const basic_ija<From>& source, bool header) {
    // Resetting first gives every field not copied below the defaults of the result's own width,
    // including the tag of that width; so a conversion leaves ncols, sorted and tag at those
    // defaults.
    detail::reset_compressed(result);
    result.n = source.n;
    // nnz is cast to the result's width; CONVERT_IJA8_IJA refuses counts at or above the 32-bit
    // limit before this narrowing.
    result.nnz = static_cast<To>(source.nnz);
    if (header) {
        result.ncols = source.ncols;
        result.sorted = source.sorted;
        result.tag = source.tag;
    }
    // inverse is copied in both header modes.
    result.inverse = source.inverse;
    // When the source holds no arrays, the result keeps the arrays left by reset_compressed.
    if (source.allocated()) {
        // assign from an iterator range converts each row start to the result's width one by one;
        // ja and a have the same type in both widths, so they are assigned directly.
        result.ia.assign(source.ia.begin(), source.ia.end());
        result.ja = source.ja;
        result.a = source.a;
    }
}

}  // namespace

// Orders above 46340 are refused before anything is allocated; refuse prints the message and the
// order, then stops.
void init_dense_symm(dense_symm& A, std::int32_t n) {
    if (n > 46340) detail::refuse("init_dense_symm: order too large for packed storage", n);
    // Packed triangle of n(n+1)/2 cells, computed in size_t; for example n = 3 gives 6 cells, and
    // n <= 0 gives 0.
    const std::size_t cells = n > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2 : 0;
    // The array is reallocated only when the order or the size differs; otherwise it is zeroed in
    // place.
    if (n != A.n || A.a.size() != cells) A.a.assign(cells, 0.0);
    else std::fill(A.a.begin(), A.a.end(), 0.0);
    A.n = n;
}

void copy_densem(densem& result, const densem& source) {
    // One pass over the elements: no zeroing before the copy.
    result.n = source.n;
    // Vector assignment makes the result's size follow the source's.
    result.a = source.a;
}

void copy_dense_symm(dense_symm& result, const dense_symm& source) {
    // init_dense_symm sizes the result to the source's cell count, so the copy writes only into
    // existing cells.
    init_dense_symm(result, source.n);
    std::copy(source.a.begin(), source.a.end(), result.a.begin());
}

void copy_hashm(sparse_hashm& result, const sparse_hashm& source) {
    // A ready table is copied as it is, but with a fresh generation stamp, so the copy never
    // matches a link record built for the source.
    if (source.status == 1) {
        result.n = source.n;
        result.hash_size = source.hash_size;
        result.filled = source.filled;
        result.storage = source.storage;
        result.status = 1;
        result.table = source.table;
        result.generation = detail::next_generation();
    } else if (source.status == 2) {
        // The table was reordered by the SOR solver: rebuild through compressed rows.
        sparse_ija rows;
        // Each compressed element is re-added with add_hashm, which grows the table as needed;
        // with no storage given, init_hashm makes the result upper-stored.
        CONVERT_HASH_IJA(rows, source);
        init_hashm(result, source.n);
        for (std::int32_t i = 1; i <= rows.n; ++i)
            for (std::int32_t p = rows.ia[i - 1]; p < rows.ia[i]; ++p) add_hashm(rows.a[p - 1], i, rows.ja[p - 1], result);
    } else {
        // A reset matrix (status 0) or any other status is refused.
        detail::refuse("sparse_hashm matrix empty");
    }
}

void HASHM_UPPER_FULL(sparse_hashm& result, const sparse_hashm& source) {
    if (source.storage != 'u') detail::refuse("HASHM_UPPER_FULL: original matrix not upper");
    init_hashm(result, source.n, std::nullopt, "f");
    // Every stored (r, c) goes in once and, off the diagonal, again at (c, r): slot (2, 5, v)
    // gives (2, 5) and (5, 2). add_hashm sums repeated keys.
    detail::for_each_slot(source, [&](std::int64_t i, std::int64_t j, double v) {
        const auto r = static_cast<std::int32_t>(i), c = static_cast<std::int32_t>(j);
        add_hashm(v, r, c, result);
        if (r < c) add_hashm(v, c, r, result);
    });
}

void HASHM_FULL_UPPER(sparse_hashm& result, const sparse_hashm& source) {
    if (source.storage != 'f') detail::refuse("HASHM_FULL_UPPER: original matrix not full storage");
    init_hashm(result, source.n, std::nullopt, "u");
    detail::for_each_slot(source, [&](std::int64_t i, std::int64_t j, double v) {
        // Only entries with j >= i are kept; values below the diagonal are not merged into their
        // mirror.
        if (j >= i) add_hashm(v, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), result);
    });
}

void copy_ija(sparse_ija& result, const sparse_ija& source) { copy_compressed(result, source, true); }
void copy_ija8(sparse_ija8& result, const sparse_ija8& source) { copy_compressed(result, source, true); }

// With header false, the result keeps the ncols, sorted and tag defaults of its own width.
void CONVERT_IJA_IJA8(sparse_ija8& result, const sparse_ija& source) { copy_compressed(result, source, false); }

void CONVERT_IJA8_IJA(sparse_ija& result, const sparse_ija8& source) {
    detail::reset_compressed(result);
    // The check comes before copy_compressed narrows nnz to 32 bits; a count equal to the 32-bit
    // maximum is refused too.
    if (source.nnz >= detail::int32_limit)
        detail::too_many_elements("CONVERT_IJA8_IJA: too many elements found in a ija8 matrix", source.nnz);
    copy_compressed(result, source, false);
}

}  // namespace tallix::sparsem

// Construction, reset and element access of the compressed, dense, packed and
// linked-list forms.
#include <algorithm>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "sparse/detail.h"

namespace tallix::sparsem {

namespace detail {

// Prints the caller's line, then the 32-bit limit (2147483647) beside the actual count, and then
// calls stop().
void too_many_elements(std::string_view first_line, std::int64_t actual) {
    print(first_line);
    print("The upper limit & actual number of elements", std::int32_t{2147483647}, actual);
    stop();
}

template <class Ptr>
void reset_compressed(basic_ija<Ptr>& A) {
    // Assigning a value-initialized object drops every array and field. The generation is taken
    // afresh after the assignment, which would otherwise leave it at its default.
    A = basic_ija<Ptr>{};
    A.generation = next_generation();
}

template <class Ptr>
void allocate_compressed(basic_ija<Ptr>& A, std::int32_t n, std::int64_t nnz) {
    // The arrays of a reset matrix hold no memory: these are fresh and read
    // zero without a fill pass (large_arrays.h), so the routine that fills
    // them is the first to touch their pages.
    A.n = n;
    // nnz is narrowed to Ptr unchecked. The 32-bit callers shown test it against int32_limit
    // before calling.
    A.nnz = static_cast<Ptr>(nnz);
    // ia holds n+1 entries, so row i spans the 1-based positions ia[i-1]..ia[i]-1. A negative n
    // still gets a one-element ia.
    A.ia.resize(static_cast<std::size_t>(std::max(n, 0)) + 1);
    A.ja.resize(static_cast<std::size_t>(nnz));
    A.a.resize(static_cast<std::size_t>(nnz));
    A.generation = next_generation();
}

// Explicit instantiations for the only two row-pointer widths built here, 32-bit and 64-bit.
template void reset_compressed(basic_ija<std::int32_t>&);
template void reset_compressed(basic_ija<std::int64_t>&);
template void allocate_compressed(basic_ija<std::int32_t>&, std::int32_t, std::int64_t);
template void allocate_compressed(basic_ija<std::int64_t>&, std::int32_t, std::int64_t);

// A function-local static returned by reference: it is set once on the first call, and any caller
// may read or overwrite it.
std::int64_t& trace_parallel_limit() {
    static std::int64_t limit = 100000000;
    return limit;
}

std::int64_t& quadr_parallel_threshold() {
    static std::int64_t threshold = 100000000;
    return threshold;
}

}  // namespace detail

namespace {

template <class Ptr>
void release_compressed(basic_ija<Ptr>& A) {
    // Only an allocated matrix is reset, so releasing an empty one leaves its generation
    // unchanged.
    if (A.allocated()) detail::reset_compressed(A);
}

template <class Ptr>
double get_compressed(std::int32_t i, std::int32_t j, const basic_ija<Ptr>& A) {
    // Linear scan of row i with 1-based positions, hence p-1. If a column occurs twice, the first
    // occurrence wins. An absent entry reads as 0.0. Neither i nor j is range-checked.
    for (Ptr p = A.ia[i - 1]; p < A.ia[i]; ++p)
        if (A.ja[p - 1] == j) return A.a[p - 1];
    return 0.0;
}

std::size_t dense_index(std::int32_t i, std::int32_t j, std::int32_t n) {
    // Column-major, 1-based. For n=3, (2,3) maps to 2*3+1 = 7.
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1);
}

std::size_t packed_index(std::int32_t i, std::int32_t j, const dense_symm& A) {
    // Only i <= j addresses the packed upper triangle. A lower index stops the program instead of
    // being mirrored.
    if (i > j) stop("Warning !!! this is an upper-triangular matrix");
    return static_cast<std::size_t>(dense_symm_position(i, j, A.n) - 1);
}

}  // namespace

void reset_ija(sparse_ija& A) { detail::reset_compressed(A); }
void reset_ija8(sparse_ija8& A) { detail::reset_compressed(A); }
void release_ija(sparse_ija& A) { release_compressed(A); }
void release_ija8(sparse_ija8& A) { release_compressed(A); }

void init_densem(densem& A, std::int32_t n) {
    // An order of zero or below gives an empty array.
    const std::size_t cells = n > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(n) : 0;
    // Storage is replaced only when the order or size differ. Otherwise it is kept and zeroed in
    // place.
    if (n != A.n || A.a.size() != cells) {
        // Fresh zeros, untouched until written (large_arrays.h).
        A.a = large_vector<double>();
        A.a.resize(cells);
    } else {
        std::fill(A.a.begin(), A.a.end(), 0.0);
    }
    A.n = n;
}

void reset_densem(densem& A) {
    A.n = 0;
    A.a = {};
}

void reset_dense_symm(dense_symm& A) {
    A.n = 0;
    A.a = {};
}

void init_ll(sparse_ll& A, std::int32_t n) {
    // The first call creates one head node per row. Later calls with the same n zero every node's
    // value and keep the list links. A different n is refused.
    if (!A.rows) {
        A.rows.emplace(static_cast<std::size_t>(std::max(n, 0)));
        A.n = n;
        return;
    }
    if (n != A.n) detail::refuse("reset in sparse_ll not yet implemented");
    for (ll_node& head : *A.rows)
        for (ll_node* node = &head; node != nullptr; node = node->next.get()) node->val = 0.0f;
}

void add_densem(double value, std::int32_t i, std::int32_t j, densem& A) { A.a[dense_index(i, j, A.n)] += value; }
void set_densem(double value, std::int32_t i, std::int32_t j, densem& A) { A.a[dense_index(i, j, A.n)] = value; }
double get_densem(std::int32_t i, std::int32_t j, const densem& A) { return A.a[dense_index(i, j, A.n)]; }

void add_dense_symm(double value, std::int32_t i, std::int32_t j, dense_symm& A) { A.a[packed_index(i, j, A)] += value; }
void set_dense_symm(double value, std::int32_t i, std::int32_t j, dense_symm& A) { A.a[packed_index(i, j, A)] = value; }
double get_dense_symm(std::int32_t i, std::int32_t j, const dense_symm& A) { return A.a[packed_index(i, j, A)]; }

// Either order is accepted, unlike packed_index, and the arithmetic is done in 64 bits. The result
// is the 1-based position in the row-wise packed upper triangle. For n=3: (1,1)=1, (1,3)=3,
// (2,2)=4, (3,3)=6.
std::int32_t dense_symm_position(std::int32_t i, std::int32_t j, std::int32_t n) {
    if (j < i) std::swap(i, j);
    const std::int64_t r = i, c = j, order = n;
    return static_cast<std::int32_t>((r - 1) * order - r * (r - 3) / 2 - r + c);
}

double get_ija(std::int32_t i, std::int32_t j, const sparse_ija& A) { return get_compressed(i, j, A); }
double get_ija8(std::int32_t i, std::int32_t j, const sparse_ija8& A) { return get_compressed(i, j, A); }

}  // namespace tallix::sparsem

// Keeping a compressed-row copy of a hash matrix current value by value, and
// the conversions to compressed rows holding both triangles.
#include <array>

#include "sparse/detail.h"
#include "sparse/sparsem_blocks.h"
#include "utilities/hashing.h"

namespace tallix::sparsem_blocks {

namespace {

// The slot of A that holds each element of C, and what it was built for.
struct link_record {
    bool built = false;
    std::vector<std::int64_t> slot;   // slot[k-1]: slot of element k of C
    std::int64_t extent = 0;          // A's filled count when built
    const sparse_hashm* hash = nullptr;
    std::uint64_t hash_generation = 0;
    const sparse_ija* rows = nullptr;
    std::uint64_t rows_generation = 0;
};

link_record g_link;

bool still_fits(const sparse_hashm& A, const sparse_ija& C) {
    return g_link.extent == A.filled && g_link.hash == &A && g_link.hash_generation == A.generation &&
           g_link.rows == &C && g_link.rows_generation == C.generation && std::int64_t{C.nnz} == g_link.extent;
}

// Find-only search for (i, j) under the module's hash mode.
std::int64_t find_for_link(sparse_hashm& A, std::int32_t i, std::int32_t j) {
    const std::array<double, 2> key = {static_cast<double>(i), static_cast<double>(j)};
    if (sparsem::current_hash_settings().hash_mode == 2) {
        std::int64_t filled = A.filled;
        return utilities::hash_search_jenkins_rvec8(key, {A.table, 3}, A.hash_size, 0, filled);
    }
    auto filled = static_cast<std::int32_t>(A.filled);
    return sparsem::hash_search_prime_ij(key, A.table, static_cast<std::int32_t>(A.hash_size), 3, 0, filled);
}

void build(sparse_hashm& A, sparse_ija& C) {
    sparsem::CONVERT_HASH_IJA(C, A);
    sparsem::convert_ija_hashm(A, C);
    g_link.slot.assign(static_cast<std::size_t>(std::max<std::int64_t>(A.filled, 0)), 0);
    for (std::int32_t i = 1; i <= C.n; ++i)
        for (std::int32_t p = C.ia[i - 1]; p < C.ia[i]; ++p) {
            const std::int64_t s = find_for_link(A, i, C.ja[p - 1]);
            if (s <= 0 || p > static_cast<std::int64_t>(g_link.slot.size()))
                sparsem::detail::refuse("link_hash_ija: hash conversion problem");
            g_link.slot[p - 1] = s;
        }
    g_link.built = true;
    g_link.extent = A.filled;
    g_link.hash = &A;
    g_link.hash_generation = A.generation;
    g_link.rows = &C;
    g_link.rows_generation = C.generation;
}

}  // namespace

void link_hash_ija(sparse_hashm& A, sparse_ija& C) {
    if (g_link.built && !still_fits(A, C)) {
        print(" link_hash_ija: reinitialized");
        g_link = link_record{};
    }
    if (!g_link.built) {
        build(A, C);
        return;
    }
    for (std::size_t k = 0; k < g_link.slot.size(); ++k) C.a[k] = sparsem::detail::slot_value(A, g_link.slot[k]);
}

void reset_link_hash_ija() { g_link = link_record{}; }

void CONVERT_HASH_IJA_FULL(sparse_ija& C, const sparse_hashm& A) {
    sparsem::reset_ija(C);
    sparsem::CONVERT_HASH_IJA_GENERAL(C, A, 1);
}

void CONVERT_HASH_IJA_FULL8(sparse_ija8& C8, const sparse_hashm& A) {
    sparsem::reset_ija8(C8);
    sparsem::CONVERT_HASH_IJA_GENERAL8(C8, A, 1);
}

}  // namespace tallix::sparsem_blocks

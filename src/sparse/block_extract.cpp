// Square blocks with a stride cut out of every form: rows i1, i1+step, .. i2
// by columns j1, j1+step, .. j2, renumbered from 1.
#include <algorithm>
#include <cmath>

#include "sparse/detail.h"

namespace tallix::sparsem {

namespace {

// The block's grid: source index s maps to block index (s - first)/step + 1
// when it lies in first..last on the step grid.
struct grid {
    // Inclusive bounds of one side of the block in source indices; step is at least 1, which
    // block_order enforces.
    std::int32_t first, last, step;
    // Returns 0 for a source index off the block; for example, with first 2, last 10 and step 3, s
    // = 8 maps to 6/3 + 1 = 3, while s = 7 maps to 0.
    std::int32_t map(std::int64_t s) const {
        if (s < first || s > last || (s - first) % step != 0) return 0;
        return static_cast<std::int32_t>((s - first) / step + 1);
    }
    // Inverse of map: with first 2 and step 3, k = 3 gives 2 + 2·3 = 8.
    std::int64_t source(std::int64_t k) const { return first + (k - 1) * std::int64_t{step}; }
};

// Common checks; returns the block's order g (0 or less for an empty block).
std::int32_t block_order(std::string_view routine, std::int32_t i1, std::int32_t i2, std::int32_t j1,
                         std::int32_t j2, std::int32_t step) {
    // Row and column spans must be equal so the block is square; a step below 1 is refused, which
    // also keeps map from dividing by zero. The order counts grid points: i1 = 2, i2 = 10 and step
    // 3 give 8/3 + 1 = 3.
    if (std::int64_t{i2} - i1 != std::int64_t{j2} - j1) detail::refuse(std::string(routine) + ": matrix not square");
    if (step < 1) detail::refuse(std::string(routine) + ": invalid step", step);
    return (i2 - i1) / step + 1;
}

// Rows and columns of a block read from arrays must lie within 1..n.
void check_inside(std::string_view routine, std::int32_t g, const grid& rows, const grid& cols, std::int32_t n) {
    // Since the grid is increasing, checking its first and last points bounds every point.
    if (g < 1) return;
    const auto ends = {rows.source(1), rows.source(g), cols.source(1), cols.source(g)};
    if (std::min(ends) < 1 || std::max(ends) > n) detail::refuse(std::string(routine) + ": block outside the matrix");
}

template <class Ptr>
basic_ija<Ptr> block_compressed(const basic_ija<Ptr>& A, std::int32_t i1, std::int32_t i2, std::int32_t j1,
                                std::int32_t j2, std::int32_t step) {
    const std::int32_t g = block_order("BLOCK_IJA", i1, i2, j1, j2, step);
    const grid rows{i1, i2, step}, cols{j1, j2, step};
    check_inside("BLOCK_IJA", g, rows, cols, A.n);
    const auto order = static_cast<std::size_t>(std::max(g, 0));
    // The first pass counts each block row's entries to size B; the second pass fills it.
    std::vector<Ptr> counter(order, Ptr{0});
    std::int64_t nnz = 0;
    for (std::int32_t r = 1; r <= g; ++r) {
        const std::int64_t s = rows.source(r);
        for (Ptr p = A.ia[s - 1]; p < A.ia[s]; ++p)
            if (cols.map(A.ja[p - 1]) > 0) {
                ++counter[r - 1];
                ++nnz;
            }
    }
    // With 32-bit pointers, the entry count must stay below the int32 limit.
    if (sizeof(Ptr) == 4 && nnz >= detail::int32_limit)
        detail::too_many_elements("BLOCK_IJA: too many elements found in a ija matrix", nnz);

    basic_ija<Ptr> B;
    detail::allocate_compressed(B, std::max(g, 0), nnz);
    B.n = g;
    // Pointers are 1-based: B.ia[r] is the first slot of row r + 1, so row r spans B.ia[r-1] ..
    // B.ia[r]-1.
    B.ia[0] = 1;
    for (std::int32_t r = 1; r <= g; ++r) B.ia[r] = B.ia[r - 1] + counter[r - 1];
    for (std::int32_t r = 1; r <= g; ++r) {
        const std::int64_t s = rows.source(r);
        // Entries keep the order they have in A's source row, renumbered by cols.map.
        Ptr next = B.ia[r - 1];
        for (Ptr p = A.ia[s - 1]; p < A.ia[s]; ++p) {
            const std::int32_t c = cols.map(A.ja[p - 1]);
            if (c == 0) continue;
            B.ja[next - 1] = c;
            B.a[next - 1] = A.a[p - 1];
            ++next;
        }
    }
    return B;
}

}  // namespace

densem BLOCK_DENSEM(const densem& A, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                    std::int32_t step) {
    const std::int32_t g = block_order("BLOCK_DENSEM", i1, i2, j1, j2, step);
    const grid rows{i1, i2, step}, cols{j1, j2, step};
    check_inside("BLOCK_DENSEM", g, rows, cols, A.n);
    densem B;
    init_densem(B, g);
    // Copies element by element through the grid; this dense form checks its bounds first, like
    // the compressed form.
    for (std::int32_t c = 1; c <= g; ++c)
        for (std::int32_t r = 1; r <= g; ++r)
            set_densem(get_densem(static_cast<std::int32_t>(rows.source(r)), static_cast<std::int32_t>(cols.source(c)), A),
                       r, c, B);
    return B;
}

sparse_hashm BLOCK_HASHM(const sparse_hashm& A, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                         std::int32_t step) {
    const std::int32_t g = block_order("BLOCK_HASHM", i1, i2, j1, j2, step);
    const grid rows{i1, i2, step}, cols{j1, j2, step};
    sparse_hashm B;
    // The new block keeps A's storage character.
    init_hashm(B, g, std::nullopt, std::string_view(&A.storage, 1));
    // No bounds check is needed here, because every stored slot is visited and those off the grid
    // map to 0 and are dropped.
    detail::for_each_slot(A, [&](std::int64_t s, std::int64_t t, double v) {
        const std::int32_t r = rows.map(s), c = cols.map(t);
        if (r > 0 && c > 0) add_hashm(v, r, c, B);
    });
    return B;
}

sparse_ija BLOCK_IJA(const sparse_ija& A, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                     std::int32_t step) {
    return block_compressed(A, i1, i2, j1, j2, step);
}

sparse_ija8 BLOCK_IJA8(const sparse_ija8& A, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                       std::int32_t step) {
    return block_compressed(A, i1, i2, j1, j2, step);
}

// |x - y| over the larger magnitude, so the result lies in 0..2: x = 2, y = 1 gives 0.5, and x =
// 1, y = -1 gives 2.
double relative_difference(double x, double y) {
    const double d = std::max(std::abs(x), std::abs(y));
    // Both zero counts as equal, which avoids 0/0.
    if (d == 0.0) return 0.0;
    return std::abs(x - y) / d;
}

}  // namespace tallix::sparsem

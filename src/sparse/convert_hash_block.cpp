// A rectangular block of an upper-stored hash matrix as compressed rows with
// block-local numbering.
#include <algorithm>

#include "platform/text.h"
#include "sparse/detail.h"

namespace tallix::sparsem {

void CONVERT_HASH_IJA_BLOCK(sparse_ija& result, const sparse_hashm& A, std::int32_t ifst, std::int32_t ilst,
                            std::int32_t jfst, std::int32_t jlst, std::optional<std::string_view> label) {
    // Only upper-stored hash matrices are accepted.
    if (A.storage == 'f') detail::refuse("CONVERT_HASH_IJA_BLOCK: not yet implemented for full-stored matrix");
    if (A.filled > detail::int32_limit)
        detail::too_many_elements("CONVERT_HASH_IJA_BLOCK: too many elements found in a hash matrix", A.filled);

    const std::int32_t n = A.n;
    // Sizes are computed in 64 bits so ilst-ifst+1 cannot overflow. An empty or reversed range
    // gives a size below 1 and fails the check.
    const std::int64_t nrows = std::int64_t{ilst} - ifst + 1, ncols = std::int64_t{jlst} - jfst + 1;
    if (!(ifst >= 1 && jfst >= 1 && ilst <= n && jlst <= n && nrows >= 1 && nrows <= n && ncols >= 1 &&
          ncols <= n)) {
        if (label) print(trim_right(*label));
        print("CONVERT_HASH_IJA_BLOCK: abnormal range specified");
        print("nrows=", static_cast<std::int32_t>(nrows), "; ncols=", static_cast<std::int32_t>(ncols), "; n=", n);
        print("ifst,ilst=", ifst, ilst);
        print("jfst,jlst=", jfst, jlst);
        stop();
    }
    const bool diagonal = ifst == jfst && ilst == jlst;

    // Slots of the block: rows ifst..ilst, columns jfst..jlst. A diagonal
    // block places its diagonal at the row start and j > i behind it; any
    // other block places only j > i.
    std::vector<std::int32_t> counter(static_cast<std::size_t>(n), 0);
    std::int64_t placed = 0;
    // The first pass counts, per global row, the strictly upper entries inside the block. Slots
    // whose row truncates to zero or below are empty. Indices are checked against the whole
    // matrix, even outside the block.
    for (std::int64_t k = 1; k <= A.hash_size; ++k) {
        const std::int64_t i = detail::trunc_index(detail::slot_row(A, k));
        if (i <= 0) continue;
        const std::int64_t j = detail::trunc_index(detail::slot_col(A, k));
        if (i > n || j < 1 || j > n)
            detail::refuse("CONVERT_HASH_IJA_BLOCK: index out of range", i, j, n);
        // Entries with j <= i are never counted. In a diagonal block the diagonal has its reserved
        // slot; in other blocks such entries are dropped.
        if (i < ifst || i > ilst || j < jfst || j > jlst || j <= i) continue;
        ++counter[i - 1];
        ++placed;
    }
    // A diagonal block reserves nrows diagonal positions. For example, a 3x3 diagonal block with
    // two upper entries in row 1 gives nnz=5 and ia = 1,4,5,6.
    const std::int64_t nnz = (diagonal ? nrows : 0) + placed;
    if (nnz >= detail::int32_limit)
        detail::too_many_elements("CONVERT_HASH_IJA_BLOCK: too many elements found in a hash matrix", nnz);

    detail::reset_compressed(result);
    detail::allocate_compressed(result, static_cast<std::int32_t>(nrows), nnz);
    // A diagonal block keeps ncols at 0, the square marker that check_compressed_source accepts.
    if (!diagonal) result.ncols = static_cast<std::int32_t>(ncols);
    result.ia[0] = 1;
    for (std::int32_t r = 1; r <= nrows; ++r) {
        const std::int32_t i = ifst + r - 1;
        if (diagonal) result.ja[result.ia[r - 1] - 1] = r;
        result.ia[r] = result.ia[r - 1] + counter[i - 1] + (diagonal ? 1 : 0);
    }
    // counter is reused as each row's next offset; starting at 1 skips the reserved diagonal.
    std::fill(counter.begin(), counter.end(), diagonal ? 1 : 0);
    for (std::int64_t k = 1; k <= A.hash_size; ++k) {
        const std::int64_t i = detail::trunc_index(detail::slot_row(A, k));
        if (i <= 0) continue;
        const std::int64_t j = detail::trunc_index(detail::slot_col(A, k));
        if (i < ifst || i > ilst || j < jfst || j > jlst) continue;
        const std::int64_t r = i - ifst + 1;
        const double v = detail::slot_value(A, k);
        // A lower entry matches neither branch and is not placed. A reserved diagonal with no
        // stored slot keeps the value the allocation left.
        if (diagonal && i == j) {
            result.a[result.ia[r - 1] - 1] = v;
        } else if (i < j) {
            const std::int32_t p = result.ia[r - 1] + counter[i - 1]++;
            // Columns are renumbered block-locally. Within a row, entries follow hash-slot order,
            // not ascending column.
            result.ja[p - 1] = static_cast<std::int32_t>(j - jfst + 1);
            result.a[p - 1] = v;
        }
    }
}

}  // namespace tallix::sparsem

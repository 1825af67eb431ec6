// The column-form steps of a supernode update: DAXPY updates into each
// storage form of the target, the update-list walk and the relative-index
// look-ups.
#include "supernodal_variants/column_updates.h"

#include <algorithm>

#include "dense/blas_lapack.h"
#include "platform/stop.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {
namespace {

// The updater's value in remaining row k (from 0), column 0; column j at + j * m_F.
const double* updater_row(std::span<const double> ELNZ, std::int64_t start, std::int32_t k) {
    // Start is 1-based, so start - 1 is the first remaining row of column 0 counted from 0, and k
    // steps k rows further down. For example, start = 5 and k = 2 give offset 6.
    return ELNZ.data() + (start - 1) + k;
}

// scatter(0 .. len-1) += L(k + t, j) * L(k, j) summed over the columns j of F.
void sum_updater_columns(std::int32_t len, std::int32_t u, const double* Fk, std::int32_t m_F, double* scatter,
                         axpy_fn axpy) {
    // Each pass adds F's column j, from row k on, scaled by its own first word L(k, j). The
    // scatter column is never cleared here, so callers must pass it zeroed and clear it after use.
    for (std::int32_t j = 0; j < u; ++j) {
        // The product is formed in 64 bits, so j * m_F cannot overflow a 32-bit int.
        const double* col = Fk + std::int64_t{j} * m_F;
        axpy(len, col[0], col, scatter);
    }
}

}  // namespace

void package_daxpy(std::int32_t n, double a, const double* x, double* y) {
    // For n <= 0 the loop does nothing.
    for (std::int32_t k = 0; k < n; ++k) y[k] += a * x[k];
}

void library_daxpy(std::int32_t n, double a, const double* x, double* y) {
    // The Fortran DAXPY takes every argument by address, so the unit increment needs a named
    // local.
    const std::int32_t one = 1;
    daxpy_(&n, &a, x, &one, y, &one);
}

void update_contiguous_panel(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                             std::int32_t m_F, std::span<const double> ELNZ, std::span<double> block, std::int32_t np,
                             std::int32_t d, std::span<const std::int32_t> gathered, axpy_fn axpy) {
    for (std::int32_t k = 0; k < i; ++k) {
        // The column is counted from the last row of J. For example, w = 4 and q_k = 1 give c = 2.
        const std::int64_t c = w - 1 - gathered[k];
        double* diagonal = block.data() + sx2::panel_offset(c, c, np, d);
        const double* Fk = updater_row(ELNZ, start, k);
        for (std::int32_t j = 0; j < u; ++j) {
            const double* col = Fk + std::int64_t{j} * m_F;
            // The r - k words run from c's diagonal straight down, so F's rows k .. r-1 must be
            // consecutive target rows, which is the contiguous case. The negated multiplier turns
            // the DAXPY into a subtraction.
            axpy(r - k, -col[0], col, diagonal);
        }
    }
}

void update_contiguous_indexed(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                               std::int32_t m_F, std::span<const std::int32_t> diagpos, std::span<const double> ELNZ,
                               std::span<double> block, std::span<const std::int32_t> gathered, axpy_fn axpy) {
    for (std::int32_t k = 0; k < i; ++k) {
        // w - 1 - q_k is the 0-based column, so diagpos holds that column's 1-based diagonal
        // position, and the - 1 makes it 0-based.
        double* diagonal = block.data() + diagpos[w - 1 - gathered[k]] - 1;
        const double* Fk = updater_row(ELNZ, start, k);
        for (std::int32_t j = 0; j < u; ++j) {
            const double* col = Fk + std::int64_t{j} * m_F;
            axpy(r - k, -col[0], col, diagonal);
        }
    }
}

void update_contiguous_packed(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t m_F,
                              double alpha, std::span<const double> ELNZ, std::span<double> target, std::int32_t h0,
                              std::span<double> scatter, axpy_fn axpy) {
    // p is the 0-based start of target column k. Column k takes h0 - k words, so with h0 = 5 the
    // columns start at 0, 5, 9 and 12.
    std::int64_t p = 0;
    for (std::int32_t k = 0; k < i; ++k) {
        // The columns are summed unscaled first, so alpha is applied once per target column rather
        // than once per column of F.
        sum_updater_columns(r - k, u, updater_row(ELNZ, start, k), m_F, scatter.data(), axpy);
        axpy(r - k, alpha, scatter.data(), target.data() + p);
        // Only the r - k words just used are cleared, which returns the whole scatter column to
        // zero for the next k.
        std::fill_n(scatter.begin(), r - k, 0.0);
        p += h0 - k;
    }
}

void update_contiguous_columns(std::int32_t first, std::int32_t src, std::int32_t r, std::int32_t u, std::int32_t i,
                               std::span<const std::int32_t> diagpos, std::span<double> values,
                               std::span<const std::int32_t> lengths, axpy_fn axpy) {
    for (std::int32_t k = 1; k <= i; ++k) {
        const std::int32_t len = r - k + 1;
        // Target k (from 1) is column first + k - 1, whose diagpos entry sits at 0-based index
        // first + k - 2.
        double* target = values.data() + diagpos[first + k - 2] - 1;
        for (std::int32_t col = src; col < src + u; ++col) {
            // This is the 1-based start of the last len values of the source column. For example,
            // diagpos = 10, lengths = 6 and len = 4 give position 12, which is index 11.
            const double* x = values.data() + (diagpos[col - 1] + lengths[col - 1] - len) - 1;
            axpy(len, -x[0], x, target);
        }
    }
}

void gather_relative_indices(std::int64_t start, std::int32_t count, std::span<const std::int32_t> BSUB,
                             std::span<const std::int32_t> relative_index, std::span<std::int32_t> gathered) {
    // Both start and the row numbers are 1-based, hence the two - 1 shifts.
    for (std::int32_t t = 0; t < count; ++t) gathered[t] = relative_index[BSUB[start - 1 + t] - 1];
}

void advance_update_list(std::int32_t J, std::span<std::int32_t> link, std::span<std::int32_t> remaining,
                         std::int32_t& count, std::span<std::int32_t> updaters, std::span<std::int32_t> remaining_after,
                         std::span<const std::int32_t> sol2snode, std::span<const std::int64_t> XBSUB,
                         std::span<const std::int32_t> BSUB, std::int32_t last_column) {
    count = 0;
    // link[J - 1] heads J's list. Any value below 1 ends the walk, including an empty list.
    std::int32_t K = link[J - 1];
    while (K >= 1) {
        updaters[count++] = K;
        const std::int32_t rem = remaining[K - 1];
        // XBSUB[K] is where the subscripts of supernode K + 1 begin. Stepping back rem words gives
        // the first remaining row of K.
        const std::int64_t from = XBSUB[K] - rem - 1;  // first remaining row, 0-based in BSUB
        std::int32_t used = 0;
        while (used < rem && BSUB[from + used] <= last_column) ++used;
        // The successor is saved before K is relinked, because relinking overwrites link[K - 1].
        const std::int32_t next = link[K - 1];
        if (used < rem) {
            const std::int32_t K2 = sol2snode[BSUB[from + used] - 1];
            // K is pushed onto the head of the list of K2, the supernode that owns its first row
            // past last_column.
            link[K - 1] = link[K2 - 1];
            link[K2 - 1] = K;
        }
        // The value is clamped at 0, so a negative rem is stored as 0.
        remaining[K - 1] = std::max(0, rem - used);
        // This matches updaters[count - 1], so both arrays stay in list order.
        remaining_after[count - 1] = remaining[K - 1];
        K = next;
    }
}

std::int32_t find_relative_indices(std::int32_t n, std::span<const std::int32_t> rows, std::int32_t first,
                                   std::int32_t w, std::int32_t m, std::span<const std::int32_t> list,
                                   std::span<std::int32_t> ridx) {
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t row = rows[k];
        // Rows inside the columns first .. first + w - 1 get their place among those columns. For
        // example, first = 10 and w = 3 map row 11 to 2.
        if (row >= first && row <= first + w - 1) {
            ridx[k] = row - first + 1;
        } else if (m >= 1) {
            const auto at = std::find(list.begin(), list.begin() + m, row);
            // The 1-based position of the failing row is returned. Entries before it have already
            // been written.
            if (at == list.begin() + m) return k + 1;
            // Places in the list follow the w column positions. For example, w = 3 and a match at
            // list[1] give 5.
            ridx[k] = w + static_cast<std::int32_t>(at - list.begin()) + 1;
        }
    }
    return 0;
}

void set_relative_indices(std::int32_t n, std::span<const std::int32_t> rows, std::int32_t m,
                          std::span<const std::int32_t> list, std::span<std::int32_t> ridx) {
    // With first = 1 and w = 0 the column range is empty, so every row goes through the list
    // search and ridx is its 1-based place in the list.
    if (find_relative_indices(n, rows, 1, 0, m, list, ridx) != 0)
        stop("ERROR: set_relative_indices() ridx is not determined.");
}

void set_relative_indices1(std::int32_t n, std::span<const std::int32_t> rows, std::int32_t first, std::int32_t w,
                           std::int32_t m, std::span<const std::int32_t> list, std::span<std::int32_t> ridx) {
    if (find_relative_indices(n, rows, first, w, m, list, ridx) != 0)
        stop("ERROR: set_relative_indices1() ridx is not determined.");
}

void scatter_update_to_panel(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                             std::int32_t m_F, std::span<const double> ELNZ, std::span<double> block, std::int32_t np,
                             std::int32_t d, std::span<const std::int32_t> gathered, std::span<double> scatter,
                             axpy_fn axpy) {
    for (std::int32_t k = 0; k < i; ++k) {
        const std::int64_t c = w - 1 - gathered[k];
        sum_updater_columns(r - k, u, updater_row(ELNZ, start, k), m_F, scatter.data(), axpy);
        // Each row t lands in target row w - 1 - q_t of column c. Panel storage is not contiguous
        // down a column, so every element needs its own panel_offset.
        for (std::int32_t t = k; t < r; ++t) block[sx2::panel_offset(w - 1 - gathered[t], c, np, d)] -= scatter[t - k];
        std::fill_n(scatter.begin(), r - k, 0.0);
    }
}

void gather_update_panel(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                         std::int32_t m_F, std::span<const std::int32_t> diagpos, std::span<const double> ELNZ,
                         std::span<double> block, std::span<const std::int32_t> gathered, std::span<double> scatter,
                         axpy_fn axpy) {
    for (std::int32_t k = 0; k < i; ++k) {
        // diagpos[w - q_k - 1] is the diagonal of column c = w - 1 - q_k. The - 1 makes it
        // 0-based.
        const std::int64_t diagonal = diagpos[w - gathered[k] - 1] - 1;  // column w - q_k (1-based)
        sum_updater_columns(r - k, u, updater_row(ELNZ, start, k), m_F, scatter.data(), axpy);
        // Row w - 1 - q_t lies q_k - q_t below the diagonal. For example, q_k = 3 and q_t = 1 put
        // it two words below.
        for (std::int32_t t = k; t < r; ++t) block[diagonal + gathered[k] - gathered[t]] -= scatter[t - k];
        std::fill_n(scatter.begin(), r - k, 0.0);
    }
}

void gather_update_packed(std::int32_t r, std::int32_t u, std::int32_t i, std::int64_t start, std::int32_t w,
                          std::int32_t m, std::int32_t m_F, std::span<const double> ELNZ, std::span<double> trapezoid,
                          std::span<const std::int32_t> gathered, std::span<double> scatter, axpy_fn axpy) {
    const std::int64_t h = std::int64_t{w} + m;
    for (std::int32_t k = 0; k < i; ++k) {
        const std::int64_t c = h - 1 - gathered[k];
        // For example, h = 5 gives e(0) = 5 and e(1) = 9, so column 1 fills words 5 to 8.
        const std::int64_t end = (c + 1) * (2 * h - c) / 2;
        sum_updater_columns(r - k, u, updater_row(ELNZ, start, k), m_F, scatter.data(), axpy);
        // The words are added here, not subtracted. subtract_packed_update later removes the
        // accumulated sum from the block.
        for (std::int32_t t = k; t < r; ++t) trapezoid[end - 1 - gathered[t]] += scatter[t - k];
        std::fill_n(scatter.begin(), r - k, 0.0);
    }
}

void subtract_packed_update(std::int32_t w, std::int32_t m, std::span<double> block, std::span<double> trapezoid) {
    const std::int64_t h = std::int64_t{w} + m;
    for (std::int64_t c = 0; c < w; ++c) {
        // This is the 0-based start of trapezoid column c, which equals e(c - 1). For example, h =
        // 5 and c = 1 give 5.
        const std::int64_t from = c * (2 * h - c + 1) / 2;
        for (std::int64_t t = 0; t < w - c; ++t) {
            // The block's w x w diagonal part is column-major, so element (c + t, c) is at c * w +
            // c + t. Only rows c .. w-1 are touched.
            block[c * w + c + t] -= trapezoid[from + t];
            // The trapezoid is cleared as it is read, so it is zero again for the next
            // accumulation.
            trapezoid[from + t] = 0.0;
        }
    }
    if (m <= 0) return;
    for (std::int64_t c = 0; c < w; ++c) {
        // Within each trapezoid column, the off-diagonal rows follow the w - c diagonal-block
        // words.
        const std::int64_t from = c * (2 * h - c + 1) / 2 + (w - c);
        for (std::int64_t t = 0; t < m; ++t) {
            // The m off-diagonal rows are stored after the w * w square as an m-row column-major
            // block.
            block[std::int64_t{w} * w + c * m + t] -= trapezoid[from + t];
            trapezoid[from + t] = 0.0;
        }
    }
}

}  // namespace tallix::kivrapak

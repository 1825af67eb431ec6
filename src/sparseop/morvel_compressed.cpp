// The compact package's factor storage with compressed row subscripts
// (Sherman 1975; George and Liu 1981): the symbolic factorisation, which
// lets columns whose rows are the tail of a stored run share it, and a
// left-looking numeric factorisation in single precision on that structure.
#include <cmath>

#include "sparseop/morvel_detail.h"
#include "supernodal/one_based.h"

namespace tallix::sparseop::morvel_detail {

using kivrapak::detail::one_based;
using kivrapak::detail::view;

// Works column by column in elimination order k: k's rows gather in an ascending list threaded
// through reach_link from k and ended by n+1, taken from the matrix and from the tails of the
// earlier columns whose first row is k. merge_link(k) heads that chain of earlier columns until k
// is itself linked into a later chain, and col_mark records which stored run a column's rows came
// from.
void morvel_symbolic_fact(std::int32_t n, std::span<const std::int32_t> adj_ptr_s,
                          std::span<const std::int32_t> adj_list_s, std::span<const std::int32_t> perm_s,
                          std::span<const std::int32_t> iperm_s, std::span<std::int64_t> lnz_ptr_s,
                          std::int64_t& lnz_count, std::span<std::int64_t> row_sub_ptr_s,
                          std::span<std::int32_t> row_sub_s, std::int64_t& row_sub_cap,
                          std::span<std::int32_t> reach_link_s, std::span<std::int32_t> merge_link_s,
                          std::span<std::int32_t> col_mark_s, std::int32_t& fact_flag) {
    const auto adj_ptr = view(adj_ptr_s);
    const auto adj_list = view(adj_list_s);
    const auto perm = view(perm_s);
    const auto iperm = view(iperm_s);
    const auto lnz_ptr = view(lnz_ptr_s);
    const auto row_sub_ptr = view(row_sub_ptr_s);
    const auto row_sub = view(row_sub_s);
    const auto reach_link = view(reach_link_s);
    const auto merge_link = view(merge_link_s);
    const auto col_mark = view(col_mark_s);
    const std::int32_t end_mark = n + 1;

    lnz_ptr(1) = 1;
    for (std::int32_t k = 1; k <= n; ++k) merge_link(k) = col_mark(k) = 0;
    std::int64_t first = 1, last = 0;  // the last stored run of row_sub
    for (std::int32_t k = 1; k <= n; ++k) {
        // a.
        std::int64_t count = 0;
        const std::int32_t m = merge_link(k);
        // k takes the run mark of its first updating column m; a matrix row whose mark differs
        // from it sets changed.
        col_mark(k) = m != 0 ? col_mark(m) : k;
        // The candidate start is the end of the stored runs. A column left with no rows keeps it,
        // which is why row_sub_ptr(n) ends as the last position used.
        row_sub_ptr(k) = last;
        bool changed = false;
        const std::int32_t node = perm(k);
        if (adj_ptr(node + 1) > adj_ptr(node)) {
            // c. k's rows from the matrix, in a sorted linked list ended by n+1.
            reach_link(k) = end_mark;
            for (std::int32_t p = adj_ptr(node); p < adj_ptr(node + 1); ++p) {
                const std::int32_t r = iperm(adj_list(p));
                if (r <= k) continue;
                std::int32_t at = k;
                while (reach_link(at) <= r) at = reach_link(at);
                reach_link(r) = reach_link(at);
                reach_link(at) = r;
                ++count;
                if (col_mark(r) != col_mark(k)) changed = true;
            }
            // With no new row and m the only column updating k (m ends the chain), k's rows are
            // m's rows after its first, which is k. For m with rows k, 7, 9, column k shares the
            // stored 7, 9 with count 2, and nothing is stored.
            if (!changed && m != 0 && merge_link(m) == 0) {
                // d. The rows of column m without its first.
                row_sub_ptr(k) = row_sub_ptr(m) + 1;
                count = lnz_ptr(m + 1) - lnz_ptr(m) - 1;
            } else {
                // e. Merge the tails of the columns that update k.
                std::int64_t longest = 0;
                // Every updating column i lists k first, so its len rows after that are merged;
                // the longest such tail becomes the candidate to share.
                for (std::int32_t i = m; i != 0; i = merge_link(i)) {
                    const std::int64_t len = lnz_ptr(i + 1) - lnz_ptr(i) - 1;
                    const std::int64_t from = row_sub_ptr(i) + 1;
                    if (len > longest) {
                        longest = len;
                        row_sub_ptr(k) = from;
                    }
                    // The cursor restarts at k for each column and only moves forward, as both the
                    // tail and the list ascend; rows already listed are skipped, so count is the
                    // size of the union.
                    std::int32_t at = k;
                    for (std::int64_t q = from; q < from + len; ++q) {
                        const std::int32_t r = row_sub(q);
                        while (reach_link(at) < r) at = reach_link(at);
                        if (reach_link(at) == r) continue;
                        reach_link(r) = reach_link(at);
                        reach_link(at) = r;
                        at = r;
                        ++count;
                    }
                }
                // The union contains the longest tail, so equal sizes mean k's rows are exactly
                // that tail, and the pointer set in the loop stays.
                if (count != longest) {
                    // f. Reuse the end of the last stored run when k's rows
                    // match it from some position on; otherwise store them.
                    bool stored = false;
                    if (last >= first) {
                        const std::int32_t r = reach_link(k);
                        std::int64_t p = first;
                        while (p <= last && row_sub(p) < r) ++p;
                        if (p <= last && row_sub(p) == r) {
                            const std::int64_t start = p;
                            row_sub_ptr(k) = start;
                            for (std::int32_t q = r;;) {
                                q = reach_link(q);
                                ++p;
                                if (q == end_mark) {
                                    stored = true;
                                    break;
                                }
                                // The run ended while the list still matched. last moves back to
                                // start-1 so k is stored from start, rewriting the matched
                                // positions with the same rows; earlier columns pointing there
                                // stay valid.
                                if (p > last) {
                                    last = start - 1;
                                    break;
                                }
                                if (row_sub(p) != q) break;
                            }
                        }
                    }
                    if (!stored) {
                        first = last + 1;
                        last += count;
                        // fact_flag 1 leaves the outputs partly written.
                        if (last > row_sub_cap) {
                            fact_flag = 1;
                            return;
                        }
                        std::int64_t q = first;
                        for (std::int32_t r = reach_link(k); r != end_mark; r = reach_link(r)) {
                            row_sub(q++) = r;
                            col_mark(r) = k;
                        }
                        row_sub_ptr(k) = first;
                        col_mark(k) = k;
                    }
                }
            }
            // g. Columns with two or more rows join the chain of their first row.
            if (count > 1) {
                // Only a column with a row after its first has a tail to pass on. It joins the
                // chain headed at merge_link(r) of its first row r, which is read when column r is
                // reached, since r > k.
                const std::int32_t r = row_sub(row_sub_ptr(k));
                merge_link(k) = merge_link(r);
                merge_link(r) = k;
            }
        }
        // h.
        lnz_ptr(k + 1) = lnz_ptr(k) + count;
    }
    // No column with two rows can have n as its first row, so column n always has count 0. Thus
    // lnz_ptr(n) - 1 is the total, and row_sub_ptr(n) is the last position used.
    lnz_count = n >= 1 ? lnz_ptr(n) - 1 : 0;
    row_sub_cap = n >= 1 ? row_sub_ptr(n) : 0;
    if (n >= 1) row_sub_ptr(n + 1) = row_sub_ptr(n);
    fact_flag = 0;
}

// Left-looking: when column j is reached, each earlier column k with an entry in row j sits in the
// list headed at col_link(j), with col_first(k) at that entry. k adds its square to s and its
// products below to temp, then moves to the list of its next row. diag ends as L's diagonal, the
// square roots of the pivots.
void morvel_numeric_fact_r4(std::int32_t n, std::span<const std::int64_t> lnz_ptr_s, std::span<float> lnz_s,
                            std::span<const std::int64_t> row_sub_ptr_s, std::span<const std::int32_t> row_sub_s,
                            std::span<float> diag_s, std::span<std::int32_t> col_link_s,
                            std::span<std::int64_t> col_first_s, std::span<float> temp_s, std::int32_t& fact_flag) {
    const auto lnz_ptr = view(lnz_ptr_s);
    const auto lnz = view(lnz_s);
    const auto row_sub_ptr = view(row_sub_ptr_s);
    const auto row_sub = view(row_sub_s);
    const auto diag = view(diag_s);
    const auto col_link = view(col_link_s);
    const auto col_first = view(col_first_s);
    const auto temp = view(temp_s);
    // Row of the entry at lnz position q of column k.
    auto row_of = [&](std::int32_t k, std::int64_t q) { return row_sub(row_sub_ptr(k) + (q - lnz_ptr(k))); };
    // Pushes column k on the front of row's list, overwriting col_link(k), which is why the walk
    // reads next first.
    auto link_onto = [&](std::int32_t k, std::int32_t row) {
        col_link(k) = col_link(row);
        col_link(row) = k;
    };

    for (std::int32_t j = 1; j <= n; ++j) {
        col_link(j) = 0;
        temp(j) = 0.0f;
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        float s = 0.0f;
        for (std::int32_t k = col_link(j); k != 0;) {
            const std::int32_t next = col_link(k);
            const std::int64_t p = col_first(k);
            const float v = lnz(p);
            s += v * v;
            const std::int64_t end = lnz_ptr(k + 1);
            if (p + 1 < end) {
                col_first(k) = p + 1;
                link_onto(k, row_of(k, p + 1));
                // temp(row) gathers the sum over k of L(row, k) L(j, k).
                for (std::int64_t q = p + 1; q < end; ++q) temp(row_of(k, q)) += lnz(q) * v;
            }
            k = next;
        }
        // Example: diag(j) 5 and one updating entry 2 give s 4, d 1 and diag(j) 1.
        const float d = diag(j) - s;
        // On return, lnz and diag hold L for the columns before j and the input from j on.
        if (d <= 0.0f) {
            fact_flag = 1;
            return;
        }
        diag(j) = std::sqrt(d);
        if (lnz_ptr(j + 1) > lnz_ptr(j)) {
            col_first(j) = lnz_ptr(j);
            link_onto(j, row_of(j, lnz_ptr(j)));
            for (std::int64_t q = lnz_ptr(j); q < lnz_ptr(j + 1); ++q) {
                const std::int32_t row = row_of(j, q);
                lnz(q) = (lnz(q) - temp(row)) / diag(j);
                // Cleared so the next column starts from zeros.
                temp(row) = 0.0f;
            }
        }
    }
}

}  // namespace tallix::sparseop::morvel_detail

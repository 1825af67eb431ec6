// Sparse inverse of the compact package: the elements of the inverse on the
// pattern of the factor (Takahashi, Fagan and Chin 1973), computed from the
// last row of U to the first, then written at the positions of the input
// matrix. Task 61 works in place in the factor and leaves the input's rows
// and columns as they were; task 60 keeps the factor and returns a full
// symmetric matrix.
//
// With P A P' = U' D U and Z its inverse (dropped pivots removed: zero rows
// and columns), for every element c of row k
//     Z(c, k) = -sum over r in row k of U(k, r) Z(r, c)
//     Z(k, k) = 1/d(k) - sum over c in row k of U(k, c) Z(c, k),
// where every Z(r, c) needed lies in the pattern of rows after k.
#include <algorithm>
#include <vector>

#include "sparseop/morvel_detail.h"
#include "utilities/sortmat.h"

namespace tallix::sparseop::morvel_detail {
namespace {

// Phase 1 of task 61: Z on the factor's pattern, in place (diag(k) becomes
// Z(k, k), u(p) becomes Z(k, c)). w1, w2: n reals, cleared here.
void morvel_inverse_on_factor(const factor_view& f, real_words w1, real_words w2) {
    for (std::int32_t k = 1; k <= f.n; ++k) w1(k) = w2(k) = 0.0;
    for (std::int32_t k = f.n; k >= 1; --k) {
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t c = row.column(p);
            w1(c) = f.u(p);                 // -U(k, c)
            w2(c) = f.u(p) * f.diag(c);     // the term r = c
        }
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t c = row.column(p);
            const auto below = f.row(c);
            const double w1c = w1(c);
            double w2c = w2(c);
            for (std::int32_t q = below.first; q < below.last; ++q) {
                const std::int32_t r = below.column(q);
                const double z = f.u(q);    // Z(c, r), used for (c, r) and (r, c)
                w2c += w1(r) * z;
                w2(r) += z * w1c;
            }
            w2(c) = w2c;
        }
        double dk = f.diag(k);
        for (std::int32_t p = row.first; p < row.last; ++p) dk += f.u(p) * w2(row.column(p));
        f.diag(k) = dk;
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t c = row.column(p);
            f.u(p) = static_cast<double>(w2(c));
            w1(c) = w2(c) = 0.0;
        }
    }
}

// Phase 2 of task 61: every input entry receives its inverse element where
// it stands. The entries are grouped by their earlier-eliminated end (a
// counting sort of their positions; those keyed by their column marked
// negative), and each group is filled from its key's factor row. An entry
// keyed by its column holds its row in ja while its group waits and gets
// its column back when the group is filled, so ia and ja end as given.
// w1: n reals; group: n + 1 words; members: nze words.
void morvel_inverse_to_matrix(const factor_view& f, sparse_ija& A, real_words w1, int_words group,
                              int_words members) {
    const std::int32_t n = f.n;
    const auto column_keyed = [&](std::int32_t i, std::int32_t j) { return f.iperm(j) < f.iperm(i); };
    for (std::int32_t k = 1; k <= n + 1; ++k) group(k) = 0;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t e = A.ia[i - 1]; e < A.ia[i]; ++e) {
            const std::int32_t j = A.ja[e - 1];
            group((column_keyed(i, j) ? j : i) + 1) += 1;
        }
    group(1) = 1;
    for (std::int32_t k = 2; k <= n + 1; ++k) group(k) += group(k - 1);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t e = A.ia[i - 1]; e < A.ia[i]; ++e) {
            const std::int32_t j = A.ja[e - 1];
            if (column_keyed(i, j)) {
                members(group(j)) = -e;
                group(j) += 1;
                A.ja[e - 1] = i;
            } else {
                members(group(i)) = e;
                group(i) += 1;
            }
        }
    for (std::int32_t k = n; k >= 1; --k) group(k + 1) = group(k);
    group(1) = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t k = f.iperm(i);
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) w1(f.perm(row.column(p))) = f.u(p);
        w1(i) = f.diag(k);
        for (std::int32_t q = group(i), stop = group(i + 1); q < stop; ++q) {
            const std::int32_t member = members(q);
            const std::int32_t e = member < 0 ? -member : member;
            A.a[e - 1] = w1(A.ja[e - 1]);
            if (member < 0) A.ja[e - 1] = i;
        }
    }
}

}  // namespace

task_end task_inverse_in_place(task_context& c) {
    const std::int64_t n = c.n;
    const segments s = c.factor_layout();
    const std::int64_t w1 = odd(s.end), w2 = odd(w1 + 2 * n), iw3 = odd(w2 + 2 * n);
    if (!c.structure_ok(true)) return task_end::counted;
    if (!c.work_check(iw3 + c.nze + n)) return task_end::uncounted;
    const float started = utilities::cpu_seconds();
    const factor_view f = c.factor();
    morvel_inverse_on_factor(f, c.w.reals(w1), c.w.reals(w2));
    morvel_inverse_to_matrix(f, *c.args.A, c.w.reals(w1), c.w.ints(w2), c.w.ints(iw3));
    c.state.add_real(morvel_package_state::calls_inverse, 1.0);
    c.state.add_real(morvel_package_state::time_inverse, static_cast<double>(utilities::cpu_seconds() - started));
    return task_end::counted;
}

task_end task_inverse_kept(task_context& c) {
    const std::int64_t n = c.n;
    const segments s = c.factor_layout();
    const std::int64_t maxu = c.state.count(morvel_package_state::maxu);
    const std::int64_t marks = s.end;
    const std::int64_t zu = odd(marks + maxu + n), zd = odd(zu + 2 * (maxu + n));
    const std::int64_t tstart = zd + 2 * n, trows = tstart + n + 1, counts = trows + maxu + n;
    const std::int64_t nodes = counts + n, work = odd(nodes + n);
    if (!c.structure_ok(true)) return task_end::counted;
    if (!c.work_check(work + 2 * n)) return task_end::uncounted;
    const float started = utilities::cpu_seconds();
    const factor_view f = c.factor();
    const int_words mark = c.w.ints(marks), col_start = c.w.ints(tstart), col_pos = c.w.ints(trows);
    const int_words cnt = c.w.ints(counts);
    const real_words z = c.w.reals(zu), zdiag = c.w.reals(zd), w = c.w.reals(work);

    // 1. The factor by columns: the positions p of every element in column c.
    for (std::int32_t k = 1; k <= n; ++k) cnt(k) = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) cnt(row.column(p)) += 1;
    }
    col_start(1) = 1;
    for (std::int32_t k = 1; k <= n; ++k) {
        col_start(k + 1) = col_start(k) + cnt(k);
        cnt(k) = col_start(k);
    }
    for (std::int32_t k = 1; k <= n; ++k) {
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t col = row.column(p);
            col_pos(cnt(col)) = p;
            cnt(col) += 1;
        }
    }
    // The row of each factor position, for the column walk.
    std::vector<std::int32_t> row_of(static_cast<std::size_t>(maxu) + 1);
    for (std::int32_t k = 1; k <= n; ++k)
        for (std::int32_t p = f.u_start(k), stop = f.u_start(k + 1); p < stop; ++p) row_of[p] = k;

    // 2. Z column by column from the last: w holds -U(k, r) over row k.
    for (std::int64_t p = 1; p <= maxu; ++p) z(p) = 0.0;
    for (std::int32_t k = 1; k <= n; ++k) w(k) = 0.0;
    for (std::int32_t k = static_cast<std::int32_t>(n); k >= 1; --k) {
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) w(row.column(p)) = f.u(p);
        double dk = f.diag(k);
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t col = row.column(p);
            const auto below = f.row(col);
            double zck = w(col) * zdiag(col);
            for (std::int32_t q = below.first; q < below.last; ++q) zck += w(below.column(q)) * z(q);
            for (std::int32_t q = col_start(col); q < col_start(col + 1); ++q) {
                const std::int32_t pos = col_pos(q);
                const std::int32_t r = row_of[pos];
                if (r > k) zck += w(r) * z(pos);
            }
            z(p) = zck;
            dk += f.u(p) * zck;
        }
        zdiag(k) = dk;
        for (std::int32_t p = row.first; p < row.last; ++p) w(row.column(p)) = 0.0;
    }

    // 3. and 4. The partners of each node (marks), the kept pairs counted per
    // row, then the full symmetric matrix written node by node in elimination
    // order.
    sparse_ija& A = *c.args.A;
    const std::vector<std::int32_t> in_ia(A.ia.begin(), A.ia.begin() + n + 1), in_ja(A.ja.begin(), A.ja.begin() + c.nze);
    std::vector<std::int32_t> row_len(static_cast<std::size_t>(n) + 1, 1);
    for (std::int32_t i = 1; i <= n; ++i) mark(i) = 0;
    // Transposed input pattern: which rows store column i.
    std::vector<std::int32_t> tstart_in(static_cast<std::size_t>(n) + 2, 0), trow_in(static_cast<std::size_t>(c.nze));
    for (std::int64_t e = 0; e < c.nze; ++e) ++tstart_in[in_ja[e] + 1];
    for (std::int32_t i = 1; i <= n; ++i) tstart_in[i + 1] += tstart_in[i];
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t e = in_ia[i - 1]; e < in_ia[i]; ++e) trow_in[tstart_in[in_ja[e - 1]]++] = i;
    for (std::int32_t i = static_cast<std::int32_t>(n); i >= 1; --i) tstart_in[i] = tstart_in[i - 1];
    tstart_in[1] = 0;
    auto mark_partners = [&](std::int32_t i) {
        for (std::int32_t e = in_ia[i - 1]; e < in_ia[i]; ++e) mark(in_ja[e - 1]) = i;
        for (std::int32_t t = tstart_in[i]; t < tstart_in[i + 1]; ++t) mark(trow_in[t]) = i;
        mark(i) = 0;
    };
    std::int64_t pairs = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        mark_partners(i);
        const std::int32_t k = f.iperm(i);
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t j = f.perm(row.column(p));
            if (mark(j) == i) {
                ++row_len[i];
                ++row_len[j];
                ++pairs;
            }
        }
    }
    const std::int64_t total = n + 2 * pairs;
    A.ja.assign(static_cast<std::size_t>(total), 0);
    A.a.assign(static_cast<std::size_t>(total), 0.0);
    A.ia[0] = 1;
    for (std::int32_t i = 1; i <= n; ++i) A.ia[i] = A.ia[i - 1] + row_len[i];
    A.nnz = static_cast<std::int32_t>(total);
    std::vector<std::int32_t> fill(A.ia.begin(), A.ia.end() - 1);
    auto put = [&](std::int32_t row, std::int32_t col, double value) {
        A.ja[fill[row - 1] - 1] = col;
        A.a[fill[row - 1] - 1] = value;
        ++fill[row - 1];
    };
    for (std::int32_t i = 1; i <= n; ++i) mark(i) = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t i = f.perm(k);
        mark_partners(i);
        put(i, i, zdiag(k));
        const auto row = f.row(k);
        for (std::int32_t p = row.last - 1; p >= row.first; --p) {
            const std::int32_t j = f.perm(row.column(p));
            if (mark(j) != i) continue;
            put(i, j, z(p));
            put(j, i, z(p));
        }
    }
    c.state.add_real(morvel_package_state::calls_inverse, 1.0);
    c.state.add_real(morvel_package_state::time_inverse, static_cast<double>(utilities::cpu_seconds() - started));
    return task_end::counted;
}

}  // namespace tallix::sparseop::morvel_detail

// Sparse right-hand-side solves of the compact package: A x = b for a b
// with few nonzero rows, wanting few rows of x, along paths of the
// elimination tree (Gilbert and Peierls 1988): the forward sweep visits the
// ancestors of the nonzero rows of b, the backward sweep the ancestors of
// the wanted rows. Task 51 prepares the tree after a factorisation; task 52
// solves.
#include <algorithm>
#include <vector>

#include "sparseop/morvel_detail.h"
#include "utilities/sortmat.h"

namespace tallix::sparseop::morvel_detail {
namespace {

struct tree_areas {
    std::int64_t parent, marker, x, lists;  // lists: where the path lists start (B)
};

tree_areas tree_layout(const task_context& c) {
    const std::int64_t end = c.factor_layout().end;
    const std::int64_t x = odd(end + 2 * c.n);
    return {end, end + c.n, x, x + 2 * c.n};
}

// The nodes of every entry of a list and its ancestors up to, and without,
// the first node that an earlier entry collected: start(i) (0-based) is
// where entry i's segment begins in path, start(m) the total.
struct path_list {
    std::vector<std::int32_t> start, path;
};

path_list morvel_collect_paths(const std::vector<std::int32_t>& list, int_words parent, int_words marker) {
    path_list out;
    for (const std::int32_t first : list) {
        out.start.push_back(static_cast<std::int32_t>(out.path.size()));
        for (std::int32_t node = first; node != 0 && marker(node) == 0; node = parent(node)) {
            marker(node) = -1;
            out.path.push_back(node);
        }
    }
    out.start.push_back(static_cast<std::int32_t>(out.path.size()));
    for (const std::int32_t node : out.path) marker(node) = 0;
    return out;
}

// Forward along the first paths (later entries first, each segment from its
// node towards the root, then scaled), backward along the second (each
// segment from its root end back to its node).
void morvel_path_solve(const path_list& forward, const path_list& backward, const factor_view& f, real_words x) {
    for (std::size_t i = forward.start.size() - 1; i-- > 0;) {
        const std::int32_t from = forward.start[i], to = forward.start[i + 1];
        for (std::int32_t q = from; q < to; ++q) {
            const std::int32_t k = forward.path[q];
            const double t = x(k);
            const auto row = f.row(k);
            for (std::int32_t p = row.first; p < row.last; ++p) x(row.column(p)) += f.u(p) * t;
        }
        for (std::int32_t q = from; q < to; ++q) x(forward.path[q]) *= f.diag(forward.path[q]);
    }
    for (std::size_t i = 0; i + 1 < backward.start.size(); ++i) {
        for (std::int32_t q = backward.start[i + 1] - 1; q >= backward.start[i]; --q) {
            const std::int32_t k = backward.path[q];
            double s = x(k);
            const auto row = f.row(k);
            for (std::int32_t p = row.first; p < row.last; ++p) s += f.u(p) * x(row.column(p));
            x(k) = s;
        }
    }
}

void clear_on(const path_list& paths, real_words x) {
    for (const std::int32_t node : paths.path) x(node) = 0.0;
}

}  // namespace

task_end task_tree(task_context& c) {
    const tree_areas t = tree_layout(c);
    if (!c.work_check(t.lists + 2 * static_cast<std::int64_t>(c.args.m1) + 1, 200)) return task_end::uncounted;
    const factor_view f = c.factor();
    const int_words parent = c.w.ints(t.parent), marker = c.w.ints(t.marker);
    const real_words x = c.w.reals(t.x);
    for (std::int32_t k = 1; k <= c.n; ++k) {
        x(k) = 0.0;
        marker(k) = 0;
        const auto row = f.row(k);
        parent(k) = row.last > row.first ? row.column(row.first) : 0;
    }
    return task_end::counted;
}

task_end task_sparse_solve(task_context& c) {
    using w = morvel_package_state;
    const tree_areas t = tree_layout(c);
    const std::int64_t m1 = c.args.m1, m2 = c.args.m2;
    if (!c.work_check(t.lists + 2 * m1 + 1, 200)) return task_end::uncounted;
    auto in_range = [&](std::span<const std::int32_t> rows, std::int64_t count) {
        return static_cast<std::int64_t>(rows.size()) >= count &&
               std::all_of(rows.begin(), rows.begin() + count, [&](std::int32_t r) { return r >= 1 && r <= c.n; });
    };
    if (!in_range(c.args.aux, m1) || (c.args.one_list != 1 && !in_range(c.args.wanted_rows, m2))) {
        c.ierr = -3;
        return task_end::counted;
    }
    const float started = utilities::cpu_seconds();
    const factor_view f = c.factor();
    const int_words parent = c.w.ints(t.parent), marker = c.w.ints(t.marker);
    const real_words x = c.w.reals(t.x);

    std::vector<std::int32_t> list1(static_cast<std::size_t>(m1));
    for (std::int64_t i = 0; i < m1; ++i) list1[i] = f.iperm(c.args.aux[i]);
    const path_list path1 = morvel_collect_paths(list1, parent, marker);
    const auto len1 = static_cast<std::int64_t>(path1.path.size());
    const std::int64_t path1_at = t.lists + 2 * m1 + 1;
    c.state.add_real(w::sum_path_forward, static_cast<double>(len1));

    const bool one_list = c.args.one_list == 1;
    std::vector<std::int32_t> list2;
    path_list path2;
    if (one_list) {
        if (!c.work_check(path1_at + len1)) return task_end::uncounted;
    } else {
        list2.resize(static_cast<std::size_t>(m2));
        for (std::int64_t i = 0; i < m2; ++i) list2[i] = f.iperm(c.args.wanted_rows[i]);
        path2 = morvel_collect_paths(list2, parent, marker);
        const std::int64_t path2_at = path1_at + len1 + 2 * m2 + 1;
        if (!c.work_check(path2_at + static_cast<std::int64_t>(path2.path.size()))) return task_end::uncounted;
        clear_on(path2, x);
    }
    clear_on(path1, x);
    for (std::int64_t i = 0; i < m1; ++i) x(list1[i]) = c.args.vals[i];
    const path_list& back = one_list ? path1 : path2;
    const std::vector<std::int32_t>& wanted = one_list ? list1 : list2;
    morvel_path_solve(path1, back, f, x);
    for (std::size_t i = 0; i < wanted.size(); ++i) c.args.v[i] = x(wanted[i]);
    const auto len_back = static_cast<double>(back.path.size());
    c.state.set_real(w::max_path, std::max(c.state.real(w::max_path), len_back));
    c.state.add_real(w::sum_path_backward, len_back);

    c.state.add_real(w::calls_sparse_solve, 1.0);
    c.state.add_real(w::time_sparse_solve, static_cast<double>(utilities::cpu_seconds() - started));
    c.state.set_real(w::max_nodes, std::max(c.state.real(w::max_nodes), static_cast<double>(m1)));
    c.state.add_real(w::sum_nodes_forward, static_cast<double>(m1));
    c.state.set_real(w::max_path, std::max(c.state.real(w::max_path), static_cast<double>(m2)));
    c.state.add_real(w::sum_nodes_backward, static_cast<double>(m2));
    return task_end::counted;
}

}  // namespace tallix::sparseop::morvel_detail

// Ordering and symbolic structure of the compact package: the adjacency
// structure of the matrix, the multiple-minimum-degree ordering (task 10)
// with its ordering file, the ordering read back from that file (task 70),
// and the symbolic factorisation with compressed subscripts (task 20).
#include <algorithm>
#include <vector>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/units.h"
#include "sparseop/morvel_detail.h"
#include "supernodal/ordering/orderings.h"
#include "utilities/sortmat.h"

namespace tallix::sparseop::morvel_detail {
namespace {

// Adjacency structure of the matrix in the input numbering: every stored
// off-diagonal entry (i, c) gives c to node i and i to node c. A node lists,
// in the order of the row scan, the rows above it that store it, then its
// own stored columns, then the rows below it that store it; a neighbour met
// again is left out (a pair stored twice, or in both triangles, counts
// once), so that a list never holds more than n - 1 nodes. xadj: n+1;
// adjacency: 2 nze; count: n (scratch).
void morvel_build_adjacency(const sparse_ija& A, std::span<std::int32_t> xadj, std::span<std::int32_t> adjacency,
                            std::span<std::int32_t> count) {
    const std::int32_t n = A.n;
    auto entries = [&](auto&& visit) {
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t p = A.ia[i - 1]; p < A.ia[i]; ++p) {
                const std::int32_t c = A.ja[p - 1];
                if (c != i) visit(i, c);
            }
    };
    std::fill(count.begin(), count.end(), 0);
    entries([&](std::int32_t i, std::int32_t c) {
        ++count[i - 1];
        ++count[c - 1];
    });
    xadj[0] = 1;
    for (std::int32_t k = 1; k <= n; ++k) xadj[k] = xadj[k - 1] + count[k - 1];
    std::fill(count.begin(), count.end(), 0);
    entries([&](std::int32_t i, std::int32_t c) {
        adjacency[xadj[i - 1] - 1 + count[i - 1]++] = c;
        adjacency[xadj[c - 1] - 1 + count[c - 1]++] = i;
    });
    // Drop repeated neighbours, keeping the first of each, and close the gaps.
    std::fill(count.begin(), count.end(), 0);
    std::int32_t write = 1, start = 1;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t stop = xadj[k];
        xadj[k - 1] = write;
        for (std::int32_t p = start; p < stop; ++p) {
            const std::int32_t c = adjacency[p - 1];
            if (count[c - 1] != k) {
                count[c - 1] = k;
                adjacency[write++ - 1] = c;
            }
        }
        start = stop;
    }
    xadj[n] = write;
}

void add_time(task_context& c, morvel_package_state::word w, float since) {
    c.state.add_real(w, static_cast<double>(utilities::cpu_seconds() - since));
}

}  // namespace

bool inverse_permutations(std::int32_t n, int_words perm, int_words iperm) {
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t i = perm(k);
        if (i < 1 || i > n || iperm(i) != k) return false;
    }
    return true;
}

task_end task_order(task_context& c) {
    const std::int64_t n = c.n, nze = c.nze;
    if (!c.structure_ok(false)) return task_end::counted;
    if (!c.work_check(7 * n + 2 + 2 * nze)) return task_end::uncounted;
    const float started = utilities::cpu_seconds();
    const auto xadj = c.w.int_span(2 * n + 1, n + 1);
    const auto adjacency = c.w.int_span(3 * n + 2, 2 * nze);
    const std::int64_t lists = 3 * n + 2 + 2 * nze;
    const auto list1 = c.w.int_span(lists, n), list2 = c.w.int_span(lists + n, n);
    const auto list3 = c.w.int_span(lists + 2 * n, n), list4 = c.w.int_span(lists + 3 * n, n);
    const auto perm = c.w.int_span(1, n), iperm = c.w.int_span(n + 1, n);
    morvel_build_adjacency(*c.args.A, xadj, adjacency, list1);
    std::int64_t bound = 0;
    const int trouble = kivrapak::GENMMD(c.n, xadj, adjacency, iperm, perm, 0, list1, list2, list3, list4,
                                         9999999, bound);
    if (trouble != 0) {
        c.ierr = trouble;
        return task_end::counted;
    }
    if (bound > word_limit) {
        c.ierr = 101;
        return task_end::uncounted;
    }
    c.state.set_count(morvel_package_state::maxju, static_cast<std::int32_t>(bound));
    add_time(c, morvel_package_state::time_order, started);

    // The ordering file: n and maxju, then perm and iperm as one list.
    rewind_unit(c.args.ioor);
    write_free(c.args.ioor, c.n, static_cast<std::int32_t>(bound));
    write_formatted_or_stop(c.args.ioor, "(10I7)", {std::span<const std::int32_t>(perm),
                                                     std::span<const std::int32_t>(iperm)});
    return task_end::counted;
}

// The lists read back must be an ordering of the n equations (and the
// subscript count a count) before the symbolic step may index with them;
// anything else counts as an unreadable file.
task_end task_read_order(task_context& c) {
    if (!c.work_check(2 * static_cast<std::int64_t>(c.n))) return task_end::uncounted;
    const std::int32_t unit = c.args.ioor;
    rewind_unit(unit);
    std::int32_t size = 0;
    std::int32_t maxju = 0;
    const bool size_read = read_list(unit, {&size, &maxju}) == iostat_ok;
    if (!size_read) size = 0;
    else if (maxju >= 0) c.state.set_count(morvel_package_state::maxju, maxju);
    if (size_read && size == c.n) {
        const auto perm = c.w.int_span(1, c.n), iperm = c.w.int_span(c.n + 1, c.n);
        if (read_formatted(unit, "(10I7)", {perm, iperm}) != iostat_ok || maxju < 0 ||
            !inverse_permutations(c.n, c.w.ints(1), c.w.ints(c.n + 1))) {
            write_free(c.args.iout, "error in unit IOOR ");
            c.ierr = -2;
        }
        return task_end::counted;
    }
    c.ierr = -1;
    if (size != 0) {
        write_free(c.args.iout, "incorrect size of permutation vector");
        write_free(c.args.iout, "size ", size, " found; size ", c.n, " required");
    }
    return task_end::counted;
}

task_end task_symbolic(task_context& c) {
    const std::int64_t n = c.n, nze = c.nze;
    const std::int64_t maxju = c.state.count(morvel_package_state::maxju);
    if (!c.structure_ok(false)) return task_end::counted;
    if (!c.work_check(8 * n + 4 + 2 * nze + maxju)) return task_end::uncounted;
    const float started = utilities::cpu_seconds();
    const segments s = layout(n, maxju, 0);
    const std::int64_t graph = 4 * n + 3 + maxju;
    const auto xadj = c.w.int_span(graph, n + 1);
    const auto adjacency = c.w.int_span(graph + n + 1, 2 * nze);
    const std::int64_t lists = graph + n + 1 + 2 * nze;
    const auto list1 = c.w.int_span(lists, n), list2 = c.w.int_span(lists + n, n);
    const auto list3 = c.w.int_span(lists + 2 * n, n);
    morvel_build_adjacency(*c.args.A, xadj, adjacency, list1);

    // The symbolic factorisation counts in 64 bits; the package keeps 32-bit
    // row and subscript starts.
    std::vector<std::int64_t> row_start(static_cast<std::size_t>(n) + 1), sub_start(static_cast<std::size_t>(n) + 1);
    std::int64_t count = 0, used = maxju;
    std::int32_t flag = 0;
    morvel_symbolic_fact(c.n, xadj, adjacency, c.w.int_span(s.perm, n), c.w.int_span(s.iperm, n),
                                   row_start, count, sub_start, c.w.int_span(s.ju, maxju), used, list1, list2,
                                   list3, flag);
    if (flag != 0) {
        c.ierr = flag;
    } else if (count + 1 > word_limit) {
        c.ierr = 201;
        return task_end::uncounted;
    } else {
        const int_words u_start = c.w.ints(s.u_start), ju_start = c.w.ints(s.ju_start);
        for (std::int64_t k = 1; k <= n + 1; ++k) {
            u_start(k) = static_cast<std::int32_t>(row_start[k - 1]);
            ju_start(k) = static_cast<std::int32_t>(sub_start[k - 1]);
        }
        if (n == 0) u_start(1) = ju_start(1) = 1;
        c.state.set_count(morvel_package_state::maxju, static_cast<std::int32_t>(used));
        c.state.set_count(morvel_package_state::maxu, static_cast<std::int32_t>(count));
    }
    add_time(c, morvel_package_state::time_symbolic, started);
    return task_end::counted;
}

}  // namespace tallix::sparseop::morvel_detail

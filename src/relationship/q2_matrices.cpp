// Dense Q and Q2: the expected share of each animal's genes that comes from
// each unknown parent group or metafounder (one half per generation, summed
// over the paths up to the group), by walking every path of each listed
// animal, or by one pass over a pedigree numbered parents first; and the
// dense printout of a compressed-row matrix.
#include <omp.h>

#include <algorithm>

#include "pedigree/ancestor_walk.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

using pedigreesub::pedigree_ref;

constexpr std::int32_t contributions_done = 0;
constexpr std::int32_t contributions_loop = -1;

// Adds the contributions of every path from parent code p (value v); the
// paths are walked on an explicit stack in the order of the recursion
// (the sire's whole side before the dam's). Returns contributions_done,
// contributions_loop for a path longer than n animals (a pedigree loop), or
// a code above n + G that names no group.
std::int32_t walk_group_paths(std::int32_t p, pedigree_ref ped, std::int32_t n, double v, std::span<double> w) {
    struct step {
        std::int32_t code;
        double value;
        std::int32_t depth;
    };
    const auto G = static_cast<std::int64_t>(w.size());
    std::vector<step> stack{{p, v, 0}};
    while (!stack.empty()) {
        const step s = stack.back();
        stack.pop_back();
        if (s.code > n) {
            if (s.code - n > G) return s.code;
            w[static_cast<std::size_t>(s.code - n - 1)] += s.value;
            continue;
        }
        if (s.code < 1) continue;
        if (s.depth >= n) return contributions_loop;
        stack.push_back({ped[s.code].dam, 0.5 * s.value, s.depth + 1});
        stack.push_back({ped[s.code].sire, 0.5 * s.value, s.depth + 1});
    }
    return contributions_done;
}

[[noreturn]] void stop_bad_code(std::string_view routine, std::int32_t code, std::int64_t top) {
    stop("ERROR: " + std::string(routine) + ": code " + i0(code) + " is outside 0.." + i0(top));
}

void require_codes_up_to(std::string_view routine, pedigree_ref ped, std::int32_t n, std::int64_t top) {
    for (std::int32_t i = 1; i <= n; ++i)
        for (const std::int32_t c : {ped[i].sire, ped[i].dam})
            if (c > top) stop_bad_code(routine, c, top);
}

void require_shape(std::string_view routine, dense::matrix_ref<double> Q, std::int64_t rows, std::int64_t cols) {
    if (Q.rows() < rows || Q.cols() < cols)
        stop("ERROR: " + std::string(routine) + ": the matrix has " + i0(Q.rows()) + " x " + i0(Q.cols()) +
             " elements, needs " + i0(rows) + " x " + i0(cols));
}

// A pedigree loop would make the paths endless: refuse it before walking.
void require_no_loops(std::string_view routine, pedigree_ref ped, std::int32_t n) {
    std::vector<std::int32_t> number(static_cast<std::size_t>(n) + 1, 0), path;
    std::int32_t counter = 0;
    for (std::int32_t a = 1; a <= n; ++a) {
        const std::int32_t loop = pedigreesub::number_ancestors_walk(
            a, number, counter, path, [&](std::int32_t b) { return ped[b]; },
            [&](std::int32_t c) { return c >= 1 && c <= n; });
        if (loop != 0) stop("ERROR: " + std::string(routine) + ": pedigree loop through animal " + i0(loop));
    }
}

void print_counts(std::int32_t animals, std::int64_t groups) {
    write_line(stdout_unit, "   number of real animals      = " + i0(animals));
    write_line(stdout_unit, "   number of UPGs/MFs          = " + i0(groups));
}

// The pass over a parents-first pedigree: row i gets half of each parent's
// row, or 0.5 in the column of a group parent.
void ordered_pass(std::string_view routine, pedigree_ref ped, std::int32_t n, std::int64_t G,
                  dense::matrix_ref<double> Q) {
    for (std::int32_t i = 1; i <= n; ++i)
        for (const std::int32_t p : {ped[i].sire, ped[i].dam}) {
            if (p > n) {
                if (p - n > G) stop_bad_code(routine, p, n + G);
                Q(i - 1, p - n - 1) += 0.5;
            } else if (p > 0) {
                for (std::int64_t j = 0; j < G; ++j) Q(i - 1, j) += 0.5 * Q(p - 1, j);
            }
        }
}

}  // namespace

void add_group_contributions(std::int32_t p, pedigree_ref ped, std::int32_t n, double v, std::span<double> w) {
    const std::int32_t result = walk_group_paths(p, ped, n, v, w);
    if (result == contributions_loop) stop("ERROR: add_group_contributions: pedigree loop above code " + i0(p));
    if (result != contributions_done) stop_bad_code("add_group_contributions", result, n + std::ssize(w));
}

void COMPUTE_DENSE_Q2_FULL(pedigree_ref ped, std::span<const std::int32_t> list, dense::matrix_ref<double> Q2,
                           std::int32_t threads, std::int32_t verbosity) {
    const std::int64_t G = Q2.cols();
    if (G == 0) return;
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    const auto m = static_cast<std::int64_t>(list.size());
    if (verbosity >= 1) {
        write_line(stdout_unit, "* Computing dense Q2 matrix");
        print_counts(n, G);
    }
    a22_stopwatch("start");
    require_shape("COMPUTE_DENSE_Q2_FULL", Q2, m, G);
    require_codes_up_to("COMPUTE_DENSE_Q2_FULL", ped, n, n + G);
    for (const std::int32_t a : list)
        if (a > n + G) stop_bad_code("COMPUTE_DENSE_Q2_FULL", a, n + G);
    require_no_loops("COMPUTE_DENSE_Q2_FULL", ped, n);
    detail::set_zero(Q2);
    const std::int32_t team = std::max(threads, 1);
    std::vector<std::vector<double>> work(static_cast<std::size_t>(team), std::vector<double>(static_cast<std::size_t>(G)));
#pragma omp parallel for num_threads(team) schedule(static) if (team > 1)
    for (std::int64_t k = 0; k < m; ++k) {
        std::vector<double>& w = work[static_cast<std::size_t>(omp_get_thread_num())];
        std::fill(w.begin(), w.end(), 0.0);
        const std::int32_t a = list[static_cast<std::size_t>(k)];
        if (a > n) {
            w[static_cast<std::size_t>(a - n - 1)] += 1.0;
        } else if (a > 0) {
            // Codes and loops were checked above: the walks cannot fail.
            walk_group_paths(ped[a].sire, ped, n, 0.5, w);
            walk_group_paths(ped[a].dam, ped, n, 0.5, w);
        }
        for (std::int64_t j = 0; j < G; ++j) Q2(k, j) = w[static_cast<std::size_t>(j)];
    }
    double seconds = 0.0;
    a22_stopwatch("stop", &seconds);
    if (verbosity >= 1) print("   elapsed time                = ", seconds, "sec.");
}

void COMPUTE_DENSE_Q2_ORDERED(pedigree_ref ped, std::span<const std::int32_t>, dense::matrix_ref<double> Q) {
    const std::int64_t G = Q.cols();
    if (G == 0) return;
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    require_shape("COMPUTE_DENSE_Q2_ORDERED", Q, n, G);
    detail::set_zero(Q);
    ordered_pass("COMPUTE_DENSE_Q2_ORDERED", ped, n, G, Q);
}

void COMPUTE_DENSE_Q2_SUBP(const pedigreesub::subp& sp, dense::matrix_ref<double> Q2, std::int32_t verbosity) {
    const std::int32_t N = sp.nsub, G = sp.nextra;
    if (G == 0) return;
    if (verbosity >= 1) {
        write_line(stdout_unit, "* Computing dense Q2 matrix with sub-pedigree");
        print_counts(N, G);
        print("size of Q2", static_cast<std::int32_t>(Q2.rows()), static_cast<std::int32_t>(Q2.cols()));
    }
    a22_stopwatch("start");
    require_shape("COMPUTE_DENSE_Q2_SUBP", Q2, N, G);
    detail::set_zero(Q2);
    ordered_pass("COMPUTE_DENSE_Q2_SUBP", sp.rped, N, G, Q2);
    double seconds = 0.0;
    a22_stopwatch("stop", &seconds);
    if (verbosity >= 1) print("   elapsed time                = ", seconds, " sec.");
}

void print_ija_dense(const sparsem::sparse_ija& A, std::optional<std::string_view> title) {
    if (title) write_line(stdout_unit, trim_right(*title));
    const std::int32_t n = A.n;
    const std::int32_t cols = A.ncols >= 1 ? A.ncols : n;
    const format row_format("(100F12.4)");
    std::vector<double> row(static_cast<std::size_t>(std::max(cols, 0)));
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = 1; j <= cols; ++j)
            row[j - 1] = A.ncols >= 1 ? sparsem::get_ija(i, j, A) : sparsem::get_ija(std::min(i, j), std::max(i, j), A);
        write_formatted(stdout_unit, row_format, {std::span<const double>(row)});
    }
}

}  // namespace tallix::a22matrix

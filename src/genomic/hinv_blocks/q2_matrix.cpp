// Q2, the shares of the unknown parent groups in the genotyped animals, by
// the ancestral paths of each animal and by the sub-pedigree.
#include "genomic/hinv_blocks/q2_matrix.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::genomic {

namespace {

std::int32_t animals_of(pedigreesub::pedigree_ref ped) { return static_cast<std::int32_t>(ped.size()) - 1; }

// The checks of both routines before any walk: the rows of Q2, the listed
// entries (animals only when `animals_only`), a loop among the ancestors of
// the listed animals, and the group codes of their parents.
void check_q2_inputs(std::string_view routine, pedigreesub::pedigree_ref ped, std::span<const std::int32_t> ids,
                     dense::matrix_ref<const double> Q2, bool animals_only) {
    const std::int32_t nped = animals_of(ped);
    const std::int64_t last_code = std::int64_t{nped} + Q2.cols();
    const std::string name(routine);
    if (Q2.rows() < std::ssize(ids))
        stop(free_line_of(name + ": rows of Q2 and listed animals", Q2.rows(), std::ssize(ids)));
    std::vector<std::int32_t> newid(static_cast<std::size_t>(nped) + 1, 0);
    std::int32_t counter = 0;
    for (const std::int32_t a : ids) {
        if (animals_only ? a < 1 || a > nped : a > last_code)
            stop(free_line_of(name + ": listed entry outside the pedigree", a, nped));
        if (a < 1 || a > nped) continue;
        const std::int32_t loop = pedigreesub::number_ancestors_first(a, ped, nped, newid, counter);
        if (loop != 0) stop(name + ": pedigree loop through animal " + i0(loop));
    }
    for (std::int32_t a = 1; a <= nped; ++a) {
        if (newid[static_cast<std::size_t>(a)] == 0) continue;
        for (const std::int32_t p : {ped[static_cast<std::size_t>(a)].sire, ped[static_cast<std::size_t>(a)].dam})
            if (p > last_code) stop(free_line_of(name + ": group code beyond the columns of Q2", a, p));
    }
}

// work(g) += the weight of every path from animal a (weight 1 at a) through
// its parents to group g; sire line before dam line.
void add_paths_of(std::int32_t a, pedigreesub::pedigree_ref ped, std::int32_t nped, std::span<double> work,
                  std::vector<std::pair<std::int32_t, double>>& stack) {
    stack.clear();
    const auto push_parents = [&](std::int32_t c, double w) {
        stack.emplace_back(ped[static_cast<std::size_t>(c)].dam, 0.5 * w);
        stack.emplace_back(ped[static_cast<std::size_t>(c)].sire, 0.5 * w);
    };
    push_parents(a, 1.0);
    while (!stack.empty()) {
        const auto [c, w] = stack.back();
        stack.pop_back();
        if (c > nped) work[static_cast<std::size_t>(c - nped - 1)] += w;
        else if (c >= 1) push_parents(c, w);
    }
}

void zero_rows_after(dense::matrix_ref<double> Q2, std::int64_t first) {
    for (std::int64_t g = 0; g < Q2.cols(); ++g)
        for (std::int64_t i = first; i < Q2.rows(); ++i) Q2(i, g) = 0.0;
}

}  // namespace

void CALCULATE_Q2(pedigreesub::pedigree_ref ped, std::span<const std::int32_t> ids, dense::matrix_ref<double> Q2,
                  bool parallel) {
    const std::int64_t ngroups = Q2.cols(), ngen = std::ssize(ids);
    if (ngroups == 0) return;
    check_q2_inputs("CALCULATE_Q2", ped, ids, Q2, false);
    const std::int32_t nped = animals_of(ped);
    zero_rows_after(Q2, ngen);
#pragma omp parallel if (parallel)
    {
        std::vector<double> work(static_cast<std::size_t>(ngroups));
        std::vector<std::pair<std::int32_t, double>> stack;
#pragma omp for schedule(static)
        for (std::int64_t k = 0; k < ngen; ++k) {
            std::fill(work.begin(), work.end(), 0.0);
            const std::int32_t a = ids[static_cast<std::size_t>(k)];
            if (a > nped) work[static_cast<std::size_t>(a - nped - 1)] += 1.0;
            else if (a >= 1) add_paths_of(a, ped, nped, work, stack);
            for (std::int64_t g = 0; g < ngroups; ++g) Q2(k, g) = work[static_cast<std::size_t>(g)];
        }
    }
}

void calculate_q2_subp(pedigreesub::pedigree_ref ped, std::span<const std::int32_t> ids,
                       dense::matrix_ref<double> Q2) {
    const std::int64_t ngroups = Q2.cols(), ngen = std::ssize(ids);
    if (ngroups == 0) return;
    check_q2_inputs("calculate_q2_subp", ped, ids, Q2, true);
    pedigreesub::subp sp;
    pedigreesub::extract_subp_noinb(ids, ped, sp);
    const std::int32_t nsub = sp.nsub;
    // W(m, g), member m = 1..nsub: row m - 1 of a column-major table.
    dense::matrix<double> W(nsub, ngroups, 0.0);
    for (std::int32_t m = 1; m <= nsub; ++m) {
        const pedigreesub::parents& p = sp.rped[static_cast<std::size_t>(m)];
        for (const std::int32_t c : {p.sire, p.dam}) {
            if (c > nsub) W(m - 1, c - nsub - 1) += 0.5;
            else if (c >= 1)
                for (std::int64_t g = 0; g < ngroups; ++g) W(m - 1, g) += 0.5 * W(c - 1, g);
        }
    }
    zero_rows_after(Q2, 0);
    for (std::int64_t i = 0; i < ngen; ++i)
        for (std::int64_t g = 0; g < ngroups; ++g) Q2(i, g) = W(sp.newGenID[static_cast<std::size_t>(i)] - 1, g);
    pedigreesub::free_subp(sp);
}

}  // namespace tallix::genomic

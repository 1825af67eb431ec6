// Additions of the genomic blocks into a stored A-inverse or coefficient
// matrix, and the element additions in genotyped numbering.
#include "genomic/hinv_blocks/genomic_additions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/random_group.h"
#include "model/model_desc.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

using hinv_detail::check_same_size;
using hinv_detail::random_group;

const std::vector<std::int32_t>& genotyped_ids() { return genomic_geno().genId; }
// Turns a 1-based genotyped index into a pedigree animal: k = 1 reads genId[0]. The caller keeps k
// within 1..nGen.
std::int32_t gen_id(std::int64_t k) { return genotyped_ids()[static_cast<std::size_t>(k - 1)]; }

// The genotyped order against nGen, and genId holding nGen animals.
void check_genotyped_order(std::string_view routine, std::int64_t order) {
    // Stops through check_same_size at the first size that differs.
    check_same_size(routine, "order of the genomic matrix and nGen", order, genomic_geno().nGen);
    check_same_size(routine, "genotyped animals listed and nGen", std::ssize(genotyped_ids()), genomic_geno().nGen);
}

// The bounds are 1-based and inclusive: n = 3 accepts 1, 2 and 3 for both i and j.
void check_element(std::string_view routine, std::int32_t i, std::int32_t j, std::int32_t n) {
    if (i < 1 || i > n || j < 1 || j > n)
        stop(free_line_of(std::string(routine).append(": element out of range:"), i, j, n));
}

// For every member pair (j, k) and trait pair (t1, t2) in that nesting whose
// members are present in their traits: add(j, t1, k, t2, V).
template <class Add>
void for_present_pairs(const random_group& group, Add&& add) {
    for (std::int32_t j = 1; j <= group.ngroup; ++j)
        for (std::int32_t k = 1; k <= group.ngroup; ++k)
            for (std::int32_t t1 = 1; t1 <= group.ntr; ++t1)
                for (std::int32_t t2 = 1; t2 <= group.ntr; ++t2) {
                    if (!group.present(j, t1) || !group.present(k, t2)) continue;
                    // V is indexed by (member - 1) * ntr + trait. With ntr = 2, member 2 and trait
                    // 1 give index 3. Pairs with a member absent in its trait are passed over.
                    add(j, t1, k, t2, group.V((j - 1) * group.ntr + t1, (k - 1) * group.ntr + t2));
                }
}

// The checks of the additions of G into a target of order `order`; false
// when there is nothing to add.
bool check_group_addition(const random_group& group, std::int64_t genomic_order, std::int64_t order) {
    // Returns before any check when there is nothing to add, so an empty group or an empty G is
    // never checked.
    if (group.combinations() == 0 || genomic_order <= 0) return false;
    group.check();
    check_genotyped_order(group.routine, genomic_order);
    // The largest genotyped animal sets the highest equation that must fit in the target.
    group.check_equations(hinv_detail::largest_level(genotyped_ids()), order, "the coefficient matrix");
    return true;
}

// Lhs(row of (r; j, t1), column of (c; k, t2)) += factor G(r, c) V through
// add(value, row, column); keep(g) decides whether element g of G is added.
template <class Add, class Keep>
void add_group_blocks(const random_group& group, const sparsem::densem& G, double factor, Add&& add, Keep&& keep) {
    const std::int32_t n = G.n;
    for_present_pairs(group, [&](std::int32_t j, std::int32_t t1, std::int32_t k, std::int32_t t2, double v) {
        for (std::int32_t c = 1; c <= n; ++c) {
            const auto col = static_cast<std::int32_t>(group.equation(k, gen_id(c), t2));
            for (std::int32_t r = 1; r <= n; ++r) {
                // G is read column by column, a[(c - 1) n + (r - 1)], over both triangles; each
                // column's equation is worked out once per c.
                const double g = G.a[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(n) + (r - 1)];
                // keep is asked once for every element in every member and trait pair, so a filter
                // that counts sees each element once per pair.
                if (!keep(g)) continue;
                add(factor * g * v, static_cast<std::int32_t>(group.equation(j, gen_id(r), t1)), col);
            }
        }
    });
}

}  // namespace

void AddGimA22i_ainv_hashm(const sparsem::densem& M, double factor, sparsem::sparse_hashm& Ainv, bool nonzero_only) {
    constexpr std::string_view routine = "AddGimA22i_ainv_hashm";
    if (M.n <= 0) return;
    check_genotyped_order(routine, M.n);
    const std::int64_t last = hinv_detail::largest_level(genotyped_ids());
    // The genotyped animals are written at their pedigree numbers, so the largest of them must lie
    // within the A-inverse's order.
    if (last > Ainv.n) stop(free_line_of("AddGimA22i_ainv_hashm: animals beyond the A-inverse", last, Ainv.n));
    for (std::int32_t j = 1; j <= M.n; ++j)
        for (std::int32_t i = 1; i <= M.n; ++i) {
            const double value = factor * sparsem::get_densem(i, j, M);
            // The zero test runs after scaling: a factor of 0 skips every element.
            if (nonzero_only && value == 0.0) continue;
            sparsem::add_hashm(value, gen_id(i), gen_id(j), Ainv);
        }
}

void AddGimA22i_ainv_dense_symm(const sparsem::densem&, double, sparsem::dense_symm&) {
    stop("AddGimA22i_ainv_dense_symm: not implemented");
}

void add_g_usr_gs_hash_densem(sparsem::sparse_hashm& Lhs, std::int32_t eff, std::span<const std::int32_t> offsets,
                              std::int32_t ngroup, std::int32_t ntr, const sparsem::densem& G, double factor,
                              bool skip, double threshold, std::int32_t verbosity) {
    const random_group group{"add_g_usr_gs_hash_densem", eff, ngroup, ntr, offsets, model::current_model()};
    if (!check_group_addition(group, G.n, Lhs.n)) return;
    std::int64_t skipped = 0;
    add_group_blocks(
        group, G, factor, [&](double value, std::int32_t row, std::int32_t col) { sparsem::add_hashm(value, row, col, Lhs); },
        [&](double g) {
            // An element is kept only when |g| > threshold; one exactly at the threshold is
            // skipped. With one member and ntr = 2, all present, 4 trait pairs run, so each small
            // element adds 4 to skipped.
            if (!skip || std::abs(g) > threshold) return true;
            ++skipped;
            return false;
        });
    // The total is printed only when skipping is on and verbosity is above 0.
    if (skip && verbosity > 0) print("add_g_usr_gs_hash_densem: total", skipped, " elements skipped.");
}

void add_g_usr_gs_dense_mme(sparsem::densem& Lhs, std::int32_t eff, std::span<const std::int32_t> offsets,
                            std::int32_t ngroup, std::int32_t ntr, const sparsem::densem& G, double factor) {
    const random_group group{"add_g_usr_gs_dense_mme", eff, ngroup, ntr, offsets, model::current_model()};
    if (!check_group_addition(group, G.n, Lhs.n)) return;
    // The keep test passes every element, so zeros of G are added too.
    add_group_blocks(
        group, G, factor, [&](double value, std::int32_t row, std::int32_t col) { sparsem::add_densem(value, row, col, Lhs); },
        [](double) { return true; });
}

void add_g_usr_gs_densem_densem(sparsem::densem&, std::int32_t, std::span<const std::int32_t>, std::int32_t,
                                std::int32_t, const sparsem::densem&, double) {
    stop("add_g_usr_gs_densem_densem: not implemented");
}

void add_g_usr_gs_densem_dense_symm(sparsem::dense_symm&, std::int32_t, std::span<const std::int32_t>, std::int32_t,
                                    std::int32_t, const sparsem::densem&, double) {
    stop("add_g_usr_gs_densem_dense_symm: not implemented");
}

void add_g_usr_gs_hash_blocks(sparsem::sparse_hashm& Lhs, std::int32_t eff, std::span<const std::int32_t> offsets,
                              std::int32_t ngroup, std::int32_t ntr, std::int32_t nlev,
                              dense::matrix_ref<const double> M1, dense::matrix_ref<const double> M2, double factor) {
    const random_group group{"add_g_usr_gs_hash_blocks", eff, ngroup, ntr, offsets, model::current_model()};
    const auto ng = static_cast<std::int32_t>(M1.rows()), nx = static_cast<std::int32_t>(M1.cols());
    if (group.combinations() == 0 || ng <= 0 || nx <= 0) return;
    group.check();
    check_genotyped_order(group.routine, ng);
    // Only the top-left nx x nx part of M2 is read, so M2 may be larger.
    if (M2.rows() < nx || M2.cols() < nx)
        stop(free_line_of("add_g_usr_gs_hash_blocks: M2 smaller than nx", M2.rows(), nx));
    if (nx > nlev) stop(free_line_of("add_g_usr_gs_hash_blocks: extra levels beyond nlev", nx, nlev));
    // Both the last extra level (nlev) and the largest genotyped animal must fit in the
    // coefficient matrix.
    group.check_equations(std::max<std::int64_t>(nlev, hinv_detail::largest_level(genotyped_ids())), Lhs.n,
                          "the coefficient matrix");
    // The nx extra levels take the last places of the nlev levels. With nlev = 100 and nx = 3,
    // first_extra is 97 and the extras are levels 98, 99 and 100.
    const std::int32_t first_extra = nlev - nx;  // extra level c is nlev - nx + c
    for_present_pairs(group, [&](std::int32_t j, std::int32_t t1, std::int32_t k, std::int32_t t2, double v) {
        for (std::int32_t c = 1; c <= nx; ++c) {
            const auto col = static_cast<std::int32_t>(group.equation(k, first_extra + c, t2));
            for (std::int32_t r = 1; r <= ng; ++r)
                sparsem::add_hashm(-factor * M1(r - 1, c - 1) * v,
                                   static_cast<std::int32_t>(group.equation(j, gen_id(r), t1)), col, Lhs);
            for (std::int32_t q = 1; q <= nx; ++q)
                sparsem::add_hashm(factor * M2(q - 1, c - 1) * v,
                                   static_cast<std::int32_t>(group.equation(j, first_extra + q, t1)), col, Lhs);
        }
    });
}

void add_gen_el_densem(double value, std::int32_t i, std::int32_t j, sparsem::densem& A) {
    check_element("add_gen_el_densem", i, j, A.n);
    // The indices are used as they stand, in the matrix's own numbering, and are not mapped
    // through genId.
    sparsem::add_densem(value, i, j, A);
}

void add_gen_el_dense_symm(double value, std::int32_t i, std::int32_t j, sparsem::dense_symm& A) {
    check_element("add_gen_el_dense_symm", i, j, A.n);
    // dense_symm keeps the upper triangle, so an element below the diagonal is dropped and not
    // mirrored.
    if (i > j) return;
    sparsem::add_dense_symm(value, i, j, A);
}

void add_gen_el_hashm(double value, std::int32_t i, std::int32_t j, sparsem::sparse_hashm& A) {
    // The bounds come from the number of genotyped animals, not from A's order; the indices are
    // then mapped to pedigree animals.
    check_element("add_gen_el_hashm", i, j, static_cast<std::int32_t>(genotyped_ids().size()));
    sparsem::add_hashm(value, gen_id(i), gen_id(j), A);
}

}  // namespace tallix::genomic

// The steps the genomic products share: entry lines, checks, products and
// solves with a dense matrix of genotyped order, the column map, gather and
// combine.
#include <algorithm>
#include <string>

#include "dense/blas_wrappers.h"
#include "dense/symmetric_products.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_products_detail.h"
#include "itsolve/itsolve.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic::hinv_detail {

// Returns the message level in force after msg is applied. The level is a reference into the
// genomic options, so a present msg stays in force for later entries and for the report flag of
// product_by_method.
std::int32_t enter_product(std::string_view name, const out_item& count, std::optional<std::int32_t> msg,
                           std::optional<std::array<std::int64_t, 2>> sizes) {
    std::int32_t& level = genomic_opts().msg;
    if (msg) level = *msg;
    if (level >= 3) print_items({name, count});
    if (sizes && level >= 10) print("Ay=z size y, z", (*sizes)[0], (*sizes)[1]);
    return level;
}

void check_product(const random_group& group, std::int64_t order, std::span<const std::int32_t> levels_out,
                   std::span<const std::int32_t> levels_in, std::span<const double> y, std::span<const double> z) {
    const genomic_genotypes& geno = genomic_geno();
    check_same_size(group.routine, "order of the genomic matrix and nGen", order, geno.nGen);
    check_same_size(group.routine, "genotyped animals listed and nGen", std::ssize(geno.genId), geno.nGen);
    // A group with no combinations adds nothing, so the model and equation checks are skipped; the
    // order and genId checks above still apply.
    if (group.combinations() == 0) return;
    group.check();
    // Output levels are checked against y and input levels against z, because the largest output
    // level decides how far y is written and the largest input level how far z is read.
    group.check_equations(largest_level(levels_out), std::ssize(y), "y");
    group.check_equations(largest_level(levels_in), std::ssize(z), "z");
}

void product_by_method(const sparsem::densem& A, std::int32_t method, std::span<const double> x,
                       std::span<double> w) {
    const bool report = genomic_opts().msg != 0;
    switch (method) {
        case 1: {
            const std::vector<double> p = sparseop::mult_densem_vector(A, x);
            // The product comes back as a new vector, and w must hold at least its length.
            std::copy(p.begin(), p.end(), w.begin());
            return;
        }
        case 2: return dense::MYMULTSYMM(A.a, x, A.n, w, report);
        case 3: return dense::MYMULT(A.a, x, A.n, w, report);
        case 4: return dense::MYMULTSYMM_MV(A.a, x, A.n, w, report);
        case 5: return dense::MYMULT_MV(A.a, x, A.n, w, report);
        default: stop(free_line_of("Matrix- Vector multiplication option not available (1-5)", method));
    }
}

void columns_by_method(const sparsem::densem& A, std::int32_t method, dense::matrix_ref<const double> X,
                       dense::matrix_ref<double> W) {
    // An unknown method stops even when there are no columns, because this check comes before the
    // empty return.
    if (method < 1 || method > 5)
        stop(free_line_of("Matrix- Vector multiplication option not available (1-5)", method));
    const auto k = static_cast<std::int32_t>(X.cols());
    if (k == 0 || A.n == 0) return;
    const std::int32_t n = A.n;
    const auto ldx = static_cast<std::int32_t>(X.ld()), ldw = static_cast<std::int32_t>(W.ld());
    if (method == 1) {
        for (std::int32_t c = 0; c < k; ++c) product_by_method(A, 1, X.column(c), W.column(c));
    } else if (method == 2 || method == 4) {
        // Methods 2 and 4 read only the upper triangle of A, and 3 and 5 read all of it. Both
        // overwrite W since beta is 0, with A stored column by column with leading dimension n.
        dense::INTERFACE_BLAS_DSYMM('L', 'U', n, k, 1.0, A.a.data(), n, X.data(), ldx, 0.0, W.data(), ldw);
    } else {
        dense::INTERFACE_BLAS_DGEMM('N', 'N', n, k, n, 1.0, A.a.data(), n, X.data(), ldx, 0.0, W.data(), ldw);
    }
}

bool solve_by_pcg(const sparsem::densem& A, std::span<const double> x, std::span<double> w) {
    // w is cleared first so that both the all-zero case and the conjugate-gradient start see
    // zeros.
    std::fill(w.begin(), w.end(), 0.0);
    const auto zeros = std::count(x.begin(), x.end(), 0.0);
    // An empty x also passes this test (0 zeros of 0), so it prints and returns false.
    if (zeros == std::ssize(x)) {
        print(genomic_geno().nGen, static_cast<std::int32_t>(zeros));
        return false;
    }
    itsolve::SOLVE_DENSEM_PCG(A, x, w, std::nullopt, 1);
    return true;
}

active_columns map_active_columns(const random_group& group) {
    active_columns cols;
    cols.pos.assign(static_cast<std::size_t>(group.combinations()), 0);
    // Active combinations get columns 1, 2, ... in order and inactive ones get 0. For diagonals
    // (2, 0, 1), pos is (1, 0, 2) and ncol is 2. A NaN diagonal compares unequal to 0 and so is
    // active.
    for (std::int32_t r = 1; r <= group.combinations(); ++r)
        if (group.V(r, r) != 0.0) cols.pos[static_cast<std::size_t>(r - 1)] = ++cols.ncol;
    return cols;
}

void gather_columns(const random_group& group, const active_columns& cols, std::span<const std::int32_t> levels,
                    std::span<const double> z, dense::matrix_ref<double> X) {
    for (std::int32_t r = 1; r <= group.combinations(); ++r) {
        const std::int32_t c = cols.pos[static_cast<std::size_t>(r - 1)];
        if (c == 0) continue;
        const std::int32_t i = group.member(r), t = group.trait(r);
        const std::span<double> x = X.column(c - 1);
        // Row k of the column is the z entry at the equation of member i, trait t and the k-th
        // level, so X has one row per level.
        for (std::size_t k = 0; k < levels.size(); ++k)
            x[k] = z[static_cast<std::size_t>(group.equation(i, levels[k], t) - 1)];
    }
}

void combine_columns(const random_group& group, const active_columns& cols, std::span<const std::int32_t> levels,
                     double factor, dense::matrix_ref<const double> R, std::span<double> y) {
    // Every output combination b gets w = sum over active a of factor V(b, a) times column pos(a)
    // of R, added into y at b's equations. With factor 2 and V(b, a) 0.5, the column enters with
    // weight 1. A b with no contributing a adds zeros.
    std::vector<double> w(levels.size());
    for (std::int32_t b = 1; b <= group.combinations(); ++b) {
        std::fill(w.begin(), w.end(), 0.0);
        for (std::int32_t a = 1; a <= group.combinations(); ++a) {
            const double v = group.V(b, a);
            const std::int32_t c = cols.pos[static_cast<std::size_t>(a - 1)];
            // An inactive a has no column in R, so its V(b, a) is dropped even when it is not 0.
            if (v == 0.0 || c == 0) continue;
            const double s = v * factor;
            const std::span<const double> col = R.column(c - 1);
            for (std::size_t k = 0; k < w.size(); ++k) w[k] += s * col[k];
        }
        const std::int32_t i = group.member(b), t = group.trait(b);
        for (std::size_t k = 0; k < levels.size(); ++k)
            y[static_cast<std::size_t>(group.equation(i, levels[k], t) - 1)] += w[k];
    }
}

}  // namespace tallix::genomic::hinv_detail

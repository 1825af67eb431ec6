// The genomic products with a dense matrix of genotyped order: per pair of
// combinations (with or without block codes) and by columns.
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_products.h"
#include "genomic/hinv_blocks/genomic_products_detail.h"
#include "model/model_desc.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

using namespace hinv_detail;

// The entry lines and n = 0 stops of the per-pair, block-code and column forms all use this name.
constexpr std::string_view dense_product_name = "Ax_g_usr_add_densem_mt";

// The first 20 entries (all when fewer) of v in `edit` ("(i0)", "(f0.5)"),
// each followed by a blank, after the two characters of the block code and
// the label.
template <class T>
void print_trace(std::string_view blockcode, std::string_view label, std::span<const T> v, std::string_view edit) {
    std::string line = std::string(blockcode).append(label);
    // With 25 values only the first 20 appear, each formatted by edit.
    for (std::size_t k = 0; k < std::min<std::size_t>(v.size(), 20); ++k) line.append(fmt(edit, v[k])).append(" ");
    print_formatted("(a)", {line});
}

// One product of A (or solve) for every pair of an input combination a =
// (i1, t1) and an output combination b = (i2, t2) with V(a, b) not 0: input
// rows at levels_in, output rows at levels_out. A non-empty trace code
// prints the pair's equations and values from level 10 on.
void pair_products(const sparsem::densem& A, const random_group& group, std::span<const std::int32_t> levels_out,
                   std::span<const std::int32_t> levels_in, std::span<const double> z, std::span<double> y,
                   double factor, bool inverse, std::string_view trace_code) {
    // Both level lists have nGen entries in every caller, so the k-th input row and the k-th
    // output row pair up.
    const std::size_t n = levels_in.size();
    const std::int32_t method = genomic_opts().whichMatVecMult;
    std::vector<std::int64_t> eq_in(n), eq_out(n);
    std::vector<double> x(n), w(n);
    for (std::int32_t i1 = 1; i1 <= group.ngroup; ++i1)
        for (std::int32_t i2 = 1; i2 <= group.ngroup; ++i2)
            for (std::int32_t t1 = 1; t1 <= group.ntr; ++t1)
                for (std::int32_t t2 = 1; t2 <= group.ntr; ++t2) {
                    // The combination index is (member - 1) ntr + trait, so with ntr 2, member 2
                    // and trait 1 it is 3. V takes the input combination as row and the output
                    // combination as column.
                    const double v = group.V((i1 - 1) * group.ntr + t1, (i2 - 1) * group.ntr + t2);
                    // Only pairs with V not 0 cost a product, so a zero covariance skips its
                    // product of A entirely.
                    if (v == 0.0) continue;
                    for (std::size_t k = 0; k < n; ++k) {
                        eq_in[k] = group.equation(i1, levels_in[k], t1);
                        eq_out[k] = group.equation(i2, levels_out[k], t2);
                        x[k] = z[static_cast<std::size_t>(eq_in[k] - 1)];
                    }
                    if (inverse) {
                        // With inverse, an all-zero input skips the pair: nothing is added and no
                        // trace is printed.
                        if (!solve_by_pcg(A, x, w)) continue;
                    } else {
                        product_by_method(A, method, x, w);
                    }
                    for (std::size_t k = 0; k < n; ++k) {
                        // w is scaled in place, so the trace shows the amount added to y, not the
                        // bare product.
                        w[k] *= factor * v;
                        y[static_cast<std::size_t>(eq_out[k] - 1)] += w[k];
                    }
                    // Only the block-code form passes a trace code, and level 10 is read from the
                    // options for each pair.
                    if (trace_code.empty() || genomic_opts().msg < 10) continue;
                    print_trace<std::int64_t>(trace_code, " genidx1: ", eq_in, "(i0)");
                    print_trace<std::int64_t>(trace_code, " genidx2: ", eq_out, "(i0)");
                    print_trace<double>(trace_code, " x: ", x, "(f0.5)");
                    print_trace<double>(trace_code, " ygenid: ", w, "(f0.5)");
                }
}

// The levels of genotyped animal k = 1..nGen named by a block-code letter
// ('0', 'A' or 'G').
std::vector<std::int32_t> level_set(char letter) {
    const genomic_genotypes& geno = genomic_geno();
    // '0' gives the animals' own levels, and other letters give consecutive levels after maxcode.
    // With maxcode 1000 and nGen 3, 'A' gives 1001..1003 and 'G' gives 1004..1006. Any letter but
    // 'A' takes the 'G' offset, so callers check the code first.
    if (letter == '0') return geno.genId;
    const std::int32_t first = genomic_ped().maxcode + (letter == 'A' ? 0 : geno.nGen);
    std::vector<std::int32_t> levels(static_cast<std::size_t>(geno.nGen));
    for (std::int32_t k = 1; k <= geno.nGen; ++k) levels[static_cast<std::size_t>(k - 1)] = first + k;
    return levels;
}

bool known_blockcode(std::string_view code) {
    // Only exact matches pass, which also ensures two characters exist before the letters are
    // read.
    for (const std::string_view known : {"00", "AA", "GG", "0A", "A0", "0G", "G0"})
        if (code == known) return true;
    return false;
}

// The entry of the per-pair and column forms: name and size lines, the
// n = 0 stop, the checks.
random_group enter_dense_form(std::string_view routine, const sparsem::densem& A, std::span<double> y,
                              std::span<const double> z, std::int32_t eff, std::span<const std::int32_t> offsets,
                              std::int32_t ngroup, std::int32_t ntr, std::optional<std::int32_t> msg) {
    enter_product(dense_product_name, A.n, msg, std::array<std::int64_t, 2>{std::ssize(y), std::ssize(z)});
    // n = 0 stops before the group is built or checked.
    if (A.n == 0) stop("Ax_g_usr_add_densem_mt: n=0");
    const random_group group{routine, eff, ngroup, ntr, offsets, model::current_model()};
    check_product(group, A.n, genomic_geno().genId, genomic_geno().genId, y, z);
    return group;
}

}  // namespace

void Ax_g_usr_add_densem_mt(const sparsem::densem& A, std::span<double> y, std::span<const double> z,
                            std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                            std::int32_t ntr, double factor, bool inverse, std::optional<std::int32_t> msg) {
    const random_group group = enter_dense_form("Ax_g_usr_add_densem_mt", A, y, z, eff, offsets, ngroup, ntr, msg);
    const std::vector<std::int32_t>& own = genomic_geno().genId;
    // The same genId list serves as input and output levels, and the empty trace code turns
    // tracing off.
    pair_products(A, group, own, own, z, y, factor, inverse, {});
}

void Ax_g_usr_add_densem_mt_genidx(const sparsem::densem& A, std::span<double> y, std::span<const double> z,
                                   std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                   std::int32_t ntr, double factor, std::string_view blockcode, bool inverse,
                                   std::optional<std::int32_t> msg) {
    // This entry prints no size line. It stops on n = 0 or an unknown code before building the
    // levels.
    enter_product(dense_product_name, A.n, msg, std::nullopt);
    if (A.n == 0) stop("Ax_g_usr_add_densem_mt: n=0");
    if (!known_blockcode(blockcode)) stop("Ax_g_usr_add_densem_mt: blockcode not defined: " + std::string(blockcode));
    const std::vector<std::int32_t> levels_out = level_set(blockcode[0]);
    const std::vector<std::int32_t> levels_in = level_set(blockcode[1]);
    const random_group group{"Ax_g_usr_add_densem_mt_genidx", eff, ngroup, ntr, offsets, model::current_model()};
    // Output levels are checked against y and input levels against z. A 'G' letter makes its
    // largest level maxcode + 2 nGen.
    check_product(group, A.n, levels_out, levels_in, y, z);
    pair_products(A, group, levels_out, levels_in, z, y, factor, inverse, blockcode);
}

void Ax_g_usr_add_densem_mt_cols(const sparsem::densem& A, std::span<double> y, std::span<const double> z,
                                 std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                 std::int32_t ntr, double factor, bool inverse, std::optional<std::int32_t> msg) {
    const random_group group =
        enter_dense_form("Ax_g_usr_add_densem_mt_cols", A, y, z, eff, offsets, ngroup, ntr, msg);
    column_form(group, genomic_geno().genId, z, y, factor,
                [&](dense::matrix_ref<const double> X, dense::matrix_ref<double> R) {
                    // Without inverse, one call covers all columns. With inverse, each column is
                    // solved on its own. An all-zero column stays zero because solve_by_pcg clears
                    // it, so its ignored result adds nothing.
                    if (!inverse) return columns_by_method(A, genomic_opts().whichMatVecMult, X, R);
                    for (std::int64_t c = 0; c < X.cols(); ++c) solve_by_pcg(A, X.column(c), R.column(c));
                });
}

void Ax_g_usr_add_mt_dense_symm(const sparsem::dense_symm&, std::span<double>, std::span<const double>, std::int32_t,
                                std::span<const std::int32_t>, std::int32_t, std::int32_t, double, bool,
                                std::optional<std::int32_t>) {
    stop("Ax_g_usr_add_mt_dense_symm  NOT implemeted");
}

std::int32_t count_group_diagonal_nonzeros(std::int32_t eff, std::int32_t ngroup, std::int32_t ntr) {
    // The group is built with no offsets and is checked against the model only when it has
    // combinations. The count is the active-column count, so diagonals (2, 0, 1) give 2.
    const random_group group{"count_group_diagonal_nonzeros", eff, ngroup, ntr, {}, model::current_model()};
    if (group.combinations() > 0) group.check_model();
    return map_active_columns(group).ncol;
}

}  // namespace tallix::genomic

// The column forms of the genomic products with matrices held in blocks:
// bordered by extra levels, the A22-inverse from its sparse components, and
// the APY blocks.
#include <string>
#include <vector>

#include "dense/blas_wrappers.h"
#include "dense/symmetric_products.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_products.h"
#include "genomic/hinv_blocks/genomic_products_detail.h"
#include "model/model_desc.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "relationship/a22i_components.h"

namespace tallix::genomic {

namespace {

using namespace hinv_detail;

// Columns (g, e) of nGen genotyped rows and nx extra rows become
// (-M1 e, -M1' g + M2 e): by BLAS with method 2 (M2's lower triangle), by
// plain loops over the whole of M1 and M2 otherwise.
void bordered_product(dense::matrix_ref<const double> M1, dense::matrix_ref<const double> M2, std::int32_t nx,
                      std::int32_t method, dense::matrix_ref<const double> X, dense::matrix_ref<double> R) {
    // X and R hold the nGen genotyped rows first and the nx extra rows after them, so g starts at
    // row 0 and e at row ng of every column, ng being M1's row count.
    const auto ng = static_cast<std::int32_t>(M1.rows()), k = static_cast<std::int32_t>(X.cols());
    if (k == 0) return;
    const auto ld = static_cast<std::int32_t>(X.ld()), ldr = static_cast<std::int32_t>(R.ld());
    const auto ld1 = static_cast<std::int32_t>(M1.ld()), ld2 = static_cast<std::int32_t>(M2.ld());
    const double* g = X.data();
    const double* e = X.data() + ng;
    // Method 2 uses the BLAS routines. Any other value, which is not checked here, uses the local
    // loops with the same argument order.
    const auto gemm = method == 2 ? dense::INTERFACE_BLAS_DGEMM : dense::LOCAL_DGEMM;
    // The top block of R is -M1 e, which overwrites R since beta is 0. Only the first nx columns
    // of M1 take part.
    gemm('N', 'N', ng, k, nx, -1.0, M1.data(), ld1, e, ld, 0.0, R.data(), ldr);
    // The bottom block starts as -M1' g and also overwrites R.
    gemm('T', 'N', nx, k, ng, -1.0, M1.data(), ld1, g, ld, 0.0, R.data() + ng, ldr);
    // M2 e is then added with beta 1. The BLAS path reads only M2's lower triangle, while the loop
    // path reads all of its first nx rows and columns, so a non-symmetric M2 gives different
    // results by method.
    if (method == 2)
        dense::INTERFACE_BLAS_DSYMM('L', 'L', nx, k, 1.0, M2.data(), ld2, e, ld, 1.0, R.data() + ng, ldr);
    else
        dense::LOCAL_DGEMM('N', 'N', nx, k, nx, 1.0, M2.data(), ld2, e, ld, 1.0, R.data() + ng, ldr);
}

void check_apy_record(std::string_view routine, const apysub::apy& a) {
    const std::int32_t nc = a.nCore, ny = a.nYoung;
    check_same_size(routine, "nGen of the APY record and of the genotyped animals", a.nGen, genomic_geno().nGen);
    check_same_size(routine, "core and young animals and nGen", std::int64_t{nc} + ny, a.nGen);
    check_same_size(routine, "length of iperm and nGen", a.iperm.extent(0), a.nGen);
    // Sizes are compared as element counts, so Gpp passes with any shape holding nCore squared
    // elements.
    check_same_size(routine, "order of Gpp and nCore", a.Gpp.extent(0) * a.Gpp.extent(1), std::int64_t{nc} * nc);
    // Gpy is checked only when there are both core and young animals, so an empty Gpy of any shape
    // passes.
    if (std::int64_t{nc} * ny > 0)
        check_same_size(routine, "elements of Gpy and nCore nYoung", a.Gpy.extent(0) * a.Gpy.extent(1),
                        std::int64_t{nc} * ny);
    check_same_size(routine, "length of Gyy and nYoung", a.Gyy.extent(0), ny);
    // iperm is indexed from 1, and every entry must name a genotyped animal 1..nGen. A bad entry
    // stops with its position and value.
    for (std::int32_t k = 1; k <= a.nGen; ++k)
        if (a.iperm(k) < 1 || a.iperm(k) > a.nGen)
            stop(free_line_of(std::string(routine).append(": iperm outside the genotyped animals"), k, a.iperm(k)));
}

}  // namespace

void Ax_g_usr_add_bordered_mt(dense::matrix_ref<const double> M1, dense::matrix_ref<const double> M2,
                              std::span<double> y, std::span<const double> z, std::int32_t eff,
                              std::span<const std::int32_t> offsets, std::int32_t ngroup, std::int32_t ntr,
                              double factor, std::int32_t xoffset, std::int32_t nx, std::optional<std::int32_t> msg) {
    // The entry lines carry the dense form's name and the count of M1's elements.
    enter_product("Ax_g_usr_add_densem_mt", M1.rows() * M1.cols(), msg,
                  std::array<std::int64_t, 2>{std::ssize(y), std::ssize(z)});
    // An nx below 1 returns after the entry lines and before any check.
    if (nx <= 0) return;
    constexpr std::string_view routine = "Ax_g_usr_add_bordered_mt";
    if (M1.cols() < nx) stop(free_line_of("Ax_g_usr_add_bordered_mt: columns of M1 and nx", M1.cols(), nx));
    if (M2.rows() < nx || M2.cols() < nx)
        stop(free_line_of("Ax_g_usr_add_bordered_mt: order of M2 and nx", M2.rows(), nx));
    if (xoffset < 0) stop(free_line_of("Ax_g_usr_add_bordered_mt: negative xoffset", xoffset));
    // Rows: the genotyped animals' own levels, then the extra levels.
    std::vector<std::int32_t> levels = genomic_geno().genId;
    for (std::int32_t j = 1; j <= nx; ++j) levels.push_back(xoffset + j);
    const random_group group{routine, eff, ngroup, ntr, offsets, model::current_model()};
    // M1's row count is the order checked against nGen, which also makes the split in
    // bordered_product fall right after the genotyped rows.
    check_product(group, M1.rows(), levels, levels, y, z);
    const std::int32_t method = genomic_opts().whichMatVecMult;
    column_form(group, levels, z, y, factor, [&](dense::matrix_ref<const double> X, dense::matrix_ref<double> R) {
        bordered_product(M1, M2, nx, method, X, R);
    });
}

void Ax_g_usr_add_densem_mt_noA22i_sparse1(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                                           const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                                           std::span<double> y, std::span<const double> z, std::int32_t eff,
                                           std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                           std::int32_t ntr, double factor, std::optional<std::int32_t> msg) {
    constexpr std::string_view routine = "Ax_g_usr_add_densem_mt_noA22i_sparse1";
    const std::int32_t level =
        enter_product(routine, Ai11f.n, msg, std::array<std::int64_t, 2>{std::ssize(y), std::ssize(z)});
    // Any empty component stops before the size checks.
    if (Ai11f.n == 0 || Ai21.n == 0 || Ai22.n == 0) stop("Ax_g_usr_add_densem_mt_noA22i_sparse1: n=0");
    check_same_size(routine, "rows of Ai21 and nGen", Ai21.n, genomic_geno().nGen);
    // iperm follows the order of Ai11f, so its length must equal that order, while Ai22's order is
    // the one checked against nGen below.
    check_same_size(routine, "length of iperm and order of Ai11f", std::ssize(iperm), Ai11f.n);
    const random_group group{routine, eff, ngroup, ntr, offsets, model::current_model()};
    check_product(group, Ai22.n, genomic_geno().genId, genomic_geno().genId, y, z);
    if (std::int64_t{Ai11f.n} + Ai22.n != genomic_ped().nanim && level >= 3) print("All animals seem to be genotyped.");
    column_form(group, genomic_geno().genId, z, y, factor,
                [&](dense::matrix_ref<const double> X, dense::matrix_ref<double> R) {
                    // R receives the A22-inverse times X from the three components, so the inverse
                    // itself is never formed.
                    a22matrix::A22I_TIMES_MATRIX(1.0, Ai11f, Ai21, Ai22, iperm, X, 0.0, R);
                });
}

void Ax_g_usr_add_mt_apy_blocks(const apysub::apy& a, std::span<double> y, std::span<const double> z,
                                std::int32_t eff, std::span<const std::int32_t> offsets, std::int32_t ngroup,
                                std::int32_t ntr, double factor, std::optional<std::int32_t> msg) {
    constexpr std::string_view routine = "Ax_g_usr_add_mt_apy_blocks";
    enter_product(routine, a.nGen, msg, std::array<std::int64_t, 2>{std::ssize(y), std::ssize(z)});
    // An empty record stops before the record checks.
    if (a.nGen == 0) stop("Ax_g_usr_add_mt_apy_blocks: n=0");
    // The record is checked before the group is built, so a malformed record stops before any
    // model check.
    check_apy_record(routine, a);
    const random_group group{routine, eff, ngroup, ntr, offsets, model::current_model()};
    check_product(group, a.nGen, genomic_geno().genId, genomic_geno().genId, y, z);
    column_form(group, genomic_geno().genId, z, y, factor,
                [&](dense::matrix_ref<const double> X, dense::matrix_ref<double> R) {
                    // Each call gives R the product of the APY-block matrix with all active
                    // columns of X at once.
                    apysub::apy_times_matrix(1.0, a, X, 0.0, R);
                });
}

}  // namespace tallix::genomic

// What the files of the genomic products share: the entry lines, the
// checks, the products and solves with a dense matrix, and the column form
// (gather the active combinations, one product with all of them, combine).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "dense/matrix.h"
#include "genomic/hinv_blocks/random_group.h"
#include "platform/items.h"
#include "sparse/sparsem.h"

namespace tallix::genomic::hinv_detail {

// Stores a present msg as the genomic message level, prints "<name> count"
// from level 3 on and, when sizes are given, "Ay=z size y, z" with them from
// level 10 on; returns the level.
std::int32_t enter_product(std::string_view name, const out_item& count, std::optional<std::int32_t> msg,
                           std::optional<std::array<std::int64_t, 2>> sizes);

// The checks of a product whose rows take the levels levels_out and whose
// columns read levels_in: genotyped order against nGen, the group against
// the model, the equations against y and z.
void check_product(const random_group& group, std::int64_t order, std::span<const std::int32_t> levels_out,
                   std::span<const std::int32_t> levels_in, std::span<const double> y, std::span<const double> z);

// w = A x by the method `whichMatVecMult` (1..5); any other value stops.
void product_by_method(const sparsem::densem& A, std::int32_t method, std::span<const double> x,
                       std::span<double> w);
// W = A X for all columns of X at once (methods 2 and 4 symmetric, reading
// the upper triangle; 3 and 5 general; 1 the plain product column by
// column); the method is checked first.
void columns_by_method(const sparsem::densem& A, std::int32_t method, dense::matrix_ref<const double> X,
                       dense::matrix_ref<double> W);
// w = inv(A) x by conjugate gradients from w = 0. An all-zero x prints nGen
// and the count of zeros and leaves w = 0 without a solve; returns whether
// it solved.
bool solve_by_pcg(const sparsem::densem& A, std::span<const double> x, std::span<double> w);

// The column map: pos[r-1] the column of combination r, 0 when inactive.
struct active_columns {
    std::vector<std::int32_t> pos;
    std::int32_t ncol = 0;
};
active_columns map_active_columns(const random_group& group);

// The column form over the rows `levels` (one level of every member per
// row): X gets each active combination's z at the rows' equations,
// product(X, R) fills R (X may be overwritten), and y at the equations of
// each combination b receives sum over active a of factor V(b, a) R(:, pos(a)).
template <class Product>
void column_form(const random_group& group, std::span<const std::int32_t> levels, std::span<const double> z,
                 std::span<double> y, double factor, Product&& product);

// Gather and combine of the column form.
void gather_columns(const random_group& group, const active_columns& cols, std::span<const std::int32_t> levels,
                    std::span<const double> z, dense::matrix_ref<double> X);
void combine_columns(const random_group& group, const active_columns& cols, std::span<const std::int32_t> levels,
                     double factor, dense::matrix_ref<const double> R, std::span<double> y);

template <class Product>
void column_form(const random_group& group, std::span<const std::int32_t> levels, std::span<const double> z,
                 std::span<double> y, double factor, Product&& product) {
    const active_columns cols = map_active_columns(group);
    const auto rows = static_cast<std::int64_t>(levels.size());
    dense::matrix<double> X(rows, cols.ncol), R(rows, cols.ncol);
    gather_columns(group, cols, levels, z, X.ref());
    product(X.ref(), R.ref());
    combine_columns(group, cols, levels, factor, std::as_const(R).ref(), y);
}

}  // namespace tallix::genomic::hinv_detail

// Rows moved between original, APY and young-first order, column by column
// with one column of extra memory. The vector forms are the matrix forms on
// one column.
#include <algorithm>
#include <string_view>
#include <vector>

#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_detail.h"

namespace tallix::vodorir {

namespace {

enum class through_iperm { gather, scatter };

// X(k, :) := old X(iperm(k), :) (gather) or X(iperm(k), :) := old X(k, :)
// (scatter), k = 1..nGen.
void reorder_through_iperm(const apysub::apy& a, dense::matrix_ref<double> X, through_iperm way,
                           std::string_view routine) {
    detail::check_apy_permutation(a, routine);
    detail::check_rows_exactly(routine, "the matrix", X.rows(), a.nGen);
    if (X.rows() == 0) return;
    const large_vector<std::int32_t>& iperm = a.iperm.data();
    std::vector<double> t(static_cast<std::size_t>(X.rows()));
    for (std::int64_t j = 0; j < X.cols(); ++j) {
        const std::span<double> x = X.column(j);
        std::copy(x.begin(), x.end(), t.begin());
        for (std::size_t k = 0; k < iperm.size(); ++k) {
            const auto i = static_cast<std::size_t>(iperm[k] - 1);
            if (way == through_iperm::gather)
                x[k] = t[i];
            else
                x[i] = t[k];
        }
    }
}

// The first `front` rows of the nCore + nYoung leading rows moved behind
// the others, in every column.
void swap_core_young_blocks(const apysub::apy& a, dense::matrix_ref<double> X, std::int64_t front,
                            std::string_view routine) {
    const std::int64_t n = std::int64_t{a.nCore} + a.nYoung;
    detail::check_rows_at_least(routine, "the matrix", X.rows(), n);
    if (n == 0) return;
    for (std::int64_t j = 0; j < X.cols(); ++j) {
        const std::span<double> x = X.column(j);
        std::rotate(x.begin(), x.begin() + front, x.begin() + n);
    }
}

}  // namespace

void apy_order_rows(const apysub::apy& a, dense::matrix_ref<double> X) {
    reorder_through_iperm(a, X, through_iperm::gather, "apy_order_rows");
}

void apy_order_vector(const apysub::apy& a, std::span<double> x) {
    reorder_through_iperm(a, detail::column_of(x), through_iperm::gather, "apy_order_vector");
}

void original_order_rows(const apysub::apy& a, dense::matrix_ref<double> X) {
    reorder_through_iperm(a, X, through_iperm::scatter, "original_order_rows");
}

void original_order_vector(const apysub::apy& a, std::span<double> x) {
    reorder_through_iperm(a, detail::column_of(x), through_iperm::scatter, "original_order_vector");
}

void young_first_rows(const apysub::apy& a, dense::matrix_ref<double> X) {
    swap_core_young_blocks(a, X, a.nCore, "young_first_rows");
}

void young_first_vector(const apysub::apy& a, std::span<double> x) {
    swap_core_young_blocks(a, detail::column_of(x), a.nCore, "young_first_vector");
}

void core_first_rows(const apysub::apy& a, dense::matrix_ref<double> X) {
    swap_core_young_blocks(a, X, a.nYoung, "core_first_rows");
}

void core_first_vector(const apysub::apy& a, std::span<double> x) {
    swap_core_young_blocks(a, detail::column_of(x), a.nYoung, "core_first_vector");
}

}  // namespace tallix::vodorir

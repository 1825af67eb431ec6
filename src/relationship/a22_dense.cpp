// Dense A22 of a list of pedigree codes: column j is the Colleau product of
// A with the unit vector of the j-th listed code, read at every listed code;
// the columns are computed in parallel (a22_columns.h).
#include <algorithm>

#include "platform/stop.h"
#include "relationship/a22_columns.h"
#include "relationship/a22matrix.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

// The variances of Colleau's products formed from F (colleau_passes.h).
template <class Rows>
std::vector<double> variances_of(const Rows& rows, pedigreesub::pedigree_ref ped, std::span<const double> F) {
    const pedigreesub::colleau::variance_from_F<Rows> variance{rows, ped.data(), F.data()};
    std::vector<double> D(ped.size(), 0.0);
    for (std::size_t r = 1; r < ped.size(); ++r) D[r] = variance(static_cast<std::int32_t>(r));
    return D;
}

// Every element of A22 is 0 but the leading ngen x ngen block, which the
// column loop then writes in full (and in parallel).
void clear_beyond_block(dense::matrix_ref<double> A22, std::int32_t ngen) {
    const std::int64_t m = std::max(ngen, 0);
    detail::set_zero(A22.block(m, 0, A22.rows() - m, std::min(m, A22.cols())));
    detail::set_zero(A22.block(0, m, A22.rows(), A22.cols() - m));
}

}  // namespace

void COMPUTE_DENSE_A22_STANDARD(std::int32_t ngen, std::span<const std::int32_t> list, pedigreesub::pedigree_ref ped,
                                std::span<const double> F, dense::matrix_ref<double> A22, std::int32_t threads) {
    clear_beyond_block(A22, ngen);
    if (ngen <= 0) return;
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    const pedigreesub::colleau::animal_rows rows{ped.data(), n};
    detail::listed_columns(rows, n, variances_of(rows, ped, F), {}, 1.0, list, ngen, A22, threads);
}

void COMPUTE_DENSE_A22_MF(std::int32_t ngen, std::span<const std::int32_t> list, pedigreesub::pedigree_ref ped,
                          std::span<const double> F, pedigreesub::gamma_ref Gamma, dense::matrix_ref<double> A22,
                          std::int32_t threads) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    const auto nmf = static_cast<std::int32_t>(Gamma.rows());
    if (std::ssize(F) <= std::int64_t{n} + nmf || Gamma.cols() != nmf) stop("vectors size mismatch");
    clear_beyond_block(A22, ngen);
    if (ngen <= 0) return;
    const pedigreesub::colleau::every_code_rows rows{ped.data(), n};
    detail::listed_columns(rows, n, variances_of(rows, ped, F), Gamma, 0.25 * (4.0 - F[0] - F[0]), list, ngen, A22,
                           threads);
}

}  // namespace tallix::a22matrix

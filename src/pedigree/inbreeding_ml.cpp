// Inbreeding by the ancestor walk of Meuwissen and Luo (1992), with and
// without metafounders, for the whole pedigree in one thread, and the
// one-animal walks (ml_walk.h holds the walk itself).
#include <algorithm>
#include <utility>

#include "pedigree/detail.h"
#include "pedigree/ml_walk.h"

namespace tallix::pedigreesub {

namespace {

// The pedigree and F are both checked against the same entry count, slot 0 included.
void require_walk_arrays(std::string_view routine, std::int64_t entries, std::int64_t ped, std::int64_t F) {
    detail::require_entries(routine, "the pedigree", ped, entries);
    detail::require_entries(routine, "F", F, entries);
}

}  // namespace

namespace detail {

// Swaps the parents of entries 1..last so that each sire code is at least its dam code, in place
// in the caller's pedigree.
void order_parents_descending(pedigree_mut ped, std::int32_t last) {
    for (std::int32_t k = 1; k <= last; ++k)
        if (ped[k].sire < ped[k].dam) std::swap(ped[k].sire, ped[k].dam);
}

}  // namespace detail

// Walks one animal without metafounders, with an nmf of 0 and no Cholesky factor; the caller owns
// the link, x and D arrays and the coefficients F of the animal's ancestors.
double ml_inbreeding_one(std::int32_t i, pedigree_ref ped, std::span<const double> F, std::span<std::int32_t> link,
                         std::span<double> x, std::span<double> D) {
    return detail::ml_walk(i, detail::walk_arrays{ped.data(), D.data(), x.data()}, F.data(), link.data(), 0, nullptr,
                           0);
}

double ml_inbreeding_one_mf(std::int32_t i, pedigree_ref ped, std::span<const double> F, std::int32_t nmf,
                            dense::matrix_ref<const double> L, std::span<std::int32_t> link, std::span<double> x,
                            std::span<double> D) {
    // A negative nmf is clamped to 0, which makes this the plain walk.
    return detail::ml_walk(i, detail::walk_arrays{ped.data(), D.data(), x.data()}, F.data(), link.data(),
                           std::max(nmf, 0), L.data(), L.ld());
}

namespace {

// The walks of entries first..last in order, each column stored larger
// parent first; F[0] = -1 while they run and 0 after.
void walk_every_entry(pedigree_mut ped, std::span<double> F, std::int32_t first, std::int32_t last,
                      std::int32_t nmf, const dense::matrix<double>& L) {
    // The reordering writes into the caller's pedigree, so ped comes back with the larger parent
    // first in each entry.
    detail::order_parents_descending(ped, last);
    std::vector<detail::walk_record> records(static_cast<std::size_t>(last) + 1);
    for (std::int32_t k = 1; k <= last; ++k) records[k].p = ped[k];
    std::vector<std::int32_t> link(static_cast<std::size_t>(last) + 1, 0);
    const detail::walk_records layout{records.data()};
    F[0] = -1.0;
    // Entries are walked in increasing number, matching the parents-first order of the driver's
    // renumbering; the link array is shared by every walk.
    for (std::int32_t k = first; k <= last; ++k)
        F[k] = detail::ml_walk(k, layout, F.data(), link.data(), nmf, L.data(), L.ld());
    F[0] = 0.0;
}

}  // namespace

void inbreeding_ml(std::int32_t n, pedigree_mut ped, std::span<double> F, std::int32_t& status) {
    require_walk_arrays("inbreeding_ml", std::int64_t{n} + 1, std::ssize(ped), std::ssize(F));
    walk_every_entry(ped, F, 1, n, 0, {});
    status = 0;
}

void inbreeding_ml_mf(std::int32_t n, pedigree_mut ped, std::span<double> F, gamma_ref Gamma, std::int32_t& status) {
    const auto nmf = static_cast<std::int32_t>(Gamma.rows());
    const std::int64_t entries = std::int64_t{nmf} + n + 1;
    require_walk_arrays("inbreeding_ml_mf", entries, std::ssize(ped), std::ssize(F));
    detail::require_codes("inbreeding_ml_mf", nmf + n, ped, nmf + n);
    // The walks use the lower Cholesky factor of Gamma taken with a 1e-10 tolerance.
    const dense::matrix<double> L = chol_lower_tol_r8(Gamma, 1e-10);
    status = 0;
    // Each metafounder's coefficient is its Gamma diagonal minus 1: a diagonal of 1.2 gives F =
    // 0.2.
    for (std::int32_t k = 1; k <= nmf; ++k) F[k] = Gamma(k - 1, k - 1) - 1.0;
    walk_every_entry(ped, F, nmf + 1, nmf + n, nmf, L);
}

}  // namespace tallix::pedigreesub

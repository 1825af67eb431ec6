// The heritability of gene content: the sub-pedigree, the mixed-model
// equations with lambda A-inverse (Henderson 1976, with inbreeding), one
// factorisation through MORVEL90R4 and the per-marker kernels.
#include <algorithm>
#include <vector>

#include "qc/qc_relationship.h"
#include "sparseop/sparseop.h"

namespace tallix::qc_relationship {

namespace {

// The list with every entry above the pedigree's entries read as 0 (an
// animal outside the pedigree).
std::vector<std::int32_t> ids_within(std::span<const std::int32_t> ids, pedigreesub::pedigree_ref pedigree) {
    // Entries run from 1 to size - 1, so a pedigree of size 101 has 100 entries, and an empty one
    // has none.
    const auto entries = static_cast<std::int32_t>(pedigree.empty() ? 0 : pedigree.size() - 1);
    std::vector<std::int32_t> within(ids.begin(), ids.end());
    // Only ids above the last entry are cleared. With 100 entries, 150 becomes 0, while 0 and
    // negative ids are kept as they are.
    for (std::int32_t& id : within) id = id > entries ? 0 : id;
    return within;
}

}  // namespace

void qc_h2gc_subpedigree(std::span<const std::int32_t> ids, pedigreesub::pedigree_ref pedigree,
                         pedigreesub::subp& sub, std::int32_t& status) {
    // The sub-pedigree is extracted first and its inbreeding filled in afterwards; status reports
    // only the second step.
    pedigreesub::extract_subp_noinb(ids, pedigree, sub, true);
    pedigreesub::compute_subp_inbreeding(sub, status);
}

void qc_h2gc_ainverse(std::span<const pedigreesub::parents> rped, std::span<const double> rf, double lambda,
                      std::int32_t offset, bool drop_groups, sparsem::sparse_hashm& H) {
    // rped runs from 1 to nsub, and a parent number above nsub is a group rather than an animal.
    const auto nsub = static_cast<std::int32_t>(rped.empty() ? 0 : rped.size() - 1);
    struct member {
        std::int32_t equation;
        double weight;
    };
    // Each animal adds b times the product of weights for every ordered pair drawn from itself
    // (weight 1) and its parents that have an equation (weight -1/2), where b = 4 lambda /
    // denominator.
    for (std::int32_t k = 1; k <= nsub; ++k) {
        std::vector<member> members{{offset + k, 1.0}};
        double denominator = 0.0;
        for (const std::int32_t p : {rped[static_cast<std::size_t>(k)].sire, rped[static_cast<std::size_t>(k)].dam}) {
            const bool animal = p >= 1 && p <= nsub, group = p > nsub && !drop_groups;
            if (animal || group) {
                // A known parent (c = 1) or a group (c = 2) with an equation.
                denominator += (animal ? 1.0 : 2.0) * (1.0 - rf[static_cast<std::size_t>(p)]);
                members.push_back({offset + p, -0.5});
            } else {
                // An unknown parent, or a group when groups are dropped, adds 2 to the denominator
                // and gets no equation.
                denominator += 2.0;
            }
        }
        // Two known parents that are not inbred give denominator 2 and b = 2 lambda. The animal's
        // diagonal then gets 2 lambda, each parent's diagonal and the parent pair get lambda/2,
        // and each animal-parent pair gets -lambda. One known parent gives denominator 3 and b = 4
        // lambda/3, and none gives 4 and b = lambda.
        const double b = lambda * 4.0 / denominator;
        for (const member& x : members) {
            // Every ordered pair is added, so each off-diagonal term reaches both (i, j) and (j,
            // i), the same as the pair added in qc_h2gc_equations.
            for (const member& y : members) sparsem::add_hashm(b * x.weight * y.weight, x.equation, y.equation, H);
        }
    }
}

void qc_h2gc_equations(std::span<const std::int32_t> ids, const pedigreesub::subp& sub, double lambda,
                       sparsem::sparse_hashm& H) {
    const auto in_pedigree = [&](std::int32_t id) {
        // An id outside 1 to iperm.size() - 1 maps to 0. An id inside that range still maps to 0
        // when iperm holds 0 for it.
        return id > 0 && static_cast<std::size_t>(id) < sub.iperm.size() ? sub.iperm[static_cast<std::size_t>(id)] : 0;
    };
    // The diagonal of the mean equation counts every list entry that lies in iperm's range, so a
    // repeated id counts twice.
    const auto listed = std::count_if(ids.begin(), ids.end(), [&](std::int32_t id) {
        return id > 0 && static_cast<std::size_t>(id) < sub.iperm.size();
    });
    sparsem::add_hashm(static_cast<double>(listed), 1, 1, H);
    for (const std::int32_t id : ids) {
        const std::int32_t k = in_pedigree(id);
        if (k <= 0) continue;
        // (k+1, 1) lies below the diagonal: the upper-triangle storage drops it.
        sparsem::add_hashm(1.0, k + 1, 1, H);
        sparsem::add_hashm(1.0, 1, k + 1, H);
        sparsem::add_hashm(1.0, k + 1, k + 1, H);
    }
    // Animal k sits at equation k + 1 (offset 1) and groups are dropped. With lambda 0, only the
    // incidence terms for the mean and the animals remain.
    if (lambda != 0.0) qc_h2gc_ainverse(sub.rped, sub.rf, lambda, 1, true, H);
}

void qc_h2gc(pedigreesub::pedigree_ref pedigree, std::span<const std::int32_t> marker_flags,
             std::span<const std::int32_t> animal_flags, std::span<const std::int32_t> ids, double lambda,
             double& log_det, std::span<double> mean, std::span<double> residual, std::span<double> genetic,
             std::int32_t& status, std::int32_t& nsub, const h2gc_genotypes& genotypes, std::int32_t threads) {
    // It is this clipped list, not ids, that is passed to the sub-pedigree, the equations and the
    // kernels, so all three see the same animals.
    const std::vector<std::int32_t> listed = ids_within(ids, pedigree);
    pedigreesub::subp sub;
    std::int32_t inbreeding_status = 0;
    qc_h2gc_subpedigree(listed, pedigree, sub, inbreeding_status);
    status = inbreeding_status;
    nsub = sub.nsub;
    // Equation 1 is the overall mean, and equations 2 to nsub + 1 are the sub-pedigree animals.
    const std::int32_t neq = nsub + 1;

    sparsem::sparse_hashm H;
    sparsem::init_hashm(H, neq);
    qc_h2gc_equations(listed, sub, lambda, H);
    sparsem::sparse_ija C;
    // The hash form is used only for assembly; it is converted to IJA and released before
    // factorising.
    sparsem::CONVERT_HASH_IJA(C, H);
    sparsem::reset_hashm(H);

    // The factorisation must run first. The log-determinant, the permutation and the exported
    // factor are all read from it before the reset discards it.
    sparseop::MORVEL90R4("factorization", C);
    sparseop::MORVEL90R4("ldet", C, {.DET = &log_det});
    std::vector<std::int32_t> perm(static_cast<std::size_t>(neq)), invperm(static_cast<std::size_t>(neq));
    sparseop::MORVEL90R4("perm", C, {.PERM = std::span<std::int32_t>(perm)});
    // perm(k) is the equation at factor position k, and invperm is its inverse. For example, perm
    // = (3, 1, 2) gives invperm = (2, 3, 1), which the kernels use to store each right-hand-side
    // entry in factor order.
    for (std::int32_t k = 1; k <= neq; ++k) invperm[static_cast<std::size_t>(perm[static_cast<std::size_t>(k - 1)] - 1)] = k;
    sparsem::sparse_ija factor;
    sparseop::MORVEL90R4("export", C, {.factija = &factor});
    sparseop::MORVEL90R4("reset", C);
    sparsem::reset_ija(C);

    std::int32_t kernel_status = 0;
    const char o = genotypes.orientation;
    const std::span<const std::int32_t> iperm(sub.iperm);
    // The first storage present is used. If none is present, kernel_status stays 0 and the outputs
    // are left unwritten.
    if (genotypes.real64)
        QC_H2GC_KERNEL_REAL64(*genotypes.real64, o, lambda, marker_flags, animal_flags, listed, iperm, factor, invperm,
                              mean, residual, genetic, kernel_status, threads);
    else if (genotypes.int8)
        QC_H2GC_KERNEL_INT8(*genotypes.int8, o, lambda, marker_flags, animal_flags, listed, iperm, factor, invperm,
                            mean, residual, genetic, kernel_status, threads);
    else if (genotypes.pack32)
        QC_H2GC_KERNEL_32(*genotypes.pack32, o, lambda, marker_flags, animal_flags, listed, iperm, factor, invperm, mean,
                          residual, genetic, kernel_status, threads);
    // A failed inbreeding computation keeps its code.
    if (status == 0) status = kernel_status;

    pedigreesub::free_subp(sub);
    sparsem::reset_ija(factor);
}

}  // namespace tallix::qc_relationship

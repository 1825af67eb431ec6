// The sparse A-inverse of a sub-pedigree by Henderson's rules (Henderson
// 1976; unknown parent groups after Quaas 1988; metafounders after Legarra
// et al. 2015), every element sorted straight into the hash matrix of its
// block.
//
// The Mendelian sampling variance of a member is the one the Colleau
// products of A use (0.25 (2 + u - F(s) - F(d)), u the parents that are
// unknown or groups), so that A22 from those products and the A22-inverse
// from these components belong to one A: a known parent (animal or
// metafounder) adds 1 - F(p) to J = 4 var, an unknown parent 2, an unknown
// parent group 2 - F(g).
#include <algorithm>
#include <cmath>

#include "dense/pseudo_det.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "relationship/a22i_components.h"

namespace tallix::a22matrix {

namespace {

constexpr std::string_view sparse_ainverse_joint_options =
    "ERROR: compute_sparse_ainverse() mf and remove_upg are jointly specified.";

// One parent of a member: whether it takes part in the member's equations
// and what it adds to J.
struct henderson_parent {
    bool takes_part;
    double j_term;
};

henderson_parent classify_parent(std::int32_t p, std::int32_t nsub, std::span<const double> rf, bool mf,
                                 bool remove_upg) {
    if (p <= 0) return {false, mf ? 1.0 : 2.0};
    if (p <= nsub || mf) return {true, 1.0 - rf[p]};  // animal or metafounder
    if (remove_upg) return {false, 2.0};
    return {true, 2.0 - rf[p]};
}

}  // namespace

void add_henderson_contributions(std::int32_t ngen, std::span<const pedigreesub::parents> rped,
                                 std::span<const std::int32_t> ped2gen, std::span<const double> rf,
                                 sparsem::sparse_hashm& Ai11h, sparsem::sparse_hashm& Ai21h,
                                 sparsem::sparse_hashm& Ai22h, double& logdetAinv, double /*spare*/, bool mf,
                                 bool remove_upg) {
    if (mf && remove_upg) stop(sparse_ainverse_joint_options);
    const auto nsub = static_cast<std::int32_t>(rped.size()) - 1;
    logdetAinv = 0.0;
    constexpr double weight[3] = {1.0, -0.5, -0.5};  // animal, sire, dam
    for (std::int32_t i = 1; i <= nsub; ++i) {
        const std::int32_t code[3] = {i, rped[i].sire, rped[i].dam};
        const henderson_parent s = classify_parent(code[1], nsub, rf, mf, remove_upg);
        const henderson_parent d = classify_parent(code[2], nsub, rf, mf, remove_upg);
        const double alpha = 4.0 / (s.j_term + d.j_term);
        logdetAinv += std::log(alpha);
        const bool part[3] = {true, s.takes_part, d.takes_part};
        for (int a = 0; a < 3; ++a) {
            if (!part[a]) continue;
            const std::int32_t pa = ped2gen[code[a]];
            for (int b = 0; b < 3; ++b) {
                if (!part[b]) continue;
                const std::int32_t pb = ped2gen[code[b]];
                const int genotyped = (pa <= ngen) + (pb <= ngen);
                sparsem::sparse_hashm& h = genotyped == 2 ? Ai22h : genotyped == 1 ? Ai21h : Ai11h;
                sparsem::add_hashm(weight[a] * alpha * weight[b], pa, pb, h);
            }
        }
    }
    print("logdetAinv after Henderson's rules=", logdetAinv);
}

void compute_sparse_ainverse(std::int32_t ngen, std::span<const pedigreesub::parents> rped,
                             std::span<const std::int32_t> ped2gen, std::span<const double> rf,
                             sparsem::sparse_hashm& Ai11h, sparsem::sparse_hashm& Ai22h,
                             sparsem::sparse_hashm& Ai21h, double& logdetAinv, double spare, std::optional<bool> mf,
                             pedigreesub::gamma_ref gammainv, bool remove_upg, std::int32_t verbose) {
    const bool metafounders = mf.value_or(false);
    const auto nsub = static_cast<std::int32_t>(rped.size()) - 1;
    std::int32_t nupg = 0;
    if (!remove_upg)
        for (std::int32_t i = 1; i <= nsub; ++i) nupg = std::max({nupg, rped[i].sire - nsub, rped[i].dam - nsub});

    Ai11h = {};
    Ai22h = {};
    Ai21h = {};
    sparsem::init_hashm(Ai11h, nsub + nupg);
    sparsem::init_hashm(Ai22h, ngen);
    sparsem::init_hashm(Ai21h, nsub + nupg);
    if (metafounders && remove_upg) stop(sparse_ainverse_joint_options);

    add_henderson_contributions(ngen, rped, ped2gen, rf, Ai11h, Ai21h, Ai22h, logdetAinv, spare, metafounders,
                                remove_upg);
    if (verbose > 1) {
        print("Ai11h");
        sparsem::print_hashm(Ai11h);
        print("Ai21h");
        sparsem::print_hashm(Ai21h);
        print("Ai22h");
        sparsem::print_hashm(Ai22h);
    }
    if (gammainv.empty()) return;
    if (gammainv.rows() < nupg || gammainv.cols() < nupg)
        stop("ERROR: compute_sparse_ainverse(): gammainv has fewer rows or columns than the " + i0(nupg) +
             " metafounders");

    // Gamma's own log-determinant joins the A-inverse's when it is not
    // numerically zero (the single-precision 1e-10 of the test).
    const double g = dense::pseudo_det_r8(gammainv);
    if (g > sp(1.0e-10)) {
        logdetAinv += std::log(g);
        print("logdetAinv after Gamma=", logdetAinv);
    } else {
        print("det(gammainv)", g, "not included in det(Ainv)");
    }
    for (std::int32_t j = 1; j <= nupg; ++j)
        for (std::int32_t i = 1; i <= nupg; ++i) sparsem::add_hashm(gammainv(i - 1, j - 1), nsub + i, nsub + j, Ai11h);
    if (verbose > 1) {
        print("Add Gammainv to Ai11");
        print("Ai11h + gammainv");
        sparsem::print_hashm(Ai11h);
    }
}

}  // namespace tallix::a22matrix

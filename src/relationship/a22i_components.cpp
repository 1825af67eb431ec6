// The components of the A22-inverse: the builders from a pedigree or a
// sub-pedigree, the conversion of the hash blocks to compressed rows with
// the factorisation of Ai11 through MORVEL90R4, and the reset and scaling
// of the record.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "relationship/a22i_components.h"
#include "relationship/a22matrix.h"
#include "sparseop/sparseop.h"

namespace tallix::a22matrix {

namespace {

constexpr std::string_view missing_upg_inbreeding[] = {
    "ERROR: get_a22_inverse_components: missing inbreeding coefficients for UPG",
    "       Add inb for UPGs, or remove UPGs from pedigree."};

[[noreturn]] void stop_missing_upg_inbreeding() { stop({missing_upg_inbreeding[0], missing_upg_inbreeding[1]}); }

// Largest parent code minus the number of animals (0 when no code is a group).
std::int32_t group_codes_above(std::span<const pedigreesub::parents> ped, std::int32_t n) {
    std::int32_t top = 0;
    // Starts at entry 1; e.g. n = 10 and a parent code 13 give 3, and with no code above n every
    // difference is at most 0, so 0 is kept.
    for (std::int32_t i = 1; i < std::ssize(ped); ++i) top = std::max({top, ped[i].sire - n, ped[i].dam - n});
    return top;
}

void print_subp_maps(const pedigreesub::subp& sp) {
    std::vector<std::int32_t> old_ids(static_cast<std::size_t>(sp.nsub));
    std::iota(old_ids.begin(), old_ids.end(), 1);
    print("oldID");
    print(old_ids);
    print("newID = iperm(oldPedID)");
    // subspan(1) drops entry 0 so the map lines up with oldID 1..nsub.
    print(std::span<const std::int32_t>(sp.iperm).subspan(1));
    print("newGenID");
    print(sp.newGenID);
    print("ped2gen(newPedID)=GenID+x");
    print(std::span<const std::int32_t>(sp.ped2gen).subspan(1));
    for (std::int32_t i = 0; i < std::ssize(sp.rf); ++i) print(i, sp.rf[static_cast<std::size_t>(i)]);
}

}  // namespace

void get_a22_inverse_components(std::span<const std::int32_t> ids, pedigreesub::pedigree_ref ped,
                                std::span<const double> F, a22ic& ic, std::optional<bool> mf,
                                pedigreesub::gamma_ref gammainv, bool remove_upg, bool keep_all,
                                std::int32_t verbose) {
    const auto nped = static_cast<std::int32_t>(ped.size()) - 1;
    const std::int32_t groups = remove_upg ? 0 : group_codes_above(ped, nped);
    // F needs entries 0..nped+groups; e.g. nped = 100 and 3 groups need 104 entries. The sum is
    // formed in 64 bits.
    if (groups > 0 && std::ssize(F) - 1 < std::int64_t{nped} + groups) stop_missing_upg_inbreeding();
    pedigreesub::subp sp;
    pedigreesub::extract_subp(ids, ped, F, sp, remove_upg, keep_all, verbose);
    compute_a22_inverse_components(sp, ic, mf, gammainv, remove_upg, verbose);
    pedigreesub::free_subp(sp);
}

void compute_a22_inverse_components(const pedigreesub::subp& sp, a22ic& ic, std::optional<bool> mf,
                                    pedigreesub::gamma_ref gammainv, bool remove_upg, std::int32_t verbose) {
    // An absent mf counts as false, so only an explicit true clashes with remove_upg.
    if (mf.value_or(false) && remove_upg)
        stop("ERROR: compute_a22_inverse_components: mf and remove_upg specified jointly");
    const auto ngen = static_cast<std::int32_t>(sp.newGenID.size());
    const std::int32_t nsub = sp.nsub;
    const std::int32_t nupg = remove_upg ? 0 : group_codes_above(sp.rped, nsub);
    if (nupg > 0 && std::ssize(sp.rf) - 1 < std::int64_t{nsub} + nupg) stop_missing_upg_inbreeding();
    // A listed animal without a member of its own (an ID listed twice, or one
    // outside the pedigree) would leave a zero row in Ai22 and shift block 1.
    for (std::int32_t k = 1; k <= ngen; ++k) {
        if (sp.newGenID[static_cast<std::size_t>(k - 1)] != 0) continue;
        // The ID is shown only when sp.ids holds one entry per listed animal.
        const std::string id =
            std::ssize(sp.ids) == ngen ? " (ID " + i0(sp.ids[static_cast<std::size_t>(k - 1)]) + ")" : "";
        stop("ERROR: compute_a22_inverse_components: list entry " + i0(k) + id +
             " has no member of its own (a repeated or unknown ID)");
    }
    if (verbose > 1) print_subp_maps(sp);

    // A build never keeps the log-determinant of an earlier one: an empty
    // block 1 has 0.
    ic.logdetAi11 = 0.0;
    sparsem::sparse_hashm Ai11h, Ai22h, Ai21h;
    // Fills the three hash blocks and logdetAinv; the spare argument is passed as 0.0.
    compute_sparse_ainverse(ngen, sp.rped, sp.ped2gen, sp.rf, Ai11h, Ai22h, Ai21h, ic.logdetAinv, 0.0, mf, gammainv,
                            remove_upg, verbose);

    // Comes after the build because reset keeps both log-determinants: the fresh logdetAinv and
    // the zeroed logdetAi11 survive while everything else in the record is dropped.
    reset_a22ic(ic);
    ic.ngen = ngen;
    ic.nnongen = nsub - ngen;
    ic.nupg = nupg;
    ic.mf = mf.value_or(false);
    // One entry per block-1 row, the size convert_and_factor_blocks expects; max guards a negative
    // count.
    ic.iperm.assign(static_cast<std::size_t>(std::max(ic.nnongen + nupg, 0)), 0);
    convert_and_factor_blocks(ngen, ic.nnongen, nupg, Ai11h, Ai21h, Ai22h, ic.Ai11, ic.Ai21, ic.Ai22, ic.Ai11f,
                              ic.iperm, ic.logdetAi11, verbose);

    print("logdetAinv", ic.logdetAinv);
    print("logdetAi11", ic.logdetAi11);
    // By the block determinant of the sub-pedigree A-inverse, log|A22| = log|Ai11| -
    // log|A-inverse|; e.g. 2 and 5 give -3.
    print("logdetA22", ic.logdetAi11 - ic.logdetAinv);
}

void convert_and_factor_blocks(std::int32_t ngen, std::int32_t nnongen, std::int32_t nupg,
                               sparsem::sparse_hashm& Ai11h, sparsem::sparse_hashm& Ai21h,
                               sparsem::sparse_hashm& Ai22h, sparsem::sparse_ija& Ai11, sparsem::sparse_ija& Ai21,
                               sparsem::sparse_ija& Ai22, sparsem::sparse_ija& Ai11f,
                               std::span<std::int32_t> iperm, double& logdetAi11, std::int32_t verbose) {
    // Block 1 exists with non-genotyped members, or when Ai11h holds entries though nnongen is 0.
    const bool block1 = nnongen >= 1 || Ai11h.filled > 0;
    // Block 1 takes rows ngen+1..L; e.g. ngen 3, nnongen 2 and nupg 1 give m 3 and L 6, so Ai11
    // spans 4..6 and Ai21 is rows 1..3 by columns 4..6.
    const std::int32_t m = nnongen + nupg, L = ngen + m;
    if (block1) {
        sparsem::CONVERT_HASH_IJA_BLOCK(Ai11, Ai11h, ngen + 1, L, ngen + 1, L, "On conversion of Ai11");
        sparsem::CONVERT_HASH_IJA_BLOCK(Ai21, Ai21h, 1, ngen, ngen + 1, L, "On conversion of Ai21");
        if (verbose > 1) {
            print_ija_dense(Ai11, "IJA Ai11");
            print_ija_dense(Ai21, "IJA Ai21");
        }
    } else {
        sparsem::reset_ija(Ai11);
        sparsem::reset_ija(Ai21);
    }
    sparsem::CONVERT_HASH_IJA_BLOCK(Ai22, Ai22h, 1, ngen, 1, ngen, "On conversion of Ai22");
    if (verbose > 1) print_ija_dense(Ai22, "IJA Ai22");
    if (block1) {
        sparsem::sort_ija(Ai21);
        sparsem::sort_ija(Ai22);
    }
    // The hash blocks are released on both paths.
    sparsem::reset_hashm(Ai11h);
    sparsem::reset_hashm(Ai21h);
    sparsem::reset_hashm(Ai22h);

    if (!block1) {
        sparsem::reset_ija(Ai11f);
        return;
    }
    // P Ai11 P' = U' D U, kept by the interface only until the factor is
    // exported into the record.
    sparseop::MORVEL90R4("factorization", Ai11, {.VERBOSE = 2});
    std::vector<std::int32_t> perm(static_cast<std::size_t>(m));
    sparseop::MORVEL90R4("perm", Ai11, {.PERM = std::span<std::int32_t>(perm)});
    // iperm inverts perm: perm {3,1,2} gives iperm {2,3,1}, so block-1 row r sits at place
    // iperm[r-1] of the elimination order. iperm must hold at least m entries.
    for (std::int32_t k = 1; k <= m; ++k)
        iperm[static_cast<std::size_t>(perm[static_cast<std::size_t>(k - 1)] - 1)] = k;
    if (verbose > 0) sparseop::MORVEL90R4("stat", Ai11);
    std::int32_t rank = 0;
    sparseop::MORVEL90R4("ldet", Ai11, {.DET = &logdetAi11, .RANK = &rank});
    print("logdetAi11,rankAi11", logdetAi11, rank);
    // Export must come before reset, which clears the factor held by the interface.
    sparseop::MORVEL90R4("export", Ai11, {.factija = &Ai11f});
    sparseop::MORVEL90R4("reset", Ai11);
}

void reset_a22ic(a22ic& ic) {
    // Both log-determinants are saved, the record is replaced by a default one, then they are
    // restored.
    const double logdetAinv = ic.logdetAinv, logdetAi11 = ic.logdetAi11;
    ic = a22ic{};
    ic.logdetAinv = logdetAinv;
    ic.logdetAi11 = logdetAi11;
}

void scale_a22ic(double w, a22ic& ic) {
    // Written as !(w >= 0) so a NaN weight stops as well.
    if (!(w >= 0.0)) stop("ERROR: scale_a22ic: the weight must not be negative");
    sparseop::scale_ija(ic.Ai22, w);
    // Since A22-inverse = Ai22 - Ai21 Ai11^-1 Ai21', scaling Ai21 by sqrt(w) scales the second
    // term by w with Ai11f untouched; e.g. w = 4 doubles Ai21.
    sparseop::scale_ija(ic.Ai21, std::sqrt(w));
    // omega accumulates: weights 2 then 3 leave omega six times its earlier value.
    ic.omega *= w;
}

}  // namespace tallix::a22matrix

// A22 with metafounders or unknown parent groups: the pedigree read again
// with its group codes into the sub-pedigree of the genotyped animals, and
// A22 from it by parallel Colleau products with metafounders.
#include <algorithm>

#include "dense/matrix.h"
#include "dense/thread_rule.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

using pedigreesub::parents;

// Reads nped records of (animal, sire, dam) from the start of unit. Parent codes above nped are
// group codes, and there must be at least one and no more than Gamma has rows.
void read_ped_subp(std::string_view routine, int unit, std::int32_t nped, std::span<const std::int32_t> ids,
                   std::span<const double> F, pedigreesub::subp& sp, pedigreesub::gamma_ref Gamma, bool keep_all) {
    // A negative row count of Gamma counts as 0 groups, so any group code then stops the run.
    const auto groups = static_cast<std::int32_t>(std::max<std::int64_t>(0, Gamma.rows()));
    std::vector<parents> ped(static_cast<std::size_t>(std::max(nped, 0)) + 1);
    rewind_unit(unit);
    for (std::int32_t record = 1; record <= nped; ++record) {
        std::int32_t a = 0, s = 0, d = 0;
        if (read_list(unit, {&a, &s, &d}) != 0)
            stop("ERROR: " + std::string(routine) + ": record " + i0(record) + " of the pedigree file cannot be read");
        if (a < 1 || a > nped || s < 0 || d < 0) stop("ERROR: Invalid pedigree file");
        // A repeated animal code keeps only the parents of its last record.
        ped[a] = {s, d};
    }
    std::int32_t largest = 0;
    for (std::int32_t a = 1; a <= nped; ++a) largest = std::max({largest, ped[a].sire, ped[a].dam});
    // For nped 100 and a largest parent code of 103, nextra is 3, which needs Gamma with at least
    // 3 rows.
    const std::int32_t nextra = largest - nped;
    if (nextra < 1 || nextra > groups) stop("ERROR: Invalid pedigree file: no UPG/MF or too many UPG/MF");
    // Freed first so the extraction starts from an empty sub-pedigree.
    pedigreesub::free_subp(sp);
    pedigreesub::extract_subp(ids, ped, F, sp, false, keep_all);
    sp.ped = {};  // the work table goes with this call
}

}  // namespace

// Differs from read_ped_subp_a22star only in the routine name its error messages carry.
void read_ped_subp_mf(int unit, std::int32_t nped, std::span<const std::int32_t> ids, std::span<const double> F,
                      pedigreesub::subp& sp, pedigreesub::gamma_ref Gamma, bool keep_all) {
    read_ped_subp("read_ped_subp_mf", unit, nped, ids, F, sp, Gamma, keep_all);
}

void read_ped_subp_a22star(int unit, std::int32_t nped, std::span<const std::int32_t> ids, std::span<const double> F,
                           pedigreesub::subp& sp, pedigreesub::gamma_ref Gamma, bool keep_all) {
    read_ped_subp("read_ped_subp_a22star", unit, nped, ids, F, sp, Gamma, keep_all);
}

void CREATEA22MF(const metafounders::metafounders_info& mf, const pedigreesub::subp& sp, sparsem::densem& A22) {
    write_line(stdout_unit, "    Preparation for A22 computing with metafounders");
    const std::int32_t team = dense::default_team_size();
    // Every genotyped animal must have a code in the sub-pedigree; the message gives its 1-based
    // position.
    for (std::size_t k = 0; k < sp.newGenID.size(); ++k)
        if (sp.newGenID[k] < 1)
            stop("ERROR: CREATEA22MF: genotyped animal " + i0(k + 1) +
                 " is not in the sub-pedigree (repeated or unknown ID)");
    const double t0 = wall_seconds();
    sparsem::init_densem(A22, sp.ngen);
    // The Gamma block is scaled from rf[0] inside COMPUTE_DENSE_A22_MF, which also stops if rf is
    // shorter than the pedigree plus the metafounders.
    COMPUTE_DENSE_A22_MF(sp.ngen, sp.newGenID, sp.rped, sp.rf, mf.gamma,
                         dense::matrix_ref<double>(A22.a.data(), A22.n, A22.n), team);
    const std::int32_t counts[] = {team};
    detail::print_openmp_time("    Calculating A22 Matrix by Colleau with metafounders OpenMP...elapsed time: ",
                              wall_seconds() - t0, counts);
}

}  // namespace tallix::a22matrix

// A22 of a set-up run: the sub-pedigree of the genotyped animals with their
// groups (metafounders, or unknown parent groups under A22star), then A22
// built by the method the options give, or read from its file.
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "platform/format.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

namespace {

// Reads the genotyped animals' sub-pedigree with its groups into the effect's subp and fills
// info.F; it does so only with metafounders or A22star, and metafounders win when both are set.
void read_group_pedigree(const genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    genomic_metafounders& mf = genomic_mf();
    if (!mf.metafounders_on && !o.A22star) return;
    // run.effect counts from 1, so effect 1 uses mfinfo[0] and effect_subp[0].
    const auto e = static_cast<std::size_t>(run.effect - 1);
    const metafounders::metafounders_info& info = mf.mfinfo[e];
    // Without a gamma matrix, an empty gamma_ref is passed.
    const pedigreesub::gamma_ref Gamma =
        info.gamma.empty() ? pedigreesub::gamma_ref{} : pedigreesub::gamma_ref(info.gamma.ref());
    if (mf.metafounders_on)
        a22matrix::read_ped_subp_mf(run.pedigree_unit, info.nreal, genomic_geno().genId, info.F, mf.effect_subp[e],
                                    Gamma, false);
    else
        a22matrix::read_ped_subp_a22star(run.pedigree_unit, info.nreal, genomic_geno().genId, info.F,
                                         mf.effect_subp[e], Gamma, true);
}

void build_a22(const genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    sparsem::densem& A22 = genomic_mats().A22;
    print_formatted("(/,a)", {" Creating A22 "});
    if (genomic_mf().metafounders_on) {
        const auto e = static_cast<std::size_t>(run.effect - 1);
        // Builds A22 from the subp that read_group_pedigree filled, so that read must come first.
        a22matrix::CREATEA22MF(genomic_mf().mfinfo[e], genomic_mf().effect_subp[e], A22);
    } else if (setup_switches().use_self_fertilisation) {
        // Self-fertilisation takes precedence over the option's method but not over metafounders.
        a22matrix::CREATEA22COLLEAU2_SELF(A22, run.pedigree_unit);
    } else {
        a22matrix::create_a22_by_method(A22, o.A22.which);
    }
    print_statistics_if_verbose(A22, o.A22);
    print_matrix_if_detailed(A22, "A22 matrix", "(100(f7.2,x))");
}

}  // namespace

void obtain_a22(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    // Runs even when A22 is read from file or not made at all, so the group pedigree is always
    // there for later steps.
    read_group_pedigree(run);
    if (o.A22.make) {
        build_a22(run);
    } else if (o.A22.read) {
        print_file_line(" Reading A22 from file: ", o.A22.name);
        // nGen gives the expected dimension; with neither make nor read, A22 is left as it was.
        read_grm_file(genomic_mats().A22, o.A22, genomic_geno().nGen);
    }
}

}  // namespace tallix::genomic

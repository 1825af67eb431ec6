// The T-factor mode (single-step with T: the options that do not suit it
// switched off, A22 and its inverse made unless read) or the core and young
// animals of APY.
#include "genomic/setup/driver_run.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "genomic_state/fixed_units.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

// Ends the run unless exactly one of beta and gamma is non-zero; for example beta=0.05 with
// gamma=0 passes, while both zero or both non-zero stop.
void switch_options_to_t_mode() {
    genomic_options& o = genomic_opts();
    if ((o.beta == 0.0) == (o.gamma == 0.0))
        stop({free_line_of("Beta or gamma must be non-zero"), free_line_of("Use the options AlphaBeta and GammaDelta")});
    o.apy_on = false;
    genomic_mf().metafounders_on = false;
    o.A22star = false;
    o.apy_block = false;
    o.transpose_markers = true;
    o.snp_svd = false;
    o.snp_eigen = false;
    o.tunedG = 0;
    o.delta = 0.0;
    // Clears both flags of each of these six specs, so none of these G-based matrices is made or
    // read in T mode, whatever the options asked.
    for (matrix_spec* spec : {&o.G, &o.Gi, &o.ApyG, &o.ApyGi, &o.GmA22, &o.GimA22i}) {
        spec->make = false;
        spec->read = false;
    }
    // With beta zero (gamma then non-zero) the A22 and A22i flags are left as the options set
    // them.
    if (o.beta == 0.0) return;
    // A non-zero noA22directinv switches off both making and reading of A22 and of its inverse.
    if (o.noA22directinv != 0) {
        for (matrix_spec* spec : {&o.A22, &o.A22i}) {
            spec->make = false;
            spec->read = false;
        }
        return;
    }
    // Otherwise each of A22i and A22 is made unless it is already set to be read.
    if (!o.A22i.read) o.A22i.make = true;
    if (!o.A22.read) o.A22.make = true;
}

void set_up_apy_core_young() {
    const genomic_options& o = genomic_opts();
    apysub::apy& a = genomic_apy();
    a.nGen = genomic_geno().nGen;
    // Each array gets nGen entries; is_proven starts at 1 and both permutation arrays start at 0.
    a.is_proven.allocate({a.nGen}, 1);
    a.perm.allocate({a.nGen}, 0);
    a.iperm.allocate({a.nGen}, 0);
    apysub::assign_apy_core_young(xref_file_unit, a, o.apy_block, setup_switches().keep_gpy_in_memory, o.msg / 101,
                                  true);
}

}  // namespace

// T.make takes precedence, so APY core and young animals are not set up in T mode even when apy_on
// was set; switch_options_to_t_mode also clears apy_on.
void set_up_t_mode_or_apy(genomic_driver_run&) {
    if (genomic_opts().T.make) switch_options_to_t_mode();
    else if (genomic_opts().apy_on) set_up_apy_core_young();
}

}  // namespace tallix::genomic

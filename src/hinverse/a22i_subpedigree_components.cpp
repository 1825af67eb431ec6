// The components of the A22-inverse from a sub-pedigree with unknown parent
// groups or metafounders, built by the relationship module's general
// builder and copied into the genomic library's components.
#include <algorithm>

#include "genomic_state/genomic.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "hinverse/detail.h"
#include "hinverse/genomic_a22i.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

// Fills the three blocks and the library's factor from a sub-pedigree with its gamma inverse. When
// A22iD is given, it also fills the diagonal.
void get_a22i_components(const pedigreesub::subp& sp, pedigreesub::gamma_ref gammainv, sparse_ija& Ai11,
                         sparse_ija& Ai22, sparse_ija& Ai21, std::optional<std::span<double>> A22iD,
                         std::optional<bool> mf) {
    const genomic_options& o = genomic_opts();
    // Checked only when the diagonal is asked for, before any building.
    if (A22iD && o.nMCrounds < 1) stop("ERROR: whichA22iDiag: the number of Monte Carlo rounds must be positive");
    genomic_a22i_components& c = genomic_a22i();
    a22matrix::a22ic ic;
    a22matrix::reset_a22ic(ic);
    // mf defaults to true; the components are built into ic.
    a22matrix::compute_a22_inverse_components(sp, ic, mf.value_or(true), gammainv, false, o.msg);
    sparsem::copy_ija(Ai11, ic.Ai11);
    sparsem::copy_ija(Ai22, ic.Ai22);
    sparsem::copy_ija(Ai21, ic.Ai21);
    // The factor and iperm go to the library's components, where make_a22i_components also leaves
    // them.
    sparsem::copy_ija(c.Ai11f, ic.Ai11f);
    c.iperm = ic.iperm;
    if (A22iD) {
        print_formatted("(/,a)", {"    Computing exact/approximated diagonals of A22i for preconditioner"});
        utilities::stopwatch_start("start");
        a22matrix::compute_a22inverse_diag(ic, o.nMCrounds, o.seedA22iDiag, o.threads_A22iDiag, 1);
        // Copies as many values as both hold; any further entries of A22iD keep their values.
        std::copy_n(ic.A22iD.begin(), std::min(ic.A22iD.size(), A22iD->size()), A22iD->begin());
        a22i_detail::print_elapsed();
    }
    // ic is cleared once everything has been copied out of it.
    a22matrix::reset_a22ic(ic);
}

}  // namespace tallix::genomic

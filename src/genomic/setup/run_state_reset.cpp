// What a set-up run leaves in the genomic state, emptied before the next run.
#include <utility>

#include "genomic_state/genomic.h"
#include "genomic/setup/setup_driver.h"
#include "hinverse/genomic_a22i.h"

namespace tallix::genomic {

a22matrix::redped& genomic_redped() {
    // A function-local static: it is built on first use and lives until the program ends, so it is
    // emptied by assignment rather than destroyed.
    static a22matrix::redped rp;
    return rp;
}

void reset_genomic_state() {
    genomic_matrices& m = genomic_mats();
    for (sparsem::densem* A : {&m.A, &m.A22, &m.A22i, &m.Gi, &m.GimA22i, &m.Gpcg, &m.GmA22, &m.Xeye}) {
        sparsem::reset_densem(*A);
    }
    m.eqGenStatus = {};
    genomic_redped() = {};

    genomic_a22i_components& c = genomic_a22i();
    for (sparse_ija* S : {&c.Ai11f, &c.Ai21, &c.Ai22}) sparsem::release_ija(*S);
    c.iperm = {};
    c.A22iD = {};

    genomic_ped() = genomic_pedigree{};

    genomic_genotypes& geno = genomic_geno();
    // The marker names are moved out, the genotype record is reset to its defaults, and the names
    // are moved back. This keeps the names across runs while everything else in the record is
    // cleared.
    std::vector<std::string> names = std::move(geno.snp_names);
    geno = genomic_genotypes{};
    geno.snp_names = std::move(names);
}

}  // namespace tallix::genomic

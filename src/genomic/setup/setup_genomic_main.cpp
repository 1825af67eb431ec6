// The set-up driver: its stages in the order of a run.
#include "genomic/setup/driver_run.h"
#include "genomic/setup/setup_driver.h"

namespace tallix::genomic {

void SETUP_GENOMIC_MAIN(std::int32_t effect, std::int32_t pedigree_unit, bool& restart) {
    restart = false;
    genomic_driver_run run;
    run.effect = effect;
    run.pedigree_unit = pedigree_unit;
    start_driver_run(run);
    if (!read_pedigree_and_genotype_list(run)) return;
    set_up_t_mode_or_apy(run);
    obtain_a22(run);
    if (!read_genotypes_and_check(run, restart)) return;
    obtain_g(run);
    obtain_gma22_and_inverses(run);
    obtain_apy_inverse_and_gima22i(run);
    finish_driver_run(run);
}

}  // namespace tallix::genomic

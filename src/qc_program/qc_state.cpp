// The quality-control state record: preparing a record for a marker file
// and releasing its arrays.
#include "qc_program/qc_args.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// The arrays a record of a marker file is prepared without.
void release_marker_file_arrays(qc_state& s) {
    s.genotypes_pack32.reset();
    s.genotypes_int8.reset();
    s.genotypes_real64.reset();
    s.xrefid.reset();
    s.maf.reset();
    s.marker_chromosome.reset();
    s.sex_chromosomes.reset();
    s.exclude_chromosomes.reset();
    s.skip_chromosomes.reset();
    s.marker_flags.reset();
    s.animal_flags.reset();
    s.marker_mask_pack32.reset();
    s.marker_unqualified.reset();
    s.id_table_index.reset();
}

}  // namespace

void qc_init_state(qc_state& state) { release_marker_file_arrays(state); }

void qc_init_secondary_state(qc_state& state) {
    release_marker_file_arrays(state);
    state.log_unit = qc::qc_free_unit();
    state.marker_flag_checked[0] = true;
    state.animal_flag_checked[0] = true;
}

void qc_free_state(qc_state& state) {
    release_marker_file_arrays(state);
    state.pedigree_table.reset();
    state.genotyped_parents.reset();
}

}  // namespace tallix::qc_args

// The calling sequence of a quality-control run.
#include "qc_program/qc_args.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_input_steps.h"
#include "qc_program/qc_output_steps.h"

namespace tallix::qc_args {

namespace {

// The checks, from the files to the codes of every marker and animal.
void check(qc_state& state) {
    qc_genomic_checks(state);
    qc_genomic_read(state);
    qc_memory_report(state);
    qc_pedigree_step(state);
    qc_marker_pedigree_consistency(state);
    qc_additional_file_checks(state);
    qc_check_genomic_identity(state);
    qc_marker_step(state);
    qc_animal_step(state);
    qc_gene_content_h2_step(state);
    qc_recalculate_frequencies(state);
}

}  // namespace

int crevol_run(std::string_view version) {
    qc_option_table();
    qc_state state;
    qc_get_cmdarg(state);
    qc_check_option_requirements(state);
    qc_log_start(state, version);
    qc_echo_options(state);
    qc_quick_checks(state);
    // A run given a status file takes the codes from it.
    if (state.read_status_file)
        qc_read_quality_status(state);
    else
        check(state);
    qc_write_clean_files(state);
    qc_write_quality_status(state);
    qc_log_end(state);
    qc_finish(state);
    return 0;
}

}  // namespace tallix::qc_args

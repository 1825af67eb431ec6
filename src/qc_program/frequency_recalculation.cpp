// The allele frequencies after the checks: over the markers and animals
// still qualified, saved with the name of every marker's code.
#include "markers/bitwise_markers_core.h"
#include "platform/text.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc/qc_toolbox.h"
#include "qc/unpacked_kernels.h"

namespace tallix::qc_args {

namespace {

// True (-1) where the entry is not marked unqualified; every entry true
// without marks.
std::vector<std::int32_t> qualified(const std::optional<std::vector<std::int32_t>>& unqualified, std::int32_t n) {
    // -1 marks an entry as selected. A negative n gives an empty selection, e.g. n = -1 gives no
    // entries.
    std::vector<std::int32_t> selection(static_cast<std::size_t>(std::max(n, 0)), -1);
    // Without marks, every entry is selected. Only bit 0 of a mark counts, so -1 and any odd mark
    // deselect an entry. Entries beyond the length of the marks stay selected.
    if (unqualified)
        for (std::size_t k = 0; k < selection.size() && k < unqualified->size(); ++k)
            if ((*unqualified)[k] & 1) selection[k] = 0;
    return selection;
}

}  // namespace

void qc_recalculate_frequencies(const qc_state& state) {
    // Nothing is done without a marker file, including the message and the dry-run line.
    if (!state.marker_file_given) return;
    const std::int32_t log = detail::step_log(state);
    const auto message = [&](std::string_view text, std::int32_t before = 0) {
        qc::qc_message(text, state.screen_level, log, before);
    };
    message("Recalculate allele freqency without unqualified markers and animals", 1);
    const std::string file = quoted(state.freq_count_after_clean_file);
    // A dry run only names the output file and computes nothing.
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) Recalculated MAF will be saved in " + file);
        return;
    }
    qc::qc_timer("start");
    const std::vector<std::int32_t> marker_selection = qualified(state.marker_unqualified, state.n_markers);
    const std::vector<std::int32_t> animal_selection = qualified(state.animal_unqualified, state.n_animals);
    message("* Allele frequency and call rate for markers:", 1);
    message("   Calculated allele frequency is seved to a file " + file + ".");
    std::vector<std::int32_t> called(marker_selection.size(), 0);
    std::vector<std::int32_t> sums(marker_selection.size(), 0);
    std::int32_t status = 0;
    // The storage name chooses the counting kernel: real64 passes 'N', while int8 and pack32 pass
    // 'T'. A store that was never loaded leaves every count at 0.
    if (state.marker_storage == "real64") {
        if (state.genotypes_real64)
            qc::ALLELE_COUNTS2_REAL64(state.genotypes_real64->ref(), 'N', marker_selection, animal_selection, called, sums, status);
    } else if (state.marker_storage == "int8") {
        if (state.genotypes_int8)
            qc::ALLELE_COUNTS2_INT8(state.genotypes_int8->ref(), 'T', marker_selection, animal_selection, called, sums, status);
    } else if (state.genotypes_pack32) {
        markers::ALLELE_COUNTS2_32(state.genotypes_pack32->ref(), 'T', marker_selection, animal_selection, called, sums, status);
    }
    std::vector<double> frequencies(marker_selection.size(), 0.0);
    // frequency = sum / (2 × called); e.g. sums 30 over 20 called animals gives 0.75. Deselected
    // markers and markers with no calls stay at 0.
    for (std::size_t k = 0; k < marker_selection.size(); ++k)
        if (marker_selection[k] != 0 && called[k] > 0) frequencies[k] = sums[k] * 0.5 / called[k];
    // The file name is trimmed of trailing blanks before it is passed, together with `true`, to
    // the writer.
    qc_write_freq_count(state, frequencies, std::string(trim_right(state.freq_count_after_clean_file)), true);
    qc::report_elapsed(state.screen_level, log);
}

}  // namespace tallix::qc_args

// The files of marker statistics: allele frequencies and Hardy-Weinberg
// tests, one line per marker in marker-file order.
#include "markers/exclusion_codes.h"
#include "platform/format.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

using markers::marker_exclusion_names;

namespace {

// A code inside the exclusion-name table gives its name; any other code, negative or too large, is
// written as Skipped.
std::string_view flag_name(std::int32_t code) {
    if (code >= 0 && code < static_cast<std::int32_t>(marker_exclusion_names.size()))
        return marker_exclusion_names[static_cast<std::size_t>(code)];
    return "Skipped";
}

}  // namespace

void qc_write_freq_count(const qc_state& state, std::span<const double> frequencies, std::optional<std::string> file,
                         bool with_flags) {
    // A given file name overrides the record's frequency file; if the open fails, nothing is
    // written.
    const std::int32_t unit = detail::open_new_file(file.value_or(state.freq_count_file));
    if (unit < 0) return;
    unit_closer guard(unit);
    for (std::int32_t i = 0; i < state.n_markers; ++i) {
        double f = frequencies[static_cast<std::size_t>(i)];
        // Values outside 0 to 1 are written as 0.
        if (f < 0.0 || f > 1.0) f = 0.0;
        // With flags, each line also carries the name of the marker's exclusion code.
        if (with_flags)
            write_formatted(unit, "(I10,F10.6,1X,A)",
                            {i + 1, f, flag_name((*state.marker_flags)[static_cast<std::size_t>(i)])});
        else
            write_formatted(unit, "(I10,F10.6)", {i + 1, f});
    }
}

// The plain spans go to the strided writer, so both forms share one file layout.
void qc_write_hwe_count(const qc_state& state, std::span<const double> p_values, std::span<const double> statistics) {
    qc_write_hwe_count_strided(state, p_values, statistics);
}

void qc_write_hwe_count_strided(const qc_state& state, qc::strided_vector<double> p_values,
                                qc::strided_vector<double> statistics) {
    const std::int32_t unit = detail::open_new_file(state.hwe_count_file);
    if (unit < 0) return;
    unit_closer guard(unit);
    // A header line first, then per marker its 1-based number, p-value and statistic.
    write_formatted(unit, "(A10,2A14)", {"SNP", "p-value", "statistic"});
    for (std::int32_t i = 0; i < state.n_markers; ++i)
        write_formatted(unit, "(I10,2G14.4E4)", {i + 1, p_values[i], statistics[i]});
}

}  // namespace tallix::qc_args

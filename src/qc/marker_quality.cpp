// The marker-quality block of a quality file, and the entry of the
// parent-progeny check.
#include <string>

#include "platform/format.h"
#include "qc/detail.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_genomic {

using namespace tallix::qc;

// Writes one line per marker between "BEGIN marker_quality" and "END marker_quality", each holding
// the 1-based marker number, its code and its three values. codes, first, second and third are
// indexed without checks, so each needs at least `markers` entries. A `markers` of 0 or less
// writes only the two block lines.
void qc_write_marker_quality(std::string_view file, std::int32_t markers, std::span<const std::int32_t> codes,
                             std::span<const double> first, std::span<const double> second,
                             std::span<const double> third, std::int32_t screen_level, std::int32_t& status,
                             std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    // Every early return leaves status at -1, including a failed open; only a complete write sets
    // it to 0.
    status = -1;
    const std::int32_t unit = qc_free_unit();
    open_spec spec;
    spec.file = qc::detail::name_of(file);
    spec.status = file_status::old;
    spec.action = file_action::write;
    // The file must already exist (status old), and writing restarts from its beginning.
    spec.position = file_position::rewind;
    // A negative unit means no free unit was found, and the file is reported as not opened.
    if (unit < 0 || open_unit(unit, spec) != iostat_ok) {
        qc::detail::report_not_opened(file, screen_level, log);
        return;
    }
    // The guard closes the unit on every way out of the function.
    const unit_closer guard(unit);
    write_line(unit, "");
    write_line(unit, "BEGIN marker_quality");
    // Widths per line: a 7-wide integer index, a 3-wide code, two fixed values 8 wide with 4
    // decimals, and one exponent-form value 12 wide.
    const tallix::format line("(I7,I3,2F8.4,ES12.4)");
    for (std::int32_t i = 0; i < markers; ++i) {
        const auto k = static_cast<std::size_t>(i);
        write_formatted(unit, line, {i + 1, codes[k], first[k], second[k], third[k]});
    }
    write_line(unit, "END marker_quality");
    write_line(unit, "");
    status = 0;
}

void qc_genomic_check_parent_progeny(std::int32_t screen_level, std::int32_t& status,
                                     std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking parent-progeny conflicts", screen_level, log, 1);
    // The timer started here is the one report_elapsed reads when the call ends.
    qc_timer("start");
    status = 0;
    qc::report_elapsed(screen_level, log);
}

}  // namespace tallix::qc_genomic

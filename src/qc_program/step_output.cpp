// Where the steps of the quality-control program write: the log while it is
// open, dry-run lines to the screen only, new text files.
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args::detail {

// Step messages go to the unit that qc::effective_log_unit derives from state.log_unit, not to the
// raw field.
std::int32_t step_log(const qc_state& state) { return qc::effective_log_unit(state.log_unit); }

void dry_run_line(std::string_view text) { write_line(stdout_unit, text); }

// Prints nothing when no header lines are set; with 3 it prints "Skip the first 3 header lines."
void dry_run_header_skip(const qc_state& state) {
    if (state.snpfile_header_lines > 0)
        dry_run_line("            Skip the first " + i0(state.snpfile_header_lines) + " header lines.");
}

// Puts a zero before a leading point, so ".5" becomes "0.5" and "-.5" becomes "-0.5"; text without
// a point (find gives npos) is left as it is.
std::string decimal_text(double value) {
    std::string text(trim(qc::qc_real_to_str(value)));
    const std::size_t point = text.find('.');
    if (point == 0 || (point == 1 && text[0] == '-')) text.insert(point, "0");
    return text;
}

std::string edited(double value, std::string_view descriptor) {
    return std::string(trim_right(fmt("(" + std::string(descriptor) + ")", value)));
}

// A zero or negative total gives 0 % instead of dividing by zero; a count of 45 out of 180 shows
// 25 %.
std::string count_text(std::string_view label, std::int32_t count, std::int32_t total, std::string_view what) {
    const double percent = total > 0 ? 100.0 * count / total : 0.0;
    return std::string(label) + i0(count) + " (" + decimal_text(percent) + " % of " + std::string(what) + ")";
}

// Divides the total byte count by 1024 twice, so 1048576 elements of 8 bytes give 8.0.
double megabytes(std::int64_t elements, std::int64_t bytes) {
    return static_cast<double>(elements) * static_cast<double>(bytes) / 1024.0 / 1024.0;
}

namespace {

// A negative unit, which means no free unit was found, fails without trying to open; replace
// status overwrites an existing file.
bool open_new_on(std::int32_t unit, std::string_view file) {
    open_spec spec;
    spec.file = std::string(file);
    spec.status = file_status::replace;
    spec.action = file_action::write;
    return unit >= 0 && open_unit(unit, spec) == iostat_ok;
}

}  // namespace

void open_new_text_file(std::int32_t unit, std::string_view file) {
    if (!open_new_on(unit, file)) stop("ERROR: cannot open file \"" + std::string(file) + "\"");
}

// Returns -1 rather than stopping, so the caller decides what a failed open means.
std::int32_t open_new_file(std::string_view file) {
    const std::int32_t unit = qc::qc_free_unit();
    return open_new_on(unit, file) ? unit : -1;
}

}  // namespace tallix::qc_args::detail

// Where the steps of the quality-control program write: the log while it is
// open, dry-run lines to the screen only, new text files.
#include "platform/stop.h"
#include "platform/units.h"
#include "qc/program/detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args::detail {

std::int32_t step_log(const qc_state& state) { return qc::effective_log_unit(state.log_unit); }

void dry_run_line(std::string_view text) { write_line(stdout_unit, text); }

void open_new_text_file(std::int32_t unit, std::string_view file) {
    open_spec spec;
    spec.file = std::string(file);
    spec.status = file_status::replace;
    spec.action = file_action::write;
    if (unit < 0 || open_unit(unit, spec) != iostat_ok) stop("ERROR: cannot open file \"" + std::string(file) + "\"");
}

}  // namespace tallix::qc_args::detail

// File helpers shared by the quality-control checks.
#include "qc/detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc::detail {

std::int32_t open_old_file(std::string_view file, std::int32_t& iostat, bool bytes) {
    const std::int32_t unit = qc_free_unit();
    if (unit < 0) {
        iostat = iostat_not_open;
        return -1;
    }
    open_spec spec;
    spec.file = name_of(file);
    spec.status = file_status::old;
    spec.action = file_action::read;
    if (bytes) {
        spec.form = file_form::unformatted;
        spec.access = file_access::stream;
    }
    iostat = open_unit(unit, spec);
    return iostat == iostat_ok ? unit : -1;
}

void report_not_opened(std::string_view file, std::int32_t screen_level, std::int32_t log_unit) {
    qc_message("   [Error]   File not opened; file = " + name_of(file), screen_level, log_unit);
}

void report_elapsed(std::int32_t screen_level, std::int32_t log_unit, std::string_view label) {
    double seconds = 0.0;
    qc_timer("end", &seconds);
    qc_message(std::string(label) + std::string(trim_right(qc_real_to_str(seconds))) + " sec.", screen_level,
               log_unit);
}

}  // namespace tallix::qc::detail

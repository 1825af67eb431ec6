// The report files of the genomic steps: opening by name and closing.
#include "genomic/snps/report_files.h"

#include <string>

#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

void open_report(int unit, std::string_view file) {
    if (open_unit(unit, {.file = std::string(file), .status = file_status::replace, .action = file_action::write}) !=
        iostat_ok)
        stop("ERROR: cannot open file \"" + std::string(file) + "\"");
}

void close_report(int unit) {
    const std::string name = inquire_unit(unit).name;
    if (close_unit(unit) != iostat_ok) stop("ERROR: cannot write file \"" + name + "\"");
}

}  // namespace tallix::genomic

// Units and files: free units, line and field counts, integer lists and
// file deletion.
#include <vector>

#include "model/file_utils.h"
#include "platform/items.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::model {

namespace {

// count_columns counts fields only within the first 100000 characters of the line.
constexpr std::size_t column_line_length = 100000;

template <class Value>
void read_int_list_impl(std::string_view file_name, std::span<Value> values, std::int32_t& count,
                        std::int32_t& status) {
    // Count and status are set first. A missing file therefore returns with count 0 and status -1.
    count = 0;
    status = -1;
    const std::string name(trim_right(file_name));
    const file_info info = inquire_file(name);
    if (!info.exists) return;
    int unit = info.unit;
    // A file that is already open is read on its own unit from its current position, without a
    // rewind.
    if (!info.opened) {
        unit = open_new_unit({.file = name, .status = file_status::old, .action = file_action::read});
    }
    // With unit 0 nothing is read, but status still becomes 0 below.
    if (unit != 0) {
        for (Value& value : values) {
            std::int32_t read = 0;
            if (read_list(unit, {&read}) != iostat_ok) break;
            // Both instantiations read a 32-bit integer. The double version only converts it on
            // storing.
            value = static_cast<Value>(read);
            ++count;
        }
    }
    // Status is 0 even when no value was read, and the unit stays open.
    status = 0;
}

}  // namespace

std::int32_t find_free_unit(std::int32_t lo, std::int32_t hi, bool from_top) {
    return first_free_unit(lo, hi, from_top).value_or(-1);
}

std::int32_t count_file_lines(std::string_view file_name) {
    // Takes the first free unit in the default range 10..10000, searching from the low end.
    const std::int32_t unit = find_free_unit();
    if (unit < 0) return 0;
    if (open_unit(unit, {.file = std::string(trim_right(file_name)), .status = file_status::old,
                         .action = file_action::read}) != iostat_ok)
        return 0;
    std::int32_t lines = 0;
    std::string line;
    while (read_line(unit, line) == iostat_ok) ++lines;
    // The unit is closed again, so nothing from the count stays open.
    close_unit(unit);
    return lines;
}

void count_columns(int unit, std::int32_t& count, std::optional<std::int32_t> skip) {
    count = 0;
    std::string line;
    // Any failed read, whether while skipping or on the counted line, stops the run and names the
    // unit and its file.
    const auto next = [&] {
        if (read_line(unit, line) != iostat_ok)
            stop("ERROR: count_columns: end of file on unit " + i0(unit) + " (\"" +
                 std::string(trim_right(inquire_unit(unit).name)) + "\")");
    };
    for (std::int32_t i = 0; i < skip.value_or(0); ++i) next();
    next();
    if (line.size() > column_line_length) line.resize(column_line_length);
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) ++count;
    // The rewind puts the caller back at the start of the file, so the skipped lines will be read
    // again.
    rewind_unit(unit);
}

void read_int_list(std::string_view file_name, std::span<std::int32_t> values, std::int32_t& count,
                   std::int32_t& status) {
    read_int_list_impl(file_name, values, count, status);
}

void read_int_list_r8(std::string_view file_name, std::span<double> values, std::int32_t& count,
                      std::int32_t& status) {
    read_int_list_impl(file_name, values, count, status);
}

void delete_file(std::string_view file_name, std::int32_t& status) {
    const std::string name(trim_right(file_name));
    const file_info info = inquire_file(name);
    if (!info.exists) {
        status = -1;
        return;
    }
    if (info.opened) {
        status = 1;
        return;
    }
    // Status is raised step by step. An early return reports the last step reached: 2 if no unit
    // or the open failed.
    status = 2;
    const std::int32_t unit = find_free_unit();
    if (unit < 0) return;
    if (open_unit(unit, {.file = name, .form = file_form::unformatted, .access = file_access::stream,
                         .status = file_status::old}) != iostat_ok)
        return;
    status = 3;
    close_unit(unit, false);
    // Deletion is judged by a fresh inquiry. Status becomes 0 only when the file no longer exists;
    // otherwise it stays 3.
    if (!inquire_file(name).exists) status = 0;
}

}  // namespace tallix::model

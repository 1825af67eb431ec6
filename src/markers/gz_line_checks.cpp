// Checks of marker text lines against the layout of the file: one line at a
// time and whole files.
#include <algorithm>
#include <vector>

#include "markers/genotype_chars.h"
#include "markers/marker_files_detail.h"
#include "markers/marker_text_files.h"

namespace tallix::markers {

namespace {

// True when every value of `part` is a fixed-width real of the width and
// decimals.
bool valid_fixed_reals(std::span<const char> part, std::int32_t width, std::int32_t decimals) {
    const std::int32_t int_positions = width - decimals - 1;
    for (std::size_t base = 0; base + static_cast<std::size_t>(width) <= part.size();
         base += static_cast<std::size_t>(width)) {
        const auto value = part.subspan(base, static_cast<std::size_t>(width));
        if (int_positions < 1 || !is_number_start_char(value[0])) return false;
        for (std::int32_t i = 1; i < width; ++i) {
            const char c = value[static_cast<std::size_t>(i)];
            if (i == int_positions ? c != '.' : !is_digit_char(c)) return false;
        }
    }
    return true;
}

// One line checked: the leading characters, then the genotype part of
// part_bytes bytes, whose values `values_ok` judges (giving bad_status when
// it refuses them).
template <class ValuesOk>
void check_marker_line(gzip_handle handle, std::int32_t leading, std::int64_t part_bytes, std::vector<char>& scratch,
                       std::int32_t bad_status, ValuesOk&& values_ok, std::int32_t& id_words, std::int32_t& after,
                       bool& end_of_file, std::int32_t& status) {
    id_words = after = 0;
    end_of_file = false;
    status = 0;
    if (leading < 1) {
        status = 1;
        return;
    }
    std::int32_t words = 0, read_status = 0;
    bool last_blank = false;
    gzip_count_fields(handle, leading, words, last_blank, read_status);
    if (read_status != 0) {
        // -1: the data ended at the line's first byte; -2: the line or the
        // data ended within the leading characters.
        end_of_file = read_status == -1;
        status = end_of_file ? -255 : -1;
        return;
    }
    id_words = words;
    if (id_words == 0 || !last_blank) {
        status = id_words == 0 ? 1 : 2;
        gzip_skip_line(handle);
        return;
    }
    // A genotype part cut short leaves the handle at the next line: nothing
    // before the end of the data is 3, a line or data that ends early 6.
    const detail::line_view part =
        detail::gzip_view_line_part(handle, static_cast<std::size_t>(std::max<std::int64_t>(part_bytes, 0)), scratch);
    if (std::ssize(part.bytes) < part_bytes) {
        status = part.bytes.empty() && !part.line_ended ? 3 : 6;
        return;
    }
    if (!values_ok(part.bytes)) status = bad_status;
    gzip_count_line_rest(handle, after);
}

// Every line of a file checked with `check_line`, which returns its status
// and raises end_of_file at the end. Returns the status of the last failing
// line, -1 when the file cannot be opened; counts the lines checked.
template <class CheckLine>
std::int32_t check_marker_file(std::string_view file, std::int32_t leading, std::int32_t skip, std::int32_t& lines,
                               CheckLine&& check_line) {
    lines = 0;
    if (leading < 1) return 1;
    gzip_handle handle = 0;
    std::int32_t status = 0;
    gzip_open_read(handle, file, status, default_gzip_buffer_size());
    if (status != 0) return -1;
    const detail::gzip_stream_guard in(handle);
    gzip_skip_lines(handle, skip);
    std::int32_t file_status = 0;
    for (;;) {
        bool end_of_file = false;
        const std::int32_t line_status = check_line(handle, end_of_file);
        if (end_of_file) break;
        ++lines;
        if (line_status != 0) file_status = line_status;
    }
    return file_status;
}

bool all_genotype_bytes(std::span<const char> part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return genotype_rule::of(genotype_rule::code_checked, c) >= 0; });
}

std::int32_t check_int_line(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                            std::vector<char>& scratch, std::int32_t& id_words, std::int32_t& after, bool& end_of_file) {
    std::int32_t status = 0;
    check_marker_line(handle, leading, markers, scratch, 4, all_genotype_bytes, id_words, after, end_of_file, status);
    return status;
}

std::int32_t check_real_line(gzip_handle handle, std::int32_t leading, std::int32_t width, std::int32_t decimals,
                             std::int32_t markers, std::vector<char>& scratch, std::int32_t& id_words,
                             std::int32_t& after, bool& end_of_file) {
    std::int32_t status = 0;
    check_marker_line(
        handle, leading, std::int64_t{width} * markers, scratch, 5,
        [&](std::span<const char> p) { return valid_fixed_reals(p, width, decimals); }, id_words, after, end_of_file,
        status);
    return status;
}

std::int32_t check_int_file(std::string_view file, std::int32_t leading, std::int32_t markers, std::int32_t skip,
                            std::int32_t& lines) {
    std::vector<char> scratch;
    return check_marker_file(file, leading, skip, lines, [&](gzip_handle handle, bool& end_of_file) {
        std::int32_t id_words = 0, after = 0;
        return check_int_line(handle, leading, markers, scratch, id_words, after, end_of_file);
    });
}

std::int32_t check_real_file(std::string_view file, std::int32_t leading, std::int32_t width, std::int32_t decimals,
                             std::int32_t markers, std::int32_t skip, std::int32_t& lines) {
    std::vector<char> scratch;
    return check_marker_file(file, leading, skip, lines, [&](gzip_handle handle, bool& end_of_file) {
        std::int32_t id_words = 0, after = 0;
        return check_real_line(handle, leading, width, decimals, markers, scratch, id_words, after, end_of_file);
    });
}

}  // namespace

void gzip_check_genotype_line_int(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                                  std::int32_t& id_words, std::int32_t& after, bool& end_of_file,
                                  std::int32_t& status) {
    std::vector<char> scratch;
    status = check_int_line(handle, leading, markers, scratch, id_words, after, end_of_file);
}

void gzip_check_genotype_line_real(gzip_handle handle, std::int32_t leading, std::int32_t width,
                                   std::int32_t decimals, std::int32_t markers, std::int32_t& id_words,
                                   std::int32_t& after, bool& end_of_file, std::int32_t& status) {
    std::vector<char> scratch;
    status = check_real_line(handle, leading, width, decimals, markers, scratch, id_words, after, end_of_file);
}

bool gzip_file_lines_valid_int(std::string_view file, std::int32_t leading, std::int32_t markers, std::int32_t skip) {
    std::int32_t lines = 0;
    return check_int_file(file, leading, markers, skip, lines) == 0;
}

void gzip_check_genotype_file_int(std::string_view file, std::int32_t leading, std::int32_t markers,
                                  std::int32_t& lines, std::int32_t& status, std::int32_t skip) {
    status = check_int_file(file, leading, markers, skip, lines);
}

bool gzip_file_lines_valid_real(std::string_view file, std::int32_t leading, std::int32_t width,
                                std::int32_t decimals, std::int32_t markers, std::int32_t skip) {
    std::int32_t lines = 0;
    return check_real_file(file, leading, width, decimals, markers, skip, lines) == 0;
}

void gzip_check_genotype_file_real(std::string_view file, std::int32_t leading, std::int32_t width,
                                   std::int32_t decimals, std::int32_t markers, std::int32_t& lines,
                                   std::int32_t& status, std::int32_t skip) {
    status = check_real_file(file, leading, width, decimals, markers, skip, lines);
}

}  // namespace tallix::markers

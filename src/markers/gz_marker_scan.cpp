// Marker text files through the compressed-file layer: opening, byte-level
// routines and the scans of the first data line.
#include <vector>

#include "markers/marker_files_detail.h"
#include "markers/marker_text_files.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// The states of a marker line read byte by byte.
enum class line_state { leading, identifier, separator, field, after_field };

// Scans the rest of the current line field by field. False when a byte
// below 32 other than LF and CR makes the line invalid (the scan stops
// there); trailing: blanks after the last field.
bool scan_marker_line(gzip_handle handle, gzip_line_fields& f, std::int32_t& trailing) {
    f = {};
    trailing = 0;
    line_state state = line_state::leading;
    // The scan ends at the end of the stream, at LF or at CR; after a CR the following LF is left
    // unread. Example: " A12 0.5 1.25 " gives leading_blanks 1, id_chars 3, fields 3, last_width
    // 4, points 1, trailing 1 and total 14.
    for (char c = 0; detail::gzip_read_byte(handle, c) && c != '\n' && c != '\r';) {
        if (!is_printable_char(c)) return false;
        // Every byte taken counts in total, blanks included, so callers can subtract the known
        // parts to find the rest.
        ++f.total;
        const bool blank = c == ' ';
        switch (state) {
            case line_state::leading:
                if (blank) {
                    ++f.leading_blanks;
                } else {
                    ++f.id_chars;
                    // The first non-blank byte opens the identifier, which counts as field 1.
                    f.fields = 1;
                    state = line_state::identifier;
                }
                break;
            case line_state::identifier:
                // Blanks after the identifier are counted in total only, not in any field.
                if (blank) state = line_state::separator;
                else ++f.id_chars;
                break;
            case line_state::separator:
                if (!blank) {
                    ++f.fields;
                    // A field starts with its first byte already counted in last_width.
                    f.last_width = 1;
                    state = line_state::field;
                }
                break;
            case line_state::field:
                if (blank) {
                    // Trailing blanks are counted only until another field starts; a later field
                    // resets them to 0.
                    trailing = 1;
                    state = line_state::after_field;
                } else {
                    ++f.last_width;
                    if (c == '.') ++f.points;
                }
                break;
            case line_state::after_field:
                if (blank) {
                    ++trailing;
                } else {
                    ++f.fields;
                    f.last_width = 1;
                    trailing = 0;
                    // points is reset with each new field, so it describes the last field alone.
                    f.points = 0;
                    state = line_state::field;
                }
                break;
        }
    }
    return true;
}

// Layout of the first data line as the integer scan finds it.
struct first_line_layout {
    bool valid = false;
    std::int32_t id_chars = 0;
    std::int32_t leading = 0;
    std::int32_t width = 0;   // of the last field
    std::int32_t points = 0;  // in the last field
};

first_line_layout layout_of(gzip_handle handle) {
    gzip_line_fields f;
    std::int32_t trailing = 0;
    first_line_layout l;
    // A line that fails the scan or has no field after the identifier yields a layout with valid
    // false. The scan consumes the line from the stream.
    if (!scan_marker_line(handle, f, trailing) || f.fields < 2 || f.last_width < 1) return l;
    l.valid = true;
    l.width = f.last_width;
    // Characters before the last field; in the example line, 14 - 1 - 4 = 9, the length of " A12
    // 0.5 ".
    l.leading = f.total - trailing - f.last_width;
    // With two fields, the identifier width covers everything up to the genotype field, separator
    // blanks included; with more fields, only the leading blanks and the identifier (1 + 3 = 4 in
    // the example).
    l.id_chars = f.fields == 2 ? l.leading : f.leading_blanks + f.id_chars;
    l.points = f.points;
    return l;
}

// Opens the file and scans its first data line; nothing when it cannot be
// opened.
std::optional<first_line_layout> scan_first_data_line(std::string_view file, std::int32_t skip) {
    gzip_handle handle = 0;
    std::int32_t status = 0;
    gzip_open_read(handle, file, status, default_gzip_buffer_size());
    // Any nonzero open status, whatever its cause, gives no layout.
    if (status != 0) return std::nullopt;
    const detail::gzip_stream_guard in(handle);
    // With fewer lines than skip, this stops at the end of the stream and the scan then finds
    // nothing valid.
    gzip_skip_lines(handle, skip);
    return layout_of(handle);
}

// Width and decimals of a last field of fixed-width reals, every value
// checked; nothing when it is no such field.
struct real_layout {
    std::int32_t width = 0;
    std::int32_t decimals = 0;
};
std::optional<real_layout> real_field_layout(gzip_handle handle, std::int32_t skip, const first_line_layout& l) {
    // layout_of has already consumed the first data line, so the stream is rewound and the header
    // skipped again to reach the start of the last field.
    gzip_rewind(handle);
    gzip_skip_lines(handle, skip);
    std::int32_t status = 0;
    gzip_skip_chars(handle, l.leading, status);
    std::vector<char> field(static_cast<std::size_t>(l.width));
    // The whole last field must be read at its full width, or it is not taken as reals.
    if (status != 0 || detail::gzip_read_line_part(handle, field).got != l.width) return std::nullopt;

    const std::string_view s(field.data(), field.size());
    const std::size_t first = s.find('.');
    const std::size_t second = first == std::string_view::npos ? first : s.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto digits = static_cast<std::int32_t>(first);          // D
    const auto value_width = static_cast<std::int32_t>(second - first);  // F
    const std::int32_t decimals = value_width - digits - 1;         // E
    // Every value must hold exactly one point, so the point count times the value width must equal
    // the field width.
    if (digits <= 0 || decimals <= 0 || l.width != l.points * value_width) return std::nullopt;
    for (std::int32_t base = 0; base < l.width; base += value_width) {
        const auto at = [&](std::int32_t i) { return s[static_cast<std::size_t>(base + i)]; };
        // In each value, the first character must be a number-start character and the point must
        // sit at offset D; all other positions must be digits.
        if (!is_number_start_char(at(0)) || at(digits) != '.') return std::nullopt;
        for (std::int32_t i = 1; i < digits; ++i) {
            if (!is_digit_char(at(i))) return std::nullopt;
        }
        for (std::int32_t i = digits + 1; i < value_width; ++i) {
            if (!is_digit_char(at(i))) return std::nullopt;
        }
    }
    // The width returned is that of one value, not of the whole field.
    return real_layout{value_width, decimals};
}

}  // namespace

void gzip_open_file(gzip_handle& handle, std::string_view file, std::int32_t& status,
                    std::optional<std::int32_t> buffer_size, std::optional<std::string_view> mode) {
    // Only a mode whose first letter is W in either case counts as writing; writing skips the
    // existence and size checks.
    const bool writing = mode && !mode->empty() && upper_char(mode->front()) == 'W';
    if (!writing) {
        // The status is set before each step, so an early return leaves the code of the step that
        // failed: -1 when the file is missing, -2 when it is empty, -3 when the open fails, -4
        // when the buffer cannot be set.
        status = -1;
        const file_info info = inquire_file(file);
        if (!info.exists) return;
        status = -2;
        if (info.size <= 0) return;
    }
    status = -3;
    // With no mode given, the file is opened for reading.
    const std::string mode_text = mode ? fit(*mode, 2) : std::string("r ");
    handle = gzip_open(file, trim_right(mode_text));
    if (handle == 0) return;
    status = -4;
    if (gzip_set_buffer(handle, buffer_size.value_or(default_gzip_buffer_size())) != 0) {
        // A stream whose buffer cannot be set is closed before returning.
        gzip_close(handle);
        return;
    }
    status = 0;
}

void gzip_open_read(gzip_handle& handle, std::string_view file, std::int32_t& status,
                    std::optional<std::int32_t> buffer_size) {
    gzip_open_file(handle, file, status, buffer_size, "r");
}

// Status is -1 when the close reports nonzero, otherwise 0.
void gzip_close_file(gzip_handle& handle, std::int32_t& status) { status = gzip_close(handle) != 0 ? -1 : 0; }

void gzip_skip_lines(gzip_handle handle, std::int32_t n) {
    // A count of zero or below reads nothing; the end of the stream stops the loop early.
    for (std::int32_t passed = 0; passed < n;) {
        char c = 0;
        if (!detail::gzip_read_byte(handle, c)) return;
        if (c == '\n') ++passed;
    }
}

void gzip_count_fields(gzip_handle handle, std::int32_t n, std::int32_t& words, bool& last_is_blank,
                       std::int32_t& status) {
    words = 0;
    last_is_blank = false;
    status = 0;
    bool in_word = false;
    // Exactly n bytes are read unless an LF or the end of the stream comes first; the LF is then
    // consumed. Status -1 means the stream ended at the first byte, -2 that the line or the stream
    // ended later. Example: " ab c" with n = 5 gives 2 words and last_is_blank false.
    for (std::int32_t i = 0; i < n; ++i) {
        char c = 0;
        if (!detail::gzip_read_byte(handle, c)) {
            status = i == 0 ? -1 : -2;
            return;
        }
        if (c == '\n') {
            status = -2;
            return;
        }
        last_is_blank = c == ' ';
        // A word is a run of non-blank bytes; CR counts as non-blank here.
        if (!last_is_blank && !in_word) ++words;
        in_word = !last_is_blank;
    }
}

void gzip_skip_chars(gzip_handle handle, std::int32_t n, std::int32_t& status) {
    std::int32_t words = 0;
    bool last_is_blank = false;
    // Only the status is kept; the word count is discarded.
    gzip_count_fields(handle, n, words, last_is_blank, status);
}

void gzip_skip_line(gzip_handle handle) {
    // The bytes through the next LF are consumed, or through the end of the stream.
    for (char c = 0; detail::gzip_read_byte(handle, c) && c != '\n';) {
    }
}

void gzip_count_line_rest(gzip_handle handle, std::int32_t& count) {
    count = 0;
    bool pending_cr = false;  // a CR directly before the LF belongs to the line end
    for (char c = 0; detail::gzip_read_byte(handle, c);) {
        if (c == '\n') return;
        // A CR followed by anything but LF is counted once the next byte shows it is not a line
        // end. Example: "a\rb\n" counts 3.
        if (pending_cr) ++count;
        pending_cr = c == '\r';
        if (c != ' ' && !pending_cr) ++count;
    }
    // A CR that is the last byte of the stream is counted.
    if (pending_cr) ++count;
}

gzip_line_fields gzip_scan_line_fields(gzip_handle handle) {
    gzip_line_fields f;
    std::int32_t trailing = 0;
    if (!scan_marker_line(handle, f, trailing)) {
        // A total of 0 marks an invalid line; the other counts may hold what the scan found before
        // it stopped.
        f.total = 0;
        return f;
    }
    // Everything between the identifier and the last field, middle fields included; in the example
    // line, 14 - 1 - 4 - 3 - 1 = 5, that is " 0.5 ".
    f.separator_chars = f.total - trailing - f.last_width - f.id_chars - f.leading_blanks;
    return f;
}

void gzip_scan_first_line(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                          std::int32_t& markers, std::int32_t& points, std::int32_t* lines, std::int32_t skip) {
    // All outputs are 0 when the file cannot be opened or its first data line is not valid.
    id_chars = leading = markers = points = 0;
    if (lines) *lines = 0;
    const std::optional<first_line_layout> l = scan_first_data_line(file, skip);
    if (!l || !l->valid) return;
    id_chars = l->id_chars;
    leading = l->leading;
    // markers is the width of the last field, points the number of points in it.
    markers = l->width;
    points = l->points;
    // Lines are counted over the whole file only after a valid scan.
    if (lines) *lines = count_stream_lines(file);
}

void gzip_scan_first_line_count(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                                std::int32_t& markers, std::int32_t& points, std::int32_t* lines) {
    // Counts lines, with no header lines skipped.
    gzip_scan_first_line(file, id_chars, leading, markers, points, lines, 0);
}

void gzip_scan_first_line_skip(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                               std::int32_t& markers, std::int32_t& points, std::int32_t skip) {
    // Skips header lines but counts no lines.
    gzip_scan_first_line(file, id_chars, leading, markers, points, nullptr, skip);
}

void gzip_scan_first_line_plain(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                                std::int32_t& markers, std::int32_t& points) {
    // Neither skips header lines nor counts lines.
    gzip_scan_first_line(file, id_chars, leading, markers, points, nullptr, 0);
}

void gzip_scan_first_line_real(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                               std::int32_t& width, std::int32_t& decimals, std::int32_t& markers,
                               std::int32_t* lines, std::int32_t skip) {
    // Every output stays 0 unless both the layout scan and the real-field check succeed.
    id_chars = leading = width = decimals = markers = 0;
    if (lines) *lines = 0;
    gzip_handle handle = 0;
    std::int32_t status = 0;
    gzip_open_read(handle, file, status, default_gzip_buffer_size());
    if (status != 0) return;
    std::optional<real_layout> reals;
    first_line_layout l;
    {
        const detail::gzip_stream_guard in(handle);
        gzip_skip_lines(handle, skip);
        l = layout_of(handle);
        // The real-field check runs only on a valid layout, over the same stream, which it
        // rewinds.
        if (l.valid) reals = real_field_layout(handle, skip, l);
    }
    if (!reals) return;
    id_chars = l.id_chars;
    leading = l.leading;
    width = reals->width;
    decimals = reals->decimals;
    // markers is the number of points, one to each value.
    markers = l.points;
    if (lines) *lines = count_stream_lines(file);
}

void scan_gzip_genotype_file(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                             std::int32_t& width, std::int32_t& decimals, std::int32_t& markers,
                             std::int32_t* lines, std::int32_t skip) {
    width = decimals = 0;
    std::int32_t points = 0;
    gzip_scan_first_line(file, id_chars, leading, markers, points, lines, skip);
    // A last field holding a point is rescanned as reals. That scan overwrites id_chars, leading
    // and markers, and zeroes them all if the field is not a valid real layout; lines keeps the
    // count from the first scan.
    if (leading > 0 && markers > 0 && points >= 1) {
        gzip_scan_first_line_real(file, id_chars, leading, width, decimals, markers, nullptr, skip);
    }
}

}  // namespace tallix::markers

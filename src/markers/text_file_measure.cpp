// Measures of plain-text marker files: field counts, line counts and the
// measure of the first line (where the value string starts, how long it is,
// whether it holds fixed-width reals).
#include <string.h>

#include <algorithm>
#include <string>

#include "markers/marker_files_detail.h"
#include "markers/marker_text_files.h"
#include "markers/text_data_files.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// The opposite of is_printable_char. The scanners below take such a character as the end of usable
// text: count_line_fields and measure_genotype_line then report 0 characters, and
// scan_first_line_text rejects the line.
bool is_control_char(char c) { return !is_printable_char(c); }

// A character that is none of "0123456789.+-" (no digit, sign or point),
// without branches: '+' to '9' but ',' and '/'.
constexpr bool not_number_char(unsigned char c) {
    // Subtracting '+' as an unsigned char maps '+' through '9' onto 0 to 14 and wraps every lower
    // byte to a large value, so one comparison leaves "+,-./0123456789"; ',' and '/' are then
    // added back as not numbers. Example: ' ' gives 32 - 43, which wraps to 245 > 14, so true.
    return (static_cast<unsigned char>(c - '+') > '9' - '+') | (c == ',') | (c == '/');
}
// Runs at compile time over all 256 byte values: the build fails unless not_number_char is exactly
// the negation of is_number_start_char or is_point_char.
static_assert([] {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<char>(b);
        if (not_number_char(static_cast<unsigned char>(b)) == (is_number_start_char(c) || is_point_char(c)))
            return false;
    }
    return true;
}());

// Whether every character is a digit, sign or point: one pass without
// branches, so that it runs on vector registers over a value string of many
// thousand characters.
bool has_only_number_chars(std::string_view value) {
    std::uint8_t other = 0;
    // Flags are ORed without an early exit; any one other character makes the result false.
    for (const char ch : value) other |= static_cast<std::uint8_t>(not_number_char(static_cast<unsigned char>(ch)));
    return other == 0;
}

// The position after the last blank of text[0 .. end), 0 when none.
std::size_t after_last_blank(std::string_view text, std::size_t end) {
    // memrchr searches backwards from end for the last blank. Example: "ID 0120" with end 7 finds
    // the blank at index 2 and gives 3, where the value string starts.
    const void* at = end > 0 ? ::memrchr(text.data(), ' ', end) : nullptr;
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) + 1 : 0;
}

// The steps shared by the first-line scan and scan_genotype_line: find the
// identifier and the value string (the last field) and check the value
// string as digits or as fixed-width reals. Positions are 1-based.
struct value_string_scan {
    // 0 when the line is accepted, else the check that failed: 1 blank line, 2 no blank after the
    // identifier, 3 only blanks after it, 4 a value character that is no digit, sign or point, 5
    // reals not of one fixed width.
    std::int32_t code = 0;
    std::int32_t id_width = 0;
    std::int32_t before = 0;   // p: characters before the value string
    std::int32_t length = 0;   // L
    std::int32_t reals = 0;    // n, 0 for digit genotypes
    std::int32_t width = 0;    // w of a real value
    std::int32_t decimals = 0; // d of a real value
    std::int32_t trimmed = 0;  // t
};

value_string_scan scan_value_string(std::string_view text) {
    value_string_scan s;
    // Only text before trailing blanks is scanned; trimmed keeps that length.
    const std::size_t t = len_trim(text);
    s.trimmed = static_cast<std::int32_t>(t);
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos || i >= t) return s.code = 1, s;
    const std::size_t id_end = text.find(' ', i);
    if (id_end == std::string_view::npos) return s.code = 2, s;
    const std::size_t second = text.find_first_not_of(' ', id_end);
    if (second == std::string_view::npos) return s.code = 3, s;
    s.id_width = static_cast<std::int32_t>(id_end);
    if (id_end >= t) return s.code = 3, s;

    // A blank stands at id_end, so p is past the identifier: the value string is the last field,
    // whatever fields lie between.
    const std::size_t p = after_last_blank(text, t);
    const std::string_view value = text.substr(p, t - p);
    s.before = static_cast<std::int32_t>(p);
    s.length = static_cast<std::int32_t>(value.size());
    if (!has_only_number_chars(value)) return s.code = 4, s;
    // Example: "  A12 0120" has id_end 5 and its second field at 6 = p, so id_width becomes 6 and
    // no extra characters remain; in "A 3 0120" id_width stays 1 and " 3 " counts as extra.
    if (second == p) s.id_width = static_cast<std::int32_t>(p);  // exactly two fields
    // Without a point every character is one digit genotype and reals stays 0.
    if (value.find('.') == std::string_view::npos) return s;

    // Fixed-width reals: C and D are the positions of the first and last
    // point, every value w = C + d characters long with its point at C.
    const auto first_point = static_cast<std::int32_t>(value.find('.')) + 1;
    const auto last_point = static_cast<std::int32_t>(value.rfind('.')) + 1;
    const std::int32_t d = s.length - last_point;
    const std::int32_t w = first_point + d;
    // Example: "01.50-0.25" (length 10) has points at 3 and 8, so d = 2, w = 5 and n = (8 - 3) / 5
    // + 1 = 2, giving fields "01.50" and "-0.25".
    const std::int32_t n = (last_point - first_point) / w + 1;
    // Positions outside 1..L read as '\0', which fails every check, so probes past the end reject
    // the line.
    const auto at = [&](std::int32_t pos) { return pos >= 1 && pos <= s.length ? value[pos - 1] : '\0'; };
    for (std::int32_t k = 0; k < n; ++k) {
        // Each point must sit w characters after the previous one; "1.50-2.25" has w 4, so a point
        // is expected at 6, where '2' stands.
        if (at(first_point + k * w) != '.') return s.code = 5, s;
    }
    for (std::int32_t f = 0; f * w < s.length; ++f) {
        const std::int32_t base = f * w;
        // A field running past L (a length that is no multiple of w) fails, as does one not
        // opening with a digit or sign or lacking its point at C.
        if (base + w > s.length || !is_number_start_char(at(base + 1)) || at(base + first_point) != '.') {
            return s.code = 5, s;
        }
        // Only digits may stand between the first character and the point, so a sign can only come
        // first.
        for (std::int32_t pos = base + 2; pos < base + first_point; ++pos) {
            if (!is_digit_char(at(pos))) return s.code = 5, s;
        }
        for (std::int32_t pos = base + w - d + 1; pos <= base + w; ++pos) {
            if (!is_digit_char(at(pos))) return s.code = 5, s;
        }
    }
    // Counts, width and decimals are reported only once every field has passed.
    s.reals = n;
    s.width = w;
    s.decimals = d;
    return s;
}

// The first line is a marker line when it was accepted.
bool valid_first_line(const text_first_line& s) {
    // Accepts a line with non-blank text, an identifier ending before that text ends, and a
    // non-empty value string.
    return s.trimmed_length > 0 && s.id_width < s.trimmed_length && s.value_length != 0;
}

// The first line of a file, measured; nothing when it cannot be opened.
bool measure_first_line(std::string_view file, text_first_line& first) {
    // 0 means the file could not be opened; first is then left as it was.
    const std::int32_t unit = detail::open_text_on_free_unit(file);
    if (unit == 0) return false;
    const unit_closer closer(unit);
    first = scan_first_line_text(unit);
    return true;
}

}  // namespace

// Counts runs of non-blank characters as fields. Example: "  ab  c" gives 2 fields and 7
// characters. A control character ends the scan with the length 0 while fields counted before it
// are kept.
std::int32_t count_line_fields(int unit, std::int32_t& fields, std::int32_t* line_length) {
    fields = 0;
    std::int32_t chars = 0;
    bool in_field = false;
    for (char c = 0; read_char(unit, c) == iostat_ok;) {
        if (is_control_char(c)) {
            chars = 0;
            break;
        }
        ++chars;
        if (c != ' ' && !in_field) ++fields;
        in_field = c != ' ';
    }
    if (line_length) *line_length = chars;
    return chars;
}

// 0 both for a file that cannot be opened and for an empty one.
std::int32_t count_text_file_lines(std::string_view file) {
    const std::int32_t unit = detail::open_text_on_free_unit(file);
    if (unit == 0) return 0;
    const unit_closer closer(unit);
    std::int32_t lines = 0;
    for (std::string line; read_line(unit, line) == iostat_ok;) ++lines;
    return lines;
}

// Gives how many characters precede the second field of the first line and its length; everything
// stays 0 when the file cannot be read or the line has fewer than two fields.
void scan_second_field(std::string_view file, std::int32_t& before, std::int32_t& length, std::int32_t* lines) {
    before = length = 0;
    if (lines) *lines = 0;
    std::string line;
    {
        // The unit lives only in this block, whose scope ends before count_text_file_lines opens
        // the file again.
        const std::int32_t unit = detail::open_text_on_free_unit(file);
        if (unit == 0) return;
        const unit_closer closer(unit);
        if (read_line(unit, line) != iostat_ok) return;
    }
    // Text from the first carriage return on is dropped, so a CRLF line measures like an LF one;
    // with none, npos makes min keep the whole line.
    const std::string_view first(line.data(), std::min(line.size(), line.find('\r')));
    const std::size_t start1 = first.find_first_not_of(' ');
    if (start1 == std::string_view::npos) return;
    const std::size_t end1 = first.find(' ', start1);
    if (end1 == std::string_view::npos) return;
    const std::size_t start2 = first.find_first_not_of(' ', end1);
    if (start2 == std::string_view::npos) return;
    // The second field may run to the end of the line. Example: "ID1  AB CD" gives start2 5 and
    // end2 7, so before 5 and length 2.
    const std::size_t end2 = std::min(first.size(), first.find(' ', start2));
    before = static_cast<std::int32_t>(start2);
    length = static_cast<std::int32_t>(end2 - start2);
    if (lines) *lines = count_text_file_lines(file);
}

text_first_line scan_first_line_text(int unit) {
    rewind_unit(unit);
    std::string line;
    if (read_line(unit, line) != iostat_ok || std::any_of(line.begin(), line.end(), is_control_char)) return {};
    const value_string_scan s = scan_value_string(line);
    if (s.code != 0) return {};
    // extra_chars is before - id_width, the characters from the identifier's end to the value
    // string, so id_width + extra_chars gives back before, as the callers rebuild it.
    return {s.id_width, s.before - s.id_width, s.length, s.reals, s.trimmed};
}

genotype_line_scan scan_genotype_line(std::string_view line) {
    const value_string_scan s = scan_value_string(line);
    genotype_line_scan r;
    r.code = s.code;
    if (s.code != 0) return r;
    r.id_width = s.id_width;
    r.before_values = s.before;
    // Digit genotypes are one value per character with width and decimals both 1; reals carry
    // real_flag -1 and the scanned width and decimals.
    if (s.reals == 0) {
        r.values = s.length;
        r.width = r.decimals = 1;
    } else {
        r.values = s.reals;
        r.real_flag = -1;
        r.width = s.width;
        r.decimals = s.decimals;
    }
    return r;
}

// Walks one record through leading blanks, identifier, blanks, then values, where only points,
// digits and signs count; the first other character, a blank too, ends the walk after being
// counted in chars_read. Example: "X 12 3" gives 1 identifier character, 1 blank, 2 value
// characters, chars_read 5.
genotype_line_measure measure_genotype_line(int unit) {
    genotype_line_measure m;
    enum class part { leading, identifier, blanks, values } state = part::leading;
    for (char c = 0; read_char(unit, c) == iostat_ok;) {
        if (is_control_char(c)) {
            m.chars_read = 0;
            break;
        }
        ++m.chars_read;
        const bool blank = c == ' ';
        if (state == part::leading) {
            if (blank) {
                ++m.leading_blanks;
            } else {
                ++m.id_chars;
                state = part::identifier;
            }
        } else if (state == part::identifier) {
            if (blank) {
                ++m.blanks_after_id;
                state = part::blanks;
            } else {
                ++m.id_chars;
            }
        } else if (state == part::blanks) {
            if (blank) {
                ++m.blanks_after_id;
            } else {
                ++m.value_chars;
                state = part::values;
            }
        } else if (c == '.') {
            ++m.value_chars;
            ++m.points;
        } else if (is_number_start_char(c)) {
            ++m.value_chars;
        } else {
            break;
        }
    }
    return m;
}

void scan_text_first_line(std::string_view file, std::int32_t& before, std::int32_t& value_length,
                          std::int32_t& real_values, std::int32_t* lines) {
    before = value_length = real_values = 0;
    if (lines) *lines = 0;
    text_first_line first;
    // All outputs stay 0 unless the first line opens and is valid; lines are counted only then.
    if (!measure_first_line(file, first) || !valid_first_line(first)) return;
    before = first.id_width + first.extra_chars;
    value_length = first.value_length;
    real_values = first.real_values;
    if (lines) *lines = count_text_file_lines(file);
}

void scan_text_genotype_file(std::string_view file, std::int32_t& before, std::int32_t& width,
                             std::int32_t& decimals, std::int32_t& markers, std::int32_t* lines) {
    width = decimals = 0;
    std::int32_t reals = 0;
    scan_text_first_line(file, before, markers, reals, lines);
    // scan_text_real_values measures a real-valued line again and overwrites before and markers,
    // with 0 when its checks fail; digit files keep width and decimals 0.
    if (before > 0 && markers > 0 && reals != 0) scan_text_real_values(file, before, width, decimals, markers);
}

void scan_text_real_values(std::string_view file, std::int32_t& before, std::int32_t& width,
                           std::int32_t& decimals, std::int32_t& values, std::int32_t* lines) {
    before = width = decimals = values = 0;
    if (lines) *lines = 0;
    std::string line;
    text_first_line first;
    {
        const std::int32_t unit = detail::open_text_on_free_unit(file);
        if (unit == 0) return;
        const unit_closer closer(unit);
        first = scan_first_line_text(unit);
        if (!valid_first_line(first)) return;
        // scan_first_line_text returns only measures, so the line is read again for its
        // characters.
        rewind_unit(unit);
        if (read_line(unit, line) != iostat_ok) return;
    }
    const std::int32_t start = first.id_width + first.extra_chars;
    const std::int32_t length = first.value_length;
    const std::string_view value = std::string_view(line).substr(static_cast<std::size_t>(start),
                                                                 static_cast<std::size_t>(length));
    // v integer characters, a point, d decimals: d from the second point.
    const auto v = static_cast<std::int32_t>(std::min(value.find('.'), value.size()));
    const std::size_t second_point = value.find('.', static_cast<std::size_t>(v) + 1);
    // The second point lies at 0-based index w + v = 2v + 1 + d, which gives d. Example:
    // "01.50-0.25" has v 2 and its second point at 7, so d = 7 - 5 = 2 and w = 5. With no second
    // point d is -1.
    const std::int32_t d = second_point == std::string_view::npos
                               ? -1
                               : static_cast<std::int32_t>(second_point) + 1 - 2 * v - 2;
    const std::int32_t w = v + 1 + d;
    // Rejects a leading point, no decimals, or a length whose count of w-wide fields differs from
    // the first line's: 10 / 5 = 2 fits the example.
    if (v == 0 || d == 0 || w <= 0 || length / w != first.real_values) return;
    const auto at = [&](std::int32_t i) { return i >= 0 && i < length ? value[static_cast<std::size_t>(i)] : '\0'; };
    for (std::int32_t base = 0; base < length; base += w) {
        if (!is_number_start_char(at(base)) || at(base + v) != '.') return;
        for (std::int32_t i = base + 1; i < base + v; ++i) {
            if (!is_digit_char(at(i))) return;
        }
        for (std::int32_t i = base + v + 1; i <= base + v + d; ++i) {
            if (!is_digit_char(at(i))) return;
        }
    }
    // Outputs are set only after every field passed.
    before = start;
    width = w;
    decimals = d;
    values = first.real_values;
    if (lines) *lines = count_text_file_lines(file);
}

}  // namespace tallix::markers

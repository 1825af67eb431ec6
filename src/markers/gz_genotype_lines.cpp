// One line of a marker text file read through the compressed-file layer:
// genotype characters as bytes, codes or doubles, fixed-width reals,
// identifiers and integer fields.
#include <algorithm>
#include <vector>

#include "markers/genotype_chars.h"
#include "markers/marker_files_detail.h"
#include "markers/marker_text_files.h"
#include "platform/listread.h"

namespace tallix::markers {

namespace detail {

// Returns true only when the skip left status at 0, so callers can chain it with && and stop at
// the first failure with that status kept.
bool gzip_skip_leading(gzip_handle handle, std::int32_t leading, std::int32_t& status) {
    gzip_skip_chars(handle, leading, status);
    return status == 0;
}

// Asks for up to part.size() bytes of the current line and copies them out of the view, whose
// bytes may lie in the local scratch that goes when this returns. Returns how many bytes came and
// whether the line ended among them.
line_part gzip_read_line_part(gzip_handle handle, std::span<char> part) {
    std::vector<char> scratch;
    const line_view view = gzip_view_line_part(handle, part.size(), scratch);
    std::copy(view.bytes.begin(), view.bytes.end(), part.begin());
    return {static_cast<std::int32_t>(view.bytes.size()), view.line_ended};
}

// The returned span may refer to `scratch`, so the caller keeps `scratch` alive while it uses the
// bytes. A negative n is clamped to 0 and asks for nothing.
std::optional<std::span<const char>> gzip_view_genotype_part(gzip_handle handle, std::int64_t n,
                                                              std::vector<char>& scratch, std::int32_t& status) {
    // Set before the read and left at -3 both when the part comes short and when it is complete;
    // after a complete part, finish_line sets 0.
    status = -3;
    const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
    const line_view view = gzip_view_line_part(handle, bytes, scratch);
    if (view.bytes.size() < bytes) return std::nullopt;
    return view.bytes;
}

// The single character of width left over after digits and decimals is the point. For example,
// width 6 with decimals 2 gives int_positions_ 3, int_weights_ {0, 1, 10, 100} and
// decimal_weights_ {0, 0.1, 0.01}. A width too small for the point clamps the integer weights to
// one unused entry.
fixed_real_converter::fixed_real_converter(std::int32_t width, std::int32_t decimals)
    : int_positions_(width - decimals - 1),
      decimals_(decimals),
      int_weights_(static_cast<std::size_t>(std::max(int_positions_, 0)) + 1),
      decimal_weights_(static_cast<std::size_t>(std::max(decimals, 0)) + 1) {
    // Powers of ten are exact integers before they become doubles.
    const auto power_of_ten = [](std::size_t k) {
        std::int64_t p = 1;
        for (std::size_t i = 0; i < k; ++i) p *= 10;
        return static_cast<double>(p);
    };
    // Entry i weighs the digit i places left of the point, so index 0 stays 0.0 and is never read
    // by convert_fixed_reals.
    for (std::size_t i = 1; i < int_weights_.size(); ++i) int_weights_[i] = power_of_ten(i - 1);
    for (std::size_t k = 1; k < decimal_weights_.size(); ++k) decimal_weights_[k] = 1.0 / power_of_ten(k);
}

void fixed_real_converter::convert(std::span<const char> chars, std::int32_t values, std::span<double> out) const {
    convert_fixed_reals(chars, int_weights_, decimal_weights_, decimals_, int_positions_, values, out);
}

}  // namespace detail

namespace {

// The genotype part of `bytes` bytes after the leading characters; nothing,
// with the status of the failure, when the line or the data ends first.
std::optional<std::span<const char>> view_leading_and_part(gzip_handle handle, std::int32_t leading,
                                                           std::int64_t bytes, std::vector<char>& scratch,
                                                           std::int32_t& status) {
    // On failure the status is the one left by the step that failed, the leading skip or the
    // genotype part.
    if (!detail::gzip_skip_leading(handle, leading, status)) return std::nullopt;
    return detail::gzip_view_genotype_part(handle, bytes, scratch, status);
}

// The genotype part copied into `part` (part.size() bytes).
bool read_genotype_part_into(gzip_handle handle, std::span<char> part, std::int32_t& status) {
    // Stays -3 on success as well until finish_line sets 0.
    status = -3;
    // Succeeds only when exactly part.size() bytes came before the line or the data ended.
    return detail::gzip_read_line_part(handle, part).got == std::ssize(part);
}

// The rest of the line read after a converted line part.
void finish_line(gzip_handle handle, std::int32_t& status) {
    // Moves the handle to the start of the next line so the next call reads a fresh line. The 0
    // marks the whole line as read.
    gzip_skip_line(handle);
    status = 0;
}

// The identifier part: id_chars bytes copied blank-padded into `identifier`.
// Status -1 when nothing came, -2 when the line or the data ended within it.
bool read_identifier_part(gzip_handle handle, std::int32_t id_chars, std::string& identifier, std::int32_t& status) {
    // A negative id_chars gives an empty buffer that never counts as short, so the identifier is
    // just blanked.
    std::vector<char> id(static_cast<std::size_t>(std::max(id_chars, 0)));
    const detail::line_part got = detail::gzip_read_line_part(handle, id);
    if (got.got < id_chars) {
        // No byte before the end of the data gives -1. An empty line or a partial identifier gives
        // -2.
        status = got.got == 0 && !got.line_ended ? -1 : -2;
        return false;
    }
    // The identifier keeps the caller's length: extra bytes are dropped and a shortfall is padded.
    // For example, "AB123" into an 8-character identifier gives "AB123   ".
    const std::size_t copied = std::min(identifier.size(), id.size());
    std::copy_n(id.begin(), copied, identifier.begin());
    std::fill(identifier.begin() + static_cast<std::ptrdiff_t>(copied), identifier.end(), ' ');
    return true;
}

// A word read as an integer list-directed; 0 when it is none.
std::int32_t integer_of_word(std::string_view word) {
    std::int32_t value = 0;
    // Any nonzero result from read_list_text, such as for a word that is not an integer, yields 0.
    return read_list_text(word, {&value}) == 0 ? value : 0;
}

// Reads one byte as a 2-bit code through `code_of`.
template <class CodeOf>
std::int32_t read_pair_code(gzip_handle handle, std::int32_t& read_count, CodeOf&& code_of) {
    char c = 0;
    // read_count is 0 when no byte came, and the code is then 0 without calling code_of.
    read_count = detail::gzip_read_byte(handle, c) ? 1 : 0;
    return read_count == 1 ? code_of(c) : 0;
}

}  // namespace

// The rule code_as_read computed rather than looked up, so that the loop
// below vectorises.
constexpr std::int8_t code_as_read_computed(char c) {
    // '0' to '4' become 0 to 4 and any other character becomes 5. The static_assert below makes
    // the build fail unless genotype_rule::computes accepts this for code_as_read.
    return c >= '0' && c <= '4' ? static_cast<std::int8_t>(c - '0') : std::int8_t{5};
}
static_assert(genotype_rule::computes(genotype_rule::code_as_read, code_as_read_computed));

// Converts in place: each of the first n bytes is read as a character and replaced by its code.
// For example, "0129" becomes 0, 1, 2, 5. n must not exceed bytes.size().
void genotype_chars_to_codes(std::int32_t n, std::span<std::int8_t> bytes) {
    for (std::int32_t i = 0; i < n; ++i) {
        std::int8_t& b = bytes[static_cast<std::size_t>(i)];
        b = code_as_read_computed(static_cast<char>(b));
    }
}

void convert_fixed_reals(std::span<const char> chars, std::span<const double> int_weights,
                         std::span<const double> decimal_weights, std::int32_t decimals, std::int32_t int_positions,
                         std::int32_t values, std::span<double> out) {
    // Values sit back to back with no separators. Take "-12.50" with int_positions 3 and decimals
    // 2: the '-' sets sign -1, '1' adds 1*10, '2' adds 2*1, the point is passed over, then '5'
    // adds 0.5 and '0' adds 0, so out gets -12.5.
    const std::size_t width = static_cast<std::size_t>(int_positions) + 1 + static_cast<std::size_t>(decimals);
    for (std::int32_t v = 0; v < values; ++v) {
        const char* f = chars.data() + static_cast<std::size_t>(v) * width;
        double sign = 1.0, x = 0.0;
        for (std::int32_t j = 0; j < int_positions; ++j) {
            // A sign is taken only in the first position, where it stands in place of the highest
            // digit.
            if (j == 0 && (f[0] == '-' || f[0] == '+')) {
                sign = f[0] == '-' ? -1.0 : 1.0;
                continue;
            }
            x += (f[j] - '0') * int_weights[static_cast<std::size_t>(int_positions - j)];
        }
        // The point at f[int_positions] is passed over unread.
        for (std::int32_t k = 0; k < decimals; ++k) {
            x += (f[int_positions + 1 + k] - '0') * decimal_weights[static_cast<std::size_t>(k + 1)];
        }
        out[static_cast<std::size_t>(v)] = sign * x;
    }
}

void gzip_read_line_bytes(gzip_handle handle, std::int32_t leading, std::int32_t markers, std::span<char> bytes,
                          std::int32_t& status) {
    // Skips the leading characters, then reads `markers` bytes. `bytes` must hold at least that
    // many. The first failing step keeps its status.
    if (!detail::gzip_skip_leading(handle, leading, status) ||
        !read_genotype_part_into(handle, bytes.first(static_cast<std::size_t>(std::max(markers, 0))), status)) {
        return;
    }
    finish_line(handle, status);
}

void gzip_read_line_int8(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                         std::span<std::int8_t> genotypes, std::int32_t& status) {
    const auto n = static_cast<std::size_t>(std::max(markers, 0));
    // The int8 buffer is filled with the raw characters and then converted in place to codes.
    const std::span<char> as_chars(reinterpret_cast<char*>(genotypes.data()), n);
    if (!detail::gzip_skip_leading(handle, leading, status) || !read_genotype_part_into(handle, as_chars, status)) {
        return;
    }
    genotype_chars_to_codes(markers, genotypes);
    finish_line(handle, status);
}

void gzip_read_line_real64(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                           std::span<double> genotypes, std::int32_t& status) {
    std::vector<char> scratch;
    // scratch must outlive `part`, whose bytes may lie in it.
    const auto part = view_leading_and_part(handle, leading, markers, scratch, status);
    if (!part) return;
    // One double per genotype byte, so `genotypes` must hold at least `markers` values.
    std::transform(part->begin(), part->end(), genotypes.begin(),
                   [](char c) { return genotype_rule::of(genotype_rule::value_as_read, c); });
    finish_line(handle, status);
}

void gzip_read_line_gene_content(gzip_handle handle, std::int32_t leading, std::int32_t width, std::int32_t decimals,
                                 std::int32_t values, std::span<double> out, std::int32_t& status) {
    std::vector<char> scratch;
    // width * values is formed in 64 bits so a long line's byte count does not wrap. For example,
    // width 6 with 1000 values asks for 6000 bytes.
    const auto part = view_leading_and_part(handle, leading, std::int64_t{width} * values, scratch, status);
    if (!part) return;
    // The weights are built anew for each line from width and decimals.
    detail::fixed_real_converter(width, decimals).convert(*part, values, out);
    finish_line(handle, status);
}

void gzip_read_genotype_line_char(gzip_handle handle, std::int32_t id_chars, std::int32_t markers,
                                  std::string& identifier, std::span<std::int8_t> genotypes, std::int32_t& status) {
    // Here the line starts with the identifier, with no leading characters skipped. Its failure
    // status (-1 or -2) is returned as it is.
    if (!read_identifier_part(handle, id_chars, identifier, status)) return;
    const auto n = static_cast<std::size_t>(std::max(markers, 0));
    if (!read_genotype_part_into(handle, std::span(reinterpret_cast<char*>(genotypes.data()), n), status)) {
        return;
    }
    genotype_chars_to_codes(markers, genotypes);
    finish_line(handle, status);
}

void gzip_read_genotype_line_real64(gzip_handle handle, std::int32_t id_chars, std::int32_t width,
                                    std::int32_t decimals, std::int32_t values, std::string& identifier,
                                    std::span<double> out, std::int32_t& status) {
    if (!read_identifier_part(handle, id_chars, identifier, status)) return;
    std::vector<char> scratch;
    // The genotype part follows the identifier directly.
    const auto part = detail::gzip_view_genotype_part(handle, std::int64_t{width} * values, scratch, status);
    if (!part) return;
    detail::fixed_real_converter(width, decimals).convert(*part, values, out);
    finish_line(handle, status);
}

void gzip_read_id_field(gzip_handle handle, std::int32_t id_chars, std::string& identifier, std::int32_t& status) {
    // -1 stays when fewer than id_chars bytes came, and the handle is then left in the line
    // without skipping it.
    status = -1;
    std::vector<char> id(static_cast<std::size_t>(std::max(id_chars, 0)));
    if (detail::gzip_read_line_part(handle, id).got < id_chars) return;
    std::size_t stored = 0;
    // 1 means no word was found. Blanks before the first word are passed over, the first blank
    // after it ends the scan, and a non-printable byte gives 2.
    status = 1;
    for (std::size_t i = 0; i < std::min(id.size(), identifier.size()); ++i) {
        const char c = id[i];
        if (!is_printable_char(c)) {
            status = 2;
            break;
        }
        if (c == ' ') {
            if (stored > 0) break;
            continue;
        }
        identifier[stored++] = c;
    }
    std::fill(identifier.begin() + static_cast<std::ptrdiff_t>(stored), identifier.end(), ' ');
    gzip_skip_line(handle);
    // A stored word turns the status to 0, even over a 2 set by a non-printable byte after it. For
    // example, "  AB C" stores "AB" with status 0.
    if (stored > 0) status = 0;
}

void gzip_read_int_field(gzip_handle handle, std::int32_t& value, std::string& word, std::int32_t& found,
                         std::int32_t& status) {
    // found stays -1 unless a non-blank byte comes. Only the first word is kept: bytes after it,
    // or beyond word.size(), mark the word ended and are dropped. For example, " 12 34" gives word
    // "12" and value 12.
    found = -1;
    value = 0;
    std::fill(word.begin(), word.end(), ' ');
    std::size_t stored = 0;
    bool word_ended = false;
    char c = 0;
    while (detail::gzip_read_byte(handle, c) && c != '\n' && c != '\r' && is_printable_char(c)) {
        if (c == ' ') {
            word_ended = stored > 0;
            continue;
        }
        found = 1;
        if (!word_ended && stored < word.size()) word[stored++] = c;
        else word_ended = true;
    }
    // A stop at '\n' has already consumed the line; any other stop skips the rest of it.
    if (c != '\n') gzip_skip_line(handle);
    value = integer_of_word(word);
    status = 0;
}

void gzip_read_int_words(gzip_handle handle, std::span<std::int32_t> values, std::span<std::string> words,
                         std::int32_t& words_found, std::int32_t& status) {
    // -1 stays when no word is found. For example, " 5 17 x" with three words gives words_found 3
    // and values 5, 17, 0.
    words_found = -1;
    std::fill(values.begin(), values.end(), 0);
    for (std::string& w : words) std::fill(w.begin(), w.end(), ' ');
    std::size_t word = 0, stored = 0;
    bool in_word = false;
    char c = 0;
    while (detail::gzip_read_byte(handle, c) && c != '\n' && c != '\r' && is_printable_char(c)) {
        if (c == ' ') {
            // Once the last element holds a word, the next blank ends the scan, and the rest of
            // the line is skipped below.
            if (in_word && word + 1 >= words.size()) break;  // the last element is filled
            in_word = false;
            continue;
        }
        if (!in_word) {
            // The word index advances only from the second word on, so the first word goes to
            // element 0.
            if (words_found > 0) ++word;
            words_found = static_cast<std::int32_t>(word) + 1;
            stored = 0;
            in_word = true;
        }
        // Characters beyond a word's length are dropped, and the word ends only at a blank.
        if (word < words.size() && stored < words[word].size()) words[word][stored++] = c;
    }
    if (c != '\n') gzip_skip_line(handle);
    // Bounded by both the words found and the number of words, so `values` must be at least as
    // long as `words`.
    for (std::int32_t i = 0; i < words_found && static_cast<std::size_t>(i) < words.size(); ++i) {
        values[static_cast<std::size_t>(i)] = integer_of_word(words[static_cast<std::size_t>(i)]);
    }
    status = 0;
}

// Decodes one byte by the pair_code rule, and gzip_read_pair_code34 below by pair_code34. When no
// byte comes, the result is 0 with read_count 0.
std::int32_t gzip_read_pair_code(gzip_handle handle, std::int32_t& read_count) {
    return read_pair_code(handle, read_count, [](char c) { return genotype_rule::of(genotype_rule::pair_code, c); });
}

std::int32_t gzip_read_pair_code34(gzip_handle handle, std::int32_t& read_count) {
    return read_pair_code(handle, read_count, [](char c) { return genotype_rule::of(genotype_rule::pair_code34, c); });
}

}  // namespace tallix::markers

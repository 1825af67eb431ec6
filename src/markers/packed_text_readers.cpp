// Text genotype files read line by line into packed matrices: formatted
// line reads, the buffered byte stream, and direct packing of characters.
#include <string>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "markers/genotype_chars.h"
#include "markers/packed_detail.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// This is picked from the code letter: 'N' chooses numeric and 'C' chooses character.
enum class packed_text_mode { numeric, character };

// Orientation and code letters of the text readers: 0, or the refusal's
// status (-5 'N', -1 another orientation, -2 another code).
std::int32_t text_reader_letters(char orientation, char code, packed_text_mode& mode) {
    // 'N' as the orientation is refused with its own status before the 'T' check.
    if (orientation == 'N' || orientation == 'n') return -5;
    if (orientation != 'T' && orientation != 't') return -1;
    if (code == 'N' || code == 'n')
        mode = packed_text_mode::numeric;
    else if (code == 'C' || code == 'c')
        mode = packed_text_mode::character;
    else
        return -2;
    return 0;
}

template <packed_word W>
bool packed_target_fits(dense::matrix_ref<W> matrix, std::int32_t n, std::int32_t lines) {
    // The target needs the word rows of n genotypes in each column and one column per line.
    return matrix.rows() >= words_for<W>(n) && matrix.cols() >= lines;
}

// The genotypes of a line read whole: the n characters after the m
// skipped, each a decimal digit; false for a line shorter than m + n or
// holding anything else there (a blank never reads as genotype 0).
bool packed_line_digits(std::string_view line, std::int32_t m, std::int32_t n, std::span<std::int8_t> g) {
    // The sum is formed in 64 bits so that large m and n cannot overflow the length check.
    if (static_cast<std::int64_t>(line.size()) < static_cast<std::int64_t>(m) + n) return false;
    const std::string_view field = line.substr(static_cast<std::size_t>(m), static_cast<std::size_t>(n));
    if (!is_digit_string(field, n)) return false;
    for (std::int32_t k = 0; k < n; ++k) g[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(field[k] - '0');
    return true;
}

// Status is -4 when the file does not open, -6 when the matrix is too small, the 1-based number of
// the first line that fails to read or parse, and 0 when all lines pack.
template <packed_word W>
void read_packed_text_formatted(std::string_view file, char orientation, char code, std::int32_t m, std::int32_t n,
                                std::int32_t lines, dense::matrix_ref<W> matrix, std::int32_t& status) {
    packed_text_mode mode{};
    status = text_reader_letters(orientation, code, mode);
    if (status != 0) return;
    status = -4;
    const int unit =
        open_new_unit({.file = std::string(trim_right(file)), .status = file_status::old, .action = file_action::read});
    if (unit == 0) return;
    status = -6;
    if (packed_target_fits(matrix, n, lines)) {
        status = 0;
        // The buffer is sized by max(n, 0), so a negative n cannot make a huge vector.
        std::vector<std::int8_t> g(static_cast<std::size_t>(std::max(n, 0)));
        std::string line;
        for (std::int32_t i = 1; i <= lines; ++i) {
            if (read_line(unit, line) != iostat_ok || !packed_line_digits(line, m, n, g)) {
                status = i;
                break;
            }
            // Line i is packed into column i-1.
            pack_genotypes<W>(n, g, detail::packed_column(matrix, i - 1));
        }
    }
    // The unit is closed on every path after a successful open, including size refusals.
    close_unit(unit);
}

// Character mode on the stream: m characters skipped, then n decimal
// digits, then the rest of the line.
bool stream_packed_line_digits(buffered_stream& stream, std::int32_t m, std::int32_t n, std::span<std::int8_t> g) {
    std::int32_t got = 0;
    // A nonzero got means the stream could not supply the m skipped characters.
    buffered_stream_skip_chars(stream, m, got);
    if (got != 0) return false;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::uint8_t b = buffered_stream_get_byte(stream, got);
        // A stream end or any byte outside '0'..'9' rejects the line.
        if (got != 0 || b < '0' || b > '9') return false;
        g[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(b - '0');
    }
    // The remainder of the line is dropped, so the next call starts at the next line.
    buffered_stream_skip_line(stream);
    return true;
}

// Packs the next n characters of the stream into the row: full words stored
// when complete, the last word after every character. Line status 0, 1
// (line or file ended) or 2 (a character refused).
template <packed_word W>
std::int32_t pack_stream_line(buffered_stream& stream, std::int32_t n, std::span<W> row) {
    constexpr std::int32_t per = genotypes_per_word<W>;
    // The full words are those before the last. For example, n = 2*per + 3 gives 2 full words and
    // 3 codes in the last. n = 2*per gives 1 full word and per codes in the last. n = 0 packs
    // nothing.
    const std::int32_t full = (n - 1) / per;
    std::int32_t status = 0;
    for (std::int32_t f = 0; f < full; ++f) {
        W word = 0;
        for (std::int32_t k = 0; k < per; ++k) {
            const std::int32_t c = read_genotype_code(stream, status);
            // An early return leaves the full words already stored, and it passes on the code
            // reader's 1 or 2.
            if (status != 0) return status;
            // Genotype k of the word sits at bits 2k and 2k+1.
            word |= static_cast<W>(static_cast<W>(c) << (2 * k));
        }
        row[static_cast<std::size_t>(f)] = word;
    }
    W last = 0;
    for (std::int32_t k = 0; k < n - per * full; ++k) {
        const std::int32_t c = read_genotype_code(stream, status);
        if (status != 0) return status;
        last |= static_cast<W>(static_cast<W>(c) << (2 * k));
        // The last word is stored after each code, so a line that ends early keeps the codes read
        // so far.
        row[static_cast<std::size_t>(full)] = last;
    }
    return 0;
}

template <packed_word W>
void read_packed_line(buffered_stream& stream, std::int32_t m, std::int32_t n, std::span<W> row, std::int32_t& status) {
    // The skip's own status is returned if it cannot pass the m characters.
    buffered_stream_skip_chars(stream, m, status);
    if (status != 0) return;
    status = pack_stream_line(stream, n, row);
    // The rest of the line is skipped only after a full pack; a failed line leaves the stream
    // where reading stopped.
    if (status == 0) buffered_stream_skip_line(stream);
}

// The byte-stream readers: letters, open with 20 bytes a marker, size check,
// then read_line(i, column) for every line until one fails.
template <packed_word W, class ReadLine>
void read_stream_lines(std::string_view file, std::int32_t n, std::int32_t lines, dense::matrix_ref<W> matrix,
                       std::int32_t& status, ReadLine read_line_into) {
    // -4 stands if the stream does not open. The buffer is 20 bytes a marker, and 0 for a negative
    // n.
    status = -4;
    buffered_stream stream;
    std::int32_t opened = 0;
    buffered_stream_open(stream, trim_right(file), 20 * std::max(n, 0), opened);
    if (opened != 0) return;
    status = -6;
    if (packed_target_fits(matrix, n, lines)) {
        status = 0;
        for (std::int32_t i = 1; i <= lines; ++i) {
            // The callback fills column i-1 from the stream. A false return stops reading with
            // status i, and earlier columns stay packed.
            if (!read_line_into(stream, detail::packed_column(matrix, i - 1))) {
                status = i;
                break;
            }
        }
    }
    // The stream is closed whether or not the size check or a line failed.
    buffered_stream_close(stream);
}

template <packed_word W>
void read_packed_text_direct(std::string_view file, char orientation, char code, std::int32_t m, std::int32_t n,
                             std::int32_t lines, dense::matrix_ref<W> matrix, std::int32_t& status) {
    packed_text_mode mode{};
    status = text_reader_letters(orientation, code, mode);
    if (status != 0) return;
    // Each line skips m characters and packs the next n codes straight into its column, with no
    // digit buffer between.
    read_stream_lines<W>(file, n, lines, matrix, status, [&](buffered_stream& stream, std::span<W> column) {
        std::int32_t line_status = 0;
        read_packed_line(stream, m, n, column, line_status);
        return line_status == 0;
    });
}

}  // namespace

void read_text_genotypes_pack32(std::string_view file, char orientation, char code, std::int32_t m, std::int32_t n,
                                std::int32_t N, dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status) {
    read_packed_text_formatted(file, orientation, code, m, n, N, matrix, status);
}
void read_text_genotypes_pack64(std::string_view file, char orientation, char code, std::int32_t m, std::int32_t n,
                                std::int32_t N, dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status) {
    read_packed_text_formatted(file, orientation, code, m, n, N, matrix, status);
}

void read_text_genotypes_buffered_pack32(std::string_view file, char orientation, char code, std::int32_t m,
                                         std::int32_t n, std::int32_t N, dense::matrix_ref<std::uint32_t> matrix,
                                         std::int32_t& status, std::optional<std::int32_t> packing) {
    packed_text_mode mode{};
    status = text_reader_letters(orientation, code, mode);
    if (status != 0) return;
    // Only a packing of exactly 1 picks the in-place packer. An absent or any other value picks
    // pack_genotypes_32.
    const bool recode = packing == 1;
    // One digit buffer is reused for every line, and each line overwrites its first n entries.
    std::vector<std::int8_t> g(static_cast<std::size_t>(std::max(n, 0)));
    read_stream_lines<std::uint32_t>(file, n, N, matrix, status,
                                     [&](buffered_stream& stream, std::span<std::uint32_t> column) {
                                         // Numeric code parses through
                                         // buffered_stream_read_genotypes, and character code
                                         // reads raw digits. Both then pack g the same way.
                                         if (mode == packed_text_mode::numeric) {
                                             std::int32_t line_status = 0;
                                             buffered_stream_read_genotypes(stream, m, n, g, line_status);
                                             if (line_status != 0) return false;
                                         } else if (!stream_packed_line_digits(stream, m, n, g)) {
                                             return false;
                                         }
                                         if (recode)
                                             pack_genotypes_inplace_32(n, g, column);
                                         else
                                             pack_genotypes_32(n, g, column);
                                         return true;
                                     });
}

void read_text_genotypes_direct_pack32(std::string_view file, char orientation, char code, std::int32_t m,
                                       std::int32_t n, std::int32_t N, dense::matrix_ref<std::uint32_t> matrix,
                                       std::int32_t& status) {
    read_packed_text_direct(file, orientation, code, m, n, N, matrix, status);
}
void read_text_genotypes_direct_pack64(std::string_view file, char orientation, char code, std::int32_t m,
                                       std::int32_t n, std::int32_t N, dense::matrix_ref<std::uint64_t> matrix,
                                       std::int32_t& status) {
    read_packed_text_direct(file, orientation, code, m, n, N, matrix, status);
}

void read_packed_line_32(buffered_stream& stream, std::int32_t m, std::int32_t n, std::span<std::uint32_t> row,
                         std::int32_t& status) {
    read_packed_line(stream, m, n, row, status);
}
void read_packed_line_64(buffered_stream& stream, std::int32_t m, std::int32_t n, std::span<std::uint64_t> row,
                         std::int32_t& status) {
    read_packed_line(stream, m, n, row, status);
}

std::int32_t read_genotype_code(buffered_stream& stream, std::int32_t& status) {
    std::int32_t got = 0;
    // The byte read indexes packing_code directly. The table entry decides the code, or -1 or -2
    // for a refusal.
    const std::int8_t code = genotype_rule::packing_code[buffered_stream_get_byte(stream, got)];
    // A stream end or a -1 entry gives 1, a -2 entry gives 2, and any other entry gives 0.
    status = got != 0 || code == -1 ? 1 : code == -2 ? 2 : 0;
    // The genotype code is returned only on success; failures return 0.
    return status == 0 ? code : 0;
}

}  // namespace tallix::markers

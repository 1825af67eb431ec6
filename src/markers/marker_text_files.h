// Marker (genotype) text files read through the compressed-file layer, so
// that gzip-compressed and plain files are read alike: opening, the scan of
// the first line, line and whole-file checks, one-line readers and packers,
// and whole-file readers into genotype storage.
//
// Line layout: optional leading blanks, the identifier (one blank-free
// word), one or more blanks, the genotype field, optional trailing blanks,
// LF (a CR before it belongs to the line end). The genotype field holds one
// character per marker ('0', '1', '2' copies of the counted allele; '3',
// '4', '5' other codes) or fixed-width reals back to back (gene content:
// integer positions, the first may be '+' or '-', a point, the decimals).
// A file is described by its leading characters (everything before the
// genotype field, the same in every line), its number of markers (or
// values), and for reals the field width and decimals. Every routine that
// opens a file takes the number of header lines to skip first.
//
// Without zlib every routine here that reads an existing file stops inside
// the compressed-file layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dense/matrix.h"
#include "markers/compressed_files.h"

namespace tallix::markers {

// ---------------------------------------------------------------------------
// Opening and byte-level routines
// ---------------------------------------------------------------------------

// Opens a file through the compressed-file layer. Mode "r" by default; a
// mode beginning with 'w' or 'W' writes (and skips the existence checks).
// Status: 0 open; -1 no such file; -2 empty file; -3 the open failed; -4 the
// buffer size (default 131072 bytes) was refused, the handle is closed.
void gzip_open_file(gzip_handle& handle, std::string_view file, std::int32_t& status,
                    std::optional<std::int32_t> buffer_size = std::nullopt,
                    std::optional<std::string_view> mode = std::nullopt);
// The same for reading only.
void gzip_open_read(gzip_handle& handle, std::string_view file, std::int32_t& status,
                    std::optional<std::int32_t> buffer_size = std::nullopt);
// Status 0, or -1 when the close failed.
void gzip_close_file(gzip_handle& handle, std::int32_t& status);

// Reads bytes until n LF have passed or the data ends.
void gzip_skip_lines(gzip_handle handle, std::int32_t n);
// Reads n bytes of the current line. Status: 0; -1 the first read brings
// nothing; -2 a later one brings nothing or an LF comes among them.
void gzip_skip_chars(gzip_handle handle, std::int32_t n, std::int32_t& status);
// The same, counting the blank-separated words among the n bytes;
// last_is_blank when the n-th byte is a blank.
void gzip_count_fields(gzip_handle handle, std::int32_t n, std::int32_t& words, bool& last_is_blank,
                       std::int32_t& status);
// Reads through the next LF, or to the end of the data.
void gzip_skip_line(gzip_handle handle);
// The same, counting the bytes that are not blanks (the line end excluded).
void gzip_count_line_rest(gzip_handle handle, std::int32_t& count);

// One line scanned field by field (leading blanks, identifier, separator,
// further fields; the last field is the genotype field). A byte below 32
// other than LF and CR ends the scan with total 0 (the line is invalid).
struct gzip_line_fields {
    std::int32_t leading_blanks = 0;
    std::int32_t id_chars = 0;
    std::int32_t separator_chars = 0;  // everything between the identifier and the last field
    std::int32_t last_width = 0;
    std::int32_t points = 0;           // points of the last field
    std::int32_t total = 0;            // bytes before the line end
    std::int32_t fields = 0;
};
gzip_line_fields gzip_scan_line_fields(gzip_handle handle);

// ---------------------------------------------------------------------------
// First-line scans (all outputs 0 when the file cannot be opened or its
// first data line does not have the layout)
// ---------------------------------------------------------------------------

// Layout of a marker file: identifier characters, leading characters, and
// for gene content the field width and decimals (0 for digit genotypes),
// and the number of markers or values. lines: the lines of the file (after
// decompression, header lines included), when asked.
void scan_gzip_genotype_file(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                             std::int32_t& width, std::int32_t& decimals, std::int32_t& markers,
                             std::int32_t* lines = nullptr, std::int32_t skip = 0);

// The integer-layout scan: markers = width of the last field, points = the
// points in it. The siblings differ in the optional arguments they take.
void gzip_scan_first_line(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                          std::int32_t& markers, std::int32_t& points, std::int32_t* lines = nullptr,
                          std::int32_t skip = 0);
void gzip_scan_first_line_count(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                                std::int32_t& markers, std::int32_t& points, std::int32_t* lines = nullptr);
void gzip_scan_first_line_skip(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                               std::int32_t& markers, std::int32_t& points, std::int32_t skip = 0);
void gzip_scan_first_line_plain(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                                std::int32_t& markers, std::int32_t& points);

// The gene-content scan: every value of the last field checked; a field of
// a single value is refused.
void gzip_scan_first_line_real(std::string_view file, std::int32_t& id_chars, std::int32_t& leading,
                               std::int32_t& width, std::int32_t& decimals, std::int32_t& markers,
                               std::int32_t* lines = nullptr, std::int32_t skip = 0);

// ---------------------------------------------------------------------------
// Line checks (handle at the start of a line; each call not at the end of
// the file consumes exactly one line)
// ---------------------------------------------------------------------------

// Line statuses: -255 end of file at the start of a line (end_of_file
// true); -1 the line or the file ends within the leading characters; 1 no
// identifier word (or leading < 1); 2 no blank just before the genotype
// field; 3 no genotype bytes (the file ends right after the leading
// characters); 4 a genotype byte outside '0' to '5'; 5 a malformed real
// value; 6 fewer genotype bytes than expected (the line, even one with no
// genotype at all, or the file ends early); 0 good. id_words: words among
// the leading characters; after: non-blank bytes after the genotype field.
void gzip_check_genotype_line_int(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                                  std::int32_t& id_words, std::int32_t& after, bool& end_of_file,
                                  std::int32_t& status);
void gzip_check_genotype_line_real(gzip_handle handle, std::int32_t leading, std::int32_t width,
                                   std::int32_t decimals, std::int32_t markers, std::int32_t& id_words,
                                   std::int32_t& after, bool& end_of_file, std::int32_t& status);

// Every line of a file checked. The logical forms are true when every line
// is good; the status forms report the status of the last failing line (0
// when none), -1 when the file cannot be opened, and count the lines.
bool gzip_file_lines_valid_int(std::string_view file, std::int32_t leading, std::int32_t markers,
                               std::int32_t skip = 0);
void gzip_check_genotype_file_int(std::string_view file, std::int32_t leading, std::int32_t markers,
                                  std::int32_t& lines, std::int32_t& status, std::int32_t skip = 0);
bool gzip_file_lines_valid_real(std::string_view file, std::int32_t leading, std::int32_t width,
                                std::int32_t decimals, std::int32_t markers, std::int32_t skip = 0);
void gzip_check_genotype_file_real(std::string_view file, std::int32_t leading, std::int32_t width,
                                   std::int32_t decimals, std::int32_t markers, std::int32_t& lines,
                                   std::int32_t& status, std::int32_t skip = 0);

// ---------------------------------------------------------------------------
// One-character classes and conversions
// ---------------------------------------------------------------------------

constexpr bool is_printable_char(char c) { return static_cast<unsigned char>(c) >= 32; }
constexpr bool is_digit_char(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_number_start_char(char c) { return is_digit_char(c) || c == '+' || c == '-'; }
constexpr bool is_sign_char(char c) { return c == '+' || c == '-'; }
constexpr bool is_point_char(char c) { return c == '.'; }

// '0' to '4' become 0 to 4, every other byte 5, in place (n bytes): the rule
// genotype_rule::code_as_read (genotype_chars.h).
void genotype_chars_to_codes(std::int32_t n, std::span<std::int8_t> bytes);

// Fixed-width reals: `values` values of int_positions + 1 + decimals
// characters each, the first integer position possibly a sign. The weight of
// integer position j (from 0) is int_weights[int_positions - j], that of
// decimal position k is decimal_weights[k + 1]. Digits are taken as
// byte - '0' unchecked.
void convert_fixed_reals(std::span<const char> chars, std::span<const double> int_weights,
                         std::span<const double> decimal_weights, std::int32_t decimals,
                         std::int32_t int_positions, std::int32_t values, std::span<double> out);

// ---------------------------------------------------------------------------
// Line readers (handle at the start of a line). Leading part: -1 the file
// ends at the first byte, -2 the line or the file ends within the leading
// characters. Genotype part: -3 the line or the file ends before the whole
// genotype field. 0: converted, the rest of the line read through its LF.
// Bad genotype characters are not refused: they read as missing.
// ---------------------------------------------------------------------------

// The raw characters of the genotype field.
void gzip_read_line_bytes(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                          std::span<char> bytes, std::int32_t& status);
// 1-byte codes: '0' to '4' as 0 to 4, any other byte 5 (code_as_read).
void gzip_read_line_int8(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                         std::span<std::int8_t> genotypes, std::int32_t& status);
// 0.0, 1.0, 2.0 for '0', '1', '2', 5.0 for any other byte (value_as_read).
void gzip_read_line_real64(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                           std::span<double> genotypes, std::int32_t& status);
// Fixed-width reals of the given width and decimals.
void gzip_read_line_gene_content(gzip_handle handle, std::int32_t leading, std::int32_t width,
                                 std::int32_t decimals, std::int32_t values, std::span<double> out,
                                 std::int32_t& status);
// Packed straight from the characters: '0' to 10, '1' to 11, '2' to 01, any
// other to 00 (pair_code), 16 (32) genotypes a word, the first in the lowest
// bits; the row receives (markers - 1) / 16 + 1 (or / 32 + 1) words, the
// pairs after the last marker 00.
void gzip_read_packed_line_32(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                              std::span<std::uint32_t> row, std::int32_t& status);
void gzip_read_packed_line_64(gzip_handle handle, std::int32_t leading, std::int32_t markers,
                              std::span<std::uint64_t> row, std::int32_t& status);

// Readers that take the identifier part first (id_chars bytes; -1 nothing
// read, -2 the line or the file ends within them), copy it blank-padded into
// `identifier`, then read the genotype part (-3 when short).
void gzip_read_genotype_line_char(gzip_handle handle, std::int32_t id_chars, std::int32_t markers,
                                  std::string& identifier, std::span<std::int8_t> genotypes,
                                  std::int32_t& status);
void gzip_read_genotype_line_real64(gzip_handle handle, std::int32_t id_chars, std::int32_t width,
                                    std::int32_t decimals, std::int32_t values, std::string& identifier,
                                    std::span<double> out, std::int32_t& status);
// The first word of the identifier part, the rest of the line skipped.
// Status: 0 a word found; 1 the identifier part is blank; 2 a control byte
// came first; -1 the line or the file ended within the identifier part.
void gzip_read_id_field(gzip_handle handle, std::int32_t id_chars, std::string& identifier,
                        std::int32_t& status);
// The first word of a line read as an integer (0 when it is none). found:
// 1 when a word was met, else -1. Status 0.
void gzip_read_int_field(gzip_handle handle, std::int32_t& value, std::string& word, std::int32_t& found,
                         std::int32_t& status);
// The words of one line, each cut to its element's length and read as an
// integer (0 when it is none). words_found: -1 when the line has none.
void gzip_read_int_words(gzip_handle handle, std::span<std::int32_t> values, std::span<std::string> words,
                         std::int32_t& words_found, std::int32_t& status);
// One character as a 2-bit code: 2 for '0', 3 for '1', 1 for '2', else 0
// (pair_code; the 34 form, pair_code34, also gives 3 for '3' and '4');
// meaningful when read_count
// is 1.
std::int32_t gzip_read_pair_code(gzip_handle handle, std::int32_t& read_count);
std::int32_t gzip_read_pair_code34(gzip_handle handle, std::int32_t& read_count);

// ---------------------------------------------------------------------------
// Whole-file readers: line k (after the skipped header lines) into animal k.
// Orientation 'N' (row k, animals x markers; not for packed storage) or 'T'
// (column k). Code 'N' converts as read; 'C' checks every genotype (0 to 5)
// or value (0.0 to 5.0) and stops at the first line that fails. The mapped
// readers send line k to column map[k-1] (1-based columns).
// Status: 0; k the first line that cannot be read or fails its check (the
// lines before it are stored); -1 orientation letter, or the close failed;
// -2 code letter; -4 the file cannot be opened; -5 packed readers: 'N',
// gene content: the close failed; -6 the matrix is too small for the
// markers and animals, or a map entry lies outside its columns (nothing is
// read).
// ---------------------------------------------------------------------------

void gzip_read_genotypes_real64(std::string_view file, char orientation, char code, std::int32_t leading,
                                std::int32_t markers, std::int32_t animals, dense::matrix_ref<double> genotypes,
                                std::int32_t& status, std::int32_t skip = 0);
void gzip_read_genotypes_int8(std::string_view file, char orientation, char code, std::int32_t leading,
                              std::int32_t markers, std::int32_t animals, dense::matrix_ref<std::int8_t> genotypes,
                              std::int32_t& status, std::int32_t skip = 0);
void gzip_read_gene_content_real64(std::string_view file, char orientation, char code, std::int32_t leading,
                                   std::int32_t width, std::int32_t decimals, std::int32_t values,
                                   std::int32_t animals, dense::matrix_ref<double> out, std::int32_t& status,
                                   std::int32_t skip = 0);
void gzip_read_genotypes_pack32(std::string_view file, char orientation, char code, std::int32_t leading,
                                std::int32_t markers, std::int32_t animals, dense::matrix_ref<std::uint32_t> packed,
                                std::int32_t& status, std::int32_t skip = 0);
void gzip_read_genotypes_mapped_pack32(std::string_view file, char orientation, char code, std::int32_t leading,
                                       std::int32_t markers, std::int32_t animals, std::span<const std::int32_t> map,
                                       dense::matrix_ref<std::uint32_t> packed, std::int32_t& status,
                                       std::int32_t skip = 0);
void gzip_read_genotypes_pack64(std::string_view file, char orientation, char code, std::int32_t leading,
                                std::int32_t markers, std::int32_t animals, dense::matrix_ref<std::uint64_t> packed,
                                std::int32_t& status, std::int32_t skip = 0);
void gzip_read_genotypes_mapped_pack64(std::string_view file, char orientation, char code, std::int32_t leading,
                                       std::int32_t markers, std::int32_t animals, std::span<const std::int32_t> map,
                                       dense::matrix_ref<std::uint64_t> packed, std::int32_t& status,
                                       std::int32_t skip = 0);

}  // namespace tallix::markers

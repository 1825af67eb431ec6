// Inspection and reading of plain-text data files whose layout is not known
// in advance, chiefly marker (genotype) files: one line per animal, an
// identifier, optionally further fields, and as the last field the value
// string, one digit per marker or fixed-width reals written back to back
// (gene content).
//
// Fields are runs of non-blank characters; only the blank separates them.
// Positions count from 1 at the first character of the line. A line holding
// a character below 32 (TAB, a lone CR ...) is no valid marker line; a CR
// directly before the LF is part of the line end.
//
// Nothing here prints or stops: the scans answer zeros (or a code) when a
// file or line does not qualify, the readers a status. Routines given a file
// name open it on a free unit (next_free_unit) and close it before they
// return; routines given a unit leave it open.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dense/matrix.h"

namespace tallix::markers {

// Counts the characters and blank-separated fields of the rest of the
// current line of a formatted unit; returns the characters read. A
// character below 32 stops the count: the result and line_length are then
// 0, the fields counted so far are kept. The unit is left after the last
// character read (after the line when it was read to its end).
std::int32_t count_line_fields(int unit, std::int32_t& fields, std::int32_t* line_length = nullptr);

// Lines of a text file (records read until a read fails); 0 when it cannot
// be opened.
std::int32_t count_text_file_lines(std::string_view file);

// The characters before the second field of the first line and its length;
// both 0 when the line has fewer than two fields. A CR ends the first line.
// lines: the lines of the file, when asked.
void scan_second_field(std::string_view file, std::int32_t& before, std::int32_t& length,
                       std::int32_t* lines = nullptr);

// Measure of the first line of a marker file; all zero when the line is
// rejected. id_width + extra_chars = characters before the value string.
struct text_first_line {
    std::int32_t id_width = 0;        // end of the first field; with exactly two fields, the last blank before the values
    std::int32_t extra_chars = 0;     // characters between id_width and the value string
    std::int32_t value_length = 0;    // length of the value string
    std::int32_t real_values = 0;     // number of fixed-width reals; 0 for digit genotypes
    std::int32_t trimmed_length = 0;  // the line without trailing blanks
};
// Rewinds the unit and measures its first line; the unit is left after it.
text_first_line scan_first_line_text(int unit);

// Result of scan_genotype_line. code: 0 accepted; 1 blank text; 2 a single
// field; 3 nothing after the identifier; 4 the value string holds a
// character outside "0123456789.+-"; 5 broken real layout. The other fields
// mean something only for code 0: digit genotypes give real_flag 0, width 1
// and decimals 1; reals give real_flag -1 and their width and decimals.
struct genotype_line_scan {
    std::int32_t code = 0;
    std::int32_t id_width = 0;
    std::int32_t before_values = 0;
    std::int32_t values = 0;
    std::int32_t real_flag = 0;
    std::int32_t width = 0;
    std::int32_t decimals = 0;
};
genotype_line_scan scan_genotype_line(std::string_view line);

// The rest of the current line walked through leading blanks, identifier,
// blanks and value characters; a character below 32 sets chars_read to 0.
struct genotype_line_measure {
    std::int32_t leading_blanks = 0;
    std::int32_t id_chars = 0;
    std::int32_t blanks_after_id = 0;
    std::int32_t value_chars = 0;
    std::int32_t points = 0;
    std::int32_t chars_read = 0;
};
genotype_line_measure measure_genotype_line(int unit);

// Layout of a plain marker file from its first line: the characters before
// the value string, the width and decimals of a real value (0 for digit
// genotypes) and the number of markers or values; all 0 when the file is no
// valid marker file. lines: the lines of the file, when asked.
void scan_text_genotype_file(std::string_view file, std::int32_t& before, std::int32_t& width,
                             std::int32_t& decimals, std::int32_t& markers, std::int32_t* lines = nullptr);
// The same for a file of fixed-width reals, checking every value of the
// first line; all 0 when one breaks the layout (a single value included).
void scan_text_real_values(std::string_view file, std::int32_t& before, std::int32_t& width,
                           std::int32_t& decimals, std::int32_t& values, std::int32_t* lines = nullptr);
// The characters before the value string, its length and the number of
// reals (0 for digits) of the first line; all 0 when it is rejected.
void scan_text_first_line(std::string_view file, std::int32_t& before, std::int32_t& value_length,
                          std::int32_t& real_values, std::int32_t* lines = nullptr);

// Readers of whole plain marker files, line k into animal k: row k for the
// orientation 'N' (animals x markers), column k for 'T' (markers x animals).
// The caller's matrix has that shape. Code 'N' reads the m genotypes as
// one-digit integers (a blank reads 0); 'C' takes them as characters that
// must all be digits. c characters are skipped first.
// Status: 0; -1 orientation letter; -2 code letter; -4 the file cannot be
// opened; k the first line that cannot be read or fails its check (the lines
// before it are stored).
void read_text_genotypes_int8(std::string_view file, char orientation, char code, std::int32_t c, std::int32_t m,
                              std::int32_t n, dense::matrix_ref<std::int8_t> genotypes, std::int32_t& status);
void read_text_genotypes_real64(std::string_view file, char orientation, char code, std::int32_t c,
                                std::int32_t m, std::int32_t n, dense::matrix_ref<double> genotypes,
                                std::int32_t& status);
// m fixed-width values "Fw.d" a line, each rounded to single precision.
// Code 'C' gives -5, any code but 'N' -2.
void read_text_gene_content_real64(std::string_view file, char orientation, char code, std::int32_t c,
                                   std::int32_t w, std::int32_t d, std::int32_t m, std::int32_t n,
                                   dense::matrix_ref<double> values, std::int32_t& status);

// Writes the matrix with the item format (default "F5.2"): for 'N' one line
// per row, for any other letter one line per column, after the title when
// one is given. unit 6 is standard output.
void print_matrix_fmt(dense::matrix_ref<const double> a, std::optional<std::string_view> title = std::nullopt,
                      int unit = 6, std::string_view item_format = "F5.2", char orientation = 'N');

}  // namespace tallix::markers

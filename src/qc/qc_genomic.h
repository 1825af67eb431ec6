// QC_GENOMIC: the quality-control checks of marker files and genotypes.
//
// - Line counting and header skipping; the packing of genotype characters.
// - The container of a marker file and the analysis of its first line into
//   the seven facts of `marker_line_format`; the check of every line against
//   them, plain or gzip-compressed.
// - The XrefID, map, MAF and sex-chromosome files.
// - Loading a marker file into one of three genotype storages with the ID
//   table of animal identifiers, and the duplicate report.
// - Marker and animal lists turned into flags.
// - The genomic identity kernels and the marker-quality block.
//
// A marker file holds one animal per line: an identifier, optional further
// columns, and as the last blank-free run of the line the genotypes, one
// digit per marker or fixed-width reals back to back. Lines and animals count
// from 1. Every check reports through `qc_message` (qc_toolbox.h) and returns
// an int32 status (0 done, < 0 the file or an argument, > 0 a line or a code);
// none stops the program. Each opens its file on a free unit and closes it
// before it returns. Line ends: a CR directly before the LF belongs to it.
//
// Genotype storages, animal a and marker m from 1 (A animals, M markers):
//   "real64": double, A x M, element (a-1, m-1)         orientation 'N'
//   "int8":   int8, M x A, element (m-1, a-1)           orientation 'T'
//   "pack32": uint32, W x A, W = (M-1)/16+1, marker m in word (m-1)/16 of
//             column a-1 at bits 2((m-1) mod 16) and up  orientation 'T'
// Genotypes are 0, 1, 2 copies of the counted allele and 5 (5.0, pair 00)
// for missing; pairs 00 missing, 10 genotype 0, 11 genotype 1, 01 genotype 2.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dense/matrix.h"
#include "utilities/hashtable.h"

namespace tallix::qc_genomic {

// ---------------------------------------------------------------------------
// Line counting, header skipping, genotype characters packed
// ---------------------------------------------------------------------------

// Lines of a plain file (records read until a read fails; a last line
// without LF counts). Status 0, or the open's error code (lines 0, nothing
// more printed). Restarts the stopwatch.
void qc_count_lines(std::string_view file, std::int32_t& lines, std::int32_t screen_level, std::int32_t& status,
                    std::optional<std::int32_t> log_unit = std::nullopt);
// Lines of a file that may be gzip-compressed, counted on the decompressed
// text; status -1 when the count is 0 (missing or empty file), else 0.
void qc_count_gzip_lines(std::string_view file, std::int32_t& lines, std::int32_t screen_level,
                         std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// Skip n records of a unit open for formatted reading, or n lines (LF bytes)
// of a unit open for unformatted stream reading. Status: 0; 1 the unit is
// not connected that way; 2 the file ended first.
void qc_skip_lines_formatted(int unit, std::int32_t n, std::int32_t& status);
void qc_skip_records_unformatted(int unit, std::int32_t n, std::int32_t& status);

// The 16-bit code of eight genotype characters (the first in the lowest
// byte): of each byte only its low three bits count, 000 -> 10, 001 -> 11,
// 010 -> 01, anything else 00, byte k's code at bits 2k and 2k+1. mask: 3 in
// each byte whose code is not 00, else 0.
std::uint64_t qc_pack_eight_genotypes(std::uint64_t chars, std::uint64_t& mask);
// n genotype characters packed 16 to a word ((n-1)/16+1 words; the pairs
// after the n-th are 00).
void qc_pack_text_genotypes(std::int32_t n, std::string_view genotypes, std::span<std::uint32_t> words);

// ---------------------------------------------------------------------------
// Marker file: container, first line, line statuses
// ---------------------------------------------------------------------------

// The seven facts of a marker file's first line.
struct marker_line_format {
    std::int32_t line_length = 0;  // characters up to the line end (CR or LF)
    std::int32_t id_width = 0;     // identifier column, leading blanks included (and its trailing
                                   // blanks when the genotypes follow them directly: = leading)
    std::int32_t leading = 0;      // characters before the genotypes
    std::int32_t markers = 0;
    bool is_real = false;          // fixed-width real genotypes
    std::int32_t width = 0;        // characters per genotype (1 for digits from the plain analysis)
    std::int32_t precision = 0;    // digits after the point (1 for digits from the plain analysis)
};

// Line statuses: 0 good; 1 blank line; 2 no blank after the identifier;
// 3 nothing after the identifier; 4 a genotype character outside
// "0123456789.+-"; 5 broken fixed-width reals; 6 longer than the first line;
// 11 other leading columns; 12 other number of markers; 13 other width;
// 14 other precision; -1 no file or no record; -2 a non-printable byte.

// container "gzip" or "plain" (by the gzip member header), format "text",
// each 8 characters; status 0.
void qc_genomic_genotype_file_format(std::string_view file, std::string& container, std::string& format,
                                     std::int32_t screen_level, std::int32_t& status,
                                     std::optional<std::int32_t> log_unit = std::nullopt);
// The first data line of a plain (gzip-compressed) marker file measured
// into `format` after `header_lines` lines.
void qc_genomic_parse_text_quick(std::string_view file, marker_line_format& format, std::int32_t screen_level,
                                 std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt,
                                 std::optional<std::int32_t> header_lines = std::nullopt);
void qc_genomic_parse_gzip_text_quick(std::string_view file, marker_line_format& format, std::int32_t screen_level,
                                      std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt,
                                      std::optional<std::int32_t> header_lines = std::nullopt);
// The analysis of one line, the first line_length characters of `line`:
// every field of `format` but line_length, and the line status.
void qc_analyse_genotype_line(std::int32_t line_length, std::string_view line, marker_line_format& format,
                              std::int32_t& status);
// The next record of a formatted unit analysed (status 6 when it holds a
// non-blank character past line_length, -1 when no record is left).
void qc_read_analyse_genotype_line(int unit, std::int32_t line_length, marker_line_format& format,
                                   std::int32_t& status);
// Twins for lines without columns between the identifier and the
// genotypes: the genotypes start at the first non-blank after the
// identifier; `leading` is not written.
void qc_analyse_genotype_line_simple(std::int32_t line_length, std::string_view line, marker_line_format& format,
                                     std::int32_t& status);
void qc_read_analyse_genotype_line_simple(int unit, std::int32_t line_length, marker_line_format& format,
                                          std::int32_t& status);
// Characters of the first data line by the byte scan (CR or LF ends it; a
// byte below 31, 127 or above ends it with status -2); status -1 when the
// file cannot be opened. end_kind: 0 for LF, -1 for CR.
void qc_first_line_length(std::string_view file, std::int32_t& length, std::int32_t& status,
                          std::int32_t* end_kind = nullptr, std::optional<std::int32_t> header_lines = std::nullopt);
// "   [Error]   " and the text of the line status with the line number.
void qc_check_line_format(std::int32_t line, std::int32_t screen_level, std::int32_t log_unit, std::int32_t status);
// a-z upper-cased up to the last non-blank.
std::string qc_to_upper(std::string_view text);

// Every line of a plain (gzip-compressed) marker file against the first:
// one message per bad line; status 0, or the status of the last bad line
// (of the first with stop_at_first_error), or the first line's failure.
// lines: the data lines read. Restarts the stopwatch.
void qc_genomic_parse_text_all(std::string_view file, marker_line_format& format, std::int32_t& lines,
                               std::int32_t screen_level, bool stop_at_first_error, std::int32_t& status,
                               std::optional<std::int32_t> log_unit = std::nullopt,
                               std::optional<std::int32_t> header_lines = std::nullopt);
void qc_genomic_parse_gzip_text_all(std::string_view file, marker_line_format& format, std::int32_t& lines,
                                    std::int32_t screen_level, bool stop_at_first_error, std::int32_t& status,
                                    std::optional<std::int32_t> log_unit = std::nullopt,
                                    std::optional<std::int32_t> header_lines = std::nullopt);

// ---------------------------------------------------------------------------
// XrefID, map, MAF and sex-chromosome files. Status: -1 not opened; 0 done;
// for the readers the line at which reading stopped, or the number of
// elements when the file has fewer lines.
// ---------------------------------------------------------------------------

// xrefid[i-1] = the integer first word of line i; more lines than elements
// or a first word that is no integer of at most 10 characters stop there.
void qc_genomic_read_xrefid(std::string_view file, std::span<std::int32_t> xrefid, std::int32_t screen_level,
                            std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// Data lines of a map file and its header: keywords among the first four
// words of line 1 set the chromosome, position and name columns (1-based).
// Status 1 no data line; -2 a header without one of the three; else 0.
void qc_genomic_check_map(std::string_view file, std::int32_t& lines, bool& header_found, std::int32_t& chr_column,
                          std::int32_t& pos_column, std::int32_t& name_column, std::int32_t screen_level,
                          std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// chromosomes[i-1] = the chromosome of map line i (one line per element).
void qc_genomic_read_map(std::string_view file, bool header, std::span<std::int32_t> chromosomes, bool& has_names,
                         std::int32_t chr_column, std::int32_t pos_column, std::int32_t screen_level,
                         std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// frequencies[i-1] = the frequency of MAF line i (one line per element).
void qc_genomic_read_maf(std::string_view file, std::span<double> frequencies, std::int32_t screen_level,
                         std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// The markers of each listed sex chromosome get their chromosome negated;
// status = the list position of the last chromosome no marker lies on.
void qc_genomic_check_sex_chromosome(std::span<std::int32_t> chromosomes, std::span<const std::int32_t> sex,
                                     std::int32_t screen_level, std::int32_t& status,
                                     std::optional<std::int32_t> log_unit = std::nullopt);

// ---------------------------------------------------------------------------
// Genotype loading
// ---------------------------------------------------------------------------

// The storages a load may fill; the first present in this order is.
struct genotype_storages {
    std::optional<dense::matrix_ref<double>> real64;         // A x M
    std::optional<dense::matrix_ref<std::int8_t>> int8;      // M x A
    std::optional<dense::matrix_ref<std::uint32_t>> pack32;  // (M-1)/16+1 x A
};

// Loads every line of a marker file: line a into animal a of the storage,
// its identifier into the ID table (initialised when in the reset state:
// key (leading-1)/4+1 words, int(A / 0.7f) slots). Per identifier: data
// word 1 its entry number (= its line when nothing repeats), words 2 and 3
// -1 minus the lines holding it, word 4 the entry number. Digits other than
// 0, 1, 2 are missing; a blank field reads 0. fast: the identifiers and
// genotypes are read through the compressed-file layer.
// Status: 0; n line n unreadable; -1 not opened; -2 more than A lines;
// -3 fewer than A lines or a repeated identifier; -4 no storage; -6 the
// fast mode's genotype pass failed or no storage.
void qc_genomic_read_text_markers(std::string_view file, utilities::Hashtable& id_table,
                                  const marker_line_format& format, std::int32_t animals, std::int32_t screen_level,
                                  std::int32_t& status, const genotype_storages& storage, bool fast = false,
                                  std::optional<std::int32_t> log_unit = std::nullopt,
                                  std::int32_t header_lines = 0);
// The line readers on an open formatted unit (status -3 at entry; 0 when
// exactly A lines and no repeat; n for line n; -2 for line A+1).
void qc_read_marker_lines_real64(int unit, utilities::Hashtable& id_table, const marker_line_format& format,
                                 std::int32_t animals, dense::matrix_ref<double> genotypes, std::int32_t& status);
void qc_read_marker_lines_int8(int unit, utilities::Hashtable& id_table, const marker_line_format& format,
                               std::int32_t animals, dense::matrix_ref<std::int8_t> genotypes, std::int32_t& status);
void qc_read_marker_lines_pack32(int unit, utilities::Hashtable& id_table, const marker_line_format& format,
                                 std::int32_t animals, dense::matrix_ref<std::uint32_t> genotypes,
                                 std::int32_t& status);
// Identifiers only: the first id_width characters of each line, or the
// first item of the line (list-directed) when id_width is 0.
void qc_read_marker_lines_ids(int unit, utilities::Hashtable& id_table, std::int32_t id_width, std::int32_t animals,
                              std::int32_t& status);
// The identifier pass of the fast mode through the compressed-file layer.
void qc_read_marker_ids_gzip(std::string_view file, utilities::Hashtable& id_table, std::int32_t id_width,
                             std::int32_t animals, std::int32_t& status, std::int32_t header_lines = 0);
// One line per identifier held by two or more lines.
void qc_print_duplicated_ids(const utilities::Hashtable& id_table, std::int32_t screen_level,
                             std::optional<std::int32_t> log_unit = std::nullopt);
// The first `width` characters of every line as one identifier, inserted
// into an initialised table; a line without exactly one word sets the
// status to its number. Restarts the stopwatch.
void qc_genomic_read_text_ids(std::string_view file, utilities::Hashtable& id_table, std::int32_t width,
                              std::int32_t screen_level, std::int32_t& status,
                              std::optional<std::int32_t> log_unit = std::nullopt);
// The loader's bookkeeping over a buffered byte stream: the first
// `leading` characters of a line are the identifier field, then `markers`
// genotype characters packed directly. Status -6 when the file cannot be
// opened, else as the line readers.
void qc_read_marker_stream_pack32(std::string_view file, utilities::Hashtable& id_table, std::int32_t leading,
                                  std::int32_t markers, std::int32_t animals,
                                  dense::matrix_ref<std::uint32_t> genotypes, std::int32_t& status);

// ---------------------------------------------------------------------------
// Marker and animal lists: every listed item found gets its flag set to -1
// (other flags untouched) and a message line; count = entries found.
// ---------------------------------------------------------------------------

// One marker position (1..M) a record. Status: -1 not opened; 1 not a
// number; 2 outside 1..M.
void qc_read_marker_list_position(std::string_view list, std::int32_t markers, std::span<std::int32_t> flags,
                                  std::int32_t& count, std::int32_t screen_level, std::int32_t& status,
                                  std::optional<std::int32_t> log_unit = std::nullopt);
// Pairs of the map's first two integers (marker number and chromosome in a
// map without header); the map line is the marker. Status: -1 list, -2 map
// not opened; 3 a map line without two integers; 4 a list read error.
void qc_read_marker_list_chrinfo(std::string_view list, std::string_view map, bool header, std::int32_t markers,
                                 std::span<std::int32_t> flags, std::int32_t& count, std::int32_t screen_level,
                                 std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// Names in column name_column (1..10) of a map with a header; a list of one
// word a line, or with the map's columns. Status: -1 list, -2 map not
// opened; -4 a list of another number of columns.
void qc_read_marker_list_map_info(std::string_view list, std::string_view map, bool header, std::int32_t name_column,
                                  std::int32_t markers, std::span<std::int32_t> flags, std::int32_t& count,
                                  std::int32_t screen_level, std::int32_t& status,
                                  std::optional<std::int32_t> log_unit = std::nullopt);
// Every marker on a listed chromosome; status 0.
void qc_find_markers_on_chromosomes(std::span<const std::int32_t> listed, std::span<const std::int32_t> chromosomes,
                                    std::int32_t markers, std::span<std::int32_t> flags, std::int32_t& count,
                                    std::int32_t screen_level, std::int32_t& status,
                                    std::optional<std::int32_t> log_unit = std::nullopt);
// Animals of the ID table named by the first item of each list line.
// Status: -1 not opened; 5 a list read error.
void qc_read_animal_list_id(std::string_view list, std::int32_t animals, const utilities::Hashtable& id_table,
                            std::span<std::int32_t> flags, std::int32_t& count, std::int32_t screen_level,
                            std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);
// XrefID lines: a number and an identifier. Status: -1 not opened; 6 a line
// without both; 7 a number <= 0.
void qc_read_animal_list_xrefid(std::string_view list, std::int32_t animals, const utilities::Hashtable& id_table,
                                std::span<std::int32_t> flags, std::int32_t& count, std::int32_t screen_level,
                                std::int32_t& status, std::optional<std::int32_t> log_unit = std::nullopt);

// ---------------------------------------------------------------------------
// Genomic identity: every pair of animals i of set 1 and j of set 2 (in mode
// 'S' one set with itself, pairs i < j; in mode 'D' every pair) compared on
// the markers called in both; a pair whose matches / compared exceeds the
// threshold (strictly; no compared marker: never) is counted and reported on
// `unit` as "(4I10,F8.5)": i, j, matches, compared, ratio. The lines come in
// the order of i and j whatever the number of threads; threads below 2 run
// on the calling thread. Status: 0; -1 orientation ('N'/'T' for the
// unpacked sets, 'T' for packed ones); -2 mode. count is 0 at entry.
// ---------------------------------------------------------------------------

void QC_CHECK_GENOMIC_IDENTITY_KERNEL_REAL64(dense::matrix_ref<const double> set1, dense::matrix_ref<const double> set2,
                                             char orientation, char mode, double threshold, std::int64_t& count,
                                             int unit, std::int32_t& status, std::int32_t threads = 1);
void QC_CHECK_GENOMIC_IDENTITY_KERNEL_INT8(dense::matrix_ref<const std::int8_t> set1,
                                           dense::matrix_ref<const std::int8_t> set2, char orientation, char mode,
                                           double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                           std::int32_t threads = 1);
void QC_CHECK_GENOMIC_IDENTITY_KERNEL_32(dense::matrix_ref<const std::uint32_t> set1,
                                         dense::matrix_ref<const std::uint32_t> set2, char orientation, char mode,
                                         double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                         std::int32_t threads = 1);
void QC_CHECK_GENOMIC_IDENTITY_KERNEL_64(dense::matrix_ref<const std::uint64_t> set1,
                                         dense::matrix_ref<const std::uint64_t> set2, char orientation, char mode,
                                         double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                         std::int32_t threads = 1);
void QC_CHECK_GENOMIC_IDENTITY_KERNEL_32_V1(dense::matrix_ref<const std::uint32_t> set1,
                                            dense::matrix_ref<const std::uint32_t> set2, char orientation, char mode,
                                            double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                            std::int32_t threads = 1);

// ---------------------------------------------------------------------------
// The marker-quality block and the parent-progeny entry
// ---------------------------------------------------------------------------

// Writes over the start of an existing file: an empty line, "BEGIN
// marker_quality", one "(I7,I3,2F8.4,ES12.4)" line per marker (i, code,
// first, second, third), "END marker_quality", an empty line. Status 0, or
// -1 (and the message) when the file cannot be opened.
void qc_write_marker_quality(std::string_view file, std::int32_t markers, std::span<const std::int32_t> codes,
                             std::span<const double> first, std::span<const double> second,
                             std::span<const double> third, std::int32_t screen_level, std::int32_t& status,
                             std::optional<std::int32_t> log_unit = std::nullopt);
// Announces and times the parent-progeny check (the conflict kernels are
// CHECK_MENDEL_*); status 0.
void qc_genomic_check_parent_progeny(std::int32_t screen_level, std::int32_t& status,
                                     std::optional<std::int32_t> log_unit = std::nullopt);

}  // namespace tallix::qc_genomic

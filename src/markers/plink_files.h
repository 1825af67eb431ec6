// PLINK files: .ped genotype lines, the .bed layout and its readers, and the
// .bed writer with placeholder .fam, .bim and .map files.
//
// A .bed file is the bytes 108, 27 and a mode byte (1 SNP-major: one row per
// marker over the samples; 0 individual-major), then rows of (n-1)/4+1
// bytes, sample (or marker) k of a row in bits 2((k-1) mod 4) and up of byte
// (k-1)/4. A PLINK pair reads 00 genotype 0, 01 missing, 10 genotype 1, 11
// genotype 2: a genotype counts copies of the second .bim allele. Exchanging
// the two bits of every pair and XORing with 10 turns a PLINK pair into the
// packed pair of packed_genotypes.h; exchanging and XORing with 01 turns it
// back, a whole word at a time.
//
// Routines given a unit read or write it where it stands; routines given a
// file name open and close it themselves. Nothing prints; everything reports
// through its status, except the placeholder writers, which stop on an I/O
// failure.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "markers/packed_genotypes.h"

namespace tallix::markers {

// ---------------------------------------------------------------------------
// .ped lines.
// ---------------------------------------------------------------------------

// The two allele characters recorded for one marker, in the order the file
// first shows them; a blank is a free slot. The caller sets every entry to
// two blanks before the first line of a file and passes the same table with
// every line of it.
using ped_allele_entry = std::array<char, 2>;

// Reads the next line of a .ped file open on the unit (formatted, read
// whole): fields separated by runs of blanks, tabs or commas; six leading
// fields, then two allele fields per marker (the first character of each, "0"
// missing). Genotype k = the sum of the slot indices (0 or 1) of its two
// alleles, 5 when either is "0". Status: 0; -1 nothing read (end of file or a
// read error); 1 fewer than 6 + 2n fields; 4 a marker shows a third allele
// (the markers before it are set).
void read_plink_ped_line(std::int32_t unit, std::int32_t n, std::span<ped_allele_entry> table,
                         std::span<std::int8_t> genotypes, std::int32_t& status);
// The same without a table: the genotype counts the less frequent allele
// character of the line (the line's first allele on a tie or when only one
// occurs). Status: 0; -1; 1 fields missing; 2 an allele field is blank; 3
// more than two distinct allele characters.
void read_plink_ped_line_pooled(std::int32_t unit, std::int32_t n, std::span<std::int8_t> genotypes,
                                std::int32_t& status);

// ---------------------------------------------------------------------------
// The .bed layout.
// ---------------------------------------------------------------------------

inline constexpr std::array<std::uint8_t, 2> bed_magic = {108, 27};

// Reads and drops the three header bytes of a .bed file open on the unit
// (unformatted stream).
void skip_bed_header(std::int32_t unit);
// Writes the three header bytes at the start of the unit (mode 1 when
// snp_major).
void write_bed_header(std::int32_t unit, bool snp_major);

// Bytes of one row: (n-1)/4+1, n the samples when snp_major, else the
// markers.
std::int32_t bed_bytes_per_row(std::int32_t markers, std::int32_t samples, bool snp_major);
std::int64_t bed_bytes_per_row8(std::int64_t markers, std::int64_t samples, bool snp_major);
// Bytes of the file: bytes per row x rows + 3. The 32-bit member wraps
// around beyond 2^31 - 1; use the 64-bit one for large files.
std::int32_t bed_file_size(std::int32_t markers, std::int32_t samples, bool snp_major);
std::int64_t bed_file_size8(std::int64_t markers, std::int64_t samples, bool snp_major);

// In-place word conversions: exchange the bits of every pair; PLINK code to
// packed code (exchange, XOR 0xAA..); packed code to PLINK code (exchange,
// XOR 0x55..).
template <std::unsigned_integral U>
constexpr U swap_pair_bits(U w) {
    constexpr U m55 = static_cast<U>(0x5555555555555555ULL), maa = static_cast<U>(0xAAAAAAAAAAAAAAAAULL);
    return static_cast<U>(((w & m55) << 1) | ((w & maa) >> 1));
}
template <std::unsigned_integral U>
constexpr U bed_to_packed_code(U w) {
    return static_cast<U>(swap_pair_bits(w) ^ static_cast<U>(0xAAAAAAAAAAAAAAAAULL));
}
template <std::unsigned_integral U>
constexpr U packed_to_bed_code(U w) {
    return static_cast<U>(swap_pair_bits(w) ^ static_cast<U>(0x5555555555555555ULL));
}
inline void swap_genotype_pairs_8(std::uint8_t& w) { w = swap_pair_bits(w); }
inline void swap_genotype_pairs_16(std::uint16_t& w) { w = swap_pair_bits(w); }
inline void swap_genotype_pairs_32(std::uint32_t& w) { w = swap_pair_bits(w); }
inline void swap_genotype_pairs_64(std::uint64_t& w) { w = swap_pair_bits(w); }
inline void bed_code_to_packed_8(std::uint8_t& w) { w = bed_to_packed_code(w); }
inline void bed_code_to_packed_16(std::uint16_t& w) { w = bed_to_packed_code(w); }
inline void bed_code_to_packed_32(std::uint32_t& w) { w = bed_to_packed_code(w); }
inline void bed_code_to_packed_64(std::uint64_t& w) { w = bed_to_packed_code(w); }
inline void packed_code_to_bed_8(std::uint8_t& w) { w = packed_to_bed_code(w); }
inline void packed_code_to_bed_16(std::uint16_t& w) { w = packed_to_bed_code(w); }
inline void packed_code_to_bed_32(std::uint32_t& w) { w = packed_to_bed_code(w); }
inline void packed_code_to_bed_64(std::uint64_t& w) { w = packed_to_bed_code(w); }

// ---------------------------------------------------------------------------
// .bed readers.
// ---------------------------------------------------------------------------

// Whether the file is a .bed file and its mode. Status: 0 mode 1 (snp_major
// true) or mode 0 (false); 2 no such file or fewer than 4 bytes (size is the
// file's size when it exists); 3 the file cannot be opened; 4 the first two
// bytes are not 108 and 27; 5 a mode byte other than 0 or 1 (snp_major
// stays true).
void check_bed_header(std::string_view file, bool& snp_major, std::int64_t& size, std::int32_t& status);

// Reads one row of n genotypes at the unit's position and decodes it to 0, 1,
// 2 or 5. Status: 0; -2 for n <= 0 (nothing read); -1 the read failed.
void read_bed_snp_row(std::int32_t unit, std::int32_t n, std::span<std::int8_t> genotypes, std::int32_t& status);
// Reads one row of n genotypes into its first (n-1)/4+1 bytes, converted to
// packed code (the pairs after the n-th, 00 in the file, read 10). Status as
// read_bed_snp_row.
void read_bed_row_pack8(std::int32_t unit, std::int32_t n, std::span<std::uint8_t> row, std::int32_t& status);

// Converters: read `markers` SNP-major rows of `samples` samples from the
// unit's position (header consumed) and store word row g of sample s (or of
// column map(s), 1-based, with a map) as the packed word of markers
// K(g-1)+1 .. Kg (K = 4, 16, 32); the pairs after the last marker are 00.
// Status: 0; -2 samples or markers <= 0; -3 the file ended before `markers`
// rows (the rows are read in batches of blocks, and a batch the file cuts
// short is not stored); -4 a matrix too small for the markers and samples,
// or a map entry outside its columns, before any read.
void bed_rows_to_pack8(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                       dense::matrix_ref<std::uint8_t> matrix, std::int32_t& status);
void bed_rows_to_pack8_mapped(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                              dense::matrix_ref<std::uint8_t> matrix, std::int32_t& status,
                              std::span<const std::int32_t> map);
void bed_rows_to_pack32(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                        dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status);
void bed_rows_to_pack32_mapped(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                               dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status,
                               std::span<const std::int32_t> map);
void bed_rows_to_pack64(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                        dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status);
void bed_rows_to_pack64_mapped(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                               dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status,
                               std::span<const std::int32_t> map);

// Whole-file readers. orientation: 'T'/'t' one column per sample, 'N'/'n'
// one row per sample; code: 'N', 'n', 'P', 'p' packed, 'X', 'x' decoded.
// read_bed_int8 reads a SNP-major file with 'T' packed (words of 4 markers,
// rows >= (markers-1)/4+1), 'T' decoded (markers x samples) or 'N' decoded
// (samples x markers); read_bed_pack32 and read_bed_pack64 read 'T' packed
// only, with an optional sample map (1-based columns; empty: sample s to
// column s). Status: 0; -1 a letter not recognised (or the file could not be
// opened after its header check); -2 a combination or an individual-major
// file not read; 2 to 5 the header check's; 6 the matrix too small or a map
// entry outside its columns; 7 a row could not be read (decoded paths; the
// rows before it are stored); 8 (packed paths) the file is shorter than the
// markers and samples need (nothing is read), or the converter failed.
void read_bed_int8(std::string_view file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                   dense::matrix_ref<std::int8_t> matrix, std::int32_t& status);
void read_bed_pack32(std::string_view file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                     dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status,
                     std::span<const std::int32_t> map = {});
void read_bed_pack64(std::string_view file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                     dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status,
                     std::span<const std::int32_t> map = {});

// The earlier 8-bit transposition: rewinds the unit, drops the header and,
// for a SNP-major file, stores in matrix(s, g) (samples x blocks of four
// markers) the PLINK pairs of sample s in the four rows of block g, row j in
// bits 2(j-1) and up, without code conversion. Every block reads four rows.
// Status: 0; -1 a read failed (the blocks before it are stored).
void transpose_bed_rows8(std::int32_t unit, std::int32_t markers, std::int32_t samples, bool snp_major,
                         dense::matrix_ref<std::int8_t> matrix, std::int32_t& status);
// One block: rows holds one .bed row per column (bytes x n_rows, at most 4);
// out(s) = the OR over rows j of the pair of sample s in row j, shifted left
// by 2(j-1), for the samples the rows' bytes hold (the others are left).
void transpose_bed_group8(dense::matrix_ref<const std::uint8_t> rows, std::int32_t n_rows, std::int32_t samples,
                          std::span<std::int8_t> out);

// ---------------------------------------------------------------------------
// .bed writer and placeholder files.
// ---------------------------------------------------------------------------

// Writes a new SNP-major .bed file of `markers` markers and `samples`
// samples from a packed matrix of 32-bit words (one column per sample).
// Status: 0 written; 1 a file of that name exists (nothing written); 2 no
// memory for the buffers; 3 the file could not be created or written (a
// partial file is removed); 4 snp_major false refused (nothing written); 5
// the matrix has fewer than (markers-1)/16+1 word rows or fewer than
// `samples` columns.
void write_bed_pack32(std::int32_t markers, std::int32_t samples, dense::matrix_ref<const std::uint32_t> matrix,
                      bool snp_major, std::string_view file, std::int32_t& status);
// The .bed rows 1..n (n <= 16) of the markers of one word row: rows is
// bytes per row x 16, words one packed word per sample. Nothing for n <= 0.
void pack32_words_to_bed_rows(std::int32_t samples, std::span<const std::uint32_t> words, std::int32_t n,
                              dense::matrix_ref<std::uint8_t> rows);

// Placeholder companion files, written anew: .fam line k "1 k 0 0 0 0 ",
// .bim line k "0 snpk 0 k C A", .map line k "0 snpk 0 k". They stop with a
// message when the file cannot be written.
void write_placeholder_fam(std::int32_t lines, std::string_view file);
void write_placeholder_bim(std::int32_t lines, std::string_view file);
void write_placeholder_map(std::int32_t lines, std::string_view file);

// The first unit from `start` (7 when absent; `second_start` takes
// precedence when given) to 1000 that is not connected; -1 when none.
std::int32_t plink_free_unit(std::optional<std::int32_t> start = std::nullopt,
                             std::optional<std::int32_t> second_start = std::nullopt);

}  // namespace tallix::markers

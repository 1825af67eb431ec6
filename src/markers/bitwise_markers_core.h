// The packed genotype core: kernels over packed genotype matrices (Mendelian
// conflicts, allele and heterozygosity counts, masks and call counts, raw G
// products), packed genotype matrix files, and text genotype readers that
// pack as they read. The format and the word kernels are in
// packed_genotypes.h, included here.
//
// Conventions of every routine here:
// - A packed_genotype_matrix has one column per animal (orientation 'T' or
//   't', the only one processed); sizes come from the extents of the
//   arguments. Animals, markers, parents and lines count from 1 wherever a
//   number is given or reported.
// - Routines report through an int32 status: 0 done, a negative value for a
//   refused letter, a size that does not fit or a file that cannot be used,
//   a positive value for the first failing line (readers) or as stated.
//   Nothing prints and nothing stops.
// - threads: absent or at most 1 runs on the calling thread; 2 or more runs
//   one parallel region with the run time's default number of threads. The
//   integer results do not depend on the number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "markers/byte_stream.h"
#include "markers/packed_genotypes.h"

namespace tallix::markers {

template <class W>
using packed_matrix_view = dense::matrix_ref<const W>;

// ---------------------------------------------------------------------------
// Mendelian conflicts between genotyped animals and their genotyped parents.
// ---------------------------------------------------------------------------

// genotypes: n_words x n_animals; parents: 2 x at least n_animals, row 1 the
// column number of the animal's sire, row 2 of its dam, 0 or less for none;
// mask: genotype_pair_mask of at least n_words words (00 leaves a marker
// out); mode 'T'/'t' compares sire, dam and progeny together (a trio), 'D'/'d'
// each parent alone (duos); an animal with one genotyped parent is always a
// duo. animal_conflicts (2 x at least n_animals) is added to: row 1 the
// conflicts with the sire, row 2 with the dam, both rows the trio's.
// marker_conflicts (one per marker, n = its length) and comparisons are
// cleared, then count the comparisons in which each marker conflicts and the
// comparisons made. Status: 0; -1 orientation; -2 mode; -4 sizes that do
// not fit (a parent beyond n_animals, parents, animal_conflicts or mask too
// small, n_words not the words of n markers), before anything is touched;
// -3 no memory for the work arrays (the conflict rows, the per-thread
// counts), the marker counts and comparisons then 0.
void CHECK_MENDEL_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, char mode,
                     dense::matrix_ref<const std::int32_t> parents, std::span<const std::uint32_t> mask,
                     dense::matrix_ref<std::int32_t> animal_conflicts, std::span<std::int32_t> marker_conflicts,
                     std::int32_t& comparisons, std::int32_t& status, std::int32_t threads = 1);
void CHECK_MENDEL_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, char mode,
                     dense::matrix_ref<const std::int32_t> parents, std::span<const std::uint64_t> mask,
                     dense::matrix_ref<std::int32_t> animal_conflicts, std::span<std::int32_t> marker_conflicts,
                     std::int32_t& comparisons, std::int32_t& status, std::int32_t threads = 1);

// ---------------------------------------------------------------------------
// Allele and heterozygosity counts per marker (n = the length of called or
// of heterozygotes; the matrix must hold exactly n markers).
// ---------------------------------------------------------------------------

// called(k): animals with marker k present; allele_sum(k): the sum of their
// genotypes. Both are cleared first. Status: 0 (also with no animals); -1
// orientation letter not 'T', 't', 'N', 'n'; -2 'N' or 'n' (serially; in
// parallel the number of animals refused); -3 sizes that do not fit (n_words
// not the words of n markers, allele_sum shorter than called), nothing
// cleared.
void ALLELE_COUNTS_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, std::span<std::int32_t> called,
                      std::span<std::int32_t> allele_sum, std::int32_t& status, std::int32_t threads = 1);
void ALLELE_COUNTS_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, std::span<std::int32_t> called,
                      std::span<std::int32_t> allele_sum, std::int32_t& status, std::int32_t threads = 1);
// The same over the markers and animals whose 32-bit logical flags are true
// (marker_selection: n flags; animal_selection: at least n_animals flags;
// -3 otherwise). In parallel the _32 member sums the refused animals' status
// values, the _64 member counts them.
void ALLELE_COUNTS2_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                       std::span<const std::int32_t> marker_selection, std::span<const std::int32_t> animal_selection,
                       std::span<std::int32_t> called, std::span<std::int32_t> allele_sum, std::int32_t& status,
                       std::int32_t threads = 1);
void ALLELE_COUNTS2_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                       std::span<const std::int32_t> marker_selection, std::span<const std::int32_t> animal_selection,
                       std::span<std::int32_t> called, std::span<std::int32_t> allele_sum, std::int32_t& status,
                       std::int32_t threads = 1);
// heterozygotes(k): animals with pair 11 at marker k.
void HETEROZYGOSITY_COUNTS_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                              std::span<std::int32_t> heterozygotes, std::int32_t& status, std::int32_t threads = 1);
void HETEROZYGOSITY_COUNTS_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                              std::span<std::int32_t> heterozygotes, std::int32_t& status, std::int32_t threads = 1);

// One row's contribution, added to the counts (never cleared). Status 0, -1
// or -2 as above, -3 an allele sum shorter than called; nothing is touched
// on a refusal.
void allele_counts_kernel_32(std::span<const std::uint32_t> row, char orientation, std::span<std::int32_t> called,
                             std::span<std::int32_t> allele_sum, std::int32_t& status);
void allele_counts_kernel_64(std::span<const std::uint64_t> row, char orientation, std::span<std::int32_t> called,
                             std::span<std::int32_t> allele_sum, std::int32_t& status);
void heterozygosity_counts_kernel_32(std::span<const std::uint32_t> row, char orientation,
                                     std::span<std::int32_t> heterozygotes, std::int32_t& status);
void heterozygosity_counts_kernel_64(std::span<const std::uint64_t> row, char orientation,
                                     std::span<std::int32_t> heterozygotes, std::int32_t& status);

// ---------------------------------------------------------------------------
// Masks and call counts.
// ---------------------------------------------------------------------------

// genotype_pair_mask of the mask's words: pair k is 11 where drop(k) is
// false and 00 where it is true; pairs after the n-th are 00.
void pack_false_mask_32(std::int32_t n, std::span<const std::int32_t> drop, std::span<std::uint32_t> mask);
void pack_false_mask_64(std::int32_t n, std::span<const std::int32_t> drop, std::span<std::uint64_t> mask);
// ANDs every column word by word with the mask (at least as many words as a
// column). Status: 0; -1 any letter but 'T' or 't' ('N' included); -3 a mask
// shorter than a column. Nothing changes on a refusal.
void mask_genotypes_32(dense::matrix_ref<std::uint32_t> genotypes, char orientation,
                       std::span<const std::uint32_t> mask, std::int32_t& status);
void mask_genotypes_64(dense::matrix_ref<std::uint64_t> genotypes, char orientation,
                       std::span<const std::uint64_t> mask, std::int32_t& status);
// counts(c): present pairs of column c. Status: 0; -1; -2 for 'N'; -3 fewer
// counts than animals. The counts are untouched on a refusal.
void count_called_genotypes_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                               std::span<std::int32_t> counts, std::int32_t& status);
void count_called_genotypes_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                               std::span<std::int32_t> counts, std::int32_t& status);
// sum = the sum of values(k) x called(k) in marker order (a missing marker
// adds values(k) x 0). values: one per marker, n = its length, at least the
// markers of every word but the row's last. Status 0, -1, -2 (sum
// untouched), -3 values too short for the row.
void weighted_call_sum_row_32(std::span<const std::uint32_t> row, char orientation, std::span<const double> values,
                              double& sum, std::int32_t& status);
void weighted_call_sum_row_64(std::span<const std::uint64_t> row, char orientation, std::span<const double> values,
                              double& sum, std::int32_t& status);
// sums(c) = the row sum of column c; the sums are zeroed first, over their
// own length. Status as the row routine; -3 also for fewer sums than animals.
void weighted_call_sums_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                           std::span<const double> values, std::span<double> sums, std::int32_t& status);
void weighted_call_sums_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                           std::span<const double> values, std::span<double> sums, std::int32_t& status);
// x(k) = sqrt(1 / max(floor, x(k))); the default floor is the single
// precision constant 1.0e-5.
inline constexpr double default_inverse_sqrt_floor = static_cast<double>(1.0e-5F);
void inverse_sqrt_with_floor(std::span<double> x, double floor = default_inverse_sqrt_floor);

// ---------------------------------------------------------------------------
// Raw G products over packed genotypes.
//
//   G(i,j) = s(i) s(j) sum over the markers m called in both animals of
//            w(m) (x(i,m) - 2p(m)) (x(j,m) - 2p(m))
//
// by a table of pair codes: for every group of four markers (one byte of a
// packed word), the sum of the four products for every combination of the
// two animals' genotypes, so that a pair of animals costs one look-up per
// group. p: one frequency per marker (n_m = its length); w: at least n_m
// weights; s: one scale per animal (n = its length, the first n columns).
// ---------------------------------------------------------------------------

// Rows of a group's column of the pair-code table (codes 0 .. 3510).
inline constexpr std::int32_t pair_code_rows = 3512;
// A table of pair_code_rows x groups doubles, one column per group.
using pair_code_table = dense::matrix<double>;

// G(j,i) for 1 <= i, j <= n, symmetric. Status: 0 (also for n = 0, G
// untouched); -1 orientation letter other than 'T' or 't'; -2 w shorter than
// p, fewer than n columns in the matrix, or G smaller than n x n; nothing is
// written on a refusal. The 32-bit member runs its columns in parallel on the
// run time's default number of threads, the 64-bit member on the calling
// thread; the values are the same either way.
void COMPUTE_RAW_GMATRIX_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, std::span<const double> p,
                            std::span<const double> w, std::span<const double> s, dense::matrix_ref<double> G,
                            std::int32_t& status);
void COMPUTE_RAW_GMATRIX_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, std::span<const double> p,
                            std::span<const double> w, std::span<const double> s, dense::matrix_ref<double> G,
                            std::int32_t& status);
// Column i (1-based) of G, rows i..n, from a built table (p and w are
// carried by the table; column holds at least n values). Nothing for i
// outside 1..n.
void raw_gmatrix_kernel_32(std::int32_t i, packed_matrix_view<std::uint32_t> genotypes, std::span<const double> p,
                           std::span<const double> w, std::span<const double> s, dense::matrix_ref<const double> table,
                           std::span<double> column);
void raw_gmatrix_kernel_64(std::int32_t i, packed_matrix_view<std::uint64_t> genotypes, std::span<const double> p,
                           std::span<const double> w, std::span<const double> s, dense::matrix_ref<const double> table,
                           std::span<double> column);
// The same values, each group's table built for the column alone.
void raw_gmatrix_column_32(std::int32_t i, packed_matrix_view<std::uint32_t> genotypes, std::span<const double> p,
                           std::span<const double> w, std::span<const double> s, std::span<double> column);
void raw_gmatrix_column_64(std::int32_t i, packed_matrix_view<std::uint64_t> genotypes, std::span<const double> p,
                           std::span<const double> w, std::span<const double> s, std::span<double> column);
// The pair-code values of the markers first..last (1-based): the table is
// zeroed over its length, then entry c+1 gets the sum over the markers
// d = 0, 1, ... of the product of marker d for the digit (c >> 3d) AND 7.
// Nothing more for last < first or more than ten markers.
void fill_pair_code_table(std::int32_t first, std::int32_t last, std::span<const double> p, std::span<const double> w,
                          std::span<double> table);
// The largest pair code of n markers (6 in every digit; 32-bit, so eleven or
// more markers give a negative value).
std::int32_t max_pair_code(std::int32_t n);
// The called digits (7 for a present pair, 0 for a missing one) and the
// one-hot digits (1 for genotype 0, 2 for 1, 4 for 2) of byte k (1 = the
// lowest) of a word; 0 and 0 for k outside the word.
void byte_pair_codes_32(std::uint32_t word, std::int32_t k, std::int32_t& called, std::int32_t& code);
void byte_pair_codes_64(std::uint64_t word, std::int32_t k, std::int64_t& called, std::int64_t& code);
// X(m,i) = single(x(i,m) - 2p(m)) s(i), 0 for a missing genotype, m = 1..n_m,
// i = 1..n (single(): rounded to single precision). Status: 0; -1 letter;
// -2 fewer words or columns in the matrix than n_m and n need, or X smaller
// than n_m x n.
void centre_scale_genotypes_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, std::span<const double> p,
                               std::span<const double> s, dense::matrix_ref<double> X, std::int32_t& status);
void centre_scale_genotypes_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, std::span<const double> p,
                               std::span<const double> s, dense::matrix_ref<double> X, std::int32_t& status);

// ---------------------------------------------------------------------------
// Packed genotype matrix files: a byte stream without header, one row per
// column of the matrix, each row the column's first (n-1)/4+1 bytes (4
// genotypes a byte, the first in the lowest bits), so that files of 32- and
// 64-bit matrices are alike. The number of markers n is not stored; the
// reader takes the number of rows from the file's size.
// ---------------------------------------------------------------------------

// Writes every column of the matrix to a file written anew (an existing file
// is cut to the new length). Status: 0; -2 fewer words a column than n
// markers need; 2 the file cannot be opened; 3 a write failed (what was
// written stays).
void write_packed_matrix_file_32(std::string_view file, std::int32_t n, packed_matrix_view<std::uint32_t> matrix,
                                 std::int32_t& status);
void write_packed_matrix_file_64(std::string_view file, std::int32_t n, packed_matrix_view<std::uint64_t> matrix,
                                 std::int32_t& status);
// Reads the file's rows into columns 1..rows; a column's words past the
// markers' keep what they held, its last word is zero past the markers'
// bytes. Status: 0 (also for an empty file); -1 the size is not a whole
// number of rows (or the file is missing); -2 fewer words a column than n
// needs, or fewer columns than rows; 2 the file cannot be opened; 3 a read
// failed (the rows before it are stored).
void read_packed_matrix_file_32(std::string_view file, std::int32_t n, dense::matrix_ref<std::uint32_t> matrix,
                                std::int32_t& status);
void read_packed_matrix_file_64(std::string_view file, std::int32_t n, dense::matrix_ref<std::uint64_t> matrix,
                                std::int32_t& status);

// ---------------------------------------------------------------------------
// Text genotype readers: line i of the file fills column i; m leading
// characters (the identifier field) are skipped, the next n characters are
// the genotypes ('0', '1', '2' copies of the counted allele; '3', '4', '5'
// missing), anything after them is ignored. orientation: 'T'/'t' (one column
// per animal) is the only one filled.
//
// Status of every reader: 0 all N lines read; -1 orientation letter
// unknown; -5 orientation 'N'/'n'; -2 code letter unknown; -4 the file
// cannot be opened (missing or empty for the byte-stream readers); -6 the
// matrix has fewer words a column than n markers need, or fewer than N
// columns; i > 0 line i is missing, shorter than m + n characters, or holds
// a genotype character refused (the columns before i are filled).
// ---------------------------------------------------------------------------

// Formatted line reads. code: 'N'/'n' numeric (each genotype character read
// as a one-digit integer; a blank or a sign refuses the line), 'C'/'c'
// character (all n characters must be decimal digits). Digits other than 0,
// 1, 2 pack as missing.
void read_text_genotypes_pack32(std::string_view file, char orientation, char code, std::int32_t m, std::int32_t n,
                                std::int32_t N, dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status);
void read_text_genotypes_pack64(std::string_view file, char orientation, char code, std::int32_t m, std::int32_t n,
                                std::int32_t N, dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status);
// The same through a buffered byte stream of 20 bytes a marker; numeric mode
// accepts the characters '0' to '5' only. packing 1 packs each line with
// pack_genotypes_inplace_32, anything else with pack_genotypes_32; the words
// are the same.
void read_text_genotypes_buffered_pack32(std::string_view file, char orientation, char code, std::int32_t m,
                                         std::int32_t n, std::int32_t N, dense::matrix_ref<std::uint32_t> matrix,
                                         std::int32_t& status, std::optional<std::int32_t> packing = std::nullopt);

// Direct packing: every character goes straight to its two-bit code. The
// code letters 'C', 'c', 'N', 'n' read alike. A failing line keeps in its
// column the words completed before the failing character.
void read_text_genotypes_direct_pack32(std::string_view file, char orientation, char code, std::int32_t m,
                                       std::int32_t n, std::int32_t N, dense::matrix_ref<std::uint32_t> matrix,
                                       std::int32_t& status);
void read_text_genotypes_direct_pack64(std::string_view file, char orientation, char code, std::int32_t m,
                                       std::int32_t n, std::int32_t N, dense::matrix_ref<std::uint64_t> matrix,
                                       std::int32_t& status);
// Packs the stream's current line into a row of words_for(n) words and
// consumes it through its LF. Status: 0; 1 the line (or the file) ends
// before m + n characters; 2 a genotype character outside '0' to '5'; -1
// the file ends among the m leading characters. On 1 or 2 the rest of the
// line is left in the stream.
void read_packed_line_32(buffered_stream& stream, std::int32_t m, std::int32_t n, std::span<std::uint32_t> row,
                         std::int32_t& status);
void read_packed_line_64(buffered_stream& stream, std::int32_t m, std::int32_t n, std::span<std::uint64_t> row,
                         std::int32_t& status);
// The two-bit code of the next byte ('0' 2, '1' 3, '2' 1, '3' to '5' 0:
// genotype_rule::packing_code).
// Status: 0; 1 no byte left, LF or CR; 2 any other byte.
std::int32_t read_genotype_code(buffered_stream& stream, std::int32_t& status);

}  // namespace tallix::markers

// The blocks of A22 and the matrix services of the H-inverse: dense A22 and
// its APY blocks computed column by column by Colleau's method (Colleau
// 2002; metafounders after Legarra et al. 2015), in memory or into work
// files, and the work files of those blocks.
//
// Every routine reports through a status (0 success) and stops only where
// the run time's own I/O fails. Numbers users see are 1-based: genotype
// index k is the k-th entry of the genotyped list, position u of the
// core-first order holds the animal of genotype index order[u-1].
//
// Column builders. The pedigree has entries 0..nped ([0] unused), parents
// before progeny. Standard configuration (nmf < 1): a parent code 0 or above
// nped is unknown, F is read at the code itself (F[0] = 0). Metafounder
// configuration (nmf >= 1): every parent code lies in 1..nped+nmf, codes
// nped+1.. are the metafounders related by Gamma (nmf x nmf). F is indexed
// from 0 by code. Threads: a count of 1 or less runs on the calling thread,
// more asks the run time for a team of that size; the columns are cut into
// contiguous runs, one a thread, and the threads' sums are added in thread
// order, so a thread count gives one answer. A22 itself never depends on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "markers/packed_genotypes.h"
#include "pedigree/metafounders.h"
#include "pedigree/pedigreesub.h"
#include "sparse/sparsem.h"

namespace tallix::hinverse {

using pedigreesub::gamma_ref;
using pedigreesub::pedigree_ref;

// What every column builder takes besides its outputs.
struct a22_column_input {
    std::int32_t ngen = 0;                   // genotyped animals
    std::span<const std::int32_t> genotyped; // [k-1]: pedigree row of genotype index k
    pedigree_ref ped;                        // entries 0..nped
    std::span<const double> F;               // by code, from 0
    std::int32_t nmf = 0;                    // metafounders; below 1 the standard configuration
    gamma_ref Gamma;                         // nmf x nmf, empty without metafounders
};

// The optional outputs and options of a column builder.
struct a22_column_options {
    double* mean_diagonal = nullptr;      // mean of the ngen diagonal elements
    double* mean_off_diagonal = nullptr;  // mean of the ngen (ngen - 1) others
    std::int32_t threads = 1;
    std::int32_t verbosity = 1;           // 1 the configuration and thread lines, 2 also progress
};

// Dense A22 (ngen x ngen, the caller's): zeroed, then column k is column
// genotyped[k-1] of A at the genotyped rows. Status 1 (nothing touched,
// nothing printed) when the input is not sound: F not longer than
// nped + nmf, Gamma not nmf x nmf, a list entry outside 1..nped, ngen above
// nped + nmf, a parent code outside the configuration's range or not before
// its progeny, A22 smaller than ngen x ngen.
void COMPUTE_DENSE_A22_EX(const a22_column_input& in, dense::matrix_ref<double> A22, std::int32_t& status,
                          const a22_column_options& opt = {});

// The APY pieces of A22 in memory, in core-first order (order[u-1] is the
// genotype index at position u, the ncore core animals first): App
// (ncore x ncore), the Ayy diagonal (nyoung) and Apy (ncore x nyoung). Only
// the core columns are computed, the young ones too when a mean is asked
// for. Status 1 as above, and for ncore outside 0..ngen, an order list that
// is not a permutation of 1..ngen, or outputs of other sizes.
void COMPUTE_APYBLOCK_A22_EX(const a22_column_input& in, std::int32_t ncore, std::span<const std::int32_t> order,
                             dense::matrix_ref<double> App, std::span<double> Ayy_diagonal,
                             dense::matrix_ref<double> Apy, std::int32_t& status, const a22_column_options& opt = {});

// The APY pieces of A22 into files the caller opened (unformatted, open for
// writing; each is emptied first): the A22pp and A22py column files, one
// item a core animal as its column is finished (the two items of one animal
// written together), and the Ayy diagonal file, one value an item. Written
// under the lock the file writers of the identity checks share. Status 1 as
// for COMPUTE_APYBLOCK_A22_EX, 2 (before any rewind) for units that are not
// three different writable unformatted units.
void COMPUTE_APYBLOCK_A22_ONEPYFILE_EX(const a22_column_input& in, std::int32_t ncore,
                                       std::span<const std::int32_t> order, std::int32_t pp_unit,
                                       std::int32_t py_unit, std::int32_t yy_unit, std::int32_t& status,
                                       const a22_column_options& opt = {});
// The same with A22py written straight into block files, one block of young
// animals a block unit (the cut of split_a22py_file), each as one item of
// ncore x len values; every column of A22 is computed. Status 2 also for an
// empty or repeated list of block units (before any rewind), and for a
// block unit equal to the A22pp or the Ayy unit.
void COMPUTE_APYBLOCK_A22_MULTIPYFILE_EX(const a22_column_input& in, std::int32_t ncore,
                                         std::span<const std::int32_t> order, std::int32_t pp_unit,
                                         std::span<const std::int32_t> block_units, std::int32_t yy_unit,
                                         std::int32_t& status, const a22_column_options& opt = {});

// The Mendelian sampling variances D[1..n] (D[0] unused) of the column
// builders: 0.25 (2 + u - F(s) - F(d)) with u the unknown parents (codes
// below 1 or above n) in the standard configuration, 0.5 - 0.25 (F(s) + F(d))
// with metafounders.
void mendelian_sampling_vector(std::int32_t n, pedigree_ref ped, std::span<const double> F, bool metafounders,
                               std::span<double> D);

// ---- Work files of the APY blocks of A22 -----------------------------------
//
// Work units are unformatted stream files with unique names starting
// "a22_work_", created empty and deleted by the closer: an item is its bytes.
// Column file: items of int32 u (1-based position), int32 genotype index,
// then the values of that core animal. Block file: one item, ncore x len
// values by columns, the A22py columns of one block of young animals. Units
// connected for sequential access take one framed record an item instead.

// The header of the APY file of A22; the tags are written in 6 characters.
struct apy_file_header {
    std::string tag;
    std::int32_t ncore = 0;
    std::int32_t nyoung = 0;
    double scale = 1.0;
    std::string pp_tag, yy_tag, py_tag;
};

// Opens unit A, unit B and every block unit: new unit numbers (stored back)
// or the numbers given. A unit given that is already connected keeps its
// file, emptied when asked; every other unit gets a new empty file.
void open_a22_work_files(std::int32_t& unit_a, std::int32_t& unit_b, std::span<std::int32_t> block_units,
                         bool new_units = true, bool empty = false);
// Rewinds the connected ones of the units.
void rewind_a22_work_files(std::int32_t unit_a, std::int32_t unit_b, std::span<const std::int32_t> block_units);
// Closes the connected ones of the units, deleting their files when asked.
void close_a22_work_files(std::int32_t unit_a, std::int32_t unit_b, std::span<const std::int32_t> block_units,
                          bool remove);
// Columns of n reals a block holds in a budget of megabytes (at least 1, at
// most the columns), and the number of blocks (at least 1).
void a22_block_layout(std::int32_t megabytes, std::int32_t n, std::int32_t columns, std::int32_t& blocks,
                      std::int32_t* columns_per_block = nullptr);
// Cuts a column file of u items of v values into block files, one block of
// the v columns per block unit (the split of the APY builders), reading the
// source once per block. Stops on an empty unit list, a short source or an
// item index outside 1..u.
void split_a22py_file(std::int32_t u, std::int32_t v, std::int32_t source, std::span<const std::int32_t> block_units);
// Copies the block files one after another into the output unit in pieces
// of n reals, deleting each block file when asked.
void merge_a22_block_files(std::int32_t n, std::span<const std::int32_t> block_units, std::int32_t output,
                           bool remove = true);
// Writes the column file of n items of n values as one dense n x n item,
// column i from the item of index i (zeros where none came). A short source
// gives "WARNING: conversion might be failed." and is kept; a complete one
// is deleted when asked. Stops on an item index outside 1..n.
void column_file_to_dense(std::int32_t n, std::int32_t source, std::int32_t output, bool remove = true);
// The APY file of A22 by name (framed records): the tag, the sizes and the
// scale, the A22py columns (from the joined file), the lower triangle of
// A22pp by columns (from the dense file), the Ayy diagonal, every value
// times the scale. Status 1 for an empty core or young group or a short
// source (the file is left incomplete), 2 for a file already open or not
// openable, 0 after a complete file.
void write_a22_apy_file(const apy_file_header& header, std::int32_t pp_unit, std::int32_t py_unit,
                        std::int32_t yy_unit, std::string_view file, std::int32_t& status, bool remove = false);

// ---- Matrix printer ----------------------------------------------------------
// Rows 1..m of the m x n matrix, one formatted write a row, after the title
// when given; the format is "(*(G12.4))", or "(*(" item "))" for a format
// item. A malformed item stops with the format's error.
void hinv_print_matrix(std::int32_t n, dense::matrix_ref<const double> M, std::string_view title = {},
                       std::string_view format_item = {});
void hinv_print_matrix_title_fmt(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M,
                                 std::string_view title, std::string_view format_item);
void hinv_print_matrix_title(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M, std::string_view title);
void hinv_print_matrix_fmt(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M,
                           std::string_view format_item);
void hinv_print_matrix_plain(std::int32_t m, std::int32_t n, dense::matrix_ref<const double> M);

// ---- Text matrix files and words --------------------------------------------------
// The kind of a text matrix file, 12 characters: "nonexistent", "opened"
// (held on a unit, not touched), "texttriplet" (lines of row, column and
// value: rows and columns the largest found), "textfull" (lines of the same
// number of reals: rows the lines, columns that number) or "unknown" (no
// field on the first line, or a line that does not read). Blank lines are
// passed over. The status is always -1.
void hinv_text_matrix_kind(std::string_view file, std::string& kind, std::int32_t& rows, std::int32_t& columns,
                           std::int32_t& status);
// The blank-separated words of the line (the delimiter, when given, counts
// as a blank), at most words.size() of them, each cut or padded to length.
void hinv_split_words(std::string_view line, std::int32_t& count, std::span<std::string> words, std::size_t length,
                      std::optional<char> delimiter = std::nullopt);

// ---- Genotypes for the APY blocks -----------------------------------------------
// A PLINK binary or a text marker file into packed genotypes, 16 markers a
// 32-bit word, one column an animal (line k to column map[k-1] when a map is
// given). Status 0; -1 neither format; 1 a text file with another number of
// markers or real values (the matrix untouched); 2 the text reader failed;
// 11 the PLINK reader failed.
void hinv_load_genotypes(std::string_view file, std::int32_t markers, std::int32_t animals,
                         markers::packed_genotype_matrix32& M, std::int32_t& status,
                         std::span<const std::int32_t> map = {});
// Frequency of each marker: the sum of its called codes over twice the
// calls, 0.0 for a marker without a call. Status 0 or the counter's.
void hinv_allele_frequencies(std::int32_t markers, dense::matrix_ref<const std::uint32_t> M, std::span<double> freq,
                             std::int32_t& status);
// The sum of 2pq over the markers, and each animal's scale factor
// sqrt(sum of 2pq / d), d its sum of 2pq over its called markers (at least
// 1e-8); the mean of d when asked. Status 0.
void hinv_apy_denominators(std::int32_t markers, std::int32_t animals, dense::matrix_ref<const std::uint32_t> M,
                           std::span<const double> freq, double& sum2pq, std::span<double> scale, std::int32_t& status,
                           double* mean_denominator = nullptr);
// The tuned G = a + b G: method 1 means 1 and 0, method 2 the means of A22,
// methods 3 and 4 the mean of all n^2 elements of A22; others a = 0, b = 1.
void hinv_tuning_coefficients(std::int32_t method, std::int32_t n, double dG, double oG, double dA, double oA,
                              double& a, double& b);

// ---- A-inverse from a pedigree file -------------------------------------------
// Henderson's rules line by line (entry, first parent, second parent and,
// for effect types 4, 5 and 12, a coefficient code) into the upper triangle
// of the A-inverse, every row sorted with its diagonal first, of the order of
// the largest code. Effect types: 3 animal, 4 and 5 unknown parent groups
// (the coefficient by code 1..4, or c / 1000), 6 sire and maternal grandsire,
// 11 and 12 honey bees, 14 metafounders (Gamma-inverse and D from mf). A
// Sigma-inverse of the groups (codes above the largest entry) is added to
// their block. Status: 0; 1 missing file; 2 a line that is not whole
// integer codes (negative codes, short lines, type 4 codes outside 1..4);
// 3 unknown effect type; 4 Sigma-inverse of another size; 5 type 14 without
// mf; 6 type 14 codes outside the pedigree codes or the metafounders. On a
// failure Ainv is left as it was. The order can reach the number of lines
// plus the distinct codes the file names above that number (the groups):
// a larger code stops ("ERROR: pedigree code ... is beyond what the file
// can hold") before anything of that order is allocated.
void ainverse_from_pedigree_file(std::string_view file, std::int32_t effect_type, sparsem::sparse_ija& Ainv,
                                 std::int32_t& status, const metafounders::metafounders_info* mf = nullptr,
                                 std::optional<dense::matrix_ref<const double>> sigma_inverse = std::nullopt,
                                 std::int32_t verbosity = 1);
// The row step on the open unit (rewound first): na the largest entry code,
// nc the largest code. Returns 0, 2 (with the line in bad_line) or 6; an
// effect type without rules stops with "not supported yet".
[[nodiscard]] std::int32_t accumulate_ainverse_rows(int unit, std::int32_t effect_type, std::int32_t& na,
                                                    std::int32_t& nc, sparsem::sparse_hashm& H,
                                                    const metafounders::metafounders_info* mf = nullptr,
                                                    std::string* bad_line = nullptr);
// The module's stopwatch (started at its first use).
void hinv_stopwatch_start(std::string_view label);
void hinv_stopwatch(std::string_view label, double* seconds = nullptr);
// The honey-bee weight P (0.367 in single precision).
double bees_p();

// ---- Binary matrix files ---------------------------------------------------------
// Triplet file ("dense"): framed records of int32 i, int32 j, real64 value.
// Header-and-matrix file ("newdense"): a framed header (tag character(10),
// n, five reals, five integers; written by default as "HEADER", 1.0 and 0),
// then the n x n values by columns as one record.
struct newdense_header {
    std::string tag = "HEADER";
    std::array<double, 5> reals{1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<std::int32_t, 5> integers{};
};

// The kind of a matrix file, 12 characters: "nonexistent", "unknown",
// "newdense", "dense", "blockapygi", "a22invc" or "blockapygi2", told by
// trial reads through a private read-only handle; a file open for formatted
// records is "unknown", a file open on a unit is left open, rewound.
std::string hinv_matrix_file_kind(std::string_view file);
// Rows and columns of a "newdense" (its n, and its tag and first header real
// when asked) or "dense" file (the largest i and j); 0 for other kinds.
// Status always 0.
void hinv_matrix_file_size(std::string_view file, std::int32_t& rows, std::int32_t& columns, std::int32_t& status,
                           std::string* tag = nullptr, double* first_real = nullptr);
// Triplets into M (n x n, the other elements kept), mirrored when symmetric.
// Status 0 read to the end, 1 file missing or not openable, 2 an index
// outside 1..n, 5 a damaged record (the records before it stored).
void read_triplet_file_dense(std::string_view file, bool symmetric, dense::matrix_ref<double> M, std::int32_t& status);
// Status 0, 1 missing or not openable, 2 header unreadable, 3 order other
// than M's, 4 values unreadable.
void read_newdense_file(std::string_view file, dense::matrix_ref<double> M, std::int32_t& status,
                        newdense_header* header = nullptr);
// Status 0, 1 file already open or not openable, 2 header not written, 3 M
// not square (checked before the file is opened), 4 values not written.
void write_newdense_file(std::string_view file, dense::matrix_ref<const double> M, std::int32_t& status,
                         const newdense_header& header = {});

// Reads the wall clock into now; when more than `interval` seconds passed
// since `last`, sets last = now and prints " Done <count> columns in <s>
// sec." (count >= 0) or " Elapsed<s> sec." (count < 0), s = now - start.
void print_block_progress(double interval, double start, double& last, double& now, std::int32_t count = -1);
void print_conversion_progress(double interval, double start, double& last, double& now, std::int32_t count = -1);

}  // namespace tallix::hinverse

// The algorithm for proven and young (APY) of the genomic library.
//
// The genotyped animals are split into core ("proven") and young
// ("noncore") animals, and G is kept as three blocks: Gpp (core x core),
// Gpy (core x young) and Gyy, the diagonal of the young x young block. The
// blocks are built from 2-bit packed genotypes and turned in place into the
// blocks of the APY G-inverse (Misztal et al. 2014), whose cost grows
// linearly with the number of young animals.
//
// Numbering:
// - "Index" is an animal's line in the XrefID file (the order of the
//   genotype file), "position" its place in the core-first order: core
//   animals at positions 1..nCore, young animals at nCore+1..nGen, each group
//   in index order. perm(index) = position, iperm(position) = index; a young
//   animal's place in Gpy and Gyy is its position minus nCore.
// - The record's arrays are 1-based (utilities::indexed_array); the kernels
//   take spans and column-major views, whose element 0 is the first.
// - Only the lower triangle of Gpp with its diagonal holds values; every
//   reader takes element (max(i,j), min(i,j)).
//
// Packed genotypes: two bits a genotype, 00 missing, 01 two copies of the
// counted allele, 10 none, 11 one; 16 genotypes to a 32-bit word and 32 to
// a 64-bit word, the first genotype in the lowest bits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dense/matrix.h"
#include "utilities/indexed_array.h"
#include "utilities/stopwatch.h"

namespace tallix::apysub {

// ---- The APY structure --------------------------------------------------------

struct apy {
    std::int32_t type = 0;             // 0 off; 1 APY inverse of a full G; 2 blocks from packed genotypes
    std::int32_t pos = 3;              // XrefID column (from 1) tested by the condition
    std::string cond_subject = "y ";   // "p ": the condition names the core animals; "y ": the young
    std::string cond_op = "eq";        // "ge", "gt", "eq", "ne", "lt" or "le"
    std::int32_t cond_value = 0;       // the number the column is compared with
    std::int32_t nGen = 0;             // genotyped animals
    std::int32_t nCore = 0;            // core animals
    std::int32_t nYoung = 0;           // young animals
    std::int32_t nSNP = 0;             // markers
    std::int32_t nWords = 0;           // 32-bit words a packed column: (nSNP - 1) / 16 + 1

    // The scale set the ApyGi files store, in this order.
    double sum_G = 0.0;                // sum of all elements of the APY G
    double sum_A22 = 0.0;              // sum of all elements of A22
    double avg_diag_A22 = 0.0;
    double avg_offd_A22 = 0.0;
    double avg_diag_G = 0.0;
    double avg_offd_G = 0.0;

    // Block sums of G: off-diagonal sums count both triangles, sum_offd_py
    // is twice the sum of Gpy, sum_offd_yy the young off-diagonal sum.
    double sum_diag_pp = 0.0;
    double sum_diag_yy = 0.0;
    double sum_offd_pp = 0.0;
    double sum_offd_yy = 0.0;
    double sum_offd_py = 0.0;
    // The same five sums of A22 in the APY layout.
    double a22_sum_diag_pp = 0.0;
    double a22_sum_diag_yy = 0.0;
    double a22_sum_offd_pp = 0.0;
    double a22_sum_offd_yy = 0.0;
    double a22_sum_offd_py = 0.0;
    // Block averages of G and of A22, in the same order.
    double avg_diag_pp = 0.0;
    double avg_diag_yy = 0.0;
    double avg_offd_pp = 0.0;
    double avg_offd_yy = 0.0;
    double avg_offd_py = 0.0;
    double a22_avg_diag_pp = 0.0;
    double a22_avg_diag_yy = 0.0;
    double a22_avg_offd_pp = 0.0;
    double a22_avg_offd_yy = 0.0;
    double a22_avg_offd_py = 0.0;

    double sum2pq = 0.0;               // sum over markers of 2p(1-p)
    double inv_sum2pq = 0.0;           // 1 / sum2pq, the scale of every product of the G blocks
    std::int32_t blksize = 4096;       // young animals a block in the blocked kernels
    double wtau_Gpp = 1.0;             // weights of the special scaling
    double wtau_Gpy = 1.0;
    double wtau_Gyy = 1.0;
    bool diag_Gpp = false;             // keep only the diagonal of Gpp in the special scaling
    bool micro_scaling = false;        // the micro-scaling announcement; set only by code

    utilities::array1<std::uint8_t> is_proven;  // (nGen) by index: 1 core, 0 young
    utilities::array1<std::int32_t> perm;       // (nGen): position of each index
    utilities::array1<std::int32_t> iperm;      // (nGen): index at each position
    utilities::array2<std::uint32_t> Mp;        // (nWords, nGen): packed column of each position
    utilities::array1<double> freq;             // (nSNP) allele frequencies
    utilities::array1<double> denomY;           // (nGen) by position: 2p(1-p) over the called markers
    utilities::array1<double> wjj;              // (nGen) by position: sqrt(sum2pq / denomY)
    utilities::array1<double> wsnp;             // (nSNP) square roots of the marker weights (weighted G)
    utilities::array2<double> Gpp;              // (nCore, nCore), lower triangle with the diagonal
    utilities::array2<double> Gpy;              // (nCore, nYoung); may stay unallocated
    utilities::array1<double> Gyy;              // (nYoung)
    utilities::array1<double> diag;             // (nGen) diagonal of the APY G by index
};

// Every scalar back to its start value, every array released.
void reset_apy(apy& a);

// ---- Module utilities ---------------------------------------------------------

// The APY stopwatch, a clock of its own: a label whose first three
// characters are "sta" or "beg" restarts it (seconds 0); apy_stopwatch with
// any other label gives the seconds since the last restart.
void apy_stopwatch_start(std::string_view label);
void apy_stopwatch(std::string_view label, double* seconds = nullptr);
// Seconds from count t0 to count t1 of the 32-bit counting clock (one wrap
// allowed), with its rate and maximum or with those given.
double apy_elapsed_time(std::int32_t t0, std::int32_t t1);
double apy_elapsed_time_rate(std::int32_t t0, std::int32_t t1, std::optional<std::int32_t> rate = std::nullopt,
                             std::optional<std::int32_t> maximum = std::nullopt);

// The title (trailing blanks removed) when given, then A (n x m) one row a
// write, or v one value a line (as one write with as_row), in the format
// given (cut to 32 characters) or "(100ES12.4)".
void apy_print_matrix(std::int32_t n, std::int32_t m, dense::matrix_ref<const double> A,
                      std::optional<std::string_view> title = std::nullopt,
                      std::optional<std::string_view> format = std::nullopt);
void apy_print_vector(std::int32_t n, std::span<const double> v, std::optional<std::string_view> title = std::nullopt,
                      std::optional<std::string_view> format = std::nullopt, bool as_row = false);

// The first unit of lowest..highest (downward from highest when from_top)
// not connected to a file; -1 when there is none.
std::int32_t apy_free_unit(std::int32_t lowest = 10, std::int32_t highest = 10000, bool from_top = false);

// Column i (an index, 1..nGen) of the block matrix the record holds (G, or
// its APY inverse) in index order: column[j-1] for index j, 0 between two
// different young animals. apy_g_column stops on an index out of range.
void apy_g_column(const apy& a, std::int32_t i, std::span<double> column);
void apy_g_column_blocks(std::int32_t i, std::int32_t nCore, std::int32_t nYoung,
                         std::span<const std::uint8_t> is_proven, std::span<const std::int32_t> perm,
                         dense::matrix_ref<const double> Gpp, dense::matrix_ref<const double> Gpy,
                         std::span<const double> Gyy, std::span<double> column);

// Bookkeeping of the memory of large arrays: "new"/"reset" clear the
// totals, "add"/"alloc" and "remov"/"deall" count an array of `rank`
// extents of the element type coded by `type` ("r8", "i4", ...) in or out
// and print a "# MEMORY" line, "show" (and its synonyms) prints the totals.
void apy_memory_usage(std::string_view action, std::string_view type, std::int32_t rank,
                      std::array<std::int64_t, 3> extents, std::string_view label);

// Tests: the stopwatch back to never started on `clock` (which the timing
// lines then read too), the memory totals 0.
void reset_apysub_state(utilities::named_stopwatch::clock_fn clock = nullptr);

// ---- Core and young animals ---------------------------------------------------
//
// A condition reads (core|noncore|proven|young)(.ge.|.gt.|.eq.|.ne.|.lt.|.le.)number
// ("p", "c", "y", "n", "nocore", "non-core" too; blanks allowed between
// subject, operator and number); a text beginning "def" keeps the start
// values (young: value 0).

// Parses the condition into subject ("p " or "y "), operator and number;
// stops on a malformed condition with the syntax help.
void parse_apy_condition(std::string_view text, std::string& subject, std::string& op, std::int32_t& number);
// True when an animal whose column holds value is a core animal.
bool apy_condition_core(std::int32_t value, std::string_view subject, std::string_view op, std::int32_t number);
// The blank-separated words of a line, at most words.size() of them, each
// cut to word_length characters.
void split_line_words(std::string_view line, std::int32_t& count, std::span<std::string> words,
                      std::size_t word_length);
// Reads the XrefID file connected to unit from its start, one line per
// genotyped animal (nGen lines exactly), and sets is_proven, nCore and
// nYoung. verbose > 0 lists every line.
void set_apy_status_xrefid(int unit, apy& a, std::int32_t verbose = 0);
// perm and iperm from is_proven; verbose > 0 lists them.
void set_apy_permutation(apy& a, std::int32_t verbose = 0);
// The whole set-up from the XrefID file's name: reset, condition, counts,
// permutation and, in block mode, the zero blocks (Gpy only with load_gpy).
void setup_apy_from_xrefid(std::string_view xrefid_file, std::int32_t column, std::string_view condition,
                           bool block_mode, bool load_gpy, apy& a, std::int32_t verbose = 1);
// From the XrefID file open on unit, for a record with its nGen, condition
// and arrays set: the core and young animals, the condition line and the
// counts (with report), a stop when either count is 0, the permutation and,
// in block mode, the zero blocks (Gpy only with load_gpy, else a note with
// report).
void assign_apy_core_young(int unit, apy& a, bool block_mode, bool load_gpy, std::int32_t verbose, bool report);

// ---- Genotype packing kernels -------------------------------------------------
//
// Genotypes 0, 1, 2 pack to 10, 11, 01; 5 (missing), 3, 4 and every other
// value to 00. A row of n genotypes has (n - 1) / P + 1 words (P = 16 or
// 32; one word for n <= 0), the pairs after the n-th 00. The word count
// arguments are not read (the count follows from n), except by
// unpack_genotype_row32_real64.

std::int32_t packed_words_32(std::int32_t n);
void pack_genotype_column_int8_32(std::span<std::uint32_t> row, std::int32_t nwords, std::span<const std::int8_t> g,
                                  std::int32_t n);
void pack_genotype_column_int8_64(std::span<std::uint64_t> row, std::int32_t nwords, std::span<const std::int8_t> g,
                                  std::int32_t n);
void pack_genotype_column_32(std::span<std::uint32_t> row, std::int32_t nwords, std::span<const std::int32_t> g,
                             std::int32_t n);
void pack_genotype_column_64(std::span<std::uint64_t> row, std::int32_t nwords, std::span<const std::int32_t> g,
                             std::int32_t n);
// n genotypes 0, 1, 2 or 5 (n <= 0: nothing written).
void unpack_genotype_row32_int8(std::span<const std::uint32_t> row, std::int32_t nwords, std::span<std::int8_t> g,
                                std::int32_t n);
void unpack_genotype_row64_int8(std::span<const std::uint64_t> row, std::int32_t nwords, std::span<std::int8_t> g,
                                std::int32_t n);
void unpack_genotype_row32_int32(std::span<const std::uint32_t> row, std::int32_t nwords, std::span<std::int32_t> g,
                                 std::int32_t n);
void unpack_genotype_row64_int32(std::span<const std::uint64_t> row, std::int32_t nwords, std::span<std::int32_t> g,
                                 std::int32_t n);
// min(n, 16 nwords) values 0.0, 1.0, 2.0 or 5.0 from the first nwords words.
void unpack_genotype_row32_real64(std::span<const std::uint32_t> row, std::int32_t nwords, std::span<double> g,
                                  std::int32_t n);
// One line: a blank, then the n genotypes as digits (5 for missing).
void print_packed_genotype_row32(std::span<const std::uint32_t> row, std::int32_t n);

// ---- Allele frequencies and scaling denominators -------------------------------
//
// Mp: a packed matrix with one column per animal, at least
// (nSNP - 1) / P + 1 words a column; columns 1..nGen are read. The loops
// over animals run on a team of threads above 5000 animals; the results do
// not depend on the number of threads.

// freq[j-1] = (sum of the called genotypes at marker j) x 0.5 / (their
// count), 0.0 for a marker with none, j = 1..nSNP. The 32-bit routine leaves
// the elements after nSNP as they were, the 64-bit routine sets the whole
// vector to 0.0 first. nWords is not read.
void COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(std::int32_t nGen, std::int32_t nSNP, std::int32_t nWords,
                                          dense::matrix_ref<const std::uint32_t> Mp, std::span<double> freq);
void COMPUTE_FREQ_WITH_PACKED_GENOTYPES64(std::int32_t nGen, std::int32_t nSNP, std::int32_t nWords,
                                          dense::matrix_ref<const std::uint64_t> Mp, std::span<double> freq);

// denomY[i-1] = the sum of 2p(1-p) over the markers called for animal i, in
// marker order, at least 1e-8; the rest of denomY 0.0. missing = the number
// of missing genotypes. nWords, the missing code and sum2pq are not read.
void COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(std::int32_t nGen, std::int32_t nSNP, std::int32_t nWords,
                                            std::int32_t missing_code, dense::matrix_ref<const std::uint32_t> Mp,
                                            std::span<const double> freq, std::span<double> denomY, double sum2pq,
                                            std::int64_t& missing);
void COMPUTE_DENOMY_WITH_PACKED_GENOTYPES64(std::int32_t nGen, std::int32_t nSNP, std::int32_t nWords,
                                            std::int32_t missing_code, dense::matrix_ref<const std::uint64_t> Mp,
                                            std::span<const double> freq, std::span<double> denomY, double sum2pq,
                                            std::int64_t& missing);

// The factor of each 2-bit code 00, 01, 10, 11 for an animal with factor v:
// (0, v, v, v), so that missing genotypes decode to 0.
std::array<double, 4> make_code_factors(double v);

// ---- Decoding of packed rows --------------------------------------------------
//
// out[m-1] = (g - centre[m-1]) x F(code) for the first n genotypes of a
// packed row (g the genotype, 0 for a missing one; F the factor of the
// genotype's 2-bit code, so that (0, v, v, v) makes a missing genotype 0),
// times weight[m-1] in the weighted forms; square_sum receives the sum of
// the squares, marker by marker. The word count is not read.
void decode_center_row32(std::span<const std::uint32_t> row, std::int32_t nwords, std::int32_t n,
                         const std::array<double, 4>& factors, std::span<const double> centre, std::span<double> out,
                         double& square_sum);
void decode_center_row32_weighted(std::span<const std::uint32_t> row, std::int32_t nwords, std::int32_t n,
                                  const std::array<double, 4>& factors, std::span<const double> centre,
                                  std::span<const double> weight, std::span<double> out, double& square_sum);
void decode_center_row64(std::span<const std::uint64_t> row, std::int32_t nwords, std::int32_t n,
                         const std::array<double, 4>& factors, std::span<const double> centre, std::span<double> out,
                         double& square_sum);
void decode_center_row64_weighted(std::span<const std::uint64_t> row, std::int32_t nwords, std::int32_t n,
                                  const std::array<double, 4>& factors, std::span<const double> centre,
                                  std::span<const double> weight, std::span<double> out, double& square_sum);

// ---- Decoding of the animals of the blocked builders ---------------------------
//
// Mp: column k-1 holds the packed row of the animal at position k; the
// animal at position k is decoded with the factor table (0, f, f, f), f =
// factors[k-1], centred by centre (2p), weighted by weights when given.

// Positions 1..n into the columns of Z (nSNP x n or more), on `threads`
// threads (below 2: the calling thread); colsum (nSNP) is replaced by the
// sums of the columns, square_sum added the sum of the squares of the
// values written.
void DO_DECODE_ZP(std::int32_t threads, std::int32_t n, std::int32_t nSNP, std::int32_t nWords,
                  dense::matrix_ref<const std::uint32_t> Mp, std::span<const double> factors,
                  std::span<const double> centre, dense::matrix_ref<double> Z, std::span<double> colsum,
                  double& square_sum, std::span<const double> weights = {});
// Young animals first..first+n-1 (the positions offset+first..) into the
// columns of Z; diag[first+k-1] = alpha s + beta diag[first+k-1] (alpha s
// when beta is 0) with s the decoder's square sum of the k-th animal;
// colsum and diag_sum are added to.
void DO_DECODE_ZY(std::int32_t first, std::int32_t n, std::int32_t offset, std::int32_t nSNP, std::int32_t nWords,
                  dense::matrix_ref<const std::uint32_t> Mp, double alpha, std::span<const double> factors,
                  std::span<const double> centre, dense::matrix_ref<double> Z, double beta, std::span<double> diag,
                  std::span<double> colsum, double& diag_sum, std::span<const double> weights = {});

// ---- G blocks from packed genotypes -------------------------------------------
//
// Add c Z Z' to Gpp (lower triangle), Gpy and Gyy of the record, which the
// caller allocated and zero-filled: Z holds (g - 2 freq) x wjj of every
// position (times wsnp in the weighted form, 1 where wsnp is not
// allocated), 0 for a missing genotype, and c = inv_sum2pq. They set sum_G
// and the five block sums and print their progress. Young animals go
// through blocks of 1024.
void compute_apyg(apy& a);
void compute_apyg_weighted(apy& a);
// The same with the frequencies and the per-position denominators given:
// the factor of position k is sqrt(sum2pq / denominators[k-1]), c =
// numerator / sum2pq, genotypes equal to missing_code decode to 0, young
// animals go through blocks of blksize, missing blocks are allocated.
void compute_apyg_with_freq(apy& a, std::span<const double> freq, std::span<const double> denominators,
                            std::int32_t missing_code, double numerator);

// ---- Blocked G builders --------------------------------------------------------
//
// c Z Z' for the packed genotypes given, Z decoded as the DO_DECODE_*
// routines do, young animals a block of block_width (0 or less: 2048): added
// to the blocks held in memory (Gpp nCore x nCore, lower triangle; Gpy
// nCore x nYoung; Gyy nYoung), written as new APY block files, or written
// over the files' values as c Z Z' + beta x old. The block files hold 8-byte
// doubles only, column by column: Gpp nCore x nCore (a new file 0 above the
// diagonal), Gpy nCore x nYoung, Gyy nYoung; the caller connects three units
// for unformatted stream access (read-write for updates).

struct blocked_apyg_inputs {
    std::int32_t nCore = 0;
    std::int32_t nYoung = 0;
    std::int32_t nSNP = 0;
    std::int32_t nWords = 0;
    dense::matrix_ref<const std::uint32_t> Mp;  // nWords x (nCore + nYoung), by position
    std::span<const double> freq;               // nSNP allele frequencies
    double c = 0.0;                             // the scale of every product
    std::span<const double> factors;            // by position
    std::int32_t block_width = 0;               // young animals a block; 0 or less: 2048
    std::span<const double> weights;            // nSNP marker weights, or empty
    std::int32_t verbosity = 1;
    std::int32_t threads = 1;                   // for the core decoding, at most the default team
};
// The statistics of one call's contribution: (Dp + Dy) / nGen, the
// off-diagonal average, (Dp, 0, Dy) and the off-diagonal sums of the core
// block, of Gpy with its transpose and of the young block.
struct blocked_apyg_statistics {
    double avg_diag = 0.0;
    double avg_offd = 0.0;
    std::array<double, 3> diag_sums{};
    std::array<double, 3> offd_sums{};
};
struct apy_block_units {
    int Gpp = 0;
    int Gpy = 0;
    int Gyy = 0;
};
// Prints, at every verbosity, one line holding Dy twice.
blocked_apyg_statistics COMPUTE_DENSE_APYG(const blocked_apyg_inputs& in, std::span<double> Gpp,
                                           std::span<double> Gpy, std::span<double> Gyy);
blocked_apyg_statistics COMPUTE_NEWFILE_APYG(const blocked_apyg_inputs& in, apy_block_units units);
blocked_apyg_statistics COMPUTE_UPDATEDFILE_APYG(const blocked_apyg_inputs& in, double beta, apy_block_units units);

// ---- APY inverse kernels -------------------------------------------------------
//
// The blocks of G (Gpp nCore x nCore, lower triangle read; Gpy nCore x
// nYoung; Gyy nYoung) become in place those of the APY G-inverse: the lower
// triangle of Gpp inv(Gpp) + P M^-1 P' (its strict upper triangle
// inv(Gpp)), Gpy -P M^-1, Gyy 1/m, with P = inv(Gpp) Gpy and m the
// Mendelian sampling terms. Gppi, when given (nCore x nCore), receives
// inv(Gpp). verbose > 0 prints the blocks of problems under 20 core and 20
// young animals.

// P held whole; a term m <= 0 stops.
void apy_inverse_kernel(std::int32_t nCore, std::int32_t nYoung, std::span<double> Gpp, std::span<double> Gpy,
                        std::span<double> Gyy, std::int32_t verbose = 0, std::span<double> Gppi = {});
// Blocks of min(blksize, nYoung) young animals (blksize below 1 stops); a
// term m <= 0 stops (method 0) or is replaced by value (method 1).
void apy_inverse_kernel_v1(std::int32_t nCore, std::int32_t nYoung, std::span<double> Gpp, std::span<double> Gpy,
                           std::span<double> Gyy, std::int32_t blksize, std::int32_t verbose = 0,
                           std::int32_t method = 0, double value = 1.0, std::span<double> Gppi = {});

// ---- ApyGi files ---------------------------------------------------------------
//
// The blocks with the counts, tau and the scale set (sum_G, sum_A22,
// avg_diag_A22, avg_offd_A22, avg_diag_G, avg_offd_G). Version 1: a
// sequential file of framed records (binary) or a text file whose groups are
// written with text_format; version 2: a byte stream (binary only). The
// writers create or replace the file; they need all three blocks with the
// extents of the counts.

// Version 2 when version is 2, version 1 otherwise.
void writeApyGBlocks(const apy& a, std::string_view file, bool binary, std::string_view text_format, double tau,
                     std::optional<std::int32_t> version = std::nullopt);
void writeApyGblocks_v1(const apy& a, std::string_view file, bool binary, std::string_view text_format, double tau);
// Stops on binary false.
void writeApyGblocks_v2(const apy& a, std::string_view file, bool binary, std::string_view text_format, double tau);
// 2 or 1 from the file's first bytes, 0 when neither (a text file included).
std::int32_t detectApyGiVersion(std::string_view file);
// Fills Gpp's lower triangle, Gyy, Gpy when load_gpy (default true) and the
// scale set (when the file holds it) from the file, read by the version
// given or detected; the file's counts must be those of the record and the
// blocks allocated with them, else nothing is read. tau is the caller's,
// for the note printed when the file's tau is not 1; no block is scaled.
void readApyGBlocks(apy& a, std::string_view file, bool binary, double tau,
                    std::optional<std::int32_t> version = std::nullopt, std::optional<bool> load_gpy = std::nullopt);
void readApyGblocks_v1(apy& a, std::string_view file, bool binary, double tau, bool load_gpy);
// A version-2 file is read as a byte stream whatever binary says.
void readApyGblocks_v2(apy& a, std::string_view file, bool binary, double tau, bool load_gpy);

// ---- Block statistics, diagonal and printouts ----------------------------------

// The five block averages from the five block sums (IEEE results for empty
// groups).
void apy_stat_averages(apy& a);
// diag (allocated anew, nGen) = the diagonal of the blocks in index order.
void apy_diag_g(apy& a);
// The same into the caller's nGen values: Gpp(p,p) for a core animal at
// position p, Gyy(p - nCore) for a young one.
void apy_block_diagonal(const apy& a, std::span<double> diag);
// Every element of Gpp, of Gpy when it is held, and of Gyy times f.
void apy_scale_blocks(apy& a, double f);
// The APY G (or its inverse) as triplets (row, column, value) in index
// numbers, row <= column, column by column: framed records of (int32,
// int32, real64) when binary, else lines in `format`; young-young pairs
// only on the diagonal. verbose > 0 prints the element counts.
void printApyG(const apy& a, std::string_view file, bool binary, std::string_view format,
               std::optional<std::int32_t> verbose = std::nullopt);
// The same triplets (larger index first) block by block: Gpp's lower
// triangle by columns, Gpy by young columns, Gyy.
void printApyG_unsorted(const apy& a, std::string_view file, bool binary, std::string_view format);
// An estimate of the bytes of an ApyGi file of c core and y young animals
// (version 2 or 1); the third argument is not read.
double apy_file_size_estimate(std::int32_t c, std::int32_t y, std::int32_t ignored,
                              std::optional<std::int32_t> version = std::nullopt);
// T(g+1, j) = g - 2 p(j) for g = 0, 1, 2 and T(4, j) = 0; T is 4 x n.
void centred_genotype_table(std::int32_t n, std::span<const double> p, dense::matrix_ref<double> T);
// The counts, the blocks of fewer than 100 animals (Gpp as the symmetric
// matrix of its lower triangle) and the block statistics computed from
// the blocks when all three are allocated.
void print_apy(const apy& a, std::optional<std::string_view> title = std::nullopt);
// diag_Gpp: Gpp reduced to its diagonal; then each allocated block
// multiplied by its weight wtau_* when that is not exactly 1.
void apy_special_scaling(apy& a);

// Prints that the kernel is experimental and how it would be activated,
// and ends the run (exit status 1): no Cholesky form of the APY G is
// provided.
[[noreturn]] void apy_cholesky_kernel(std::int32_t nCore, std::int32_t nYoung, std::span<double> Gpp,
                                      std::span<double> Gpy, std::span<double> Gyy, std::int32_t verbosity = 0);

// ---- APY inverse of a full G --------------------------------------------------
//
// G and Gi are n x n (n >= nCore + nYoung) in index order; only G's lower
// triangle is read. Gi receives the APY inverse: every element but those
// between two different young animals, which keep what the caller put there.
void apy_inverse_dense(dense::matrix_ref<double> Gi, dense::matrix_ref<const double> G, const apy& a,
                       std::int32_t verbose = 0);
// The blocks cut from G (Gpp's lower triangle, Gpy, the young diagonal),
// checked for their extents first.
void apy_extract_blocks(dense::matrix_ref<const double> G, std::int32_t nCore, std::int32_t nYoung,
                        std::span<const std::uint8_t> is_proven, std::span<const std::int32_t> perm,
                        dense::matrix_ref<double> Gpp, dense::matrix_ref<double> Gpy, std::span<double> Gyy,
                        std::int32_t verbose);
// The blocks written back into Gi in index order (Gpp's lower triangle read).
void apy_assemble_inverse(dense::matrix_ref<double> Gi, std::int32_t nCore, std::int32_t nYoung,
                          std::span<const std::int32_t> iperm, dense::matrix_ref<const double> Gpp,
                          dense::matrix_ref<const double> Gpy, std::span<const double> Gyy, std::int32_t verbose);

// ---- Element access and products ------------------------------------------------

// G(i, j) of the block matrix for the indices i and j; stops on blocks whose
// extents do not fit and on indices out of range (apy_g_element also on a
// structure without core or young animals).
double apy_g_element(std::int32_t i, std::int32_t j, const apy& a);
double apy_g_element_blocks(std::int32_t i, std::int32_t j, std::int32_t nCore, std::int32_t nYoung,
                            std::span<const std::uint8_t> is_proven, std::span<const std::int32_t> perm,
                            dense::matrix_ref<const double> Gpp, dense::matrix_ref<const double> Gpy,
                            std::span<const double> Gyy);
// Y = alpha B X + beta Y for the block matrix B (n = nCore + nYoung rows,
// rows in index order, or in position order with permute false); beta 0
// never reads Y.
void apy_times_matrix(double alpha, const apy& a, dense::matrix_ref<const double> X, double beta,
                      dense::matrix_ref<double> Y, bool permute = true);
// The same with the blocks and the order given apart; an empty Gpy leaves
// the block-diagonal matrix [Gpp 0; 0 diag(Gyy)]. No core animal leaves the
// young diagonal alone (no product with a core block).
void apy_blocks_times_matrix(double alpha, std::int32_t nCore, std::int32_t nYoung,
                             std::span<const std::int32_t> iperm, dense::matrix_ref<const double> Gpp,
                             dense::matrix_ref<const double> Gpy, std::span<const double> Gyy,
                             dense::matrix_ref<const double> X, double beta, dense::matrix_ref<double> Y,
                             bool permute = true);
void apy_times_vector(double alpha, const apy& a, std::span<const double> x, double beta, std::span<double> y,
                      bool permute = true);

// ---- The APY block files --------------------------------------------------------
//
// The inverse, shift, scaling and printout of the G held in the three APY
// block files (units connected by the caller for unformatted stream access,
// read-write), one block of min(block_size, nYoung) columns of Gpy in
// memory at a time; a block size below 1 stops.

// The blocks in the files become those of the APY G-inverse (as
// apy_inverse_kernel_v1; mode and value as its method and value).
void apy_inverse_kernel_v1_files(std::int32_t nCore, std::int32_t nYoung, apy_block_units units,
                                 std::int32_t block_size, std::int32_t verbose = 1, std::int32_t mode = 0,
                                 double value = 1.0);
// a added to the diagonal (Gpp and Gyy), b to every element of Gpp and Gpy;
// nothing happens for a = b = 0.
void apy_files_shift(std::int32_t nCore, std::int32_t nYoung, apy_block_units units, std::int32_t block_size,
                     double a, double b, std::int32_t verbose = 1);
// Every stored element g becomes g b + a; nothing happens for a = 0, b = 1.
void apy_files_scale(std::int32_t nCore, std::int32_t nYoung, apy_block_units units, std::int32_t block_size,
                     double a, double b, std::int32_t verbose = 1);
// Gpp, Gyy and Gpy (by blocks, or whole from reading mode 2 on).
void print_apy_files(std::int32_t nCore, std::int32_t nYoung, apy_block_units units, std::int32_t block_size,
                     std::int32_t reading_mode);

}  // namespace tallix::apysub

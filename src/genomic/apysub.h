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
#include <span>
#include <string>

#include "dense/matrix.h"
#include "utilities/indexed_array.h"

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

}  // namespace tallix::apysub

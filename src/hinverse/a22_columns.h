// Dense A22 and its APY blocks computed column by column by Colleau's
// method (Colleau 2002; metafounders after Legarra et al. 2015), in memory
// or into work files.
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

#include <cstdint>
#include <span>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"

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

// The progress line of a builder or a conversion: reads the wall clock
// into now; when more than `interval` seconds passed since `last`, sets
// last = now and prints " Done <count> columns in <s> sec." (count >= 0) or
// " Elapsed<s> sec." (count < 0), s = now - start.
void print_block_progress(double interval, double start, double& last, double& now, std::int32_t count = -1);
void print_conversion_progress(double interval, double start, double& last, double& now, std::int32_t count = -1);

}  // namespace tallix::hinverse

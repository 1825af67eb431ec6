// A22 in the APY layout: beta x A22 of the genotyped animals added into the
// APY blocks of G (Gpp core x core, Gpy core x young, Gyy the young
// diagonal; blocks and positions as the APY structure keeps them), with
// the statistics of A22 by block that the tuning of G compares (sum_A22,
// avg_diag_A22, avg_offd_A22, a22_sum_* and a22_avg_* of the structure).
// Columns of A22 are Colleau products (Colleau 2002) over the reduced
// pedigree of the genotyped animals, or over a sub-pedigree with
// metafounders; they run in parallel, each column the result of one
// product and each sum added column by column in order, so the blocks and
// the statistics do not depend on the number of threads. beta 0 leaves the
// blocks untouched. Gpy may be left unallocated (its block then receives
// nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "apy/apysub.h"
#include "pedigree/metafounders.h"
#include "pedigree/pedigreesub.h"
#include "relationship/a22matrix.h"

namespace tallix::a22matrix {

// What the builders take from the genomic options: the message level
// (notes at 1, traces above 150), the extraction of the reduced pedigree (4
// parents first, any other value pedigree order) and, when given, the file
// the members' inbreeding is read from.
struct apy_a22_settings {
    std::int32_t msg = 0;
    std::int32_t whichA22 = 3;
    std::optional<std::string> external_inbreeding;
};

// Every column of A22 (one product per genotyped animal): Gpp in both
// triangles, Gpy, Gyy, and all statistics. The earlier forms:
// CREATEA22COLLEAU2_APY2 gives the same blocks and statistics;
// CREATEA22COLLEAU2_APY stores only sum_A22, avg_diag_A22 and avg_offd_A22.
void CREATEA22COLLEAU2_APY1(apysub::apy& a, double beta, const apy_a22_settings& settings);
void CREATEA22COLLEAU2_APY2(apysub::apy& a, double beta, const apy_a22_settings& settings);
void CREATEA22COLLEAU2_APY(apysub::apy& a, double beta, const apy_a22_settings& settings);
// The same over the sub-pedigree sp (newGenID, rped, rf) with the
// metafounders related by mf's gamma.
void CREATEA22COLLEAU2_APY1MF(const metafounders::metafounders_info& mf, const pedigreesub::subp& sp,
                              apysub::apy& a, double beta, const apy_a22_settings& settings);

// The core columns only (nCore products): the lower triangle of Gpp row by
// row and Gpy, Gyy from 1 + F, the young block's sum from one product with
// its indicator. createA22Colleau2_block_APY extracts its own reduced
// pedigree; CREATEA22COLLEAU2_BLOCK_APY2 takes the one OBTAINVALUES_APY
// filled and stores no statistics; CREATEA22COLLEAU2_BLOCK_APYMF works over
// the metafounder sub-pedigree.
void createA22Colleau2_block_APY(apysub::apy& a, double beta, const apy_a22_settings& settings);
void CREATEA22COLLEAU2_BLOCK_APY2(apysub::apy& a, double beta, const redped& rp);
void CREATEA22COLLEAU2_BLOCK_APYMF(const metafounders::metafounders_info& mf, const pedigreesub::subp& sp,
                                   apysub::apy& a, double beta, const apy_a22_settings& settings);

// The statistics alone from three products with the indicators of the
// core, the young and all genotyped animals; rp receives the reduced
// pedigree with its inbreeding. The blocks are not touched.
void OBTAINVALUES_APY(apysub::apy& a, redped& rp, const apy_a22_settings& settings);

}  // namespace tallix::a22matrix

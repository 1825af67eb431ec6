// The groups of each random effect for the genomic set-up: metafounders
// (random type 14) with their Gamma matrix, and unknown parent groups with a
// Sigma matrix (types 4 and 5 under the option A22star). A calling program
// runs `DEFAULTS_AND_CHECKS_MF` once, after `read_genomic_options` (which
// resets the options this set-up changes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pedigree/metafounders.h"
#include "pedigree/pedigreesub.h"

namespace tallix::genomic {

// Module state of the groups, one record of each kind per random effect.
struct genomic_metafounders {
    std::vector<metafounders::metafounders_info> mfinfo;
    std::vector<pedigreesub::subp> effect_subp;  // sub-pedigrees, left in their start state here
    bool metafounders_on = false;                // an effect with metafounders was set up
    bool mf_flag = true;                         // handed to every metafounder set-up
};
genomic_metafounders& genomic_mf();
// Back to the start state (tests).
void reset_genomic_metafounders();

// The optional arguments of `DEFAULTS_AND_CHECKS_MF`.
struct mf_setup_options {
    // Genetic covariance matrix of each effect, dims x dims x neff, column
    // by column; the leading (traits x ncorr(i)) block of effect i is divided
    // by its scale factor k. Empty: none.
    std::span<double> covariances{};
    std::int32_t dims = 0;
    std::optional<std::int32_t> verbose{};  // 1 when absent; above 0 prints the effects and matrices
    std::optional<bool> mf_flag{};          // replaces `mf_flag` for this and later calls
    std::string_view mf_text{};             // handed to the metafounder set-up (its output file)
};

// For effects 1..neff (index i - 1 of each span): type 14 sets up
// metafounders from the pedigree file and the Gamma file (blank: the
// pedigree name + "_gamma"), switches G to allele frequencies 0.5 without
// tuning and scales the covariances by k; types 4 and 5 under A22star set up
// the groups with their Sigma file (blank: the pedigree name + "_sigma",
// the identity when that file does not exist). A failed metafounder or
// A22star set-up stops.
void DEFAULTS_AND_CHECKS_MF(std::int32_t neff, std::span<const std::int32_t> type_code,
                            std::span<const std::int32_t> ncorr, std::span<const std::string> ped_file,
                            std::span<std::string> mf_file, std::span<const std::string> file_format,
                            const mf_setup_options& options = {});

}  // namespace tallix::genomic

// Metafounders and unknown parent groups of one random animal effect: the
// set-up of their relationship matrix (Gamma for metafounders, Sigma for
// unknown parent groups), its generalised inverse, the inbreeding of every
// animal and group, the scale factor k and the Mendelian-sampling variances,
// kept in one `metafounders_info` record per effect.
//
// Numbering (as in pedigreesub.h): real animals are 1..nreal; a parent code
// nreal + g is group g (g = 1..nmf); 0 is an unknown parent. Vectors indexed
// by a code hold entry 0: F[i] is the inbreeding of code i, F[0] that of the
// unknown parent; D[i] is the Mendelian-sampling variance of animal i, D[0]
// unused. Gamma is column-major and 0-based: gamma(g-1, h-1) relates groups
// g and h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"

namespace tallix::metafounders {

// The groups of one random effect. A record counts as set up once nmf or
// nreal is nonzero. Empty arrays are "not allocated".
struct metafounders_info {
    std::int32_t nmf = 0;            // groups (metafounders or unknown parent groups)
    std::int32_t nreal = 0;          // real animals; set at the end of a successful set-up
    double scale_k = 1.0;            // k: relationships scaled by 1/k (metafounders)
    dense::matrix<double> gamma;     // nmf x nmf: Gamma (metafounders) or Sigma (groups), symmetric
    dense::matrix<double> gammainv;  // nmf x nmf: generalised inverse of gamma after its repair
    std::vector<double> F;           // entries 0..nreal+nmf; F[0] = 0, the unknown parent
    std::vector<double> D;           // entries 0..nreal; D[0] unused
    bool compute_k = true;           // setup_metafounders computes scale_k (else keeps it)
    bool mf = true;                  // false for unknown parent groups (setup_a22star)
};

// Optional arguments of the two set-ups.
struct setup_options {
    // Handed to compute_inbreeding as its newid output (nreal + 1 entries); empty: none.
    std::span<std::int32_t> newid{};
    // Form of the Gamma or Sigma file: "matrix" in its first six characters
    // reads rows of the matrix, anything else lines (i, j, value).
    std::string_view format = "list";
    std::int32_t verbosity = 0;
    // Read the Gamma or Sigma file. A value given is kept by the routine for
    // its later calls that give none (true at the start of the process).
    std::optional<bool> read{};
    // Stored into the record's compute_k (setup_a22star: false when absent).
    std::optional<bool> compute_k{};
};

// Status values of the set-ups (what the call got to).
inline constexpr std::int32_t setup_done = 0;
inline constexpr std::int32_t setup_no_groups = 1;     // no code above the highest animal
inline constexpr std::int32_t setup_matrix_error = 2;  // the Gamma or Sigma file was rejected
inline constexpr std::int32_t setup_inbreeding_error = 3;
inline constexpr std::int32_t setup_file_missing = -2;  // the Gamma or Sigma file cannot be opened

// Metafounders: reads the pedigree file (lines animal, sire, dam; codes above
// the highest animal are metafounders) and the Gamma file, repairs Gamma when
// it is not positive definite, inverts it, computes the inbreeding with Gamma
// (written to output_file when one is named), k (when compute_k) and D.
// Animals with an unknown parent are counted and reported on one warning
// line. A pedigree file that cannot be opened or holds a code that is not a
// pedigree code stops.
void setup_metafounders(std::string_view pedfile, std::string_view gammafile, metafounders_info& info,
                        std::int32_t& status, const setup_options& options = {}, std::string_view output_file = {});

// Unknown parent groups with a covariance matrix Sigma (the A22star form):
// Sigma from its file, or the identity when the file is not read; the
// animals' inbreeding computed without Sigma, or read from inbreeding_file;
// a group's own F is Sigma(g,g) - 1 unless the file gives it. D stays 0.
void setup_a22star(std::string_view pedfile, std::string_view sigmafile, metafounders_info& info, std::int32_t& status,
                   std::optional<std::string_view> inbreeding_file = std::nullopt, const setup_options& options = {});

// The lowest unit from 10 to 9999 that is not open, 0 when all are.
std::int32_t ped_free_unit();

// Fills gamma (nmf x nmf, nmf = its rows; set to 0 first) from the open Gamma
// or Sigma file on unit, rewound first. code: -1 nmf <= 0; 0 success; 1 a
// subscript outside 1..nmf (returns at once); 2 a value beyond +-2 (kept);
// 3 a pair given two different nonzero values (the later kept); 4 fewer
// than nmf matrix rows.
void read_gamma(int unit, std::string_view format, dense::matrix_ref<double> gamma, std::int32_t& code);

// Checks the open Gamma or Sigma file on unit against nmf groups before
// anything is sized for them, and leaves it rewound: 0 when it may hold
// them; 1 a list-form subscript outside 1..nmf; 4 a list form whose largest
// subscript is below nmf (the last group has no element), or a matrix form
// with fewer than nmf non-blank lines. Codes 1 and 4 print as read_gamma
// prints them.
std::int32_t check_gamma_file_order(int unit, std::string_view format, std::int32_t nmf);

// k = 1 + mean diagonal / 2 - mean element of the n x n matrix Gamma.
double scale_k_from_gamma(dense::matrix_ref<const double> gamma);

// D[i] = 0.5 - 0.25 (F[sire] + F[dam]) for i = 1..n, F indexed by code (an
// unknown parent reads F[0], a group its entry). ped and D: n + 1 entries.
void mendelian_variances(pedigreesub::pedigree_ref ped, std::int32_t n, std::span<const double> F, std::span<double> D);

// F (entries 0..ncodes) from a file of lines (code, value): F = 0 for
// animals not listed, Sigma(g,g) - 1 for groups not listed (group g is code
// nreal + g). status: 0 read; -1 the file cannot be opened; -2 a code
// outside 1..ncodes; 3 a value outside 0..1.
void read_inbreeding_file(std::string_view file, std::int32_t nreal, std::int32_t ncodes,
                          dense::matrix_ref<const double> sigma, std::span<double> F, std::int32_t& status);

// Tests: the read flags of both set-ups back to true.
void reset_setup_state();

}  // namespace tallix::metafounders

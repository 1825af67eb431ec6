// The metafounder pedigree module: inbreeding with metafounders for a
// pedigree in which every metafounder has a line of its own (both parents 0)
// and every other animal, a real individual, has both parents known.
//
// The caller sets the inputs (set_mf_inputs: the unit of the open pedigree
// file, the Gamma file and two switches) and runs mf_pedigree_inbreeding,
// or the single steps. The module reads the pedigree (IDs 1..N without
// holes), renumbers it parents first with the metafounders first (positions
// 1..nmf), reads Gamma by the metafounders' pedigree IDs, computes the scale
// factor k, the inbreeding of every animal by Meuwissen and Luo (1992)
// extended to metafounders, and the Mendelian-sampling variances. Its state
// lives for the process; reset_mf_pedigree_state starts it again (tests).
//
// Arrays indexed by an ID or a position hold entry 0, unused: entry i is ID
// (or position) i. Gamma is column-major and 0-based by new position:
// mf_gamma(p-1, q-1) relates the metafounders at positions p and q.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"

namespace tallix::mf_pedigree {

// One pedigree line; row ID of mf_ped holds the line of that ID.
struct mf_ped_line {
    std::int32_t animal = 0;  // 0 for a row that no line filled
    std::int32_t sire = 0;
    std::int32_t dam = 0;
    std::int32_t metafounder = 0;  // 1 metafounder, 0 real individual
};

// The module's state. The first four fields are the caller's inputs.
struct mf_pedigree_state {
    std::int32_t mf_ped_unit = 0;        // unit of the open pedigree file
    std::string mf_gamma_file;           // name of the Gamma file (250 characters)
    bool mf_gamma_matrix_form = false;   // Gamma by rows of the matrix (else lines i, j, value)
    bool mf_use_metafounders = true;     // compute k from Gamma (else k = 1)
    std::int32_t mf_nanim = 0;           // pedigree lines, metafounders included (= highest ID)
    std::int32_t mf_nmf = 0;             // metafounders
    std::int32_t mf_nreal = 0;           // real individuals
    double mf_k = 0.0;                   // scale factor k
    std::vector<mf_ped_line> mf_ped;     // entries 0..mf_nanim, by ID
    std::vector<std::int32_t> mf_order;  // [position] -> ID, entries 0..mf_nanim
    std::vector<std::int32_t> mf_newid;  // [ID] -> position
    std::vector<std::int32_t> posinped;  // [ID] -> row of mf_ped, -1 for none
    dense::matrix<double> mf_gamma;      // mf_nmf x mf_nmf, by new position
    dense::matrix<double> mf_gammainv;   // its generalised inverse (formed when mf_nmf < 10, else 0)
    std::vector<double> mf_F;            // inbreeding, entries 0..mf_nanim; -5.0: not computed
    std::vector<double> mf_D;            // Mendelian-sampling variances by ID (metafounders 0)
    std::int32_t mf_counter = 0;         // last position handed out by the parents-first numbering
};

// The state as it stands.
const mf_pedigree_state& mf_state();
// Sets the caller's inputs.
void set_mf_inputs(std::int32_t ped_unit, std::string_view gamma_file, bool gamma_matrix_form = false,
                   bool use_metafounders = true);
// Tests: everything back to its start.
void reset_mf_pedigree_state();

// ---- Pedigree, renumbering and Gamma -----------------------------------------

// The highest ID of the lines (ID, sire, dam) on the unit, rewound before and
// after; stops when the number of lines differs from it (a hole).
std::int32_t count_pedigree_lines(int unit);
// Reads mf_ped from mf_ped_unit and sets mf_nanim, mf_nmf, mf_nreal. Lines
// with an unknown parent are counted and reported on one warning line; a
// line with exactly one parent 0, or a code below 0 (an ID below 1), stops.
void read_mf_pedigree();
bool is_metafounder(std::int32_t id);
// posinped from mf_ped, and the row of an ID (an ID without a row stops).
void build_posinped();
std::int32_t find_in_posinped(std::int32_t id);
// order (mf_nanim + 1 entries) receives the ID at each new position:
// metafounders first in increasing ID, then every animal after its parents
// (sire line, dam line, animal). An animal left unnumbered (a loop) stops.
void RenumParenFirst(std::span<std::int32_t> order);
// mf_gamma (and mf_gammainv when mf_nmf < 10) from mf_gamma_file, repaired
// when not positive definite. Needs the renumbering (mf_newid, mf_order).
// Identifiers that are not metafounders or values outside -1..1 stop.
void read_gamma_coefficients();
// mf_k = 1 + mean diagonal / 2 - mean element of mf_gamma (1 without metafounders).
void mf_k_factor();

// ---- Inbreeding ---------------------------------------------------------------

// The whole module: read_mf_pedigree, mf_renumber_and_inbreeding,
// compute_mf_mendelian.
void mf_pedigree_inbreeding();
// Renumbers, reads Gamma, sets mf_k and computes mf_F by pedigree ID.
void mf_renumber_and_inbreeding();
// mf_F by new position from the renumbered parents (mf_nanim + 1 entries
// each, by position); a real individual with a parent 0 stops.
void mf_inbreeding_ml(std::span<const std::int32_t> sire, std::span<const std::int32_t> dam);
void init_mf_inbreeding();
void init_mf_mendelian();
// mf_D by ID from mf_F; stops when mf_F is missing or not computed.
void compute_mf_mendelian();
// Processor time of the process, seconds.
float mf_cpu_time();

}  // namespace tallix::mf_pedigree

// Pedigrees and inbreeding: sub-pedigrees of listed animals, generations and
// parents-first renumberings, inbreeding coefficients by every method the
// driver `compute_inbreeding` offers (with metafounders where a Gamma matrix
// is given), the recursive and tabular relationships, and small readers of
// pedigree and inbreeding text files. The module's own tools that no other
// module calls (the key sorts, Tier's pair store, the doubling of paired
// arrays, the tolerance Cholesky factor) are in pedigreesub_detail.h.
//
// Numbering (docs/pedigree.md says more):
// - Animals are numbered 1..n. A parent code is 0 for an unknown parent, 1..n
//   for an animal, and n+j for unknown-parent group or metafounder j.
// - A pedigree is one `parents` pair per code: ped[i] holds the sire and dam
//   of animal i, i = 1..n; ped[0] is present and unused (keep it (0, 0)).
// - Every array indexed by an animal number, a code or a 1-based position
//   holds entry 0: entry i is number i. Entry 0 is unused unless a routine
//   gives it a meaning (the unknown parent in an inbreeding vector F, whose
//   entries are F[0..n], F[n+j] for group j).
// - Lists are the exception: the animal list `ids` of a sub-pedigree and the
//   arrays parallel to it (`newGenID`) are plain arrays, entry k-1 holding the
//   k-th listed animal.
// - Inbreeding methods work on pedigrees numbered parents first (every known
//   parent below its progeny); the driver renumbers any pedigree and returns
//   results in the caller's numbering. Its metafounder methods take the
//   metafounders as entries 1..nmf ahead of the animals (nmf+1..nmf+n).
// - Gamma (nmf x nmf) is a dense column-major matrix; Gamma(j-1, k-1) is the
//   relationship of metafounders j and k.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "utilities/stopwatch.h"

namespace tallix::pedigreesub {

// Sire and dam of one animal.
struct parents {
    std::int32_t sire = 0;
    std::int32_t dam = 0;
    friend bool operator==(const parents&, const parents&) = default;
};
using pedigree_ref = std::span<const parents>;  // entries 0..n, [0] unused
using pedigree_mut = std::span<parents>;
using gamma_ref = dense::matrix_ref<const double>;  // empty: no metafounders

// ---- Sub-pedigrees -----------------------------------------------------------

// The listed animals and all their ancestors, renumbered 1..nsub parents
// first, with maps between the numberings and the list.
struct subp {
    std::int32_t ngen = 0;               // entries of the animal list
    std::int32_t nped = 0;               // animals of the source pedigree
    std::int32_t nextra = 0;             // group codes carried along (largest code - nped, at least 0)
    pedigree_ref ped;                    // the caller's pedigree, nped + 1 entries (not owned)
    std::span<const std::int32_t> ids;   // the caller's list of old IDs, ngen entries (not owned)
    std::int32_t nsub = 0;               // animals in the sub-pedigree
    std::vector<std::int32_t> iperm;     // [old ID] -> new ID, 0 outside; nped + 1 entries
    std::vector<std::int32_t> newGenID;  // [k-1] -> new ID of the k-th listed animal, 0 for none
    std::vector<parents> rped;           // [new ID] -> parents in new IDs; group j is nsub + j; nsub + 1 entries
    std::vector<std::int32_t>
        ped2gen;             // [new ID] -> list position; others ngen+1, ngen+2, ...; nsub + nextra + 1 entries
    std::vector<double> rf;  // [new ID] -> inbreeding; rf[0] = 0; rf[nsub+j] group j; nsub + nextra + 1 entries
};

// Builds the sub-pedigree of the listed animals with inbreeding copied from
// F (F[0..nped], and F[nped+j] for group j when groups are kept). A listed ID
// of 0 or below (an animal that is not in the pedigree) is passed over; an ID
// above nped stops. drop_upg turns group parents into unknown ones; keep_all
// adds every other animal after the listed ones and their ancestors;
// verbose >= 3 prints the record. A loop in the ancestry stops.
void extract_subp(std::span<const std::int32_t> ids, pedigree_ref ped, std::span<const double> F, subp& sp,
                  bool drop_upg = false, bool keep_all = false, std::int32_t verbose = 0);
// The same without inbreeding (rf all 0.0) and without keep_all.
void extract_subp_noinb(std::span<const std::int32_t> ids, pedigree_ref ped, subp& sp, bool drop_upg = false,
                        std::int32_t verbose = 0);
// Releases the owned arrays, clears the views and the counts.
void free_subp(subp& sp);
// New IDs of the members (newid, nped + 1 entries, out): the list in order,
// each after its unnumbered ancestors; with keep_all then every other animal.
void mark_subp_ancestors(std::span<const std::int32_t> ids, pedigree_ref ped, std::span<std::int32_t> newid,
                         bool keep_all);
// Gives animal a its number after its not yet numbered ancestors (sire line,
// then dam line, then a); codes outside 1..nped are not followed; counter is
// the last number given. Returns 0, or on a pedigree loop the animal met
// again while its own visit was open (the animals of the open path are then
// left unnumbered).
std::int32_t number_ancestors_first(std::int32_t a, pedigree_ref ped, std::int32_t nped, std::span<std::int32_t> newid,
                                    std::int32_t& counter);
// Fills newGenID (ngen entries), rped (nsub + 1) and ped2gen (nsub + nextra +
// 1) from a finished iperm (nped + 1). Listed IDs outside 1..nped are passed over.
void fill_subp(std::span<const std::int32_t> ids, pedigree_ref ped, std::span<const std::int32_t> iperm,
               std::span<std::int32_t> newGenID, std::span<parents> rped, std::span<std::int32_t> ped2gen);
// dist[c] (by old ID, in/out, negative = not reached) receives the smallest
// number of generations between a and each ancestor within maxdepth.
void mark_ancestor_depths(std::int32_t a, pedigree_ref ped, std::int32_t depth, std::int32_t maxdepth,
                          std::span<std::int32_t> dist);

// ---- Generations, renumberings and the module stopwatch ---------------------

// Progeny of animal i: list[ptr[i] .. ptr[i+1]-1] in increasing progeny ID
// (1-based positions). ptr: n + 2 entries; list: 2n + 1 entries.
void build_progeny_index(std::int32_t n, pedigree_ref ped, std::span<std::int32_t> ptr, std::span<std::int32_t> list);
// Generation numbers gen[1..n] (-1 when never reached); stall = the round in
// which the sort stopped making progress (a loop), else 0; placed, when
// given, receives the placed flags of codes 0..n.
void sort_by_generation(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> ptr,
                        std::span<const std::int32_t> list, std::span<std::int32_t> gen, std::int32_t& stall,
                        std::vector<bool>* placed = nullptr);
// Parents-first new IDs newid[1..n] (0 for an animal not numbered); count =
// the number of animals numbered.
void renumber_by_generation(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> gen,
                            std::span<std::int32_t> newid, std::int32_t& count);
void renumber_within_family(std::int32_t n, pedigree_ref ped, std::span<std::int32_t> newid, std::int32_t& count);
void renumber_within_family_lap(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> gen,
                                std::span<std::int32_t> newid, std::int32_t& count);
// renped[newid[i]] = parents of i in new IDs; codes outside 1..n become 0.
// renped: n + 1 entries.
void apply_renumbering(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped, pedigree_mut renped);
// Metafounders first: renped[j] = (0, 0) for j = 1..nmf and renped[nmf +
// newid[i]] = parents of i, code c in 1..n becoming nmf + newid[c] and a
// code n+j becoming j. renped: n + nmf + 1 entries.
void apply_renumbering_mf(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped, pedigree_mut renped,
                          std::int32_t nmf);
// The module's stopwatch: a label starting "sta" or "beg" restarts it, any
// other label reads the seconds since the last restart.
void ped_stopwatch_start(std::string_view label);
void ped_stopwatch(std::string_view label, double* elapsed = nullptr);
// Tests: the module state back to its start (stopwatch never started,
// reading `clock`; no allocation failures injected).
void reset_pedigree_state(utilities::named_stopwatch::clock_fn clock = nullptr);

// ---- Further renumberings -----------------------------------------------------

// Generation by generation from the latest down, each animal numbered right
// after its unnumbered ancestors.
void renumber_within_family_by_generation(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> gen,
                                          std::span<std::int32_t> newid, std::int32_t& count);
// number_ancestors_first without the range test: every code must be 0 or an
// animal (another code, or a loop, stops). Always true.
bool number_ancestors_unchecked(std::int32_t a, pedigree_ref ped, std::span<std::int32_t> newid, std::int32_t& count);
// renped (n + extra + 1 entries): parents in new IDs, codes outside 1..n kept.
void apply_renumbering_keep_groups(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped,
                                   pedigree_mut renped, std::int32_t extra);
// sire and dam (n + 1 entries each) of apply_renumbering as two vectors.
void apply_renumbering_split(std::int32_t n, std::span<const std::int32_t> newid, pedigree_ref ped,
                             std::span<std::int32_t> sire, std::span<std::int32_t> dam);

// ---- The inbreeding driver ---------------------------------------------------

// Optional arguments of compute_inbreeding. An empty output span is "not
// given"; every given one needs the entries stated.
struct inbreeding_options {
    std::int32_t method = 1;        // 1 ML, 2 modified ML, 3 modified Colleau, 4 recursive, 5 Tier,
                                    // 6 hybrid parallel, 7 recursive with self-breeding; others 1
    std::int32_t verbose = 0;       // > 0: progress lines
    std::int32_t renumbering = 3;   // 3 within family with lap, 2 within family, others by generation
    std::span<std::int32_t> gen;    // out: generation of each animal (n + 1 entries)
    pedigree_mut renumbered;        // out: the pedigree handed to the method (n + nmf + 1 entries)
    std::span<std::int32_t> newid;  // out: new ID of each animal (n + 1 entries)
    std::optional<std::span<const std::int32_t>> groups;  // unknown parent groups: not supported, stops
    gamma_ref Gamma;                                      // relationships among nmf metafounders (codes n+1..n+nmf)
    std::int32_t threads = 0;                             // method 6; below 1: the default team
    std::int32_t threshold = 0;                           // method 6: generations up to it by recursion
    std::span<const std::int32_t> selfgen;                // in, method 7: self-breeding generations (n + 1 entries)
    std::span<double> parent_relationship;                // out, method 7 without Gamma (n + 1 entries)
};
// Status codes of the driver.
// A pedigree loop: the generation sort stalled or left animals unplaced.
inline constexpr std::int32_t info_inbreeding_loop = 1;
inline constexpr std::int32_t info_inbreeding_unnumbered = 2;  // the renumbering left animals out
inline constexpr std::int32_t info_inbreeding_method = 3;      // the method failed
inline constexpr std::int32_t info_subp_not_allocated = -255;

// Inbreeding of every animal of ped (any numbering) into F[1..n], and
// F[n+j] = Gamma(j,j) - 1 for metafounder j when F reaches n + nmf. F[0] is
// never written. info 0 on success, else one of the codes above.
void compute_inbreeding(pedigree_ref ped, std::span<double> F, std::int32_t& info,
                        const inbreeding_options& options = {});
// compute_inbreeding on rped into rf; info -255 when they are not allocated.
void compute_subp_inbreeding(subp& sp, std::int32_t& info, std::int32_t method = 1, std::int32_t verbose = 0,
                             std::int32_t renumbering = 3, gamma_ref Gamma = {});
// The whole pedigree as a sub-pedigree: rped the driver's renumbered pedigree,
// iperm its new IDs, rf the inbreeding by new ID. A failed inbreeding stops.
void extract_subp_whole(pedigree_ref ped, subp& sp, std::int32_t verbose = 0);

// ---- Inbreeding methods (pedigrees numbered parents first) --------------------
// Common arguments: n animals; ped with entries 0..n (0..nmf+n with
// metafounders ahead); F out, entries 0..n (0..nmf+n); status out, 0 on success.
// Methods 1 and 6 and the metafounder walks store every column with its
// larger parent code as sire (in place).

// Meuwissen and Luo (1992). F[0] = 0 on return.
void inbreeding_ml(std::int32_t n, pedigree_mut ped, std::span<double> F, std::int32_t& status);
// Method 7: F = 1 - (1 - r/2)·0.5^g with r the relationship of the parents
// under self-breeding and g = selfgen[i]; aux[i] = r for animals with both
// parents known. Progress line every 100000 animals.
void inbreeding_recursive_self(std::int32_t n, pedigree_ref ped, std::span<double> F,
                               std::span<const std::int32_t> selfgen, std::span<double> aux, std::int32_t& status);
double relationship_self(std::int32_t a, std::int32_t b, pedigree_ref ped, std::span<const std::int32_t> selfgen);

// Method 6 (threads < 1: the default team; generations up to threshold by
// the recursion, later ones by parallel ancestor walks).
void HYBRID_INBREEDING_SOLVER_STANDARD(std::int32_t n, pedigree_mut ped, std::span<const std::int32_t> gen,
                                       std::span<double> F, std::int32_t& status, std::int32_t verbose = 0,
                                       std::int32_t threads = 0, std::int32_t threshold = 8);
// One ancestor walk: F[i], storing D[i]. Needs columns larger parent first,
// F and D final for the ancestors, F[0] = -1, link and x zero (left zero).
double ml_inbreeding_one(std::int32_t i, pedigree_ref ped, std::span<const double> F, std::span<std::int32_t> link,
                         std::span<double> x, std::span<double> D);

// Method 5, Tier (1990): the needed relationships in linked lists of pairs.
// status 1 when an allocation fails or the pairs outgrow 32-bit tables.
void inbreeding_tier(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status,
                     std::int32_t verbose = 0);
// Tier's pair store for a pedigree whose animals with an unknown parent take
// their diagonal from their group's mean inbreeding (grp[1..n]), in rounds
// until the mean change is below 1e-8 or 100 rounds have run.
void inbreeding_tier_groups_iterative(std::int32_t n, pedigree_ref ped, std::span<const std::int32_t> grp,
                                      std::span<double> F, std::int32_t& status, std::int32_t verbose = 0);

// The tabular recursion: a(a, b), codes <= 0 unknown; with metafounders
// codes n+1..n+nmf (n = ped.size() - 1). Codes past the last animal or
// metafounder are unknown too.
double recursive_relationship(std::int32_t a, std::int32_t b, pedigree_ref ped);
double recursive_relationship_mf(std::int32_t a, std::int32_t b, pedigree_ref ped, gamma_ref Gamma);
// Metafounders as entries 1..nmf ahead of the animals.
double recursive_relationship_mf_first(std::int32_t a, std::int32_t b, pedigree_ref ped, std::int32_t nmf,
                                       gamma_ref Gamma);
// Method 4: F = a(sire, dam) / 2. Progress line every 100000 animals.
void inbreeding_recursive(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status);
// The same loop with metafounders after the animals when Gamma is given.
void inbreeding_recursive_mf(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status,
                             gamma_ref Gamma = {});
// The dense A of ped (n = ped.size() - 1) into A (N x N, N >= n, or n + nmf
// with Gamma, where every parent must be an animal or a metafounder).
void tabular_relationship_matrix(pedigree_ref ped, dense::matrix_ref<double> A, gamma_ref Gamma = {});
// 1000 / D(a) and 1 / D(a), rounded, D the Mendelian sampling factor of a.
std::int32_t inverse_sampling_code(std::int32_t a, std::int32_t n, pedigree_ref ped, std::span<const double> F);
double inverse_sampling_factor(std::int32_t a, std::int32_t n, pedigree_ref ped, std::span<const double> F);

// Method 3, modified Colleau (Sargolzaei et al. 2005). F[0] = 0 on return.
void inbreeding_colleau_modified(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status);
// Method 2, modified Meuwissen and Luo (Sargolzaei and Iwaisaki 2004); its
// generation counters hold at least maxgen generations and grow to the
// deepest animal. F[0] = -1 on return.
void inbreeding_ml_modified(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status,
                            std::int32_t maxgen = 200);

// Metafounders (entries 1..nmf, nmf = rows of Gamma): F[j] = Gamma(j,j) - 1,
// the walks add x'·Gamma·x over the metafounders' path coefficients.
void inbreeding_ml_mf(std::int32_t n, pedigree_mut ped, std::span<double> F, gamma_ref Gamma, std::int32_t& status);
void HYBRID_INBREEDING_SOLVER_METAFOUNDERS(std::int32_t n, pedigree_mut ped, std::span<const std::int32_t> gen,
                                           std::span<double> F, gamma_ref Gamma, std::int32_t& status,
                                           std::int32_t verbose = 0, std::int32_t threads = 0,
                                           std::int32_t threshold = 8);
// One walk with metafounders; L the lower Cholesky factor of Gamma.
double ml_inbreeding_one_mf(std::int32_t i, pedigree_ref ped, std::span<const double> F, std::int32_t nmf,
                            dense::matrix_ref<const double> L, std::span<std::int32_t> link, std::span<double> x,
                            std::span<double> D);

// ---- Pedigree and inbreeding text files (an open unit, rewound before and after) ----

// Largest animal number and largest code of the lines (animal, sire, dam).
void scan_pedigree_ids(int unit, std::int32_t& maxanimal, std::int32_t& maxcode);
// ped[animal] = (sire, dam) for every line whose animal lies in 1..ped.size()-1.
void read_pedigree_parents(int unit, pedigree_mut ped);
// Lines (animal, value) into F[map[animal]] (F[animal] without a map). status:
// 0 all read, 1 index outside F, 2 value outside 0..1, 3 animal outside the map.
void read_inbreeding_values(int unit, std::span<double> F, std::int32_t& status,
                            std::optional<std::span<const std::int32_t>> map = std::nullopt);
// The same into rf through iperm (when allocated); a line of an animal
// outside the sub-pedigree is passed over.
void read_subp_inbreeding(int unit, subp& sp, std::int32_t& status);

}  // namespace tallix::pedigreesub

// The deregression program NORDEVA: reads the model, its options, the
// renumbered pedigree and the solutions of a previous evaluation, and writes
// deregressed proofs with their reliabilities and weights to "nordeva".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/zeroed_array.h"
#include "utilities/indexed_array.h"

namespace tallix::app {

inline constexpr std::size_t identity_length = 16;
inline constexpr std::size_t banner_length = 48;
inline constexpr int solutions_unit = 30;
inline constexpr int output_unit = 777;

// The program's working data, held for the whole run.
struct run_state {
    // Identity, 16 characters each, and the banner (48 characters).
    std::string program_name;
    std::string program_version;
    std::string program_date;
    std::string banner;

    // Settings from the OPTION lines.
    double c_val = 0.5;
    bool has_maternal = false;
    std::int32_t maternal_effect = 0;
    std::string sol_type = "sol_se";
    double acc_type = 1.0;

    // Arrays allocated after the model is read. sol, sol_acc and
    // sol_present hold one entry per trait, effect and level (ntrait x sum
    // of nlev), 0-based; sol_present marks the entries a solution line
    // filled. Their memory follows the solutions read, not the levels declared.
    utilities::array2<double> h2;  // (ntrait, neff)
    zeroed_array<double> sol;
    zeroed_array<double> sol_acc;
    zeroed_array<std::uint8_t> sol_present;
    // ntrait x (levels of the effects before e), e = 1..neff ([0] unused).
    std::vector<std::int64_t> solution_pos;
    std::int32_t animal_effect = 0;
};
run_state& nordeva_state();
// Back to the state at process start, including the constant c kept by
// deregress_proof (tests).
void reset_nordeva_state();

// The program: the one entry, called once.
void nordeva_main();

// Steps of the main program.
void print_program_banner(std::string_view name, std::string_view version,
                          std::optional<std::string_view> date = std::nullopt);
void allocate_run_arrays();
void read_program_options();
// First effect of an animal type (add_animal, add_an_upg, add_an_upgi,
// add_sire), 0 when none; reports effects of unimplemented random types.
std::int32_t find_animal_effect();
// Reads the animal effect's renumbered pedigree from unit 50 + the animal
// effect; its animals must be levels of every effect of the animal effect's
// group, its unknown-parent groups need not be.
void read_animal_pedigree();
void compute_heritabilities();
void write_deregressed_proofs();

// Solution files: "solutions" (trt eff lev sol se) and "sol_and_acc"
// (trt eff lev sol acc [sol2 acc2]).
void read_solutions();
void read_sol_and_acc();
// 0-based position of the solution of trait t, effect e and level l.
std::int64_t solution_index(std::int32_t t, std::int32_t e, std::int64_t l);
// Proofs and reliabilities of the animal of pedigree row a, its sire and
// its dam, for trait t and the (k+1)-th effect of the group that begins at
// effect e. Unknown parents and positions without a solution give 0.
void reliability_from_solution(std::int32_t e, std::int32_t k, std::int32_t t, std::int64_t a,
                               std::span<double, 3> ebv, std::span<double, 3> rel);

// Deregression of one proof with a parent average (Garrick, Taylor and
// Fernando 2009). ebv: proofs of animal, sire, dam; rel: their
// reliabilities, rel[0] raised to the parent-average reliability when that
// is higher; h2: heritability. Outputs the deregressed proof dp and, when
// asked, its reliability and the weight (formed with the constant c, kept
// from the last call that gave it). print shows the intermediate values.
void deregress_proof(std::span<const double, 3> ebv, std::span<double, 3> rel, double h2, double& dp,
                     double* reldp = nullptr, double* weight = nullptr, std::optional<double> c = std::nullopt,
                     bool print = false);
// The constant c kept by deregress_proof (0 at start).
double deregress_c_stored();
void reset_deregress_c();

}  // namespace tallix::app

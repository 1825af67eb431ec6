// The model description that the parameter file gives, and its reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/indexed_array.h"

namespace tallix::model {

// Largest order of the (co)variance matrix of a random group.
inline constexpr std::int32_t maxcorr = 70;
inline constexpr std::size_t file_name_length = 250;
inline constexpr std::size_t aux_label_length = 10;
// Unit of the FILE of the random group that begins at effect e: 50 + e.
inline constexpr int random_file_unit_base = 50;

// Random-type codes of `random_type`.
enum random_type_code : std::int32_t {
    not_random = 1,
    diagonal = 2,
    add_animal = 3,
    add_an_upg = 4,
    add_an_upgi = 5,
    add_sire = 6,
    par_domin = 7,
    user_file = 8,
    user_file_i = 9,
    add_an_usym = 10,
    add_an_bees = 11,
    add_an_bees_inb = 12,
    add_an_mf = 13,
    add_an_meta = 14,
    add_an_auto = 15,  // also add_an_exact
    ar1 = 16,
    add_an_self = 17,
};

// Value of `effect_type` for a type word that is neither "cro..." nor "cov...".
inline constexpr std::int32_t unknown_effect_type = -1;

// Texts are blank-padded to their lengths; arrays are indexed from 1.
struct model_desc {
    std::string parfile = std::string(file_name_length, ' ');
    std::string datafile = std::string(file_name_length, ' ');
    std::int32_t ntrait = 0;
    std::int32_t neff = 0;
    std::int32_t missing_value = 0;
    utilities::array1<std::int32_t> obs_pos;          // (ntrait)
    utilities::array1<std::int32_t> weight_pos;       // (ntrait); 0 = no weight
    std::int32_t aux_count = 0;
    utilities::array1<std::int32_t> aux_list;         // never allocated by the reader
    utilities::array2<std::int32_t> effect_pos;       // (neff, ntrait); 0 = effect missing for the trait
    utilities::array1<std::int32_t> nlev;             // (neff)
    utilities::array1<std::int32_t> effect_type;      // (neff): 0 cross-classified, 1 covariable
    utilities::array2<std::int32_t> nested_pos;       // (neff, ntrait)
    utilities::array1<std::int32_t> random_type;      // (neff): code of a group's first effect, 1 elsewhere
    utilities::array1<std::int32_t> random_group;     // (neff): group size at its first effect, 0 elsewhere
    utilities::array1<std::string> random_file;       // (neff), 250 characters
    utilities::array1<std::string> random_aux_file;   // (neff), 250 characters, blank
    utilities::array1<std::string> random_aux_label;  // (neff), 10 characters, "matrix"
    utilities::array2<double> residual_var;           // (ntrait, ntrait)
    utilities::array2<double> residual_aux;           // (ntrait, ntrait), zero
    utilities::array3<double> random_var;             // (neff, 70, 70)

    // Allocates every array for ntrait traits and neff effects with its
    // start values.
    void allocate(std::int32_t traits, std::int32_t effects);
    // The k x k (co)variance matrix of the group that begins at effect e,
    // column-major, k = ntrait x group size.
    std::vector<double> group_matrix(std::int32_t e) const;
};

// The module's model description, filled once by read_parameter_file.
model_desc& current_model();
// Back to an empty description (tests).
void reset_model();

// Reads the parameter file into the model description. The name comes
// from `name` (its first 250 characters), else from the first command-line
// argument, else from standard input. With verbose > 0 the name is echoed.
// Leaves the file open on unit 40 and the FILE of every random group that
// is not diagonal open on unit 50 + its first effect. Every error stops.
void read_parameter_file(std::optional<std::string_view> name = std::nullopt, std::int32_t verbose = 1);

// Stops unless every trait uses the same weight column.
void check_single_weight();

}  // namespace tallix::model

// Reader of the renumbered pedigree file (one line per animal: animal,
// sire, dam, ..., the original identifier in column 10) into the genomic
// library's pedigree arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallix::model {

// Reads the renumbered pedigree on unit (default 1), opening file_name on it
// first when given, into genomic::genomic_ped(). Parents numbered above the
// number of lines are unknown-parent groups, whatever their number: they are
// set to 0 unless keep_upg, and their distinct codes are kept in
// group_codes. With the genomic setting readOrigId the original identifiers
// are read too. A line with a negative parent stops the run, naming the line.
// max_animal, when given, is the largest animal number the model holds: a
// line whose animal, or a parent that is an animal (not a group), lies above
// it stops the run too.
void GET_PED(std::optional<std::string_view> file_name = std::nullopt, std::optional<int> unit = std::nullopt,
             bool keep_upg = false, std::optional<std::int32_t> max_animal = std::nullopt);

}  // namespace tallix::model

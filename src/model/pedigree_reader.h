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
// number of lines (unknown-parent groups) are set to 0 unless keep_upg.
// With the genomic setting readOrigId the original identifiers are read too.
// max_code, when given, is the largest number of an animal or group of the
// model: a line whose animal, sire or dam lies outside 0..max_code stops the
// run, naming the line, before anything is sized by those numbers.
void GET_PED(std::optional<std::string_view> file_name = std::nullopt, std::optional<int> unit = std::nullopt,
             bool keep_upg = false, std::optional<std::int32_t> max_code = std::nullopt);

}  // namespace tallix::model

// What the files of CHIP_MAP share: the chip tables that read_chip_map
// builds once the usable SNPs are known.
#pragma once

#include <cstdint>
#include <vector>

#include "qc/chip_map.h"

namespace tallix::chip_map::detail {

// The overlaps of every two chips (and each chip's SNP count), the check
// that every chip's positions run from 1 to its SNP count with no position
// on two SNPs (a failure stops), and the overlap display.
void build_chip_counts(chip_map_info& map);

// The pair and trio counts and position lists of the usable SNPs, the
// chromosome-X and -Y flags and lists (from the X and Y list flags when
// those lists were given), chip_positions and chip_aux.
void build_chip_positions(chip_map_info& map, const std::vector<std::int32_t>& x_list,
                          const std::vector<std::int32_t>& y_list);

}  // namespace tallix::chip_map::detail

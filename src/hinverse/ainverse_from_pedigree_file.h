// The A-inverse from a pedigree file by Henderson's rules, its row step,
// the module's stopwatch and the honey-bee weight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dense/matrix.h"
#include "pedigree/metafounders.h"
#include "sparse/sparsem.h"

namespace tallix::hinverse {

// Henderson's rules line by line (entry, first parent, second parent and,
// for effect types 4, 5 and 12, a coefficient code) into the upper triangle
// of the A-inverse, every row sorted with its diagonal first, of the order of
// the largest code. Effect types: 3 animal, 4 and 5 unknown parent groups
// (the coefficient by code 1..4, or c / 1000), 6 sire and maternal grandsire,
// 11 and 12 honey bees, 14 metafounders (Gamma-inverse and D from mf). A
// Sigma-inverse of the groups (codes above the largest entry) is added to
// their block. Status: 0; 1 missing file; 2 a line that is not whole
// integer codes (negative codes, short lines, type 4 codes outside 1..4);
// 3 unknown effect type; 4 Sigma-inverse of another size; 5 type 14 without
// mf; 6 type 14 codes outside the pedigree codes or the metafounders. On a
// failure Ainv is left as it was. The order can reach the number of lines
// plus the distinct codes the file names above that number (the groups):
// a larger code stops ("ERROR: pedigree code ... is beyond what the file
// can hold") before anything of that order is allocated.
void ainverse_from_pedigree_file(std::string_view file, std::int32_t effect_type, sparsem::sparse_ija& Ainv,
                                 std::int32_t& status, const metafounders::metafounders_info* mf = nullptr,
                                 std::optional<dense::matrix_ref<const double>> sigma_inverse = std::nullopt,
                                 std::int32_t verbosity = 1);
// The row step on the open unit (rewound first): na the largest entry code,
// nc the largest code. Returns 0, 2 (with the line in bad_line) or 6; an
// effect type without rules stops with "not supported yet".
[[nodiscard]] std::int32_t accumulate_ainverse_rows(int unit, std::int32_t effect_type, std::int32_t& na,
                                                    std::int32_t& nc, sparsem::sparse_hashm& H,
                                                    const metafounders::metafounders_info* mf = nullptr,
                                                    std::string* bad_line = nullptr);
// The module's stopwatch (started at its first use).
void hinv_stopwatch_start(std::string_view label);
void hinv_stopwatch(std::string_view label, double* seconds = nullptr);
// The honey-bee weight P (0.367 in single precision).
double bees_p();

}  // namespace tallix::hinverse

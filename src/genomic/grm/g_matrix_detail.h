// What the files of the G family share: the start and the record of the scale
// of a construction of G, and the order check of the diagnostics that take
// two matrices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "genomic_state/fixed_units.h"
#include "platform/freefmt.h"
#include "platform/units.h"
#include "sparse/sparsem.h"

namespace tallix::genomic::grm_detail {

// Stops with "G method not implemented" for a method outside 1..5; otherwise
// prints the banner after an empty line and, at message level 1 and above,
// the wall-clock line.
void start_g_construction(std::int32_t whichG, std::string_view banner);

// "sum2pq" (unit 888) rewritten to hold one free-form line: the scale.
inline void write_sum2pq(double scale) {
    constexpr int unit = sum2pq_unit;
    open_unit(unit, {.file = "sum2pq", .status = file_status::replace});
    write_free(unit, scale);
    close_unit(unit);
}

// True when both matrices have one order; otherwise prints
// "<routine>: error matrix dimension not match" with both orders.
inline bool orders_match(std::string_view routine, const sparsem::densem& first, const sparsem::densem& second) {
    if (first.n == second.n) return true;
    print(routine, ": error matrix dimension not match", first.n, second.n);
    return false;
}

}  // namespace tallix::genomic::grm_detail

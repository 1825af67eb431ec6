// Readers of text files with one animal a line: the largest animal number
// and code of a pedigree, its parents, and inbreeding coefficients. Each line
// is one free-format read; reading ends quietly at the end of the file or at
// the first value that does not read. The unit is rewound before and after.
#include <algorithm>

#include "pedigree/detail.h"
#include "platform/listread.h"
#include "platform/units.h"

namespace tallix::pedigreesub {

namespace {

// Calls take(animal, sire, dam) for every pedigree line.
template <class Take>
void for_each_pedigree_line(int unit, Take&& take) {
    rewind_unit(unit);
    std::int32_t a = 0, s = 0, d = 0;
    while (read_list(unit, {&a, &s, &d}) == 0) take(a, s, d);
    rewind_unit(unit);
}

// Lines (animal, value) into F[k], k = map[animal] (or the animal itself);
// with keep_unknown a line whose k is 0 (the unknown parent's entry) is
// passed over.
void read_inbreeding_lines(int unit, std::span<double> F, std::int32_t& status,
                           std::optional<std::span<const std::int32_t>> map, bool keep_unknown) {
    status = 0;
    rewind_unit(unit);
    const std::int64_t m = std::ssize(F) - 1;
    std::int32_t a = 0;
    double v = 0.0;
    while (read_list(unit, {&a, &v}) == 0) {
        std::int64_t k = a;
        if (map) {
            if (a < 1 || a >= std::ssize(*map)) {
                status = 3;
                break;
            }
            k = (*map)[a];
        }
        if (k == 0 && keep_unknown) continue;
        if (k < 0 || k > m) {
            status = 1;
            break;
        }
        if (v < 0.0 || v > 1.0) {
            status = 2;
            break;
        }
        F[k] = v;
    }
    rewind_unit(unit);
}

}  // namespace

void scan_pedigree_ids(int unit, std::int32_t& maxanimal, std::int32_t& maxcode) {
    maxanimal = 0;
    maxcode = 0;
    for_each_pedigree_line(unit, [&](std::int32_t a, std::int32_t s, std::int32_t d) {
        maxanimal = std::max(maxanimal, a);
        maxcode = std::max({maxcode, a, s, d});
    });
}

void read_pedigree_parents(int unit, pedigree_mut ped) {
    const std::int32_t n = detail::animals_in(ped);
    for_each_pedigree_line(unit, [&](std::int32_t a, std::int32_t s, std::int32_t d) {
        if (a >= 1 && a <= n) ped[a] = {s, d};
    });
}

void read_inbreeding_values(int unit, std::span<double> F, std::int32_t& status,
                            std::optional<std::span<const std::int32_t>> map) {
    read_inbreeding_lines(unit, F, status, map, false);
}

void read_subp_inbreeding(int unit, subp& sp, std::int32_t& status) {
    std::optional<std::span<const std::int32_t>> map;
    if (!sp.iperm.empty()) map = std::span<const std::int32_t>(sp.iperm);
    read_inbreeding_lines(unit, sp.rf, status, map, true);
}

}  // namespace tallix::pedigreesub

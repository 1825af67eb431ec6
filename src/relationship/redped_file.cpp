// The genotyped-first numbering of a reduced pedigree and its text file
// "redped.ped".
#include <algorithm>

#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"

namespace tallix::a22matrix {

// perm[i] is the new position of member i: genotyped members take 1..ngen in genid order, and the
// rest follow in member order; for example, n = 4 and genid {3, 1} give perm[3] = 1, perm[1] = 2,
// perm[2] = 3, perm[4] = 4.
void make_genotyped_first_perm(std::span<const std::int32_t> genid, std::int32_t n, std::int32_t ngen,
                               std::span<std::int32_t> perm) {
    // Slot 0 is left untouched; only 1..n are reset.
    std::fill(perm.begin() + 1, perm.begin() + n + 1, 0);
    for (std::int32_t k = 1; k <= ngen; ++k) {
        const std::int32_t member = genid[static_cast<std::size_t>(k - 1)];
        // Codes outside 1..n are skipped and leave that member for the second pass.
        if (member >= 1 && member <= n) perm[member] = k;
    }
    std::int32_t next = ngen;
    for (std::int32_t i = 1; i <= n; ++i)
        if (perm[i] == 0) perm[i] = ++next;
}

void save_redped(const redped& rp) {
    constexpr int unit = genomic::redped_unit;
    print_formatted("(a,a)", {"    Saving the extracted pedigree; file=", "redped.ped"});
    const auto ngen = static_cast<std::int32_t>(rp.genid.size());
    std::vector<std::int32_t> perm(static_cast<std::size_t>(rp.n) + 1, 0);
    make_genotyped_first_perm(rp.genid, rp.n, ngen, perm);
    // How many times each member appears in genid, written as its own field.
    std::vector<std::int32_t> listed(static_cast<std::size_t>(rp.n) + 1, 0);
    for (const std::int32_t member : rp.genid)
        if (member >= 1 && member <= rp.n) ++listed[member];

    if (open_unit(unit, {.file = "redped.ped", .status = file_status::replace, .action = file_action::write}) != 0)
        stop("ERROR: save_redped: cannot open redped.ped");
    const format line("(3I10,3I4,3I3,2I10,I3,ES16.8)");
    for (std::int32_t i = 1; i <= rp.n; ++i) {
        // Each row must hold its own index; the unit is closed before stopping.
        if (rp.ped(i, 1) != i) {
            close_unit(unit);
            stop(free_line_of("ERROR: inconsitent pedigree ID"));
        }
        const std::int32_t s = rp.ped(i, 2), d = rp.ped(i, 3);
        // The fourth field is 3 minus the known-parent count: 1 with both parents known, 3 with
        // none.
        const std::int32_t known = (s > 0) + (d > 0);
        if (write_formatted(unit, line,
                            {i, s, d, 3 - known, 0, known, 0, 0, 0, rp.oldid[i], perm[i], listed[i], rp.F[i]}) != 0) {
            close_unit(unit);
            stop("ERROR: save_redped: cannot write redped.ped");
        }
    }
    // A failing close also stops.
    if (close_unit(unit) != 0) stop("ERROR: save_redped: cannot write redped.ped");
}

}  // namespace tallix::a22matrix

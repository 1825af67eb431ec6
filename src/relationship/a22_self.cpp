// A22 with self-fertilisation: the Mendelian sampling variance of every
// member comes from the coefficient code of the renumbered pedigree file
// (1000 times its inverse) instead of from the parents' inbreeding.
#include <algorithm>

#include "dense/thread_rule.h"
#include "genomic_state/genomic.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

void read_d_self_coefficients(redped& rp, int unit) {
    const std::int32_t m = rp.n > 0 ? *std::max_element(rp.oldid.begin() + 1, rp.oldid.end()) : 0;
    // Position of each member by original code; 0 means no member, and a code held by two members
    // keeps the later one.
    std::vector<std::int32_t> pos(static_cast<std::size_t>(std::max(m, 0)) + 1, 0);
    for (std::int32_t i = 1; i <= rp.n; ++i)
        if (rp.oldid[i] >= 1) pos[rp.oldid[i]] = i;
    rp.D_Self.assign(static_cast<std::size_t>(rp.n) + 1, 0.0);
    std::vector<bool> seen(static_cast<std::size_t>(rp.n) + 1, false);

    // Reads four-integer records from the start of the unit, taking the first as the code and the
    // fourth as c; records whose code matches no member are skipped.
    rewind_unit(unit);
    std::int32_t count = 0;
    for (;;) {
        std::int32_t code = 0, unused1 = 0, unused2 = 0, c = 0;
        if (read_list(unit, {&code, &unused1, &unused2, &c}) != 0) break;
        if (code < 1 || code > m) continue;
        const std::int32_t p = pos[code];
        if (p < 1 || p > rp.n) continue;
        // A zero c would divide by zero; e.g. c = 400 gives D_Self 1/(400/1000) = 2.5.
        if (c <= 0) stop(free_line_of("ERROR: invalid D_Self code", c, "for animal", code));
        rp.D_Self[p] = 1.0 / (c / 1000.0);
        seen[p] = true;
        // count counts records, so a code read twice counts twice, while seen marks the member
        // only once.
        ++count;
    }
    print_formatted("(a,i8,a)", {"    D_Self coefficients read for", count, " individuals"});
    const auto missing = static_cast<std::int32_t>(std::count(seen.begin() + 1, seen.end(), false));
    if (missing > 0) stop(free_line_of("ERROR: D_Self coefficients missing for", missing, "members"));
}

void CREATEA22COLLEAU2_SELF(sparsem::densem& A22, int unit) {
    const std::int32_t team = dense::default_team_size();
    const genomic::genomic_options& options = genomic::genomic_opts();
    if (options.msg > 150) write_line(stdout_unit, "Calculating A22 Matrix by Alternative Colleau Method");
    redped rp;
    detail::extract_by_method(rp, options.A22.which);
    // Runs after extraction, since the code-to-position map is built from rp.oldid;
    // build_a22_columns then gets rp with D_Self filled.
    read_d_self_coefficients(rp, unit);
    if (options.msg > 150)
        for (std::int32_t i = 1; i <= rp.n; ++i) print(rp.oldid[i], rp.D_Self[i], i, rp.ped(i, 2), rp.ped(i, 3));
    detail::build_a22_columns(A22, rp, true, team);
}

}  // namespace tallix::a22matrix

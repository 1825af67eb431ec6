// The search for another parent of a progeny in conflict with its recorded
// sire or dam: every genotyped, kept animal of the pedigree that could be
// that parent is compared with the progeny over the markers in use, and the
// candidate with the fewest opposing homozygotes is assigned in the new
// pedigree, unless another candidate has as few (a tie assigns none). Each
// search is logged on standard output and in "Ambrisels" (unit 567).
#include <limits>
#include <string>

#include "genomic/snps/detail.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {


// A line to standard output when the message level is above 0, and to the
// search log when asked.
void write_line_to(bool log, std::string_view line) {
    if (genomic_opts().msg > 0) write_line(stdout_unit, line);
    if (log) write_line(ambrisels_unit, line);
}

// The Match or NoMatch line of candidate i.
std::string candidate_line(std::string_view text, std::int32_t i, std::int32_t nc, float rate) {
    const genomic_pedigree& ped = genomic_ped();
    if (!genomic_opts().readOrigId) return free_line_of(text, i, ped.ped(i, 2), ped.ped(i, 3), nc, rate);
    return fmt("(a,3(a,1x),i0,f10.4,1x,2(i0,1x))", text, trim_right(ped.OrigID(ped.ped(i, 1))),
               trim_right(ped.OrigID(ped.ped(i, 2))), trim_right(ped.OrigID(ped.ped(i, 3))), nc, rate,
               ped.birth_key[static_cast<std::size_t>(i)], ped.parent_role[static_cast<std::size_t>(i)]);
}

}  // namespace

void search_alternate_parent(std::int32_t progeny, const genotype_code_rows& codes, std::int32_t role,
                             new_pedigree_table& new_pedigree) {
    const genomic_options& o = genomic_opts();
    const genomic_pedigree& ped = genomic_ped();
    const std::vector<std::int32_t>& excluded = genomic_geno().animal_exclusion;
    const auto n = static_cast<std::int32_t>(codes.markers);
    const std::int32_t a = ped.ped(progeny, 4);
    const auto own = codes.row(a);
    const auto id = [](std::int32_t g) { return snps_detail::pedigree_id(g, false); };
    const std::int32_t year = o.readOrigId ? ped.birth_key[static_cast<std::size_t>(progeny)] : 0;

    write_line_to(true, o.readOrigId ? fmt("(a,i0,1x,3(a,1x),i0)", "Seek for parent: ", role - 1, id(progeny),
                                           id(ped.ped(progeny, 2)), id(ped.ped(progeny, 3)), year)
                                     : free_line_of("Seek for parent: ", role - 1, progeny, ped.ped(progeny, 2),
                                                    ped.ped(progeny, 3)));

    std::int32_t& assigned = new_pedigree(progeny, role - 1);
    std::int32_t& assigned_count = new_pedigree(progeny, role + 2);
    // The fewest conflicts seen so far among the matching candidates; a tie
    // keeps it, so that only a strictly lower count assigns afterwards.
    std::int32_t best = assigned_count;
    enum class outcome { none, assigned, tie } state = outcome::none;
    for (std::int32_t i = 1; i <= ped.nanim; ++i) {
        const std::int32_t h = ped.ped(i, 4);
        if (h == 0 || excluded[static_cast<std::size_t>(h - 1)] >= 1 || h == a || ped.ped(i, role) == progeny) continue;
        if (o.readOrigId) {
            const std::int32_t sex = ped.parent_role[static_cast<std::size_t>(i)];
            const std::int32_t born = ped.birth_key[static_cast<std::size_t>(i)];
            if (sex != 0 && sex != role - 1) continue;
            if (year != 0 && born != 0 && born >= year) continue;
        }
        const std::int32_t nc = count_opposing_homozygotes(own, codes.row(h));
        const float rate = static_cast<float>(nc) / static_cast<float>(n);
        if (mendel_rate_exceeded(nc, n)) {
            write_line_to(false, candidate_line("   NoMatch: ", i, nc, rate));
            continue;
        }
        write_line_to(false, candidate_line("   Match: ", i, nc, rate));
        write_line(ambrisels_unit, candidate_line(o.readOrigId ? "    Match: " : "   Match: ", i, nc, rate));
        if (nc < best) {
            print_formatted("(3(a,1x),5(i0,1x))", {"assign parent ", id(progeny), id(ped.ped(i, 1)), progeny, i, role, nc, best});
            assigned_count = nc;
            assigned = i;
            best = nc;
            state = outcome::assigned;
        } else if (nc == best) {
            print_formatted("(3(a,1x),4(i0,1x))", {"can not assign parent both same # conflicts", id(progeny),
                                                   id(ped.ped(i, 1)), assigned, ped.ped(progeny, role), nc, best});
            assigned_count = std::numeric_limits<std::int32_t>::max();
            assigned = 0;
            state = outcome::tie;
        } else {
            print_formatted("(3(a,1x),4(i0,1x))", {"other parent assigned with lower nc", id(progeny),
                                                   id(ped.ped(i, 1)), assigned, ped.ped(progeny, role), nc, best});
        }
    }
    if (state == outcome::assigned) return;
    print(progeny, snps_detail::pedigree_id(progeny, o.readOrigId), role,
          state == outcome::none ? "Parent NOT found" : "Parent found but can not be assigned");
    assigned = 0;
}

}  // namespace tallix::genomic

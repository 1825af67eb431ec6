// The pedigrees the products and builders read, and their checks.
#include "genomic_state/genomic.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "relationship/detail.h"

namespace tallix::a22matrix::detail {

// Builds the column view of the module pedigree from its columns 1, 2 and 3 plus F; when no
// columns are loaded it gives zero animals and empty columns but still passes F along.
pedigree_columns module_columns() {
    const genomic::genomic_pedigree& g = genomic::genomic_ped();
    if (g.ped_cols.empty()) return {0, {}, {}, {}, g.F};
    return {g.nanim, g.ped_column(1), g.ped_column(2), g.ped_column(3), g.F};
}

// Same view for a reduced pedigree: no columns loaded gives n = 0 with empty columns, and F is
// passed as it stands.
pedigree_columns redped_columns(const redped& rp) {
    if (rp.ped_cols.empty()) return {0, {}, {}, {}, rp.F};
    return {rp.n, rp.ped_column(1), rp.ped_column(2), rp.ped_column(3), rp.F};
}

// Stops unless every row r holds animal r and both parents lie in 0..r-1, with 0 as an unknown
// parent; for example, row 5 with sire 7 stops.
void require_parents_first(std::string_view routine, const pedigree_columns& p) {
    for (std::int32_t r = 1; r <= p.n; ++r) {
        if (p.animal[r] != r)
            stop("ERROR: " + std::string(routine) + ": row " + i0(r) + " of the pedigree holds animal " +
                 i0(p.animal[r]));
        // A parent equal to r stops too, so no animal can be its own parent.
        for (const std::int32_t c : {p.sire[r], p.dam[r]})
            if (c < 0 || c >= r)
                stop("ERROR: " + std::string(routine) + ": pedigree not in parents-first order: parent " + i0(c) +
                     " of animal " + i0(r));
    }
}

// The span views the module's genotype list and stays valid only while that list is unchanged.
std::span<const std::int32_t> genotype_list() { return genomic::genomic_geno().genId; }

// Each code must lie in lo..hi inclusive; the message gives the 1-based position k + 1.
void require_listed_codes(std::string_view routine, std::span<const std::int32_t> list, std::int32_t lo,
                          std::int32_t hi) {
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k] < lo || list[k] > hi)
            stop("ERROR: " + std::string(routine) + ": genotyped animal without pedigree code: " + i0(k + 1) +
                 " (code " + i0(list[k]) + ")");
}

}  // namespace tallix::a22matrix::detail

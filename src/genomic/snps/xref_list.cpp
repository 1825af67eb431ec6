// The XrefID list matched with the renumbered pedigree, and the lists of
// genotyped and non-genotyped animals it gives.
#include <algorithm>
#include <string_view>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

[[noreturn]] void inconsistent_xref(std::string_view first_line, std::string_view second_line) {
    print(first_line);
    print(second_line);
    stop();
}

}  // namespace

void match_xref_lines(int unit, genomic_pedigree& ped, genomic_genotypes& geno, std::string_view second_line) {
    std::fill(ped.ped_column(4).begin(), ped.ped_column(4).end(), 0);
    std::int32_t duplicates = 0;
    for (;;) {
        std::int32_t id = 0;
        // Reading ends at the first read that does not return iostat_ok, and nGen is raised before
        // the checks below, so a repeated ID still uses up a genotype position.
        if (read_list(unit, {&id}) != iostat_ok) break;
        ++geno.nGen;
        if (id > ped.nanim) inconsistent_xref(" ERROR: ID in XrefID is bigger than the number of animals in pedigree.", second_line);
        if (id < 1) inconsistent_xref(" ERROR: ID in XrefID is smaller than 1.", second_line);
        // Column 4 holds the 1-based genotype position, so nonzero means already seen: XrefID 5,
        // 9, 5 reports level 5 with positions 3 and 1.
        if (ped.ped(id, 4) != 0) {
            print_formatted("(a,i0,a,2(i0,1x))",
                            {" Genotype repeated - level: ", id, " - # of genotypes: ", geno.nGen, ped.ped(id, 4)});
            ++duplicates;
            continue;
        }
        ped.ped(id, 4) = geno.nGen;
    }
    print_formatted("(a,i0)", {" Number of Genotyped Animals: ", geno.nGen});
    // Every repeat is printed before the run stops, so one pass lists them all.
    if (duplicates > 0) {
        print("duplicated genotypes", duplicates);
        stop();
    }
}

void list_genotyped_animals(const genomic_pedigree& ped, genomic_genotypes& geno) {
    geno.nNonGen = ped.nanim - geno.nGen;
    geno.genId.assign(static_cast<std::size_t>(std::max(geno.nGen, 0)), 0);
    geno.animal_exclusion.assign(geno.genId.size(), 0);
    geno.nonGenId.clear();
    geno.nonGenId.reserve(static_cast<std::size_t>(std::max(geno.nNonGen, 0)));
    // genId is filled by genotype position and nonGenId in rising animal order: column 4 = 0, 2, 1
    // for animals 1 to 3 gives genId {3, 2} and nonGenId {1}.
    for (std::int32_t k = 1; k <= ped.nanim; ++k) {
        if (ped.ped(k, 4) != 0)
            geno.genId[static_cast<std::size_t>(ped.ped(k, 4) - 1)] = k;
        else
            geno.nonGenId.push_back(k);
    }
}

}  // namespace tallix::genomic

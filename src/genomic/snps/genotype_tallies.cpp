// Per-marker and per-animal tallies of the genotype matrix, the removal of a
// marker's genotypes, and the identifiers of the quality-control steps.
#include <string>

#include "genomic/snps/detail.h"
#include "platform/text.h"

namespace tallix::genomic::snps_detail {

// The tallies are written for each layout so that the counters of the
// contiguous walk stay in registers and every test is a comparison, not a
// branch: genotypes 0, 1 and 2 come in random order.
marker_tally tally_markers(genotypes_ref<const double> Z, std::span<const std::int32_t> animal_exclusion) {
    // Every marker starts at zero in all four vectors, so a marker whose animals are all excluded
    // ends with zero missing, called, het and sum.
    const auto nsnp = static_cast<std::size_t>(Z.nsnp());
    marker_tally t{std::vector<std::int32_t>(nsnp, 0), std::vector<std::int32_t>(nsnp, 0),
                   std::vector<std::int32_t>(nsnp, 0), std::vector<double>(nsnp, 0.0)};
    // An empty exclusion span counts every animal. Otherwise animal i is skipped when its entry is
    // nonzero, so the span must then hold one entry per animal.
    const bool every_animal = animal_exclusion.empty();
    const auto kept = [&](std::int64_t i) { return every_animal || animal_exclusion[static_cast<std::size_t>(i)] == 0; };
    // Each range [j0, j1) writes only the entries of its own markers, so the ranges never touch
    // the same tally slot.
    parallel_ranges(Z.nsnp(), Z.ngen(), [&](std::int64_t j0, std::int64_t j1) {
        // In this layout the genotypes of marker j sit next to each other from &Z(0, j), so one
        // marker is finished before the next is started.
        if (!Z.transposed()) {
            for (std::int64_t j = j0; j < j1; ++j) {
                const double* column = &Z(0, j);
                std::int32_t missing = 0, het = 0, animals = 0;
                double sum = 0.0;
                for (std::int64_t i = 0; i < Z.ngen(); ++i) {
                    if (!kept(i)) continue;
                    const double z = column[i];
                    ++animals;
                    missing += z == missing_value;
                    het += z == 1.0;
                    // A missing genotype adds nothing, so sum totals only the called genotypes.
                    // For example, 0, 2, 1 and missing give sum 3, missing 1 and called 3.
                    sum += z == missing_value ? 0.0 : z;
                }
                const auto m = static_cast<std::size_t>(j);
                t.missing[m] = missing;
                t.called[m] = animals - missing;
                t.het[m] = het;
                t.sum[m] = sum;
            }
            return;
        }
        // In the transposed layout each animal's row is walked across the range's markers, and the
        // kept-animal count is the same for every marker of the range.
        std::int32_t animals = 0;
        for (std::int64_t i = 0; i < Z.ngen(); ++i) {
            if (!kept(i)) continue;
            ++animals;
            const double* row = &Z(i, 0);
            for (std::int64_t j = j0; j < j1; ++j) {
                const double z = row[j];
                const auto m = static_cast<std::size_t>(j);
                t.missing[m] += z == missing_value;
                t.het[m] += z == 1.0;
                t.sum[m] += z == missing_value ? 0.0 : z;
            }
        }
        // Called can only be derived once every row has been walked, because missing is still
        // growing until then.
        for (std::int64_t j = j0; j < j1; ++j)
            t.called[static_cast<std::size_t>(j)] = animals - t.missing[static_cast<std::size_t>(j)];
    });
    return t;
}

// Half the mean called genotype, with genotypes coded 0, 1 and 2: sum 3 over 3 called gives mean 1
// and frequency 0.5. A marker with no called genotype returns 0.
double counted_frequency(const marker_tally& t, std::int64_t j) {
    const auto m = static_cast<std::size_t>(j);
    return t.called[m] > 0 ? 0.5 * (t.sum[m] / static_cast<double>(t.called[m])) : 0.0;
}

// Counts missing and heterozygous genotypes per animal over all markers, with no animal exclusion,
// each range of animals writing only its own slots.
animal_tally tally_animals(genotypes_ref<const double> Z) {
    const auto ngen = static_cast<std::size_t>(Z.ngen());
    animal_tally t{std::vector<std::int32_t>(ngen, 0), std::vector<std::int32_t>(ngen, 0)};
    parallel_ranges(Z.ngen(), Z.nsnp(), [&](std::int64_t i0, std::int64_t i1) {
        walk_animals(Z, i0, i1, [&](std::int64_t i, std::int64_t, double z) {
            const auto a = static_cast<std::size_t>(i);
            t.missing[a] += z == missing_value;
            t.het[a] += z == 1.0;
        });
    });
    return t;
}

// Overwrites marker j's genotype for every animal with the missing code, so later tallies count
// the marker as missing everywhere.
void set_marker_missing(genotypes_ref<double> Z, std::int64_t j) {
    for (std::int64_t i = 0; i < Z.ngen(); ++i) Z(i, j) = snps_detail::missing_value;
}

// With readOrigId set, the pedigree's original ID of g is used; otherwise g as plain digits.
// Padded output is fitted to orig_id_length, and unpadded output has its trailing blanks trimmed.
std::string pedigree_id(std::int32_t g, bool padded) {
    const std::string id = genomic_opts().readOrigId ? std::string(genomic_ped().OrigID(g)) : i0(g);
    return padded ? fit(id, orig_id_length) : std::string(trim_right(id));
}

}  // namespace tallix::genomic::snps_detail

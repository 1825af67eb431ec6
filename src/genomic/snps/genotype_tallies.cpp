// Per-marker and per-animal tallies of the genotype matrix, the removal of a
// marker's genotypes, and the report files of the quality-control steps.
#include <string>

#include "genomic/snps/detail.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic::snps_detail {

marker_tally tally_markers(genotypes_ref<const double> Z, std::span<const std::int32_t> animal_exclusion) {
    const auto nsnp = static_cast<std::size_t>(Z.nsnp());
    marker_tally t{std::vector<std::int32_t>(nsnp, 0), std::vector<std::int32_t>(nsnp, 0),
                   std::vector<std::int32_t>(nsnp, 0), std::vector<double>(nsnp, 0.0)};
    const bool every_animal = animal_exclusion.empty();
    parallel_ranges(Z.nsnp(), Z.ngen(), [&](std::int64_t j0, std::int64_t j1) {
        walk_markers(Z, j0, j1, [&](std::int64_t i, std::int64_t j, double z) {
            if (!every_animal && animal_exclusion[static_cast<std::size_t>(i)] != 0) return;
            const auto m = static_cast<std::size_t>(j);
            if (z == snps_detail::missing_value) {
                ++t.missing[m];
            } else {
                ++t.called[m];
                t.sum[m] += z;
                if (z == 1.0) ++t.het[m];
            }
        });
    });
    return t;
}

double counted_frequency(const marker_tally& t, std::int64_t j) {
    const auto m = static_cast<std::size_t>(j);
    return t.called[m] > 0 ? 0.5 * (t.sum[m] / static_cast<double>(t.called[m])) : 0.0;
}

animal_tally tally_animals(genotypes_ref<const double> Z) {
    const auto ngen = static_cast<std::size_t>(Z.ngen());
    animal_tally t{std::vector<std::int32_t>(ngen, 0), std::vector<std::int32_t>(ngen, 0)};
    parallel_ranges(Z.ngen(), Z.nsnp(), [&](std::int64_t i0, std::int64_t i1) {
        walk_animals(Z, i0, i1, [&](std::int64_t i, std::int64_t, double z) {
            const auto a = static_cast<std::size_t>(i);
            if (z == snps_detail::missing_value) ++t.missing[a];
            if (z == 1.0) ++t.het[a];
        });
    });
    return t;
}

void set_marker_missing(genotypes_ref<double> Z, std::int64_t j) {
    for (std::int64_t i = 0; i < Z.ngen(); ++i) Z(i, j) = snps_detail::missing_value;
}

void open_report(int unit, std::string_view file) {
    if (open_unit(unit, {.file = std::string(file), .status = file_status::replace, .action = file_action::write}) !=
        iostat_ok)
        stop("ERROR: cannot open file \"" + std::string(file) + "\"");
}

void close_report(int unit) {
    const std::string name = inquire_unit(unit).name;
    if (close_unit(unit) != iostat_ok) stop("ERROR: cannot write file \"" + name + "\"");
}

}  // namespace tallix::genomic::snps_detail

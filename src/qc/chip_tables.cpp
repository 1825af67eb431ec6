// The chip tables of a chip-aware map: overlaps of every two chips, the
// check of each chip's positions, and the pair, trio and chromosome-X and -Y
// position lists of the usable SNPs. The lists of every ordered pair and
// trio come from one pass over the SNPs with each SNP's list of chips.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/chip_map.h"
#include "qc/chip_map_detail.h"

namespace tallix::chip_map::detail {

namespace {

void show(std::string_view line) { write_line(stdout_unit, line); }

// The chips (1-based, ascending) on which SNP i has a position.
void chips_of(const chip_map_info& map, std::int64_t i, std::vector<std::int32_t>& chips) {
    chips.clear();
    for (std::int32_t j = 1; j <= map.nchips; ++j) {
        if (map.chip_pos(i, j - 1) > 0) chips.push_back(j);
    }
}

// One line per chip of an upper-triangular table: "   Chip ", the chip in
// 3 columns, ": ", then table(j, k) for k >= j and 0 before, in 8 columns.
void show_triangle(const chip_map_info& map, const dense::matrix<std::int32_t>& table) {
    for (std::int32_t j = 1; j <= map.nchips; ++j) {
        std::string line = "   Chip " + fmt("(I3)", j) + ": ";
        for (std::int32_t k = 1; k <= map.nchips; ++k) line += fmt("(I8)", k >= j ? table(j - 1, k - 1) : 0);
        show(line);
    }
}

// The chromosome-X (or -Y) flags and each chip's positions of them.
void sex_chromosome_lists(const chip_map_info& map, std::int32_t chromosome, bool listed,
                          const std::vector<std::int32_t>& list_flags, std::vector<std::int32_t>& use,
                          std::vector<int_list>& positions, std::string_view heading) {
    for (std::size_t i = 0; i < use.size(); ++i) use[i] = listed ? list_flags[i] : map.snp_chr[i] == chromosome ? 1 : 0;
    show("");
    show(heading);
    for (std::int32_t j = 1; j <= map.nchips; ++j) {
        std::vector<std::int32_t>& values = positions[static_cast<std::size_t>(j - 1)].values;
        values.clear();
        for (std::size_t i = 0; i < use.size(); ++i) {
            const std::int32_t p = map.chip_pos(static_cast<std::int64_t>(i), j - 1);
            if (map.snp_chr[i] == chromosome && p > 0 && use[i] == 1) values.push_back(p);
        }
        show("  Chip " + fmt("(I3)", j) + ": " + fmt("(I8)", static_cast<std::int32_t>(values.size())));
    }
}

}  // namespace

void build_chip_counts(chip_map_info& map) {
    show("");
    show(" Number of SNP by Chip");
    std::vector<std::int32_t> chips;
    for (std::int64_t i = 0; i < map.nsnp; ++i) {
        chips_of(map, i, chips);
        for (const std::int32_t j : chips) {
            for (const std::int32_t k : chips) ++map.chip_overlap(j - 1, k - 1);
        }
    }
    for (std::int32_t j = 1; j <= map.nchips; ++j) {
        const std::int32_t n = map.chip_overlap(j - 1, j - 1);
        std::int64_t beyond = 0;
        for (std::int64_t i = 0; i < map.nsnp; ++i) beyond += map.chip_pos(i, j - 1) > n;
        if (beyond > 0)
            stop(" Chip: " + i0(j) + " numbers of SNP with index>0 (#snp): " + i0(n) +
                 " numbers of snp with index > #snp in chip: " + i0(beyond));
        // Positions 1..n on n SNPs: a repeated one would line up wrong genotypes.
        std::vector<bool> taken(static_cast<std::size_t>(n) + 1, false);
        for (std::int64_t i = 0; i < map.nsnp; ++i) {
            const std::int32_t p = map.chip_pos(i, j - 1);
            if (p <= 0) continue;
            if (taken[static_cast<std::size_t>(p)])
                stop(" Chip: " + i0(j) + " position on more than one SNP: " + i0(p));
            taken[static_cast<std::size_t>(p)] = true;
        }
    }
    show_triangle(map, map.chip_overlap);
    show("");
}

void build_chip_positions(chip_map_info& map, const std::vector<std::int32_t>& x_list,
                          const std::vector<std::int32_t>& y_list) {
    const auto chips = static_cast<std::size_t>(map.nchips);
    map.chip_positions.assign(chips, {});
    for (std::size_t j = 0; j < chips; ++j)
        map.chip_positions[j].values.assign(static_cast<std::size_t>(map.chip_overlap(j, j)), 0);
    map.chr_x_positions.assign(chips, {});
    map.chr_y_positions.assign(chips, {});
    map.pair_positions = dense::matrix<int_list>(map.nchips, map.nchips);
    map.pair_positions_on_chip1 = dense::matrix<int_list>(map.nchips, map.nchips);
    map.trio_positions.assign(chips * chips * chips, {});

    // Counts first, then lists of exactly their lengths, in SNP order.
    std::vector<std::int32_t> on;
    for (std::int64_t i = 0; i < map.nsnp; ++i) {
        if (map.use_snp[static_cast<std::size_t>(i)] != 1) continue;
        chips_of(map, i, on);
        for (const std::int32_t j : on) {
            for (const std::int32_t k : on) {
                ++map.pair_count(j - 1, k - 1);
                for (const std::int32_t l : on) ++map.trio_count[map.trio_at(j, k, l)];
            }
        }
    }
    for (std::int32_t j = 1; j <= map.nchips; ++j) {
        for (std::int32_t k = 1; k <= map.nchips; ++k) {
            const auto n = static_cast<std::size_t>(map.pair_count(j - 1, k - 1));
            map.pair_positions(j - 1, k - 1).values.reserve(n);
            map.pair_positions_on_chip1(j - 1, k - 1).values.reserve(n);
            for (std::int32_t l = 1; l <= map.nchips; ++l)
                map.trio_positions[map.trio_at(j, k, l)].values.reserve(
                    static_cast<std::size_t>(map.trio_count[map.trio_at(j, k, l)]));
        }
    }
    for (std::int64_t i = 0; i < map.nsnp; ++i) {
        if (map.use_snp[static_cast<std::size_t>(i)] != 1) continue;
        chips_of(map, i, on);
        for (const std::int32_t j : on) {
            const std::int32_t p = map.chip_pos(i, j - 1);
            for (const std::int32_t k : on) {
                map.pair_positions(j - 1, k - 1).values.push_back(p);
                map.pair_positions_on_chip1(j - 1, k - 1).values.push_back(map.chip_pos(i, 0));
                for (const std::int32_t l : on) map.trio_positions[map.trio_at(j, k, l)].values.push_back(p);
            }
        }
    }

    show("");
    show(" Number of effective SNP by Chip for parent-progeny conflicts");
    show_triangle(map, map.pair_count);
    if (map.handle_chr_x)
        sex_chromosome_lists(map, map.chr_x, map.use_include_x, x_list, map.use_chr_x, map.chr_x_positions,
                             " Number of effective SNP by Chip for sex determination by chrX");
    if (map.handle_chr_y)
        sex_chromosome_lists(map, map.chr_y, map.use_include_y, y_list, map.use_chr_y, map.chr_y_positions,
                             " Number of effective SNP by Chip for sex determination by chrY");
    map.chip_aux.assign(chips, 0);
}

}  // namespace tallix::chip_map::detail

// The genotypes of one, two or three animals lined up on the SNPs their
// chips share, from animal_genotypes or from the genomic library's Z, and
// the chip names and labels.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/chip_map.h"

namespace tallix::chip_map {

namespace {

// Module state behind animal_genotypes(), indexed by animal minus 1; each list holds an animal's
// codes in the order of its own chip's positions, so from_animal_genotypes reads chip position p
// at index p - 1.
std::vector<int_list> g_animal_genotypes;

// mode_of picks chip whenever the map has chip columns, whatever no_chip_mode says; without chips,
// no_chip_mode selects map_only and otherwise plain.
enum class chip_mode { chip, map_only, plain };

chip_mode mode_of(const chip_map_info& map) {
    if (map.nchips > 0) return chip_mode::chip;
    return map.no_chip_mode ? chip_mode::map_only : chip_mode::plain;
}

// Fetched on every call rather than cached, so it always refers to the genomic library's current
// Z; rows are animals (a - 1), columns are SNPs or chip positions (p - 1).
const dense::matrix<double>& z_matrix() { return genomic::genomic_geno().Z; }

// A value of Z as a genotype code: truncated toward zero; 5 for a NaN or a
// value outside the int8 range.
std::int8_t code_of(double z) {
    // The negated test sends NaN to 5, because both comparisons are false for NaN. Worked cases:
    // 1.9 gives 1, -0.5 gives 0, -128.7 gives -128, 128.0 gives 5.
    if (!(z > -129.0 && z < 128.0)) return 5;
    return static_cast<std::int8_t>(std::trunc(z));
}

// The animals of a call, 1 to 3, and their output vectors.
struct extraction {
    std::array<std::int32_t, 3> animals{};
    std::array<std::span<std::int8_t>, 3> out{};
    std::int32_t count = 0;
};

extraction animals_of(std::int32_t a1, std::span<std::int8_t> g1, std::optional<std::int32_t> a2,
                      std::span<std::int8_t> g2, std::optional<std::int32_t> a3, std::span<std::int8_t> g3) {
    // The count is derived from which optionals are present, so a third animal without a second
    // would leave a gap in the slots; it stops instead.
    if (a3 && !a2) stop(free_line_of("Error in parameters"));
    extraction e;
    // Absent animals become 0 and their spans stay empty; every loop runs only up to count, so
    // those slots are never read.
    e.animals = {a1, a2.value_or(0), a3.value_or(0)};
    e.out = {g1, g2, g3};
    // For example, a2 given and a3 absent gives count 2.
    e.count = a3 ? 3 : a2 ? 2 : 1;
    return e;
}

std::int32_t chip_of(const chip_map_info& map, std::int32_t animal) {
    // animal_chip is 0-based by animal and holds 1-based chip numbers; the returned chip is used
    // 1-based by the callers.
    return map.animal_chip[static_cast<std::size_t>(animal - 1)];
}

// The position list of each animal in chip mode.
std::array<const int_list*, 3> chip_lists(const chip_map_info& map, const extraction& e) {
    const std::int32_t c1 = chip_of(map, e.animals[0]);
    // A single animal uses the diagonal entry (c1, c1), its chip paired with itself. A pair list
    // holds positions on its first chip, so each animal gets the entry with its own chip first.
    if (e.count == 1) return {&map.pair_positions(c1 - 1, c1 - 1), nullptr, nullptr};
    const std::int32_t c2 = chip_of(map, e.animals[1]);
    if (e.count == 2) return {&map.pair_positions(c1 - 1, c2 - 1), &map.pair_positions(c2 - 1, c1 - 1), nullptr};
    const std::int32_t c3 = chip_of(map, e.animals[2]);
    // In the trio each animal's chip is put first in trio_at and the other two follow in their
    // call order, so every list gives positions on that animal's own chip.
    return {&map.trio_positions[map.trio_at(c1, c2, c3)], &map.trio_positions[map.trio_at(c2, c1, c3)],
            &map.trio_positions[map.trio_at(c3, c1, c2)]};
}

// Only the first count outputs are checked, and a shortfall stops. Outputs longer than n keep
// their tail: it is 5 in chip mode and left untouched otherwise.
void check_room(const extraction& e, std::int32_t n) {
    for (std::int32_t k = 0; k < e.count; ++k) {
        if (static_cast<std::int64_t>(e.out[static_cast<std::size_t>(k)].size()) < n)
            stop("Genotype vector shorter than the " + i0(n) + " SNP to extract");
    }
}

// The usable SNPs of a map without chips, checked against Z's columns.
std::vector<std::int32_t> usable_snps(const chip_map_info& map) {
    // SNP numbers index Z's columns directly (SNP i is column i - 1), so a column count that
    // differs from the map stops.
    if (z_matrix().cols() != map.nsnp) stop("Number of SNP in Z different from map file");
    std::vector<std::int32_t> snps;
    for (std::int32_t i = 1; i <= map.nsnp; ++i) {
        if (map.use_snp[static_cast<std::size_t>(i - 1)] == 1) snps.push_back(i);
    }
    return snps;
}

// The genotypes from Z without chips: the usable SNPs (map only) or every
// SNP column (plain); nothing is pre-filled.
void extract_from_z_without_chips(const chip_map_info& map, std::int32_t& n, const extraction& e) {
    const dense::matrix<double>& z = z_matrix();
    std::vector<std::int32_t> snps;
    // Map-only mode keeps just the SNPs flagged usable. Plain mode numbers every column of Z from
    // 1 to cols.
    if (mode_of(map) == chip_mode::map_only) {
        snps = usable_snps(map);
    } else {
        snps.resize(static_cast<std::size_t>(z.cols()));
        for (std::size_t i = 0; i < snps.size(); ++i) snps[i] = static_cast<std::int32_t>(i + 1);
    }
    n = static_cast<std::int32_t>(snps.size());
    check_room(e, n);
    for (std::int32_t k = 0; k < e.count; ++k) {
        const std::int32_t a = e.animals[static_cast<std::size_t>(k)];
        for (std::int32_t m = 0; m < n; ++m)
            e.out[static_cast<std::size_t>(k)][static_cast<std::size_t>(m)] = code_of(z(a - 1, snps[static_cast<std::size_t>(m)] - 1));
    }
}

// Chip mode: every output set to 5, then genotype m of every animal through
// its own list; `value(a, p)` is animal a's code at position p of its chip.
template <class Value>
void extract_with_chips(const chip_map_info& map, std::int32_t& n, const extraction& e, Value value) {
    const auto lists = chip_lists(map, e);
    // n is the length of the first animal's list, and it is checked against every output before
    // any write.
    n = static_cast<std::int32_t>(lists[0]->values.size());
    check_room(e, n);
    for (std::int32_t k = 0; k < e.count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        // The whole span is filled before the first n entries are written, so entries past n read
        // 5.
        std::fill(e.out[kk].begin(), e.out[kk].end(), std::int8_t{5});
        for (std::int32_t m = 0; m < n; ++m)
            e.out[kk][static_cast<std::size_t>(m)] = value(e.animals[kk], lists[kk]->values[static_cast<std::size_t>(m)]);
    }
    // Traces are written only at verbose 2 or more. They show the first 10 codes of each animal
    // for a trio and 20 otherwise.
    if (map.verbose < 2) return;
    const std::array<std::string_view, 3> labels = {"Index x1", "Index x2", "Index x3"};
    const std::int32_t shown = e.count == 3 ? 10 : 20;
    for (std::int32_t k = 0; k < e.count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        free_record trace;
        trace.add(labels[kk]);
        trace.add(chip_of(map, e.animals[kk]));
        // The " size " word is added only for one or two animals.
        if (e.count < 3) trace.add(" size ");
        trace.add(static_cast<std::int32_t>(lists[kk]->values.size()));
        for (std::int32_t m = 0; m < std::min(n, shown); ++m) trace.add(static_cast<std::int32_t>(e.out[kk][static_cast<std::size_t>(m)]));
        write_line(stdout_unit, trace.text());
    }
}

// The position is a 1-based position on the animal's chip and is used directly as Z's column.
std::int8_t from_z(std::int32_t animal, std::int32_t position) { return code_of(z_matrix()(animal - 1, position - 1)); }

std::int8_t from_animal_genotypes(std::int32_t animal, std::int32_t position) {
    return static_cast<std::int8_t>(
        g_animal_genotypes[static_cast<std::size_t>(animal - 1)].values[static_cast<std::size_t>(position - 1)]);
}

// The display name of chip c: its header word when the table exists, else
// its label.
void display_name(const chip_map_info& map, std::int32_t c, std::string* name) {
    // A null pointer writes nothing, so callers pass only the names they want.
    if (!name) return;
    // chip_name is filled from the header by read_chip_map; when it is empty, chip c falls back to
    // its "Chip_c" label.
    if (map.chip_name.empty())
        chip_label(*name, c);
    else
        chip_name_or_label(*name, c, map.chip_name[static_cast<std::size_t>(c - 1)]);
}

// The chromosome-X or -Y genotypes of one animal.
void sex_chromosome_genotypes(const chip_map_info& map, std::int32_t& n, std::int32_t a, std::span<std::int8_t> g,
                              std::string* name, const std::vector<int_list>& positions, std::string_view no_chips) {
    // The per-chip position tables are reached through animal_chip, so a map without chips stops
    // with the given message.
    if (map.nchips == 0) stop(free_line_of(no_chips));
    const std::int32_t c = chip_of(map, a);
    // The list is indexed by chip c - 1. Unlike extract_with_chips, the output is not pre-filled
    // with 5 past n.
    const std::vector<std::int32_t>& list = positions[static_cast<std::size_t>(c - 1)].values;
    n = static_cast<std::int32_t>(list.size());
    if (static_cast<std::int64_t>(g.size()) < n) stop("Genotype vector shorter than the " + i0(n) + " SNP to extract");
    for (std::int32_t m = 0; m < n; ++m) g[static_cast<std::size_t>(m)] = from_animal_genotypes(a, list[static_cast<std::size_t>(m)]);
    display_name(map, c, name);
}

}  // namespace

std::vector<int_list>& animal_genotypes() { return g_animal_genotypes; }

// Swapping with a temporary releases the vectors' memory, which a plain clear would keep.
void reset_chip_map_state() { std::vector<int_list>().swap(g_animal_genotypes); }

void chip_common_count(const chip_map_info& map, std::int32_t& n, std::int32_t a1, std::optional<std::int32_t> a2,
                       std::optional<std::int32_t> a3) {
    // The spans are empty because only the count is wanted; animals_of still stops on a3 without
    // a2.
    const extraction e = animals_of(a1, {}, a2, {}, a3, {});
    switch (mode_of(map)) {
        // Chip mode takes the same list as extract_with_chips, so this n matches what
        // chip_genotypes and chip_genotypes_z return.
        case chip_mode::chip: n = static_cast<std::int32_t>(chip_lists(map, e)[0]->values.size()); break;
        case chip_mode::map_only:
            // Map-only mode counts the usable flags without checking Z's columns, which
            // usable_snps would check during extraction.
            n = static_cast<std::int32_t>(std::count(map.use_snp.begin(), map.use_snp.end(), 1));
            break;
        case chip_mode::plain: n = static_cast<std::int32_t>(z_matrix().cols()); break;
    }
}

void chip_genotypes_z(const chip_map_info& map, std::int32_t& n, std::int32_t a1, std::span<std::int8_t> g1,
                      std::int32_t a2, std::span<std::int8_t> g2, std::optional<std::int32_t> a3,
                      std::span<std::int8_t> g3) {
    const extraction e = animals_of(a1, g1, a2, g2, a3, g3);
    // In chip mode the codes come from Z through the same chip position lists, with each position
    // taken as a Z column.
    if (mode_of(map) == chip_mode::chip)
        extract_with_chips(map, n, e, from_z);
    else
        extract_from_z_without_chips(map, n, e);
}

void chip_genotypes(const chip_map_info& map, std::int32_t& n, std::int32_t a1, std::span<std::int8_t> g1,
                    std::optional<std::int32_t> a2, std::span<std::int8_t> g2, std::optional<std::int32_t> a3,
                    std::span<std::int8_t> g3, std::string* name1, std::string* name2, std::string* name3) {
    const extraction e = animals_of(a1, g1, a2, g2, a3, g3);
    const std::array<std::string*, 3> names = {name1, name2, name3};
    // Without chips every non-null name gets the label of chip 1, including names beyond the
    // animal count.
    if (mode_of(map) != chip_mode::chip) {
        extract_from_z_without_chips(map, n, e);
        for (std::string* name : names) {
            if (name) chip_label(*name, 1);
        }
        return;
    }
    extract_with_chips(map, n, e, from_animal_genotypes);
    // Names are set only for the animals that were given; name pointers past count are left
    // unchanged.
    for (std::int32_t k = 0; k < e.count; ++k)
        display_name(map, chip_of(map, e.animals[static_cast<std::size_t>(k)]), names[static_cast<std::size_t>(k)]);
}

void chip_genotypes_chr_x(const chip_map_info& map, std::int32_t& n, std::int32_t a, std::span<std::int8_t> g,
                          std::string* name) {
    sex_chromosome_genotypes(map, n, a, g, name, map.chr_x_positions, "Extract chr_x with chips 0 not availalble");
}

void chip_genotypes_chr_y(const chip_map_info& map, std::int32_t& n, std::int32_t a, std::span<std::int8_t> g,
                          std::string* name) {
    sex_chromosome_genotypes(map, n, a, g, name, map.chr_y_positions, "Extract chr_y with chips 0 not availalble");
}

// For example, c = 12 gives "Chip_12" followed by 43 blanks.
void chip_label(std::string& name, std::int32_t c) { name = fit("Chip_" + i0(c), chip_name_length); }

void chip_name_or_label(std::string& name, std::int32_t c, std::optional<std::string_view> given) {
    // A given name is cut or padded to 50 characters by fit; nullopt falls back to the label.
    if (given)
        name = fit(*given, chip_name_length);
    else
        chip_label(name, c);
}

}  // namespace tallix::chip_map

// PLINK .ped genotype lines.
#include <algorithm>
#include <string>
#include <vector>

#include "markers/plink_files.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

constexpr bool is_ped_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Reads the next record of the unit and takes the first character of fields
// 7 .. 6 + 2n (a field is a run of characters other than blanks, tabs and
// commas). Status -1 when nothing could be read, 1 when the line holds fewer
// fields, 0 otherwise.
std::int32_t read_ped_alleles(std::int32_t unit, std::int32_t n, std::vector<char>& alleles) {
    std::string line;
    if (read_line(unit, line) != 0) return -1;
    const std::int64_t wanted = 2 * static_cast<std::int64_t>(std::max(n, 0));
    alleles.clear();
    alleles.reserve(static_cast<std::size_t>(wanted));
    std::int64_t field = 0;
    for (std::size_t i = 0; i < line.size() && field < 6 + wanted;) {
        if (is_ped_separator(line[i])) {
            ++i;
            continue;
        }
        if (++field > 6) alleles.push_back(line[i]);
        while (i < line.size() && !is_ped_separator(line[i])) ++i;
    }
    return field == 6 + wanted ? 0 : 1;
}

// Slot index (0 or 1) of an allele in a marker's entry, recording a new
// allele in the first free slot; -1 when both slots hold other alleles.
int allele_slot(ped_allele_entry& entry, char a) {
    for (int slot = 0; slot < 2; ++slot) {
        if (entry[slot] == a) return slot;
    }
    for (int slot = 0; slot < 2; ++slot) {
        if (entry[slot] == ' ') {
            entry[slot] = a;
            return slot;
        }
    }
    return -1;
}

}  // namespace

void read_plink_ped_line(std::int32_t unit, std::int32_t n, std::span<ped_allele_entry> table,
                         std::span<std::int8_t> genotypes, std::int32_t& status) {
    std::vector<char> alleles;
    status = read_ped_alleles(unit, n, alleles);
    if (status != 0) return;
    status = 4;
    for (std::int32_t k = 0; k < n; ++k) {
        const char a1 = alleles[2 * static_cast<std::size_t>(k)], a2 = alleles[2 * static_cast<std::size_t>(k) + 1];
        if (a1 == '0' || a2 == '0') {
            genotypes[static_cast<std::size_t>(k)] = missing_genotype;
            continue;
        }
        const int s1 = allele_slot(table[static_cast<std::size_t>(k)], a1);
        if (s1 < 0) return;
        const int s2 = allele_slot(table[static_cast<std::size_t>(k)], a2);
        if (s2 < 0) return;
        genotypes[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(s1 + s2);
    }
    status = 0;
}

// Fields are never empty, so the "blank allele field" status 2 cannot arise.
void read_plink_ped_line_pooled(std::int32_t unit, std::int32_t n, std::span<std::int8_t> genotypes,
                                std::int32_t& status) {
    std::vector<char> alleles;
    status = read_ped_alleles(unit, n, alleles);
    if (status != 0) return;
    status = 3;
    char first = '0', other = '0';
    std::int64_t total = 0, first_count = 0, other_count = 0;
    for (const char a : alleles) {
        if (a == '0') continue;
        ++total;
        if (first == '0') first = a;
        if (a == first) {
            ++first_count;
            continue;
        }
        if (other == '0') other = a;
        if (a == other) ++other_count;
    }
    if (first_count + other_count != total) return;
    const char reference = other_count < first_count && other_count > 0 ? other : first;
    for (std::int32_t k = 0; k < n; ++k) {
        const char a1 = alleles[2 * static_cast<std::size_t>(k)], a2 = alleles[2 * static_cast<std::size_t>(k) + 1];
        genotypes[static_cast<std::size_t>(k)] = a1 == '0' || a2 == '0' ? missing_genotype
                                                 : a1 != a2             ? 1
                                                 : a1 == reference      ? 2
                                                                        : 0;
    }
    status = 0;
}

}  // namespace tallix::markers

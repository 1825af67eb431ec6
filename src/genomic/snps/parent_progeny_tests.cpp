// Parent-progeny tests on 8-bit genotype codes (0, 1, 2 copies of the
// counted allele, 5 missing): the codes of Z held once per step, the trio
// conflict table of Mendelian inconsistencies, opposing homozygotes of a
// pair, the conflict limits of a pair, and the message-level setter.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "genomic/snps/detail.h"
#include "genomic/snps/snps.h"
#include "platform/freefmt.h"

namespace tallix::genomic {

namespace {

// Entry (s, d, p) at s + 6d + 36p, each code 0..5: 1 where the progeny code
// cannot come from the sire and dam codes, 0 elsewhere and with any missing
// code. Built on the first use of the process.
struct trio_conflict_state {
    // Starts true so that the first call of build_trio_table_if_pending fills the table;
    // reset_trio_conflict_table sets it back to true so the next use rebuilds it.
    bool pending = true;
    // 216 = 6 × 6 × 6 entries, one per (sire, dam, progeny) triple of codes 0..5.
    std::array<std::int32_t, 216> table{};
};
// The single table read by every trio count in the process.
trio_conflict_state g_trio;

// Sire code varies fastest: (2, 0, 0) gives 2, (0, 2, 2) gives 0 + 12 + 72 = 84, and (5, 5, 5)
// gives 215, the last entry.
constexpr std::int32_t trio_index(std::int32_t s, std::int32_t d, std::int32_t p) { return s + 6 * d + 36 * p; }

void build_trio_table_if_pending() {
    if (!g_trio.pending) return;
    // The flag is cleared before the fill, so a later call returns at once even though the table
    // is still being written.
    g_trio.pending = false;
    print("Set trio conflict table");
    // Every triple not listed below, including any with the missing code 5 or the codes 3 and 4,
    // stays 0.
    g_trio.table.fill(0);
    // The 12 triples are (sire, dam, progeny). A parent with code 2 must pass a counted allele, so
    // progeny 0 conflicts with five pairs. A parent with code 0 cannot, so progeny 2 conflicts
    // with five pairs. Progeny 1 conflicts only when both parents are the same homozygote, (0, 0)
    // or (2, 2).
    constexpr std::array<std::array<std::int32_t, 3>, 12> conflicts = {{{2, 0, 0},
                                                                         {2, 1, 0},
                                                                         {0, 2, 0},
                                                                         {1, 2, 0},
                                                                         {2, 2, 0},
                                                                         {0, 0, 1},
                                                                         {2, 2, 1},
                                                                         {0, 0, 2},
                                                                         {1, 0, 2},
                                                                         {2, 0, 2},
                                                                         {0, 1, 2},
                                                                         {0, 2, 2}}};
    // Example: {1, 0, 2} sets entry 1 + 0 + 72 = 73.
    for (const auto& [s, d, p] : conflicts) g_trio.table[static_cast<std::size_t>(trio_index(s, d, p))] = 1;
}

// The table entry of three codes; codes outside 0..5 give no conflict.
std::int32_t trio_entry(std::int8_t s, std::int8_t d, std::int8_t p) {
    // The range check keeps negative codes, and codes above 5 from clamped values, out of the 216
    // entries. Codes 3 and 4 pass it but read 0.
    const auto in_range = [](std::int8_t c) { return c >= 0 && c <= 5; };
    return in_range(s) && in_range(d) && in_range(p) ? g_trio.table[static_cast<std::size_t>(trio_index(s, d, p))] : 0;
}

// One 0 and one 2; written with bitwise operators so that the loops over
// codes run as vector compares.
constexpr bool opposing(std::int8_t a, std::int8_t b) { return ((a == 0) & (b == 2)) | ((a == 2) & (b == 0)); }

// The conflict limits of the kind "f", which no option sets.
constexpr std::int32_t exclusion_threshold_nb_f = 1;
constexpr double exclusion_threshold_f = 0.01;

// With by_count the count must be strictly above count_limit. Otherwise the rate count / n is
// computed in float and must be strictly above rate_limit. Example: count 3, n 200 gives 0.015,
// which exceeds 0.01.
bool limit_exceeded(std::int32_t count, std::int32_t n, bool by_count, std::int32_t count_limit, double rate_limit) {
    if (by_count) return count > count_limit;
    const float rate = static_cast<float>(count) / static_cast<float>(n);
    return static_cast<double>(rate) > rate_limit;
}

// The 8-bit code of a genotype value: truncated toward zero, held within
// the 8-bit range.
std::int8_t code_of(double z) { return static_cast<std::int8_t>(std::clamp(std::trunc(z), -128.0, 127.0)); }

}  // namespace

// first is a 1-based animal number, and a negative count takes every animal from first to the
// last. Example: 1000 animals, first 1 and count -1 give 1000 rows. The codes are stored row by
// row, one row per animal of rows.markers kept markers.
genotype_code_rows collect_genotype_codes(std::span<const std::int8_t> snp_exclusion, std::int64_t first,
                                          std::int64_t count) {
    const genotypes_ref<const double> Z = Z_view();
    std::vector<std::int64_t> markers;
    for (std::int64_t j = 0; j < Z.nsnp(); ++j)
        if (snp_exclusion.empty() || snp_exclusion[static_cast<std::size_t>(j)] == 0) markers.push_back(j);
    genotype_code_rows rows;
    rows.first = first;
    rows.markers = static_cast<std::int64_t>(markers.size());
    const std::int64_t animals = count < 0 ? Z.ngen() - first + 1 : count;
    rows.codes.resize(static_cast<std::size_t>(rows.markers * animals));
    // Each call of the lambda fills the animal rows r0..r1 of the result, so the calls write
    // disjoint parts of rows.codes.
    snps_detail::parallel_ranges(animals, rows.markers, [&](std::int64_t r0, std::int64_t r1) {
        const auto at = [&](std::int64_t r, std::size_t k) -> std::int8_t& {
            return rows.codes[static_cast<std::size_t>(r * rows.markers) + k];
        };
        // In this layout the markers of one animal can be read one after another, so rows are
        // copied straight across.
        if (Z.transposed()) {
            for (std::int64_t r = r0; r < r1; ++r)
                for (std::size_t k = 0; k < markers.size(); ++k) at(r, k) = code_of(Z(first - 1 + r, markers[k]));
        } else {
            // Tiles of animals by markers, so that the rows written stay in cache
            // while the columns are read.
            constexpr std::int64_t tile_animals = 256;
            constexpr std::size_t tile_markers = 64;
            for (std::int64_t t0 = r0; t0 < r1; t0 += tile_animals) {
                const std::int64_t t1 = std::min(r1, t0 + tile_animals);
                for (std::size_t k0 = 0; k0 < markers.size(); k0 += tile_markers) {
                    const std::size_t k1 = std::min(markers.size(), k0 + tile_markers);
                    for (std::size_t k = k0; k < k1; ++k) {
                        // In this layout the animals of one marker are consecutive, so column[r]
                        // is animal first - 1 + r of marker markers[k].
                        const double* column = &Z(first - 1, markers[k]);
                        for (std::int64_t r = t0; r < t1; ++r) at(r, k) = code_of(column[r]);
                    }
                }
            }
        }
    });
    return rows;
}

// Compacts the codes in place. Each write goes to an index no greater than the one read, so no
// unread code is overwritten. snp_exclusion is indexed by the position of a marker among
// rows.markers, not by its column in Z. Example: 2 animals, 4 markers and exclusion {0, 1, 0, 0}
// leave 6 codes over 3 markers.
void keep_markers(genotype_code_rows& rows, std::span<const std::int8_t> snp_exclusion) {
    std::int64_t kept = 0;
    for (std::int8_t c : snp_exclusion) kept += c == 0;
    // With no markers the animal count is taken as 0, which avoids dividing by zero.
    const auto animals = rows.markers == 0 ? 0 : static_cast<std::int64_t>(rows.codes.size()) / rows.markers;
    std::size_t to = 0;
    for (std::int64_t i = 0; i < animals; ++i)
        for (std::int64_t j = 0; j < rows.markers; ++j)
            if (snp_exclusion[static_cast<std::size_t>(j)] == 0)
                rows.codes[to++] = rows.codes[static_cast<std::size_t>(i * rows.markers + j)];
    rows.codes.resize(to);
    rows.markers = kept;
}

void ensure_trio_conflict_table() { build_trio_table_if_pending(); }
// Brings back a zeroed, pending table. The next ensure or count rebuilds it and prints its message
// again.
void reset_trio_conflict_table() { g_trio = trio_conflict_state{}; }

// Every span is indexed by the progeny's positions. values and skip are optional. A skipped
// position adds nothing to total and keeps 0 in values.
void count_trio_conflicts(std::span<const std::int8_t> sire, std::span<const std::int8_t> dam,
                          std::span<const std::int8_t> progeny, std::int32_t& total, std::span<std::int32_t> values,
                          std::span<const std::int8_t> skip) {
    // Zeroed first, so skipped positions read 0.
    std::fill(values.begin(), values.end(), 0);
    build_trio_table_if_pending();
    total = 0;
    for (std::size_t k = 0; k < progeny.size(); ++k) {
        if (!skip.empty() && skip[k] != 0) continue;
        const std::int32_t e = trio_entry(sire[k], dam[k], progeny[k]);
        total += e;
        if (!values.empty()) values[k] = e;
    }
}

std::int32_t trio_conflict_sum(std::span<const std::int8_t> sire, std::span<const std::int8_t> dam,
                               std::span<const std::int8_t> progeny) {
    std::int32_t total = 0;
    // values and skip are left empty here, so every marker counts.
    count_trio_conflicts(sire, dam, progeny, total);
    return total;
}

bool mendel_rate_exceeded(std::int32_t count, std::int32_t n) {
    const genomic_options& o = genomic_opts();
    // Uses the limits from the options: a count, or a rate, chosen by exclusion_by_count.
    return limit_exceeded(count, n, o.exclusion_by_count, o.exclusion_threshold_nb, o.exclusion_threshold);
}

bool mendel_rate_exceeded_kind(std::int32_t count, std::int32_t n, std::optional<std::string_view> kind) {
    const genomic_options& o = genomic_opts();
    // A kind beginning with 'f' takes the fixed limits 1 and 0.01, but exclusion_by_count still
    // comes from the options. No kind, or an empty one, uses the option limits.
    if (kind && !kind->empty() && kind->front() == 'f')
        return limit_exceeded(count, n, o.exclusion_by_count, exclusion_threshold_nb_f, exclusion_threshold_f);
    return mendel_rate_exceeded(count, n);
}

std::int32_t count_opposing_homozygotes(std::span<const std::int8_t> a, std::span<const std::int8_t> b) {
    std::int32_t count = 0;
    // b must hold at least as many codes as a.
    for (std::size_t k = 0; k < a.size(); ++k) count += opposing(a[k], b[k]);
    return count;
}

void count_pair_conflicts(std::span<const std::int8_t> progeny, std::span<const std::int8_t> parent,
                          std::int32_t& count, std::span<std::int32_t> marks, std::span<const std::int8_t> skip) {
    // marks is cleared, so skipped markers read 0.
    std::fill(marks.begin(), marks.end(), 0);
    count = 0;
    const bool with_skip = !skip.empty(), with_marks = !marks.empty();
    for (std::size_t k = 0; k < progeny.size(); ++k) {
        // The bitwise & keeps the loop free of branches. A marker with a non-zero skip entry never
        // conflicts.
        const bool conflict = (!with_skip || skip[k] == 0) & opposing(progeny[k], parent[k]);
        count += conflict;
        if (with_marks) marks[k] = conflict;
    }
}

void set_msg(std::int32_t level) {
    std::int32_t& msg = genomic_opts().msg;
    print("** Setting MSG - old msg:", msg, "new msg:", level);
    msg = level;
}

}  // namespace tallix::genomic

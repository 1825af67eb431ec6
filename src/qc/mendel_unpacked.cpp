// Parent-progeny Mendelian conflicts on the unpacked storages: the masked
// per-marker tests and CHECK_MENDEL_INT8 / CHECK_MENDEL_REAL64.
#include <algorithm>
#include <optional>
#include <vector>

#include "qc/detail.h"
#include "qc/unpacked_kernels.h"

namespace tallix::qc {

namespace {

// Only bit 0 of the mask counts: a mask of 3 gives 1, and a mask of 2 gives 0.
constexpr std::int8_t mask_bit(std::int32_t mask) { return static_cast<std::int8_t>(mask & 1); }

// The per-marker tests, on codes (int8, branch-free on bytes) or on reals
// (truncated for the trio table, compared exactly for opposing homozygotes).
constexpr std::int8_t opposing_flag(std::int8_t p, std::int8_t o) {
    // Bitwise & and | on the comparison results avoid branches. Parent 0 with offspring 2 gives 1;
    // parent 1 with any offspring gives 0.
    return static_cast<std::int8_t>(((p == 0) & (o == 2)) | ((p == 2) & (o == 0)));
}
constexpr std::int8_t opposing_flag(double p, double o) {
    // Exact comparison, so only the values 0.0 and 2.0 count as homozygotes.
    return static_cast<std::int8_t>((p == 0.0 && o == 2.0) || (p == 2.0 && o == 0.0));
}
constexpr std::int8_t trio_flag(std::int8_t s, std::int8_t d, std::int8_t o) {
    // The codes are passed as unsigned bytes, so a negative code reaches the table as a value
    // above 127.
    return static_cast<std::int8_t>(trio_conflict_bits(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(d),
                                                       static_cast<std::uint8_t>(o)));
}
std::int8_t trio_flag(double s, double d, double o) { return static_cast<std::int8_t>(trio_conflict_real64(s, d, o)); }

// Per-marker conflicts counted in bytes between flushes into the int32
// totals, every 255 tests at the latest.
class marker_tally {
public:
    // There is one byte counter per marker, as many as there are totals.
    explicit marker_tally(std::span<std::int32_t> totals) : totals_(totals), counts_(totals.size(), 0) {}
    // The destructor flushes what is left, so the totals are complete once the tally goes out of
    // scope.
    ~marker_tally() { flush(); }
    std::uint8_t* counts() { return counts_.data(); }
    // Each test adds at most 1 per marker, so 255 tests are the most a byte can hold before it
    // overflows; the flush comes exactly then.
    void test_done() {
        if (++tests_ == 255) flush();
    }

private:
    void flush() {
        // Adds onto the totals without clearing them, so the caller must zero them first.
        for (std::size_t m = 0; m < counts_.size(); ++m) totals_[m] += counts_[m];
        std::fill(counts_.begin(), counts_.end(), std::uint8_t{0});
        tests_ = 0;
    }
    std::span<std::int32_t> totals_;
    std::vector<std::uint8_t> counts_;
    std::int32_t tests_ = 0;
};

// One parent against the offspring: the conflicts found.
template <class T>
TALLIX_QC_KERNEL std::int32_t single_parent_test(const T* parent, const T* offspring, const std::int8_t* mask,
                                                 std::uint8_t* counts, std::int64_t markers) {
    std::int32_t found = 0;
    for (std::int64_t m = 0; m < markers; ++m) {
        // Masking with a 0/1 byte keeps f at 0 or 1, so each counter grows by at most one per
        // test.
        const std::int8_t f = static_cast<std::int8_t>(opposing_flag(parent[m], offspring[m]) & mask[m]);
        counts[m] = static_cast<std::uint8_t>(counts[m] + f);
        found += f;
    }
    return found;
}

// Same scheme as the single-parent test, but sire and dam are judged together on each marker,
// giving one count for the pair.
template <class T>
TALLIX_QC_KERNEL std::int32_t trio_test(const T* sire, const T* dam, const T* offspring, const std::int8_t* mask,
                                        std::uint8_t* counts, std::int64_t markers) {
    std::int32_t found = 0;
    for (std::int64_t m = 0; m < markers; ++m) {
        const std::int8_t f = static_cast<std::int8_t>(trio_flag(sire[m], dam[m], offspring[m]) & mask[m]);
        counts[m] = static_cast<std::uint8_t>(counts[m] + f);
        found += f;
    }
    return found;
}

// Orientation 'N' means animals in rows and 'T' animals in columns; mode 'T' means trio tests and
// 'D' single-parent tests, in either case. Row 0 of parents holds sires and row 1 dams, as 1-based
// animal numbers. Status is -1 for a bad orientation, -2 for a bad mode, -4 for undersized arrays
// and 0 when done.
template <class T>
void check_mendel(dense::matrix_ref<const T> g, char orientation, char mode,
                  dense::matrix_ref<const std::int32_t> parents, std::span<const std::int32_t> mask,
                  dense::matrix_ref<std::int32_t> conflicts, std::span<std::int32_t> marker_conflicts,
                  std::int32_t& tests, std::int32_t& status) {
    const bool by_row = orientation == 'N' || orientation == 'n';
    if (!by_row && orientation != 'T' && orientation != 't') {
        status = -1;
        return;
    }
    const bool trio = mode == 'T' || mode == 't';
    if (!trio && mode != 'D' && mode != 'd') {
        status = -2;
        return;
    }
    status = -3;
    const std::int64_t animals = by_row ? g.rows() : g.cols(), markers = by_row ? g.cols() : g.rows();
    // parents and conflicts each need two rows and one column per animal; mask and
    // marker_conflicts need one entry per marker.
    if (parents.rows() < 2 || parents.cols() < animals || conflicts.rows() < 2 || conflicts.cols() < animals ||
        static_cast<std::int64_t>(mask.size()) < markers ||
        static_cast<std::int64_t>(marker_conflicts.size()) < markers) {
        status = -4;
        return;
    }
    // Only the first `markers` totals are cleared; the tally adds onto them.
    std::fill(marker_conflicts.begin(), marker_conflicts.begin() + markers, 0);
    tests = 0;
    std::vector<std::int8_t> mask_bits(static_cast<std::size_t>(markers));
    std::transform(mask.begin(), mask.begin() + markers, mask_bits.begin(), mask_bit);
    {
        // The tally lives in this inner block so that its destructor flushes the last counts
        // before status becomes 0.
        marker_tally tally(marker_conflicts.first(static_cast<std::size_t>(markers)));
        // With animals in rows each needed row is copied into a contiguous vector.
        std::vector<T> rows(by_row ? static_cast<std::size_t>(3 * markers) : 0);
        const auto genotypes_of = [&](std::int64_t animal, std::int64_t slot) -> const T* {
            // In column orientation an animal's genotypes are already contiguous, starting at
            // column animal × ld.
            if (!by_row) return g.data() + animal * g.ld();
            T* row = rows.data() + slot * markers;
            for (std::int64_t m = 0; m < markers; ++m) row[m] = g(animal, m);
            return row;
        };
        const auto parent_of = [&](std::int64_t row, std::int64_t a) -> std::optional<std::int64_t> {
            const std::int32_t p = parents(row, a);
            // Codes of 0 or above the animal count mean an unknown parent. Example: code 5 gives
            // animal index 4.
            if (p < 1 || p > animals) return std::nullopt;
            return p - 1;
        };
        for (std::int64_t a = 0; a < animals; ++a) {
            const auto sire = parent_of(0, a), dam = parent_of(1, a);
            // Animals with no known parent are skipped, and their conflicts entries are left as
            // they were.
            if (!sire && !dam) continue;
            const T* offspring = genotypes_of(a, 0);
            const T* s = sire ? genotypes_of(*sire, 1) : nullptr;
            const T* d = dam ? genotypes_of(*dam, 2) : nullptr;
            // A trio test runs only when both parents are known in trio mode. It writes the same
            // count to both rows and counts as one test. In trio mode, an animal with one known
            // parent falls through to a single-parent test.
            if (s && d && trio) {
                conflicts(0, a) = conflicts(1, a) = trio_test(s, d, offspring, mask_bits.data(), tally.counts(), markers);
                ++tests;
                tally.test_done();
                continue;
            }
            // Each known parent is a separate test. The row of an unknown parent is not written.
            if (s) {
                conflicts(0, a) = single_parent_test(s, offspring, mask_bits.data(), tally.counts(), markers);
                ++tests;
                tally.test_done();
            }
            if (d) {
                conflicts(1, a) = single_parent_test(d, offspring, mask_bits.data(), tally.counts(), markers);
                ++tests;
                tally.test_done();
            }
        }
    }
    status = 0;
}

}  // namespace

// Single-marker forms of the tests, each returning 0 or 1 after the mask bit.
std::int32_t masked_opposing_homozygotes_int8(std::int8_t parent, std::int8_t offspring, std::int32_t mask) {
    return opposing_flag(parent, offspring) & mask_bit(mask);
}
std::int32_t masked_opposing_homozygotes_real64(double parent, double offspring, std::int32_t mask) {
    return opposing_flag(parent, offspring) & mask_bit(mask);
}
std::int32_t masked_trio_conflict_int8(std::int8_t sire, std::int8_t dam, std::int8_t offspring, std::int32_t mask) {
    return trio_flag(sire, dam, offspring) & mask_bit(mask);
}
std::int32_t masked_trio_conflict_real64(double sire, double dam, double offspring, std::int32_t mask) {
    return trio_flag(sire, dam, offspring) & mask_bit(mask);
}

// Forwards to the shared template for int8 genotype codes.
void CHECK_MENDEL_INT8(dense::matrix_ref<const std::int8_t> G, char orientation, char mode,
                       dense::matrix_ref<const std::int32_t> parents, std::span<const std::int32_t> mask,
                       dense::matrix_ref<std::int32_t> conflicts, std::span<std::int32_t> marker_conflicts,
                       std::int32_t& tests, std::int32_t& status) {
    check_mendel(G, orientation, mode, parents, mask, conflicts, marker_conflicts, tests, status);
}

// Forwards to the shared template for double genotypes.
void CHECK_MENDEL_REAL64(dense::matrix_ref<const double> G, char orientation, char mode,
                         dense::matrix_ref<const std::int32_t> parents, std::span<const std::int32_t> mask,
                         dense::matrix_ref<std::int32_t> conflicts, std::span<std::int32_t> marker_conflicts,
                         std::int32_t& tests, std::int32_t& status) {
    check_mendel(G, orientation, mode, parents, mask, conflicts, marker_conflicts, tests, status);
}

}  // namespace tallix::qc

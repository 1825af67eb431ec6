/*
 * Checks the unpacked genotype kernels against the packed 32-bit kernels of the markers library on
 * the same random genotypes. The unpacked kernels read int8 codes stored markers x animals and
 * doubles stored animals x markers. random_genotypes builds all three storages from one draw, so
 * each unpacked kernel must match the packed one number for number; random_flags and
 * random_parents supply selections and pedigrees. Further tests cover refused letters, short
 * outputs, empty axes, truncation of real values, the pair and trio counters, the Mendel trio
 * table and the Mendel check in trio and duo modes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "qc/unpacked_kernels.h"

namespace tallix::qc {
namespace {

// One genotype matrix in every storage: int8 markers x animals ('T'),
// real64 animals x markers ('N'), packed 32-bit words.
struct genotype_sets {
    std::int64_t animals = 0, markers = 0;
    dense::matrix<std::int8_t> codes;  // markers x animals
    dense::matrix<double> reals;       // animals x markers
    // One column per animal, holding words_for<std::uint32_t> words of packed genotypes.
    dense::matrix<std::uint32_t> packed;
};

genotype_sets random_genotypes(std::int64_t animals, std::int64_t markers, unsigned seed) {
    std::mt19937 random(seed);
    // Draws 0..3 with weights 30:40:25:5; a draw of 3 is stored as code 5, which the pair counters
    // below treat as not called.
    std::discrete_distribution<int> pick({30, 40, 25, 5});
    genotype_sets s;
    s.animals = animals;
    s.markers = markers;
    s.codes = dense::matrix<std::int8_t>(markers, animals);
    s.reals = dense::matrix<double>(animals, markers);
    s.packed = dense::matrix<std::uint32_t>(markers::words_for<std::uint32_t>(static_cast<std::int32_t>(markers)), animals);
    for (std::int64_t a = 0; a < animals; ++a) {
        for (std::int64_t m = 0; m < markers; ++m) {
            const int v = pick(random);
            s.codes(m, a) = static_cast<std::int8_t>(v == 3 ? 5 : v);
            s.reals(a, m) = s.codes(m, a);
        }
        // Each animal is packed only after all its markers are set, so the packed column matches
        // the int8 column.
        markers::pack_genotypes_32(static_cast<std::int32_t>(markers), s.codes.ref().column(a), s.packed.ref().column(a));
    }
    return s;
}

std::vector<std::int32_t> random_flags(std::int64_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::int32_t> flags(static_cast<std::size_t>(n));
    // About a quarter of the flags are 0 and the rest are -1.
    for (auto& f : flags) f = random() % 4 == 0 ? 0 : -1;
    return flags;
}

TEST(UnpackedKernels, CountsEqualThePackedKernels) {
    // More markers than one chunk of the blocked counters.
    const genotype_sets s = random_genotypes(37, 4133, 3);
    const auto m = static_cast<std::size_t>(s.markers), a = static_cast<std::size_t>(s.animals);
    // Outputs start at -7, so any slot a kernel leaves unwritten shows up.
    std::vector<std::int32_t> packed_called(m), packed_sums(m), called(m, -7), sums(m, -7);
    std::int32_t status = 9;
    markers::ALLELE_COUNTS_32(s.packed, 'T', packed_called, packed_sums, status);
    ASSERT_EQ(status, 0);
    // The orientation letter is accepted in either case, as the 't' and 'n' calls below show.
    ALLELE_COUNTS_INT8(s.codes, 'T', called, sums, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(called, packed_called);
    EXPECT_EQ(sums, packed_sums);
    std::fill(called.begin(), called.end(), -7);
    ALLELE_COUNTS_REAL64(s.reals, 'n', called, sums, status);
    EXPECT_EQ(called, packed_called);
    EXPECT_EQ(sums, packed_sums);

    const auto marker_selection = random_flags(s.markers, 5), animal_selection = random_flags(s.animals, 6);
    markers::ALLELE_COUNTS2_32(s.packed, 'T', marker_selection, animal_selection, packed_called, packed_sums, status);
    ASSERT_EQ(status, 0);
    ALLELE_COUNTS2_INT8(s.codes, 't', marker_selection, animal_selection, called, sums, status);
    EXPECT_EQ(called, packed_called);
    EXPECT_EQ(sums, packed_sums);
    // With 'N' the unselected markers keep what they held.
    std::vector<std::int32_t> kept_called(m, -7), kept_sums(m, -7);
    ALLELE_COUNTS2_REAL64(s.reals, 'N', marker_selection, animal_selection, kept_called, kept_sums, status);
    for (std::size_t k = 0; k < m; ++k) {
        // A non-zero flag selects the marker; only selected markers receive counts.
        EXPECT_EQ(kept_called[k], marker_selection[k] ? packed_called[k] : -7);
        EXPECT_EQ(kept_sums[k], marker_selection[k] ? packed_sums[k] : -7);
    }

    std::vector<std::int32_t> packed_het(m), het(m);
    markers::HETEROZYGOSITY_COUNTS_32(s.packed, 'T', packed_het, status);
    HETEROZYGOSITY_COUNTS_INT8(s.codes, 'T', het, status);
    EXPECT_EQ(het, packed_het);
    HETEROZYGOSITY_COUNTS_REAL64(s.reals, 'N', het, status);
    EXPECT_EQ(het, packed_het);

    // One called-genotype count per animal, not per marker.
    std::vector<std::int32_t> packed_calls(a), calls(a, -1);
    markers::count_called_genotypes_32(s.packed, 'T', packed_calls, status);
    count_called_genotypes_int8(s.codes, 'T', calls, status);
    EXPECT_EQ(calls, packed_calls);
    count_called_genotypes_real64(s.reals, 'N', calls, status);
    EXPECT_EQ(calls, packed_calls);
}

TEST(UnpackedKernels, MasksEqualThePackedMask) {
    genotype_sets s = random_genotypes(9, 70, 8);
    const auto drop = random_flags(s.markers, 2);
    std::vector<std::uint32_t> mask(static_cast<std::size_t>(s.packed.rows()));
    markers::pack_false_mask_32(static_cast<std::int32_t>(s.markers), drop, mask);
    std::int32_t status = 9;
    markers::mask_genotypes_32(s.packed, 'T', mask, status);
    ASSERT_EQ(status, 0);
    // The flags that the packed mask drops are the int8 kernel's true ones.
    std::vector<std::int32_t> masked(drop.size());
    for (std::size_t k = 0; k < drop.size(); ++k) masked[k] = drop[k] ? -1 : 0;
    // The same drops are applied to the int8 and real storages through a -1/0 flag vector.
    mask_genotypes_int8(s.codes, 'T', masked, status);
    mask_genotypes_real64(s.reals, 'N', masked, status);
    mask_genotypes_real64(s.reals, 'N', masked, status);
    // After masking, every genotype in all three storages must match, read back from the packed
    // words by 1-based marker.
    for (std::int64_t a = 0; a < s.animals; ++a) {
        for (std::int64_t k = 0; k < s.markers; ++k) {
            const std::int8_t g = markers::get_genotype_32(s.packed.ref().column(a), static_cast<std::int32_t>(k + 1));
            ASSERT_EQ(s.codes(k, a), g);
            ASSERT_EQ(s.reals(a, k), g);
        }
    }
}

TEST(UnpackedKernels, RefusedLettersAndShortVectorsWriteNothing) {
    genotype_sets s = random_genotypes(4, 6, 1);
    std::vector<std::int32_t> called(6, -7), sums(6, -7), short_out(5, -7);
    std::int32_t status = 0;
    ALLELE_COUNTS_INT8(s.codes, 'X', called, sums, status);
    // A refused letter gives -1, an output shorter than the markers gives -3, and in both cases
    // the outputs keep their -7.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(called, std::vector<std::int32_t>(6, -7));
    ALLELE_COUNTS_INT8(s.codes, 'T', short_out, sums, status);
    EXPECT_EQ(status, -3);
    EXPECT_EQ(short_out, std::vector<std::int32_t>(5, -7));
    const auto before = s.codes;
    mask_genotypes_int8(s.codes, 'x', std::vector<std::int32_t>(6, -1), status);
    EXPECT_EQ(status, -1);
    // A refused letter leaves the genotypes themselves unchanged too.
    EXPECT_EQ(s.codes, before);
}

TEST(UnpackedKernels, EmptyAxesGiveZeroCounts) {
    const dense::matrix<std::int8_t> no_animals(5, 0), no_markers(0, 3);
    std::vector<std::int32_t> called(5, 9), sums(5, 9), calls(3, 9);
    std::int32_t status = 1;
    ALLELE_COUNTS_INT8(no_animals, 'T', called, sums, status);
    EXPECT_EQ(status, 0);
    // No animals give zero called counts for each of the 5 markers, and no markers give zero calls
    // for each animal.
    EXPECT_EQ(called, std::vector<std::int32_t>(5, 0));
    count_called_genotypes_int8(no_markers, 'T', calls, status);
    EXPECT_EQ(calls, std::vector<std::int32_t>(3, 0));
}

TEST(UnpackedKernels, RealSumsTruncateAndNotANumberAddsNothing) {
    const dense::matrix<double> g = dense::matrix<double>::from_rows(
        {{0.5, 2.0, 1.7}, {0.5, std::numeric_limits<double>::quiet_NaN(), 1.7}, {5.0, 1.0, 0.98}});
    std::vector<std::int32_t> called(3), sums(3), het(3);
    std::int32_t status = 1;
    ALLELE_COUNTS_REAL64(g, 'N', called, sums, status);
    // Rows are animals. Marker 1 counts 2 calls, because 5.0 is not called. Marker 2 counts 3
    // calls: the NaN counts as called but adds nothing to the sum.
    EXPECT_EQ(called, (std::vector<std::int32_t>{2, 3, 3}));
    EXPECT_EQ(sums, (std::vector<std::int32_t>{0, 3, 2}));  // 1.7 -> 1; 1 + 1.7 -> 2; 2 + 0.98 -> 2
    HETEROZYGOSITY_COUNTS_REAL64(g, 'N', het, status);
    // Only the exact 1.0 of marker 2 counts as heterozygous; 1.7 and 0.98 do not.
    EXPECT_EQ(het, (std::vector<std::int32_t>{0, 1, 0}));
}

TEST(UnpackedKernels, PairAndTrioCounters) {
    const std::vector<std::int8_t> x = {0, 1, 5, 2}, y = {0, 2, 1, 2};
    std::int32_t equal = 0, compared = 0;
    count_compared_equal_int8(std::span<const std::int8_t>(x), std::span<const std::int8_t>(y), equal, compared);
    // The pair with code 5 is skipped, so 3 pairs are compared; the first and last pairs are
    // equal.
    EXPECT_EQ(compared, 3);
    EXPECT_EQ(equal, 2);
    EXPECT_EQ(count_both_called_int8(std::span<const std::int8_t>(x), std::span<const std::int8_t>(y)), 3);
    EXPECT_EQ(count_equal_called_int8(std::span<const std::int8_t>(x), std::span<const std::int8_t>(y)), 2);
    const std::vector<double> rx = {0, 1, 5, 2}, ry = {0, 2, 1, 2};
    count_compared_equal_real64(std::span<const double>(rx), std::span<const double>(ry), equal, compared);
    EXPECT_EQ(compared, 3);
    EXPECT_EQ(equal, 2);

    const std::vector<std::int8_t> sire = {2, 0, 5}, dam = {5, 0, 0}, offspring = {0, 1, 2};
    // Each marker conflicts: sire 2 with offspring 0, both parents 0 with offspring 1, and dam 0
    // with offspring 2.
    EXPECT_EQ(count_trio_conflicts_int8(std::span<const std::int8_t>(sire), std::span<const std::int8_t>(dam),
                                        std::span<const std::int8_t>(offspring)),
              3);
    // Each parent alone: opposing homozygotes only.
    EXPECT_EQ(count_opposing_homozygotes_int8(std::span<const std::int8_t>(sire), std::span<const std::int8_t>(offspring)),
              1);
    EXPECT_EQ(count_opposing_homozygotes_int8(std::span<const std::int8_t>(dam), std::span<const std::int8_t>(offspring)),
              1);
}

TEST(UnpackedKernels, TrioTableAgreesWithThePackedTrioWords) {
    // All 216 code triples 0..5 are checked, indexed into the table as s + 6d + 36o.
    for (std::int8_t s = 0; s < 6; ++s) {
        for (std::int8_t d = 0; d < 6; ++d) {
            for (std::int8_t o = 0; o < 6; ++o) {
                std::uint32_t ws = 0, wd = 0, wo = 0;
                markers::pack_genotypes_32(1, std::span<const std::int8_t>(&s, 1), std::span<std::uint32_t>(&ws, 1));
                markers::pack_genotypes_32(1, std::span<const std::int8_t>(&d, 1), std::span<std::uint32_t>(&wd, 1));
                markers::pack_genotypes_32(1, std::span<const std::int8_t>(&o, 1), std::span<std::uint32_t>(&wo, 1));
                const std::int32_t entry = mendel_trio_table[static_cast<std::size_t>(s + 6 * d + 36 * o)];
                EXPECT_EQ(entry, markers::count_trio_conflicts_32(ws, wd, wo)) << int(s) << int(d) << int(o);
                EXPECT_EQ(trio_conflict_int8(s, d, o), entry);
                // Adding 0.7 and 0.2 to the parents must not change the entry, since the real
                // values are truncated to the same codes.
                EXPECT_EQ(trio_conflict_real64(s + 0.7, d + 0.2, o), entry);
                // trio_conflict_rule takes the dam before the sire.
                EXPECT_EQ(trio_conflict_rule(d, s, o), entry);
            }
        }
    }
}

TEST(UnpackedKernels, TrioLookupsOutsideTheTableGiveNoConflict) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Codes outside 0..5, such as an offspring of 7 or a parent of -1, give no conflict.
    EXPECT_EQ(trio_conflict_int8(2, 2, 7), 0);
    EXPECT_EQ(trio_conflict_int8(-1, 2, 0), 0);
    // -0.5 truncates to 0, so the lookup is in range and offspring 0 under parents 2, 2 conflicts;
    // -1.0, NaN and 1e300 stay out of range.
    EXPECT_EQ(trio_conflict_real64(2.0, 2.0, -0.5), 1);  // truncates to 0
    EXPECT_EQ(trio_conflict_real64(2.0, 2.0, -1.0), 0);
    EXPECT_EQ(trio_conflict_real64(nan, 2.0, 0.0), 0);
    EXPECT_EQ(trio_conflict_real64(2.0, 2.0, 1e300), 0);
    EXPECT_EQ(masked_trio_conflict_int8(2, 2, 0, 0), 0);
    // The fourth argument decides whether the trio counts: 0 gives no conflict, and -1 lets it
    // through.
    EXPECT_EQ(masked_trio_conflict_int8(2, 2, 0, -1), 1);
    EXPECT_EQ(masked_opposing_homozygotes_real64(0.0, 2.0, 1), 1);
    // With parent 0 and offspring 2, a third argument of 1 counts the opposing homozygote, and 2
    // does not.
    EXPECT_EQ(masked_opposing_homozygotes_real64(0.0, 2.0, 2), 0);
}

// Parents of the random trios: animal a's sire and dam among the first
// animals; some unknown, some duos, one beyond the matrix.
dense::matrix<std::int32_t> random_parents(std::int64_t animals, unsigned seed) {
    std::mt19937 random(seed);
    dense::matrix<std::int32_t> p(2, animals);
    for (std::int64_t a = 0; a < animals; ++a) {
        for (int r = 0; r < 2; ++r) {
            const int kind = static_cast<int>(random() % 5);
            // Kind 0 gives 0 and kind 1 gives -3; the other three kinds give a parent in
            // 1..animals.
            p(r, a) = kind == 0 ? 0 : kind == 1 ? -3 : static_cast<std::int32_t>(1 + random() % animals);
        }
    }
    // The last animal's sire lies 4 beyond the matrix.
    p(0, animals - 1) = static_cast<std::int32_t>(animals + 4);
    return p;
}

TEST(MendelUnpacked, EqualsThePackedCheckInBothModes) {
    const genotype_sets s = random_genotypes(60, 517, 21);
    const auto parents = random_parents(s.animals, 4);
    // The packed check takes no parent beyond the animals: read it as unknown.
    dense::matrix<std::int32_t> known_parents = parents;
    for (std::int64_t a = 0; a < s.animals; ++a) {
        for (int r = 0; r < 2; ++r) {
            if (known_parents(r, a) > s.animals) known_parents(r, a) = 0;
        }
    }
    const auto flags = random_flags(s.markers, 9);
    std::vector<std::uint32_t> mask(static_cast<std::size_t>(s.packed.rows()));
    // The packed check takes a packed mask of the flags; the unpacked checks take the flags
    // directly.
    markers::pack_true_mask_32(static_cast<std::int32_t>(s.markers), flags, mask);
    for (const char mode : {'T', 'd'}) {
        SCOPED_TRACE(mode);
        // The packed check adds to its conflict rows; the unpacked one writes
        // the rows of the tests it makes and leaves the others.
        dense::matrix<std::int32_t> packed_conflicts(2, s.animals, 0), conflicts(2, s.animals, -9),
            real_conflicts(2, s.animals, -9);
        std::vector<std::int32_t> packed_markers(static_cast<std::size_t>(s.markers)), marker_conflicts(packed_markers),
            real_markers(packed_markers);
        std::int32_t packed_tests = 0, tests = 0, real_tests = 0, status = 9;
        markers::CHECK_MENDEL_32(s.packed, 'T', mode, known_parents, mask, packed_conflicts, packed_markers,
                                 packed_tests, status);
        ASSERT_EQ(status, 0);
        CHECK_MENDEL_INT8(s.codes, 'T', mode, parents, flags, conflicts, marker_conflicts, tests, status);
        EXPECT_EQ(status, 0);
        CHECK_MENDEL_REAL64(s.reals, 'N', mode, parents, flags, real_conflicts, real_markers, real_tests, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(tests, packed_tests);
        EXPECT_EQ(real_tests, packed_tests);
        EXPECT_EQ(marker_conflicts, packed_markers);
        EXPECT_EQ(real_markers, packed_markers);
        for (std::int64_t a = 0; a < s.animals; ++a) {
            for (int r = 0; r < 2; ++r) {
                // Only rows with a known parent in range are written; rows with 0, -3 or an
                // out-of-range parent must keep -9.
                const std::int32_t expected = known_parents(r, a) >= 1 ? packed_conflicts(r, a) : -9;
                EXPECT_EQ(conflicts(r, a), expected) << a << " " << r;
                EXPECT_EQ(real_conflicts(r, a), expected) << a << " " << r;
            }
        }
    }
}

TEST(MendelUnpacked, TrioAndDuoModesOnMaskedMarkers) {
    // Markers: (sire 2, dam -, offspring 0), (0, 0, 1), (0, 2, 0), (2, -, 0) masked out.
    const dense::matrix<std::int8_t> g = dense::matrix<std::int8_t>::from_rows(
        {{2, 0, 1}, {0, 0, 1}, {0, 2, 0}, {2, 5, 0}});  // markers x animals: sire, dam, offspring
    // Only animal 3 has parents: sire 1 and dam 2.
    const dense::matrix<std::int32_t> parents = dense::matrix<std::int32_t>::from_rows({{0, 0, 1}, {0, 0, 2}});
    const std::vector<std::int32_t> mask = {-1, -1, -1, 0};
    struct mode_case {
        char mode;
        std::int32_t sire, dam, tests;
        std::vector<std::int32_t> markers;
    };
    // Trio mode: markers 2 and 3 conflict, and each conflict counts for both parents in one trio
    // test. Duo mode: only marker 3, dam 2 against offspring 0, is an opposing homozygote, and
    // there are two duo tests. The masked fourth marker is never counted.
    for (const auto& c : std::vector<mode_case>{{'T', 2, 2, 1, {0, 1, 1, 0}}, {'D', 0, 1, 2, {0, 0, 1, 0}}}) {
        dense::matrix<std::int32_t> conflicts(2, 3, -1);
        std::vector<std::int32_t> marker_conflicts(4, 7);
        std::int32_t tests = 9, status = 9;
        CHECK_MENDEL_INT8(g, 'T', c.mode, parents, mask, conflicts, marker_conflicts, tests, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(conflicts(0, 2), c.sire);
        EXPECT_EQ(conflicts(1, 2), c.dam);
        EXPECT_EQ(conflicts(0, 0), -1);  // no parent: untouched
        EXPECT_EQ(tests, c.tests);
        EXPECT_EQ(marker_conflicts, c.markers);
    }
    dense::matrix<std::int32_t> conflicts(2, 3);
    std::vector<std::int32_t> marker_conflicts(4);
    std::int32_t tests = 0, status = 0;
    // A refused orientation gives -1, a refused mode gives -2, and a mask of 3 for 4 markers gives
    // -4.
    CHECK_MENDEL_INT8(g, 'Q', 'Q', parents, mask, conflicts, marker_conflicts, tests, status);
    EXPECT_EQ(status, -1);
    CHECK_MENDEL_INT8(g, 'T', 'Q', parents, mask, conflicts, marker_conflicts, tests, status);
    EXPECT_EQ(status, -2);
    CHECK_MENDEL_INT8(g, 'T', 'T', parents, std::vector<std::int32_t>(3), conflicts, marker_conflicts, tests, status);
    EXPECT_EQ(status, -4);
}

}  // namespace
}  // namespace tallix::qc

// Parent-progeny Mendelian conflicts on packed matrices against a plain loop
// over the genotypes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "packed_reference.h"

namespace tallix::markers {
namespace {

using testing::duo_conflicts;
using testing::genotype_table;
using testing::trio_conflicts;

// Holds everything CHECK_MENDEL writes. animal has a sire row 0 and a dam row 1 with one column
// per animal, and markers has one count per marker. The -7 defaults mark fields a refused call
// must leave alone, and the defaulted == compares all four fields, status included.
struct mendel_result {
    dense::matrix<std::int32_t> animal;
    std::vector<std::int32_t> markers;
    std::int32_t comparisons = -7;
    std::int32_t status = -7;
    bool operator==(const mendel_result&) const = default;
};

// The reference: one marker and one comparison at a time.
mendel_result reference_mendel(const genotype_table& t, const dense::matrix<std::int32_t>& parents,
                               const std::vector<bool>& used, bool trio, const dense::matrix<std::int32_t>& start) {
    // Animal counts start from start and are added to. Marker counts and comparisons start at 0,
    // and status 0 is what a completed check must report.
    mendel_result r{start, std::vector<std::int32_t>(static_cast<std::size_t>(t.markers), 0), 0, 0};
    for (std::int32_t i = 0; i < t.animals; ++i) {
        // Parents are 1-based animal numbers, and 0 or a negative value means unknown.
        const std::int32_t s = parents(0, i), d = parents(1, i);
        // Each duo is one comparison. Every used marker where parent q and progeny i conflict adds
        // one to that parent's row and one to the marker.
        const auto duo = [&](std::int32_t q, int row) {
            ++r.comparisons;
            for (std::int32_t k = 0; k < t.markers; ++k)
                if (used[k] && duo_conflicts(t.at(k, q - 1), t.at(k, i))) {
                    ++r.animal(row, i);
                    ++r.markers[k];
                }
        };
        // In trio mode with both parents known, the pair is one comparison. A conflicting marker
        // counts once for the marker but in both rows, and continue skips the duos.
        if (s >= 1 && d >= 1 && trio) {
            ++r.comparisons;
            for (std::int32_t k = 0; k < t.markers; ++k)
                if (used[k] && trio_conflicts(t.at(k, s - 1), t.at(k, d - 1), t.at(k, i))) {
                    ++r.animal(0, i);
                    ++r.animal(1, i);
                    ++r.markers[k];
                }
            continue;
        }
        // Otherwise each known parent is its own duo, so duo mode with both parents gives two
        // comparisons and a marker can count twice.
        if (s >= 1) duo(s, 0);
        if (d >= 1) duo(d, 1);
    }
    return r;
}

template <packed_word W>
mendel_result run_check_mendel(const genotype_table& t, const dense::matrix<std::int32_t>& parents,
                               const std::vector<bool>& used, char orientation, char mode,
                               const dense::matrix<std::int32_t>& start, std::int32_t threads) {
    const auto g = testing::pack_table<W>(t);
    // The bools are copied to int32 flags for pack_true_mask, which sets a bit pair per true flag,
    // one mask word for each packed word of an animal.
    std::vector<std::int32_t> flags(used.begin(), used.end());
    std::vector<W> mask(static_cast<std::size_t>(g.rows()));
    // markers starts at 9, and comparisons and status keep their -7, unlike the reference. A match
    // therefore shows the check overwrites these rather than adding to them.
    mendel_result r{start, std::vector<std::int32_t>(static_cast<std::size_t>(t.markers), 9)};
    if constexpr (sizeof(W) == 4) {
        pack_true_mask_32(t.markers, flags, mask);
        CHECK_MENDEL_32(g, orientation, mode, parents, mask, r.animal, r.markers, r.comparisons, r.status, threads);
    } else {
        pack_true_mask_64(t.markers, flags, mask);
        CHECK_MENDEL_64(g, orientation, mode, parents, mask, r.animal, r.markers, r.comparisons, r.status, threads);
    }
    return r;
}

// Random animals, a third with both parents, some with one, some with none
// (0 or negative), one compared with itself.
dense::matrix<std::int32_t> random_parents(std::int32_t animals, unsigned seed) {
    std::mt19937 gen(seed);
    dense::matrix<std::int32_t> p(2, animals);
    for (std::int32_t i = 0; i < animals; ++i) {
        // Draws an animal number in 1..animals, which can be the animal itself.
        const auto pick = [&] { return static_cast<std::int32_t>(gen() % animals) + 1; };
        // Cases 0 to 2 give no parent, sire only or dam only. Cases 3 and 4 both reach default and
        // give both parents, two draws in five.
        switch (gen() % 5) {
            case 0:
                p(0, i) = 0, p(1, i) = -3;
                break;
            case 1:
                p(0, i) = pick(), p(1, i) = 0;
                break;
            case 2:
                p(0, i) = -1, p(1, i) = pick();
                break;
            default:
                p(0, i) = pick(), p(1, i) = pick();
                break;
        }
    }
    if (animals > 2) p(0, 2) = 3;
    return p;
}

TEST(CheckMendel, AgreesWithAGenotypeLoopInBothModesWidthsAndThreadCounts) {
    // These counts sit around word sizes. 16 markers fill one 32-bit word and 17 need a second, 33
    // need two 64-bit words ((33-1)/32+1), and 130 need nine 32-bit or five 64-bit words.
    for (const std::int32_t markers : {1, 16, 17, 33, 130}) {
        const std::int32_t animals = 60;
        const auto t = testing::random_genotypes(markers, animals, 0.1, 31 + static_cast<unsigned>(markers));
        const auto parents = random_parents(animals, 5 + static_cast<unsigned>(markers));
        std::vector<bool> used(static_cast<std::size_t>(markers), true);
        // Markers 3, 8, 13 and so on are left out of the mask, so conflicts there must not be
        // counted.
        for (std::size_t k = 3; k < used.size(); k += 5) used[k] = false;
        dense::matrix<std::int32_t> start(2, animals, 2);  // animal counts are added to
        for (const bool trio : {true, false}) {
            const mendel_result expected = reference_mendel(t, parents, used, trio, start);
            // Mode and orientation letters are passed in either case, and 1 and 4 threads must
            // give identical results.
            const char mode = trio ? 't' : 'D';
            for (const std::int32_t threads : {1, 4}) {
                EXPECT_EQ(run_check_mendel<std::uint32_t>(t, parents, used, 'T', mode, start, threads), expected)
                    << markers << " markers, trio " << trio << ", threads " << threads;
                EXPECT_EQ(run_check_mendel<std::uint64_t>(t, parents, used, 't', mode, start, threads), expected)
                    << markers << " markers, trio " << trio << ", threads " << threads;
            }
        }
    }
}

// One marker, animal 3 the progeny of sire 1 and dam 2: conflicts with the
// sire (row 1), the dam (row 2), of the marker, and comparisons.
TEST(CheckMendel, OneMarkerTrioAndDuoCases) {
    struct row {
        std::int8_t s, d, p;
        std::array<std::int32_t, 4> trio, duo;
    };
    // Genotype 1 acts as the heterozygote. 0/0 parents cannot give a 1 in a trio, yet either 0
    // parent alone is compatible with it, while 2 against 0 is a duo conflict. Only animal 3 is
    // compared, so there is one trio comparison or two duo comparisons. A trio conflict counts in
    // both rows, even where one parent agrees.
    const std::vector<row> rows = {
        {0, 0, 1, {1, 1, 1, 1}, {0, 0, 0, 2}},
        {2, 0, 0, {1, 1, 1, 1}, {1, 0, 1, 2}},
        {2, 2, 0, {1, 1, 1, 1}, {1, 1, 2, 2}},
        {5, 2, 0, {1, 1, 1, 1}, {0, 1, 1, 2}},  // the sire's genotype missing: the dam alone
        {2, 0, 5, {0, 0, 0, 1}, {0, 0, 0, 2}},  // a missing progeny never conflicts
        {1, 1, 0, {0, 0, 0, 1}, {0, 0, 0, 2}},
    };
    for (const row& r : rows) {
        genotype_table t{1, 3, {r.s, r.d, r.p}};
        // Parents of 0 leave animals 1 and 2 uncompared.
        dense::matrix<std::int32_t> parents(2, 3, 0);
        parents(0, 2) = 1;
        parents(1, 2) = 2;
        const dense::matrix<std::int32_t> start(2, 3, 0);
        for (const bool trio : {true, false}) {
            // One thread, and {true} makes the single marker used.
            const auto got = run_check_mendel<std::uint32_t>(t, parents, {true}, 'T', trio ? 'T' : 'd', start, 1);
            const auto& want = trio ? r.trio : r.duo;
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(got.animal(0, 2), want[0]) << int(r.s) << int(r.d) << int(r.p) << " trio " << trio;
            EXPECT_EQ(got.animal(1, 2), want[1]) << int(r.s) << int(r.d) << int(r.p) << " trio " << trio;
            EXPECT_EQ(got.markers[0], want[2]) << int(r.s) << int(r.d) << int(r.p) << " trio " << trio;
            EXPECT_EQ(got.comparisons, want[3]) << int(r.s) << int(r.d) << int(r.p) << " trio " << trio;
        }
    }
}

// Refusals touch nothing but the status.
TEST(CheckMendel, RefusalsLeaveTheOutputs) {
    const auto t = testing::random_genotypes(20, 4, 0.0, 3);
    dense::matrix<std::int32_t> parents(2, 4, 0);
    parents(0, 3) = 1;
    const dense::matrix<std::int32_t> start(2, 4, 6);
    const std::vector<bool> all(20, true);
    struct row {
        char orientation, mode;
        std::int32_t status;
    };
    // Each row has a bad orientation, a bad mode, or both. When both are bad the orientation is
    // reported (-1), and -2 comes only with a valid orientation.
    for (const row& r : {row{'N', 'X', -1}, row{'n', 'T', -1}, row{'x', 'D', -1}, row{'T', 'X', -2}}) {
        const auto got = run_check_mendel<std::uint32_t>(t, parents, all, r.orientation, r.mode, start, 1);
        EXPECT_EQ(got.status, r.status) << r.orientation << r.mode;
        // animal still equals the 6s of start, so nothing was added.
        EXPECT_EQ(got.animal, start);
        EXPECT_EQ(got.markers, std::vector<std::int32_t>(20, 9));
        EXPECT_EQ(got.comparisons, -7);
    }
}

TEST(CheckMendel, SizesThatDoNotFitAreRefusedBeforeAnyWork) {
    const auto t = testing::random_genotypes(20, 4, 0.0, 3);
    // 20 markers need two 32-bit words per animal, so short_mask is one word short.
    const auto g = testing::pack_table<std::uint32_t>(t);
    const std::vector<std::uint32_t> mask(2, ~0U), short_mask(1, ~0U);
    dense::matrix<std::int32_t> parents(2, 4, 0), beyond(2, 4, 0), narrow(2, 3, 0);
    beyond(1, 0) = 5;  // only 4 animals
    struct row {
        const dense::matrix<std::int32_t>* parents;
        const std::vector<std::uint32_t>* mask;
        std::int64_t animal_cols;
        std::size_t markers;
    };
    // Each row breaks one size: a parent number past 4 animals, a parents matrix of 3 columns, a
    // short mask, an animal matrix of 3 columns, or marker vectors of 33 and 16 for 20 markers.
    // Every row gives -4 and leaves the outputs as filled.
    for (const row& r : {row{&beyond, &mask, 4, 20}, row{&narrow, &mask, 4, 20}, row{&parents, &short_mask, 4, 20},
                         row{&parents, &mask, 3, 20}, row{&parents, &mask, 4, 33}, row{&parents, &mask, 4, 16}}) {
        dense::matrix<std::int32_t> animal(2, r.animal_cols, 6);
        std::vector<std::int32_t> markers(r.markers, 9);
        std::int32_t comparisons = -7, status = 0;
        // No thread count is passed here, so the default one is used.
        CHECK_MENDEL_32(g, 'T', 'T', *r.parents, *r.mask, animal, markers, comparisons, status);
        EXPECT_EQ(status, -4);
        EXPECT_EQ(markers, std::vector<std::int32_t>(r.markers, 9));
        EXPECT_EQ(comparisons, -7);
        EXPECT_EQ(animal, dense::matrix<std::int32_t>(2, r.animal_cols, 6));
    }
}

}  // namespace
}  // namespace tallix::markers

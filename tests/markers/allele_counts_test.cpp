// Allele and heterozygosity counts per marker against a plain loop.
#include <gtest/gtest.h>

#include <vector>

#include "markers/bitwise_markers_core.h"
#include "packed_reference.h"

namespace tallix::markers {
namespace {

using testing::genotype_table;

// Per-marker results of one run: called genotypes, sum of genotype values and heterozygotes. The
// defaulted equality compares all three vectors element by element, so one EXPECT_EQ checks a
// whole run.
struct count_vectors {
    std::vector<std::int32_t> called, sum, het;
    bool operator==(const count_vectors&) const = default;
};

// Counts by brute force over every animal and marker. A genotype is skipped when it is 5, or when
// the lowest bit of either the marker's or the animal's flag is clear. Otherwise called rises by
// 1, sum by the genotype, and het by 1 only for genotype 1. Example: one selected marker with
// genotypes 0, 1, 2 and 5 over four selected animals gives called 3, sum 3, het 1.
count_vectors reference_counts(const genotype_table& t, const std::vector<std::int32_t>& markers,
                               const std::vector<std::int32_t>& animals) {
    // Sized from the table rather than from the flag vectors, and zero-filled so counting can
    // start at once. The flag vectors must hold at least t.markers and t.animals entries.
    count_vectors c{std::vector<std::int32_t>(static_cast<std::size_t>(t.markers)),
                    std::vector<std::int32_t>(static_cast<std::size_t>(t.markers)),
                    std::vector<std::int32_t>(static_cast<std::size_t>(t.markers))};
    for (std::int32_t a = 0; a < t.animals; ++a)
        for (std::int32_t k = 0; k < t.markers; ++k) {
            const int g = t.at(k, a);
            if (g == 5 || (markers[k] & 1) == 0 || (animals[a] & 1) == 0) continue;
            ++c.called[k];
            c.sum[k] += g;
            c.het[k] += g == 1;
        }
    return c;
}

// All three routines (and the selection routine when flags are given).
template <packed_word W>
count_vectors run_count_routines(const packed_genotype_matrix<W>& g, std::int32_t n, char orientation,
                                 std::int32_t threads, std::int32_t& status,
                                 const std::vector<std::int32_t>* markers = nullptr,
                                 const std::vector<std::int32_t>* animals = nullptr) {
    // Every output starts at 7, so a count the routines leave unwritten shows up as a mismatch.
    // The zero expectations in other tests therefore show that the routines clear their outputs.
    count_vectors c{std::vector<std::int32_t>(static_cast<std::size_t>(n), 7),
                    std::vector<std::int32_t>(static_cast<std::size_t>(n), 7),
                    std::vector<std::int32_t>(static_cast<std::size_t>(n), 7)};
    // Kept apart from status and started at -9, so the later comparison passes only when the
    // heterozygosity routine writes the same status the allele routine wrote.
    std::int32_t het_status = -9;
    // Picks the 32-bit or 64-bit routine names at compile time from the word width; the branch not
    // taken is never instantiated.
    if constexpr (sizeof(W) == 4) {
        // A marker selection always comes with an animal selection, because animals is
        // dereferenced whenever markers is non-null.
        if (markers)
            ALLELE_COUNTS2_32(g, orientation, *markers, *animals, c.called, c.sum, status, threads);
        else
            ALLELE_COUNTS_32(g, orientation, c.called, c.sum, status, threads);
        // The heterozygosity routine takes no selection flags, so het always covers every animal
        // and marker, even when a selection is being tested.
        HETEROZYGOSITY_COUNTS_32(g, orientation, c.het, het_status, threads);
    } else {
        if (markers)
            ALLELE_COUNTS2_64(g, orientation, *markers, *animals, c.called, c.sum, status, threads);
        else
            ALLELE_COUNTS_64(g, orientation, c.called, c.sum, status, threads);
        HETEROZYGOSITY_COUNTS_64(g, orientation, c.het, het_status, threads);
    }
    // Only the plain routines must agree on status. The selection routines report refusals
    // differently (see RefusedLetters), so their status is left for the caller to check.
    if (!markers) {
        EXPECT_EQ(het_status, status);
    }
    return c;
}

// With one animal, each called entry is 0 or 1, each sum equals that animal's genotype, and het is
// 1 only where that genotype is 1. The fourth marker is counted nowhere.
TEST(AlleleCounts, OneAnimal) {
    const packed_genotype_matrix32 g = dense::matrix<std::uint32_t>::from_rows({{0x1E}});
    std::int32_t status = -9;
    const count_vectors c = run_count_routines(g, 4, 'T', 1, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(c.called, (std::vector<std::int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(c.sum, (std::vector<std::int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(c.het, (std::vector<std::int32_t>{0, 1, 0, 0}));
}

// Matrix sizes around the word, chunk and group boundaries, and enough
// animals to fill the counter's planes more than once.
TEST(AlleleCounts, AgreeWithAGenotypeLoop) {
    struct shape {
        std::int32_t markers, animals;
    };
    for (const shape s : {shape{1, 1}, {17, 15}, {33, 16}, {64, 17}, {65, 40}, {130, 300}, {70, 4200}}) {
        // The seed depends on the animal count, so each shape gets its own table and every run
        // repeats it exactly.
        const auto t = testing::random_genotypes(s.markers, s.animals, 0.15, 40 + static_cast<unsigned>(s.animals));
        // -1 has every bit set, so every marker and animal passes the lowest-bit test in
        // reference_counts.
        const std::vector<std::int32_t> all_m(static_cast<std::size_t>(s.markers), -1);
        const std::vector<std::int32_t> all_a(static_cast<std::size_t>(s.animals), -1);
        const count_vectors expected = reference_counts(t, all_m, all_a);
        const auto g32 = testing::pack_table<std::uint32_t>(t);
        const auto g64 = testing::pack_table<std::uint64_t>(t);
        // One thread and eight threads must give identical counts, so the results cannot depend on
        // how the work is divided.
        for (const std::int32_t threads : {1, 8}) {
            std::int32_t status = -9;
            EXPECT_EQ(run_count_routines(g32, s.markers, 'T', threads, status), expected)
                << s.markers << "x" << s.animals;
            EXPECT_EQ(status, 0);
            // The 64-bit run uses lower-case 't' and must still match the counts expected for 'T'.
            EXPECT_EQ(run_count_routines(g64, s.markers, 't', threads, status), expected)
                << s.markers << "x" << s.animals;
            EXPECT_EQ(status, 0);
        }
    }
}

TEST(AlleleCounts, SelectionsOfMarkersAndAnimals) {
    const auto t = testing::random_genotypes(50, 70, 0.1, 9);
    std::vector<std::int32_t> markers(50, -1), animals(70, -1);
    // Every third marker, starting from the first, gets flag 0 and is left out; the rest keep -1.
    for (std::size_t k = 0; k < markers.size(); k += 3) markers[k] = 0;
    for (std::size_t a = 1; a < animals.size(); a += 4) animals[a] = 2;  // lowest bit clear: not taken
    count_vectors expected = reference_counts(t, markers, animals);
    const auto g32 = testing::pack_table<std::uint32_t>(t);
    const auto g64 = testing::pack_table<std::uint64_t>(t);
    for (const std::int32_t threads : {1, 4}) {
        std::int32_t status = -9;
        // Only called and sum are compared, because het comes from the heterozygosity routine,
        // which ignores the selection.
        count_vectors got = run_count_routines(g32, 50, 'T', threads, status, &markers, &animals);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(got.called, expected.called);
        EXPECT_EQ(got.sum, expected.sum);
        got = run_count_routines(g64, 50, 'T', threads, status, &markers, &animals);
        EXPECT_EQ(got.called, expected.called);
        EXPECT_EQ(got.sum, expected.sum);
    }
    // Everything selected gives the plain counts.
    const std::vector<std::int32_t> all_m(50, 1), all_a(70, 1);
    std::int32_t status = -9;
    // Any flag with its lowest bit set selects, so 1 acts as -1 does. Only called is compared
    // here.
    EXPECT_EQ(run_count_routines(g32, 50, 'T', 1, status, &all_m, &all_a).called,
              reference_counts(t, all_m, all_a).called);
}

TEST(AlleleCounts, CountsAreClearedOnEveryCall) {
    const auto t = testing::random_genotypes(20, 5, 0.1, 2);
    const auto g = testing::pack_table<std::uint32_t>(t);
    std::vector<std::int32_t> called(20), sum(20);
    std::int32_t status = -9;
    ALLELE_COUNTS_32(g, 'T', called, sum, status);
    const auto first_called = called, first_sum = sum;
    // A second call into the already filled vectors must give the same counts, so the routine
    // overwrites its outputs rather than adding to them.
    ALLELE_COUNTS_32(g, 'T', called, sum, status);
    EXPECT_EQ(called, first_called);
    EXPECT_EQ(sum, first_sum);
}

// Letters refused: serially the refusal's status, in parallel the refused
// animals (counted, or their statuses summed by the 32-bit selection
// routine); counts stay 0; no animals at all is success.
TEST(AlleleCounts, RefusedLetters) {
    const auto t = testing::random_genotypes(20, 5, 0.1, 2);
    const auto g32 = testing::pack_table<std::uint32_t>(t);
    const auto g64 = testing::pack_table<std::uint64_t>(t);
    // Three of the five animals are selected, and every marker is.
    const std::vector<std::int32_t> markers(20, 1), animals = {1, 0, 1, 1, 0};
    const count_vectors zeros{std::vector<std::int32_t>(20), std::vector<std::int32_t>(20),
                              std::vector<std::int32_t>(20)};
    struct row {
        char letter;
        std::int32_t threads, plain, selected32, selected64;
    };
    // Each row gives a letter, a thread count and the expected statuses for the plain routines,
    // the 32-bit selection and the 64-bit selection. With 4 threads, 5 counts all five refused
    // animals and 3 counts the three selected ones. The values -6 and -3 are three per-animal
    // statuses summed: three times -2, and three times -1.
    for (const row& r :
         {row{'N', 1, -2, -2, -2}, row{'n', 4, 5, -6, 3}, row{'x', 1, -1, -1, -1}, row{'x', 4, 5, -3, 3}}) {
        std::int32_t status = 0;
        EXPECT_EQ(run_count_routines(g32, 20, r.letter, r.threads, status), zeros);
        EXPECT_EQ(status, r.plain) << r.letter << r.threads;
        EXPECT_EQ(run_count_routines(g64, 20, r.letter, r.threads, status), zeros);
        EXPECT_EQ(status, r.plain) << r.letter << r.threads;
        run_count_routines(g32, 20, r.letter, r.threads, status, &markers, &animals);
        EXPECT_EQ(status, r.selected32) << r.letter << r.threads;
        run_count_routines(g64, 20, r.letter, r.threads, status, &markers, &animals);
        EXPECT_EQ(status, r.selected64) << r.letter << r.threads;
    }
    // A matrix with no animals has nothing to refuse, so even 'N' on 4 threads returns status 0
    // and zero counts.
    const packed_genotype_matrix32 none(2, 0);
    std::int32_t status = -9;
    EXPECT_EQ(run_count_routines(none, 20, 'N', 4, status), zeros);
    EXPECT_EQ(status, 0);
}

TEST(AlleleCounts, SizesThatDoNotFitAreRefusedBeforeClearing) {
    const auto g = testing::pack_table<std::uint32_t>(testing::random_genotypes(20, 3, 0.1, 2));
    struct row {
        std::size_t called, sum, markers, animals;
    };
    // Each row holds the lengths of called, sum, markers and animals for a table of 20 markers and
    // 3 animals. Every row gets at least one length wrong: 33 or 16 entries for 20 markers, a sum
    // one shorter than called, 19 marker flags, or 2 animal flags.
    for (const row& r :
         {row{33, 33, 33, 3}, row{16, 16, 16, 3}, row{20, 19, 20, 3}, row{20, 20, 19, 3}, row{20, 20, 20, 2}}) {
        std::vector<std::int32_t> called(r.called, 7), sum(r.sum, 7), het(r.called, 7);
        const std::vector<std::int32_t> markers(r.markers, 1), animals(r.animals, 1);
        std::int32_t status = 0;
        // The plain routine takes no flags, so it is tried only on rows whose flags fit and whose
        // fault lies in called or sum.
        if (r.markers == r.called && r.animals == 3) {
            ALLELE_COUNTS_32(g, 'T', called, sum, status);
            EXPECT_EQ(status, -3) << r.called << " " << r.sum;
        }
        ALLELE_COUNTS2_32(g, 'T', markers, animals, called, sum, status);
        EXPECT_EQ(status, -3) << r.called << " " << r.sum << " " << r.markers << " " << r.animals;
        // Outputs still holding 7 show that sizes are checked before anything is cleared or
        // written.
        EXPECT_EQ(called, std::vector<std::int32_t>(r.called, 7));
        EXPECT_EQ(sum, std::vector<std::int32_t>(r.sum, 7));
    }
    // 16 entries for 20 markers: the heterozygosity routine refuses with the same -3 and leaves
    // the vector untouched.
    std::vector<std::int32_t> het(16, 7);
    std::int32_t status = 0;
    HETEROZYGOSITY_COUNTS_32(g, 'T', het, status);
    EXPECT_EQ(status, -3);
    EXPECT_EQ(het, std::vector<std::int32_t>(16, 7));
}

// The per-row kernels add one row and never clear.
TEST(AlleleCounts, RowKernelsAdd) {
    const auto t = testing::random_genotypes(40, 2, 0.2, 4);
    const auto g = testing::pack_table<std::uint64_t>(t);
    std::vector<std::int32_t> called(40, 0), sum(40, 0), het(40, 0);
    std::int32_t status = -9;
    // Each kernel call adds one animal's column to the running counts, so after both columns the
    // totals equal the reference over both animals.
    for (std::int64_t a = 0; a < 2; ++a) {
        allele_counts_kernel_64(g.ref().column(a), 'T', called, sum, status);
        heterozygosity_counts_kernel_64(g.ref().column(a), 't', het, status);
    }
    const std::vector<std::int32_t> all_m(40, 1), all_a(2, 1);
    EXPECT_EQ((count_vectors{called, sum, het}), reference_counts(t, all_m, all_a));
    // A refused letter gives the serial plain routines' statuses: -2 for 'N', and -1 for '?' as
    // for 'x'.
    allele_counts_kernel_32(std::vector<std::uint32_t>{0x1E}, 'N', called, sum, status);
    EXPECT_EQ(status, -2);
    heterozygosity_counts_kernel_32(std::vector<std::uint32_t>{0x1E}, '?', het, status);
    EXPECT_EQ(status, -1);
    // A sum shorter than called is refused with -3 before either vector changes.
    std::vector<std::int32_t> short_sum(39, 0);
    allele_counts_kernel_64(g.ref().column(0), 'T', called, short_sum, status);
    EXPECT_EQ(status, -3) << "an allele sum shorter than called";
    EXPECT_EQ(short_sum, std::vector<std::int32_t>(39, 0));
    // The three refused calls added nothing, so the totals still match the two-animal reference.
    EXPECT_EQ((count_vectors{called, sum, het}), reference_counts(t, all_m, all_a));
}

}  // namespace
}  // namespace tallix::markers

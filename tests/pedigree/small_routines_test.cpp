// The module's small routines: the Cholesky factor with a tolerance, the
// doubling of paired arrays, the sampling codes and the text readers.
#include <gtest/gtest.h>

#include <cmath>

#include "pedigree/pedigreesub_detail.h"
#include "pedigree_fixtures.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::pedigreesub {
namespace {

using fixtures::make_pedigree;
using testing::expect_stop;

// A pivot below tol has its column zeroed and is not counted in rank.
TEST(CholeskyWithTolerance, DropsSmallPivotsCountsTheRestAndStopsOnNegativeOnes) {
    std::int32_t rank = -1;
    const auto identity = dense::matrix<double>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    EXPECT_EQ(chol_tol_fn_r8(identity, 1e-10, &rank), identity);
    EXPECT_EQ(rank, 3);

    // A zero second row and column: the pivots after it as if it were absent.
    const auto gap = dense::matrix<double>::from_rows({{4, 0, 2}, {0, 0, 0}, {2, 0, 5}});
    // Pivots 4 and 5 - 1 * 1 = 4 give 2 and 2. The zero pivot is dropped, leaving rank 2.
    EXPECT_EQ(chol_tol_fn_r8(gap, 1e-10, &rank), dense::matrix<double>::from_rows({{2, 0, 0}, {0, 0, 0}, {1, 0, 2}}));
    EXPECT_EQ(rank, 2);

    // Only the lower triangle is read; a pivot of exactly tol is kept.
    const auto upper_ignored = dense::matrix<double>::from_rows({{0.25, 99}, {0.5, 1.25}});
    // sqrt(0.25) = 0.5, then 0.5 / 0.5 = 1, then sqrt(1.25 - 1) = 0.5. The 99 above the diagonal
    // plays no part.
    EXPECT_EQ(chol_tol_fn_r8(upper_ignored, 0.25, &rank), dense::matrix<double>::from_rows({{0.5, 0}, {1, 0.5}}));
    EXPECT_EQ(rank, 2);
    // With tol 0.3 the first pivot, 0.25, is dropped and its column zeroed, which leaves
    // sqrt(1.25) as the second pivot.
    EXPECT_EQ(chol_lower_tol_r8(upper_ignored, 0.3), dense::matrix<double>::from_rows({{0, 0}, {0, std::sqrt(1.25)}}));

    // A dependent row: the walks' factor keeps it, so L L' gives A back.
    const auto dependent = dense::matrix<double>::from_rows({{4, 2, 2}, {2, 1, 1}, {2, 1, 3}});
    // The second pivot is 1 - 1 * 1 = 0. chol_tol_fn_r8 clears that whole row, and the third pivot
    // is 3 - 1 = 2.
    EXPECT_EQ(chol_tol_fn_r8(dependent, 1e-10, &rank), dense::matrix<double>::from_rows({{2, 0, 0}, {0, 0, 0}, {1, 0, std::sqrt(2.0)}}));
    // chol_lower_tol_r8 keeps the 1 found before the dropped pivot, so L L' gives back every entry
    // of the matrix.
    EXPECT_EQ(chol_lower_tol_r8(dependent, 1e-10),
              dense::matrix<double>::from_rows({{2, 0, 0}, {1, 0, 0}, {1, 0, std::sqrt(2.0)}}));

    const auto indefinite = dense::matrix<double>::from_rows({{1, 2}, {2, 1}});
    // The second pivot is 1 - 2 * 2 = -3, which is below zero, so the factor stops and names row
    // 2.
    EXPECT_EQ(expect_stop([&] { chol_tol_fn_r8(indefinite, 1e-10); }),
              "  Matrix not semipositive-definite, row            2\n");
}

// An allocated array indexed from lower, holding 1..count.
bounded_int_array filled(std::int32_t lower, std::int32_t count) {
    bounded_int_array a;
    a.allocated = true;
    a.lower = lower;
    for (std::int32_t k = 0; k < count; ++k) a.values.push_back(k + 1);
    return a;
}

TEST(PairedArrays, DoubleKeepingTheirEntriesAndLowerBound) {
    struct double_case {
        const char* name;
        std::int32_t lower, count, size, status, new_size;
    };
    // Doubling keeps entries lower..size and zeroes the new ones up to 2 * size. For example,
    // lower 1 and size 6 keep 1..6 of ten entries and give size 12 with entries 7..12 zero. Status
    // 2 keeps size when 2 * size would pass the int32 range, and -3 marks a size past the entries
    // or below the lower bound.
    const double_case cases[] = {
        {"indices 1..10", 1, 10, 10, 0, 20},
        {"lower bound 0", 0, 11, 10, 0, 20},
        {"keeps only up to size", 1, 10, 6, 0, 12},
        {"2^30 would reach 2^31", 1, 10, 1 << 30, 2, 1 << 30},
        {"size beyond the entries", 1, 10, 11, -3, 11},
        {"size below the lower bound", 5, 4, 3, -3, 3},
    };
    for (const double_case& c : cases) {
        SCOPED_TRACE(c.name);
        bounded_int_array first = filled(c.lower, c.count), second = filled(c.lower, c.count);
        const bounded_int_array before = first;
        std::int32_t size = c.size, status = 9;
        double_paired_arrays(first, second, size, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(size, c.new_size);
        // On any nonzero status the first array is left as it was.
        if (c.status != 0) {
            EXPECT_EQ(first.values, before.values);
            continue;
        }
        EXPECT_EQ(first.lower, c.lower);
        ASSERT_EQ(std::ssize(first.values), c.new_size - c.lower + 1);
        for (std::int32_t i = c.lower; i <= c.new_size; ++i) {
            const std::int32_t expected = i <= c.size ? i - c.lower + 1 : 0;
            EXPECT_EQ(first.values[i - c.lower], expected) << i;
            EXPECT_EQ(second.values[i - c.lower], expected) << i;
        }
    }
}

TEST(PairedArrays, RefusesMismatchedOrMissingArraysAndSurvivesFailedAllocations) {
    bounded_int_array five = filled(1, 5), six = filled(1, 6), none;
    std::int32_t size = 5, status = 0;
    // An unallocated array gives -1, and arrays of different lengths give -2.
    double_paired_arrays(five, none, size, status);
    EXPECT_EQ(status, -1);
    double_paired_arrays(five, six, size, status);
    EXPECT_EQ(status, -2);

    for (const std::int64_t successes : {0, 1}) {  // the first or the second new array fails
        bounded_int_array first = filled(1, 5), second = filled(1, 5);
        // Lets the given number of allocations succeed before one fails; it is reset with -1 right
        // after the call.
        fail_allocations_after(successes);
        double_paired_arrays(first, second, size, status);
        fail_allocations_after(-1);
        // Whichever allocation fails, the status is 1, and size and both arrays stay unchanged.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(size, 5);
        EXPECT_EQ(first.values, filled(1, 5).values);
        EXPECT_EQ(second.values, filled(1, 5).values);
    }
}

TEST(SamplingCodes, ReciprocalMendelianFactorsRounded) {
    // 3 of two known parents, 4 of one, 5 of none, 6 of parents with F 0.25.
    const auto ped = make_pedigree({{0, 0}, {0, 0}, {1, 2}, {1, 0}, {0, -2}, {7, 8}});
    const std::vector<double> F = {0, 0, 0, 0, 0, 0, 0, 0.25, 0.25};
    // The codes are 1000 divided by the Mendelian variance, rounded: 1 / 0.5 gives 2000, 1 / 0.75
    // gives 1333, 1 / (0.5 - 0.25 * (0.25 + 0.25)) = 1 / 0.375 gives 2667, and no parents gives
    // 1000.
    const std::int32_t codes[] = {2000, 1333, 1000, 2667};
    // The factors are the same reciprocals rounded to whole numbers, so 1.333 becomes 1 and 2.667
    // becomes 3.
    const double factors[] = {2.0, 1.0, 1.0, 3.0};
    for (std::int32_t a = 3; a <= 6; ++a) {
        EXPECT_EQ(inverse_sampling_code(a, 6, ped, F), codes[a - 3]) << a;
        EXPECT_EQ(inverse_sampling_factor(a, 6, ped, F), factors[a - 3]) << a;
    }
    // Animal 0 and animals above 6 fall back to code 1000 and factor 1.0.
    EXPECT_EQ(inverse_sampling_code(0, 6, ped, F), 1000);
    EXPECT_EQ(inverse_sampling_factor(7, 6, ped, F), 1.0);
}

class TextReaders : public ::testing::Test {
protected:
    // Opens a file holding `text` on unit 31.
    void open_with(const std::string& text) {
        tallix::testing::write_text_file("file.txt", text);
        open_spec spec;
        spec.file = "file.txt";
        spec.status = file_status::old;
        // open_unit returns 0 on success.
        ASSERT_EQ(open_unit(31, spec), 0);
    }
    tallix::testing::scoped_work_dir dir;
};

TEST_F(TextReaders, ScanFindsTheLargestAnimalAndCode) {
    struct scan_case {
        const char* name;
        std::string text;
        std::int32_t maxanimal, maxcode;
    };
    // Commas separate numbers as blanks do, and words after the third number are ignored, so 99999
    // is never seen and 1005 comes from a parent column. Negative codes leave both maxima at 0. In
    // the last case x stops the scan, so the 9 after it is never read.
    const scan_case cases[] = {
        {"empty file", "", 0, 0},
        {"groups above the animals", "1 0 0\n1000 1005 3\n7, 3, 0 extra words 99999\n", 1000, 1005},
        {"negative codes", "-4 -5 -6\n", 0, 0},
        {"a line that does not read ends the scan", "2 0 0\nx 5 5\n9 0 0\n", 2, 2},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_with(c.text);
        std::int32_t maxanimal = -1, maxcode = -1;
        scan_pedigree_ids(31, maxanimal, maxcode);
        EXPECT_EQ(maxanimal, c.maxanimal);
        EXPECT_EQ(maxcode, c.maxcode);
        std::string first;
        // The first line reads back after the scan, which shows the unit was rewound; an empty
        // file gives end of file.
        EXPECT_EQ(read_line(31, first), c.text.empty() ? iostat_end : 0);  // rewound
        close_unit(31);
    }
}

TEST_F(TextReaders, ParentsGoToTheirAnimalsAndLaterLinesWin) {
    // 9 lies outside ped and is ignored. "3 2" takes its dam from the next line, "1", which is
    // used up by it. The last line replaces animal 2's parents, and entries 0 and 1 keep 8, 8.
    open_with("2 1 0 rest\n9 1 1\n3 2\n1\n2 0 1\n");
    std::vector<parents> ped(4, parents{8, 8});
    read_pedigree_parents(31, ped);
    EXPECT_EQ(ped, (std::vector<parents>{{8, 8}, {8, 8}, {0, 1}, {2, 1}}));
}

TEST_F(TextReaders, InbreedingValuesStopAtTheFirstBadLine) {
    struct value_case {
        const char* name;
        std::string text;
        bool mapped;
        std::int32_t status;
        std::vector<double> F;
    };
    // Animal 0 is a valid index, and entries that no line names keep 9. Index 4 is past F's four
    // entries, so it gives status 1 and reading stops there with earlier values kept. A value
    // above 1 gives status 2. Through map, animal a writes F[map[a]], and 3 is past the map's
    // three entries, giving status 3. A word ends the reading with status 0.
    const value_case cases[] = {
        {"all read, animal 0 at index 0", "0 0.5\n2 1\n1 0\n", false, 0, {0.5, 0.0, 1.0, 9}},
        {"index outside F", "1 0.1\n4 0.2\n2 0.3\n", false, 1, {9, 0.1, 9, 9}},
        {"value above 1", "1 0.1\n2 1.0000001\n", false, 2, {9, 0.1, 9, 9}},
        {"through the map", "2 0.4\n1 0.2\n", true, 0, {9, 9, 0.4, 0.2}},
        {"animal outside the map", "1 0.2\n3 0.4\n", true, 3, {9, 9, 9, 0.2}},
        {"a word ends the reading quietly", "1 0.2\nabc\n2 0.4\n", false, 0, {9, 0.2, 9, 9}},
    };
    // Animal 1 goes to F[3] and animal 2 to F[2].
    const std::vector<std::int32_t> map = {0, 3, 2};
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_with(c.text);
        std::vector<double> F(4, 9.0);
        std::int32_t status = -1;
        if (c.mapped)
            read_inbreeding_values(31, F, status, std::span<const std::int32_t>(map));
        else
            read_inbreeding_values(31, F, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(F, c.F);
        close_unit(31);
    }
}

TEST_F(TextReaders, SubpedigreeInbreedingGoesToNewIdsAndSkipsNonMembers) {
    const auto ped = make_pedigree({{0, 0}, {0, 0}, {2, 0}, {0, 0}, {3, 1}});
    subp sp;
    // The members are 5, 2 and their ancestors 3 and 1, four in all, so rf holds five entries with
    // entry 0 first.
    extract_subp_noinb(std::vector<std::int32_t>{5, 2}, ped, sp);
    open_with("5 0.5\n4 0.9\n1 0.1\n");  // 4 is not a member
    std::int32_t status = -1;
    // Each line's animal goes to its new id, here 5 to 4 and 1 to 3. Animal 4 is no member, so its
    // line is skipped.
    read_subp_inbreeding(31, sp, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sp.rf, (std::vector<double>{0.0, 0.0, 0.0, 0.1, 0.5}));
    close_unit(31);

    // Without iperm the animal indexes rf; a line for animal 0 leaves the
    // unknown parent's 0.0 alone.
    subp bare;
    bare.rf.assign(3, 0.0);
    open_with("2 0.25\n0 0.5\n1 0.125\n");
    // Without iperm the animal code indexes rf directly, and animal 0's line leaves rf[0] at 0.0.
    read_subp_inbreeding(31, bare, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bare.rf, (std::vector<double>{0.0, 0.125, 0.25}));
    close_unit(31);
}

}  // namespace
}  // namespace tallix::pedigreesub

// Sorts of integer ranges, panel-packed triangle arithmetic, and look-ups
// and checks on compressed rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "support/testing.h"
#include "supernodal/utils/csr_utils.h"

namespace tallix::kivrapak {
namespace {

using vec = std::vector<std::int32_t>;

// Inputs cover the empty, one- and two-element cases and, for each larger size, ascending,
// descending, all-equal and random data, with both sorts checked against std::sort.
TEST(IntSort, BothSortsOnRangesOfEveryShape) {
    std::mt19937 gen(5);
    std::vector<vec> inputs = {{}, {4}, {2, 1}};
    for (const std::size_t n : {11u, 12u, 21u, 22u, 10000u}) {
        vec ascending(n), descending(n), equal(n, 7), random(n);
        for (std::size_t k = 0; k < n; ++k) {
            ascending[k] = static_cast<std::int32_t>(k);
            descending[k] = static_cast<std::int32_t>(n - k);
            // Values fall in -25..24, so long inputs hold many duplicates.
            random[k] = static_cast<std::int32_t>(gen() % 50) - 25;
        }
        inputs.insert(inputs.end(), {ascending, descending, equal, random});
    }
    for (const auto& input : inputs) {
        vec expected = input;
        std::sort(expected.begin(), expected.end());
        for (const bool quick : {true, false}) {
            vec x = input;
            // Ranges are one-based and inclusive. For the empty input last is 0, so the range 1..0
            // is empty.
            const auto last = static_cast<std::int32_t>(x.size());
            if (quick) sort_int_range(1, last, x);
            else insertion_sort_int_range(1, last, x);
            EXPECT_EQ(x, expected) << (quick ? "quicksort " : "insertion ") << input.size();
        }
    }
}

// Only positions 3..7, which hold 7, 6, 5, 4, 3, are sorted; the values outside keep their places.
TEST(IntSort, OnlyTheRangeMoves) {
    vec x = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    sort_int_range(3, 7, x);
    EXPECT_EQ(x, (vec{9, 8, 3, 4, 5, 6, 7, 2, 1, 0}));
    // A range of one element and a range whose first bound exceeds its last both leave x
    // unchanged.
    sort_int_range(5, 5, x);
    sort_int_range(6, 2, x);
    EXPECT_EQ(x, (vec{9, 8, 3, 4, 5, 6, 7, 2, 1, 0}));
}

TEST(PanelPacked, TriangleOfOrderFiveWithPanelTwo) {
    // Order 5 in panels of two columns gives ceil(5 / 2) = 3 panels. The rows are padded to 6, and
    // each panel stores its rows from its first column down, with ld 6, 4 and 2: 12 + 8 + 4 = 24
    // values.
    EXPECT_EQ(panel_count(5, 2), 3);
    EXPECT_EQ(panel_packed_size(5, 2), 24);
    EXPECT_EQ(panel_count(0, 2), 0);
    EXPECT_EQ(panel_packed_size(0, 2), 0);
    const struct {
        std::int32_t bi, bj;
        std::int64_t start;
        std::int32_t ld;
    } blocks[] = {{1, 1, 1, 6}, {2, 1, 3, 6}, {3, 1, 5, 6}, {2, 2, 13, 4}, {3, 2, 15, 4}, {3, 3, 21, 2}, {1, 2, 0, 0}};
    for (const auto& b : blocks) {
        std::int64_t start = -1;
        std::int32_t ld = -1;
        panel_packed_block(3, 2, b.bi, b.bj, start, ld);
        EXPECT_EQ(start, b.start) << b.bi << "," << b.bj;
        EXPECT_EQ(ld, b.ld) << b.bi << "," << b.bj;
    }
    const struct {
        std::int32_t i, j;
        std::int64_t pos, offset;
        std::int32_t ld;
    } elements[] = {{1, 1, 1, 1, 6},   {2, 1, 2, 2, 6},   {3, 1, 3, 3, 6},   {2, 2, 8, 8, 6},  {1, 2, 7, 7, 6},
                    {4, 3, 14, 14, 4}, {5, 3, 15, 15, 4}, {5, 4, 19, 19, 4}, {5, 5, 21, 21, 2}, {6, 6, 24, 24, 2},
                    {1, 3, 0, 0, 0},   {2, 3, 0, 1, 0}};
    std::vector<double> P(24, 0.0);
    for (const auto& e : elements) {
        std::int64_t pos = -1;
        std::int32_t ld = -1;
        panel_packed_position(3, 2, e.i, e.j, pos, ld);
        EXPECT_EQ(pos, e.pos) << e.i << "," << e.j;
        EXPECT_EQ(ld, e.ld) << e.i << "," << e.j;
        panel_packed_offset(3, 2, e.i, e.j, pos, ld);
        EXPECT_EQ(pos, e.offset) << e.i << "," << e.j;
        set_panel_packed_element(100.0 + e.i * 10 + e.j, P, 3, 2, e.i, e.j);
        // Setting an element with position 0 stores nothing, and reading it gives 0.
        EXPECT_EQ(get_panel_packed_element(P, 3, 2, e.i, e.j), e.pos > 0 ? 100.0 + e.i * 10 + e.j : 0.0);
    }
    // The ten elements with a nonzero position land in distinct slots, so 14 of the 24 stay zero.
    EXPECT_EQ(std::count(P.begin(), P.end(), 0.0), 24 - 10) << "nothing stored above the block diagonal";
    // Column-packed lower triangle of order 4: column 1 fills 1..4, so (2, 2) is 5 and (3, 2) is
    // 6; (4, 4) is the last, 10.
    EXPECT_EQ(lower_packed_index(3, 2, 4), 6);
    EXPECT_EQ(lower_packed_index(1, 1, 4), 1);
    EXPECT_EQ(lower_packed_index(4, 1, 4), 4);
    EXPECT_EQ(lower_packed_index(4, 4, 4), 10);
}

TEST(CsrLookup, ElementsOfTheUpperTriangle) {
    // Row 1: (1,1)=1, (1,2)=2, (1,2)=9 again; row 2: (2,2)=3; row 3 empty.
    const vec ia = {1, 4, 5, 5}, ja = {1, 2, 2, 2};
    const std::vector<double> a = {1.0, 2.0, 9.0, 3.0};
    const std::vector<std::int64_t> ia8(ia.begin(), ia.end());
    std::int32_t pos = -1;
    std::int64_t pos8 = -1;
    EXPECT_EQ(get_csr_element(1, 2, ia, ja, a, pos), 2.0);
    EXPECT_EQ(pos, 2) << "the first of two";
    EXPECT_EQ(get_csr_element8(1, 2, ia8, ja, a, pos8), 2.0);
    EXPECT_EQ(pos8, 2);
    EXPECT_EQ(get_csr_element(2, 1, ia, ja, a, pos), 0.0);
    EXPECT_EQ(pos, 0) << "the lower triangle is not searched";
    EXPECT_EQ(find_csr_element(2, 2, ia, ja), 4);
    // An empty row gives 0 for the position.
    EXPECT_EQ(find_csr_element8(3, 3, ia8, ja), 0);
    std::int32_t first = -1;
    // The one-based position of the first nonpositive column is reported: ja(3) = 0 gives 3. A
    // structure without one gives 0.
    find_nonpositive_column(3, vec{1, 3, 4, 4}, vec{1, 2, 0}, first);
    EXPECT_EQ(first, 3);
    find_nonpositive_column(3, ia, ja, first);
    EXPECT_EQ(first, 0);
}

TEST(CsrLookup, StructureCheckCodes) {
    const struct {
        const char* name;
        std::int32_t n;
        vec ia, ja;
        std::int32_t code;
    } cases[] = {
        {"n = 0", 0, {1}, {}, 0},
        {"first start 0", 2, {0, 2, 3}, {1, 2}, -1},
        {"empty first row", 2, {1, 1, 3}, {2, 2}, -1},
        {"empty second row passes", 3, {1, 2, 2, 3}, {1, 3}, 0},
        {"column above n", 2, {1, 3, 4}, {1, 3, 2}, 2},
        {"column 0", 2, {1, 3, 4}, {1, 2, 0}, 3},
    };
    for (const auto& c : cases) {
        // 99 reveals a call that leaves the code unwritten.
        std::int32_t code = 99;
        check_csr_structure(c.n, c.ia, c.ja, code);
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(CsrLookup, MixedModelDiagonalCounts) {
    std::int32_t empty = -1, zero = -1, entries = -1;
    // Row 1 has diagonal 2, row 2 is empty and row 3 stores a zero diagonal; one row of each kind
    // is expected.
    check_mme_diagonal(3, vec{1, 2, 2, 3}, vec{1, 3}, std::vector<double>{2.0, 0.0}, empty, zero, entries);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(zero, 1);
    EXPECT_EQ(entries, 1);
    check_mme_diagonal(2, vec{1, 3, 4}, vec{1, 2, 2}, std::vector<double>{1.0, 1.0, std::nan("")}, empty, zero,
                       entries);
    EXPECT_EQ(entries, 3) << "a row of two counts two; a NaN diagonal is not zero";
    const std::vector<double> ones = {1.0, 1.0};
    // Row 1 stores only column 2, so it has no diagonal and the call stops with the message below.
    const auto off_diagonal_only = [&] { check_mme_diagonal(2, vec{1, 2, 3}, vec{2, 2}, ones, empty, zero, entries); };
    EXPECT_EQ(tallix::testing::expect_stop(off_diagonal_only),
              "There is no diagonal element within the column.\nThe matrix seems not to be a MME.\n");
}

}  // namespace
}  // namespace tallix::kivrapak

// Sparsity pictures: the bitmap and both pixmaps byte for byte on small
// matrices, the bitmap's line breaks, cells of unequal size, groups and
// colour schemes, and entries out of range skipped.
#include <gtest/gtest.h>

#include <functional>

#include "driver_fixtures.h"
#include "platform/units.h"
#include "support/testing.h"
#include "supernodal/utils/pictures.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using vec = std::vector<std::int32_t>;

// Every test writes picture.txt by a relative name while dir is held for the test's lifetime.
class Pictures : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir;

    // What a writer puts on a unit connected to a fresh file.
    std::string written(const std::function<void(std::int32_t)>& writer) {
        // Unit 33 is connected to picture.txt, and open_unit must answer 0 before the writer runs.
        open_spec spec;
        spec.file = "picture.txt";
        EXPECT_EQ(open_unit(33, spec), 0);
        writer(33);
        // The unit is closed before the file is read back, so the read sees everything the writer
        // wrote.
        close_unit(33);
        return tallix::testing::read_text_file("picture.txt");
    }
};

// The key lines of a pixmap, without quotes and comma.
std::vector<std::string> key_rows(const std::string& xpm, std::int32_t m) {
    // Splits the text at newlines and drops each '\n'.
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = xpm.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(xpm.substr(at, end - at));
    std::vector<std::string> keys;
    for (std::int32_t i = 0; i < m; ++i) {
        const std::string& line = lines[15 + i];
        // Drops the leading quote and the closing quote and comma, so the line "*-*", becomes *-*.
        keys.push_back(line.substr(1, line.size() - 3));
    }
    return keys;
}

// Three equations with entries (1,1), (1,3), (2,2) and (3,3), shared by several tests.
const csr_matrix three = testing::from_rows({{{1, 1.0}, {3, 1.0}}, {{2, 1.0}}, {{3, 1.0}}});

// Builds the 13 colour lines in key order: space, '-', 0 to 9, '*'. colours must hold 13 entries.
std::string colour_lines(const std::vector<std::string>& colours) {
    const std::string keys = " -0123456789*";
    std::string text;
    for (std::size_t t = 0; t < 13; ++t) {
        text += '"';
        text += keys[t];
        text += " c " + colours[t] + "\",\n";
    }
    return text;
}

TEST_F(Pictures, BitmapAndDensityOfAThreeByThree) {
    // There is one cell per equation, and bit k-1 of a row's byte is column k. Row 1, with columns
    // 1 and 3, is 0x05. Row 3 is also 0x05 because the stored (1,3) is drawn at (3,1) as well.
    EXPECT_EQ(written([](std::int32_t u) { write_sparsity_xbm(u, 3, three.n, three.ia, three.ja); }),
              "#define sparse_width          3\n"
              "#define sparse_height         3\n"
              "static unsigned char sparse_bits[] = {\n"
              "0x05,\n0x02,\n0x05\n};\n");
    const std::vector<std::int64_t> ia8(three.ia.begin(), three.ia.end());
    // Five cells are asked for three equations. The size line shows 3 by 3, 13 colours and one
    // character per pixel, so no cells beyond n are drawn. Full cells get '*' and empty ones '-'.
    EXPECT_EQ(written([&](std::int32_t u) { write_sparsity_density_xpm8(u, 5, three.n, ia8, three.ja); }),
              "static char sparse_density[] = {\n"
              "\"         3         3        13         1\",\n" +
                  colour_lines({"#ffffff", "#ffffff", "#000000", "#000000", "#000000", "#000000", "#000000",
                                "#000000", "#000000", "#000000", "#000000", "#000000", "#000000"}) +
                  "\"*-*\",\n\"-*-\",\n\"*-*\",\n};\n");
}

TEST_F(Pictures, DensityOfCellsHoldingSeveralPositions) {
    // Six equations with (1,4) and (2,5) beside the diagonal, drawn in 2 cells of 3.
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(6);
    for (std::int32_t i = 1; i <= 6; ++i) rows[i - 1].emplace_back(i, 1.0);
    rows[0].emplace_back(4, 1.0);
    rows[1].emplace_back(5, 1.0);
    const csr_matrix six = testing::from_rows(rows);
    const std::string xpm = written([&](std::int32_t u) { write_sparsity_density_xpm(u, 2, six.n, six.ia, six.ja); });
    EXPECT_NE(xpm.find("\"         2         2        13         1\",\n"), std::string::npos);
    // Cell (1,1) covers 6 upper positions holding 3 diagonal entries: 3/6 = 0.5 gives '5'. Cell
    // (1,2) covers 9 positions holding 2: 2/9 ≈ 0.22 gives '2'. The lower cell mirrors the upper
    // one.
    EXPECT_EQ(key_rows(xpm, 2), (std::vector<std::string>{"52", "25"}));
    const std::string lower = written(
        [&](std::int32_t u) { write_sparsity_density_xpm(u, 2, six.n, six.ia, six.ja, {}, {}, true); });
    // With the last argument true, the cell above the diagonal is left blank.
    EXPECT_EQ(key_rows(lower, 2), (std::vector<std::string>{"5 ", "25"}));

    // Five equations in cells of 3 and 2: the diagonal pair of the second
    // cell covers 3 positions, the off-diagonal pair 6.
    const csr_matrix five = testing::from_rows({{{1, 1.0}, {4, 1.0}}, {{2, 1.0}}, {{3, 1.0}}, {{4, 1.0}}, {{5, 1.0}}});
    // Cell (1,1) holds 3 of 6, giving '5'. Cell (1,2) holds (1,4) alone of 6, giving '1'. Cell
    // (2,2) holds 2 of 3 ≈ 0.67, giving '6', so the tenths are truncated rather than rounded.
    EXPECT_EQ(key_rows(written([&](std::int32_t u) { write_sparsity_density_xpm(u, 2, 5, five.ia, five.ja); }), 2),
              (std::vector<std::string>{"51", "16"}));
}

TEST_F(Pictures, BitmapLineBreaks) {
    struct row {
        std::int32_t m;
        std::vector<std::size_t> line_lengths;  // the lines of one picture row
    };
    // Diagonal matrices of 9, 85 and 100 cells need 2, 11 and 13 bytes a row, at 5 characters per
    // byte ("0x01,"). Eleven bytes fill a 55-character line. At 85 cells the row then ends with an
    // empty line, and at 100 cells the last two bytes go on a 10-character line.
    for (const row& r : {row{9, {10}}, row{85, {55, 0}}, row{100, {55, 10}}}) {
        std::vector<std::vector<std::pair<std::int32_t, double>>> rows(static_cast<std::size_t>(r.m));
        for (std::int32_t i = 1; i <= r.m; ++i) rows[i - 1].emplace_back(i, 1.0);
        const csr_matrix d = testing::from_rows(rows);
        const std::string xbm = written([&](std::int32_t u) { write_sparsity_xbm(u, r.m, d.n, d.ia, d.ja); });
        std::vector<std::string> lines;
        std::size_t at = 0;
        for (std::size_t end; (end = xbm.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(xbm.substr(at, end - at));
        const std::size_t per_row = r.line_lengths.size();
        // Three header lines and the closing "};" come on top of the picture rows.
        ASSERT_EQ(lines.size(), 4 + per_row * r.m) << r.m;
        for (std::size_t k = 0; k < per_row; ++k) EXPECT_EQ(lines[3 + k].size(), r.line_lengths[k]) << r.m;
        // Column 1 is bit 0 of the first byte, hence 0x01 for row 1 of a diagonal.
        EXPECT_EQ(lines[3].substr(0, 5), "0x01,") << r.m;
        // The last row: every byte but the very last is followed by a comma.
        const std::string& last = lines[lines.size() - (r.line_lengths.back() == 0 ? 3 : 2)];
        // When a row ends in an empty line, the last row's bytes are taken three lines from the
        // end rather than two.
        EXPECT_NE(last.back(), ',') << r.m;
    }
}

TEST_F(Pictures, GroupsAndColourSchemes) {
    // Cell (1,1): groups 2 and 3 once each; cell (1,2): group 12; cell (2,2) empty.
    const csr_matrix m = testing::from_rows({{{1, 1.0}, {1, 1.0}, {2, 1.0}}, {}});
    const vec group = {2, 3, 12};
    // The group count is 12, and group gives one group per stored entry, in order.
    const std::string xpm =
        written([&](std::int32_t u) { write_sparsity_group_xpm(u, 2, m.n, m.ia, m.ja, 12, group); });
    EXPECT_EQ(xpm.substr(0, 31), "static char sparse_group[] = {\n");
    EXPECT_EQ(key_rows(xpm, 2), (std::vector<std::string>{"2*", "*-"}));
    EXPECT_NE(xpm.find(colour_lines({"#ffffff", "#000000", "#999999", "#333333", "#0000ff", "#0000ff", "#0000ff",
                                     "#0000ff", "#0000ff", "#0000ff", "#0000ff", "#0000ff", "#ff0000"})),
              std::string::npos);
    const std::string scheme2 =
        written([&](std::int32_t u) { write_sparsity_group_xpm(u, 2, m.n, m.ia, m.ja, 12, group, {}, 2); });
    // Scheme 2 changes the colour of key 5.
    EXPECT_NE(scheme2.find("\"5 c #555555\",\n"), std::string::npos);
    // Scheme 5 for a density picture gives the same 13 colours as the default in the first test.
    const std::string scheme5 = written([&](std::int32_t u) { write_sparsity_density_xpm(u, 2, 2, m.ia, m.ja, {}, 5); });
    EXPECT_NE(scheme5.find(colour_lines({"#ffffff", "#ffffff", "#000000", "#000000", "#000000", "#000000", "#000000",
                                         "#000000", "#000000", "#000000", "#000000", "#000000", "#000000"})),
              std::string::npos);
    const std::string scheme3 = written([&](std::int32_t u) { write_sparsity_density_xpm(u, 2, 2, m.ia, m.ja, {}, 3); });
    EXPECT_NE(scheme3.find("\"7 c #0062ac\",\n"), std::string::npos);
}

TEST_F(Pictures, PermutationAndEntriesOutOfRange) {
    // perm moves index 1 to 3: the entry (1,1) is drawn at (3,3).
    const csr_matrix one = testing::from_rows({{{1, 1.0}, {4, 1.0}}, {{2, 1.0}, {0, 1.0}}, {}});
    const std::string moved = written(
        [&](std::int32_t u) { write_sparsity_density_xpm(u, 3, 3, one.ia, one.ja, vec{3, 2, 1}); });
    // Columns 4 and 0 are out of range for three equations and are skipped.
    EXPECT_EQ(key_rows(moved, 3), (std::vector<std::string>{"---", "-*-", "--*"}));
    const std::string bad_perm = written(
        [&](std::int32_t u) { write_sparsity_density_xpm(u, 3, 3, one.ia, one.ja, vec{0, 2, 9}); });
    // Indices moved to 0 or 9 fall outside 1..3, so (1,1) is not drawn, while (2,2) stays.
    EXPECT_EQ(key_rows(bad_perm, 3), (std::vector<std::string>{"---", "-*-", "---"}));
    const vec groups = {0, 1, 2, 5};  // the entry (1,1) has no group
    const std::string bad_group = written(
        [&](std::int32_t u) { write_sparsity_group_xpm(u, 3, 3, one.ia, one.ja, 4, groups); });
    // The stored entries, in order, are (1,1), (1,4), (2,2) and (2,0). (2,2) is the third, so it
    // takes group 2.
    EXPECT_EQ(key_rows(bad_group, 3), (std::vector<std::string>{"---", "-2-", "---"}));
}

TEST_F(Pictures, NothingWithoutCells) {
    // Zero cells, zero equations or a group count of 0 each write nothing at all.
    EXPECT_EQ(written([](std::int32_t u) { write_sparsity_xbm(u, 0, three.n, three.ia, three.ja); }), "");
    EXPECT_EQ(written([](std::int32_t u) { write_sparsity_density_xpm(u, 3, 0, vec{1}, {}); }), "");
    EXPECT_EQ(written([](std::int32_t u) { write_sparsity_group_xpm(u, 3, three.n, three.ia, three.ja, 0, {}); }),
              "");
}

// Pairs are numbered row by row over the upper triangle of 3 cells: (1,1)=1, (1,2)=2, (1,3)=3,
// (2,2)=4, (2,3)=5, (3,3)=6. (3,2) is taken as (2,3), and an index outside 1..3 gives 0.
TEST(UpperPackedIndex, PositionsOfCellPairs) {
    EXPECT_EQ(upper_packed_index(1, 1, 3), 1);
    EXPECT_EQ(upper_packed_index(1, 3, 3), 3);
    EXPECT_EQ(upper_packed_index(3, 2, 3), 5);
    EXPECT_EQ(upper_packed_index(3, 3, 3), 6);
    EXPECT_EQ(upper_packed_index(4, 1, 3), 0);
    EXPECT_EQ(upper_packed_index(-1, 1, 3), 0);
}

}  // namespace
}  // namespace tallix::kivrapak

// Printers, queries and dumps of the factor: the tables of positions,
// supernodes and values, the permutation and partition, the block dump's
// headers, and the entry dumps as lines and as records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "driver_fixtures.h"
#include "platform/units.h"
#include "support/testing.h"
#include "supernodal/driver/factor_printers.h"
#include "supernodal/factor_access.h"

namespace tallix::kivrapak {
namespace {

using tallix::testing::capture_stdout;
using vec = std::vector<std::int32_t>;

// Fills the global solver state by hand so the printers have a fixed three-equation factor to work
// on.
class FactorPrinters : public testing::StateTest {
protected:
    // Three equations: supernode {1, 2} with the off-diagonal row 3 (six
    // values), supernode {3} (one); ELNZ(k) = k / 10.
    void three_equations(std::int32_t status) {
        // The state is initialised first, and then its fields are overwritten directly.
        kivra_init();
        kivra_module_state& st = solver_state();
        // The status decides whether the printers produce anything: they print at STAT_NUMFAC but
        // not at STAT_SYMFAC.
        st.IPAR(ipar::status) = status;
        st.IPAR(ipar::neq) = 3;
        st.IPAR(ipar::ns) = 2;
        // perm and iperm are inverses: perm(iperm(i)) = i, for example perm(iperm(1)) = perm(2) =
        // 1.
        st.perm.assign(vec{3, 1, 2});
        st.iperm.assign(vec{2, 3, 1});
        st.snode.assign(vec{1, 3, 4});
        st.sol2snode.assign(vec{1, 1, 2});
        // Supernode 1 owns BSUB entry 1, which is row 3, and supernode 2 owns none.
        st.XBSUB.assign(std::vector<std::int64_t>{1, 2, 2});
        // Supernode 1 holds the 2x2 diagonal block in column-major order at positions 1 to 4, with
        // the upper slot at 3, then L(3,1) at 5 and L(3,2) at 6. Supernode 2 holds L(3,3) at 7.
        st.EXTLNZ.assign(std::vector<std::int64_t>{1, 7, 8});
        st.BSUB.assign(vec{3});
        st.ELNZ.assign(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7});
    }
};

TEST_F(FactorPrinters, TablesOfPositionsSupernodesAndValues) {
    three_equations(STAT_NUMFAC);
    // With positions selected, each lower entry shows its ELNZ position and the upper triangle
    // shows 0; upper slot 3 never appears. An empty title still prints an empty line.
    EXPECT_EQ(capture_stdout([] { kivra_print_factor({}, {}, true); }),
              "\n    1    0    0\n    2    4    0\n    5    6    7\n");
    // The second table shows the supernode of each stored entry's column: columns 1 and 2 belong
    // to supernode 1 and column 3 to supernode 2.
    EXPECT_EQ(capture_stdout([] { kivra_print_factor("Supernodes", {}, false, true); }),
              "Supernodes\n    1    0    0\n    1    1    0\n    1    1    2\n");
    // The given format is trimmed of its spaces and widens each field to eight characters.
    EXPECT_EQ(capture_stdout([] { kivra_print_factor({}, "  I8  ", true, true); }),
              "\n       1       0       0\n       2       4       0\n       5       6       7\n");
    // Values are read from the positions in the first table, for example L(3,1) = ELNZ(5) = 0.5.
    EXPECT_EQ(capture_stdout([] { kivra_print_factor("L", " F5.1"); }),
              "L\n  0.1  0.0  0.0\n  0.2  0.4  0.0\n  0.5  0.6  0.7\n");
    // This printer writes no title line and uses four-character fields.
    EXPECT_EQ(capture_stdout([] { print_sx2_positions(state_factor(solver_state())); }),
              "   1   0   0\n   2   4   0\n   5   6   7\n");
    three_equations(STAT_SYMFAC);
    // At STAT_SYMFAC even the title is suppressed.
    EXPECT_EQ(capture_stdout([] { kivra_print_factor("title", {}, true); }), "");
}

TEST_F(FactorPrinters, PermutationSupernodesVersionAndCopies) {
    three_equations(STAT_SYMFAC);
    // The title argument is not printed. perm goes on the first line and iperm on the second, in
    // three-character fields.
    EXPECT_EQ(capture_stdout([] { kivra_print_permutation("never printed"); }), "  3  1  2\n  2  3  1\n");
    EXPECT_EQ(capture_stdout([] { kivra_print_permutation({}, "(2I6)"); }),
              "     3     1\n     2\n     2     3\n     1\n");
    // The output carries the widths 2 and 1 of the supernodes {1,2} and {3}.
    EXPECT_EQ(capture_stdout([] { kivra_print_supernodes(); }), "SuperNodes:\n    1    2\n    2    1\n");
    vec perm(2, 0), iperm(5, 0);
    // Only as many values as the output holds are copied: perm gets its first two, and iperm's
    // slots past 3 keep their 0.
    kivra_get_permutation(perm, iperm);
    EXPECT_EQ(perm, (vec{3, 1}));
    EXPECT_EQ(iperm, (vec{2, 3, 1, 0, 0}));
    vec columns(4, 9), short_columns(2, 9);
    kivra_get_sol2snode(columns);
    kivra_get_sol2snode(short_columns);
    EXPECT_EQ(columns, (vec{1, 1, 2, 9}));
    // An output shorter than the three columns is filled with zeros rather than partly copied.
    EXPECT_EQ(short_columns, (vec{0, 0}));
    // The version is padded with blanks to 16 characters.
    EXPECT_EQ(kivra_version(), "1.1.5           ");

    // More than 20 supernodes: nothing.
    kivra_module_state& st = solver_state();
    // 21 supernodes, whose 22 boundaries come next.
    st.IPAR(ipar::ns) = 21;
    vec many(22);
    for (std::int32_t k = 0; k < 22; ++k) many[k] = k + 1;
    st.snode.assign(many);
    EXPECT_EQ(capture_stdout([] { kivra_print_supernodes(); }), "");
    // At STAT_ORD the permutation printer writes nothing.
    st.IPAR(ipar::status) = STAT_ORD;
    EXPECT_EQ(capture_stdout([] { kivra_print_permutation(); }), "");
}

TEST(DenseBlock, RowsOrColumnsOfTheBlock) {
    const std::vector<double> a = {1, 2, 3, 4, 5, 6};
    // The six values form a column-major 2x3 block with leading dimension 2, printed row by row
    // with five decimals.
    EXPECT_EQ(capture_stdout([&] { print_dense_block(2, 3, a, 2); }),
              "   1.00000   3.00000   5.00000\n   2.00000   4.00000   6.00000\n");
    // With the transpose flag, each column of the block becomes one line, after the title.
    EXPECT_EQ(capture_stdout([&] { print_dense_block(2, 3, a, 2, "T", "F4.1", true); }),
              "T\n 1.0 2.0\n 3.0 4.0\n 5.0 6.0\n");
    // A block with no rows prints nothing.
    EXPECT_EQ(capture_stdout([&] { print_dense_block(0, 3, a, 2); }), "");
}

TEST(FactorBlocks, HeadersOfOrdinaryAndPanelPackedSupernodes) {
    const testing::worked_storage s(256);
    // Supernode 2 of the worked storage holds the value k at position k. Its T block is the 3x3
    // diagonal block from position 10, printed as rows of a column-major square. Its B block is
    // the two rows below, 7 and 9, column-major with two values per column, from position 19.
    const std::string out = capture_stdout([&] { print_sx2_blocks(6, s.factor); });
    EXPECT_NE(out.find("T nt,nb=  3  2;  SN=    2;  jfst-jlst   4   6;  BI,BJ=  0  0;  posT=   10\n"
                       " 10.00 13.00 16.00\n 11.00 14.00 17.00\n 12.00 15.00 18.00\n"
                       "B nt,nb=  3  2;  SN=    2;  jfst-jlst   4   6;  BI,BJ=  0  0;  posB=   19\n"
                       " 19.00 21.00 23.00\n 20.00 22.00 24.00\n"),
              std::string::npos)
        << out;
    // Supernode 1 has nb = 0; its B header still appears, with posB = 10, directly followed by the
    // next supernode's header.
    EXPECT_NE(out.find("B nt,nb=  3  0;  SN=    1;  jfst-jlst   1   3;  BI,BJ=  0  0;  posB=   10\nT"),
              std::string::npos)
        << "a block without rows below still has its B header and no lines";

    const vec snode = {1, 6}, sol2snode(5, 1);
    const std::vector<std::int64_t> XBSUB = {1, 1}, EXTLNZ = {1, 25};
    std::vector<double> values(24, 0.5);
    const sx2_factor L{5, 2, snode, sol2snode, EXTLNZ, XBSUB, {}, values};
    const std::string packed = capture_stdout([&] { print_sx2_blocks(6, L); });
    // One D header per panel of two columns: the rows run from the panel's first column to np*d =
    // 6, giving 6, 4 and 2. The panels start at 1, 13 = 1 + 2*6 and 21 = 13 + 2*4.
    for (const char* header : {"D nt,nb=  5  6;  SN=    1;  jfst-jlst   1   5;  BI,BJ=  0  1;  posT=    1\n",
                               "D nt,nb=  5  4;  SN=    1;  jfst-jlst   1   5;  BI,BJ=  0  2;  posT=   13\n",
                               "D nt,nb=  5  2;  SN=    1;  jfst-jlst   1   5;  BI,BJ=  0  3;  posT=   21\n"})
        EXPECT_NE(packed.find(header), std::string::npos) << header;
}

TEST_F(FactorPrinters, EntryDumpsAsLinesAndRecords) {
    tallix::testing::scoped_work_dir dir;
    three_equations(STAT_NUMFAC);
    kivra_dump_factor(70, "Entries");
    // The unit is closed before the file is read, so everything written is in fort.70.
    close_unit(70);
    // Each line gives the supernode, the row, the column and the value. The entries go column by
    // column through each supernode: the upper slot 3 (0.3) is left out, and L(3,1) = ELNZ(5)
    // comes right after L(2,1).
    EXPECT_EQ(tallix::testing::read_text_file("fort.70"),
              "Entries\n"
              "       1         1         1    0.10000\n"
              "       1         2         1    0.20000\n"
              "       1         3         1    0.50000\n"
              "       1         2         2    0.40000\n"
              "       1         3         2    0.60000\n"
              "       2         3         3    0.70000\n");

    const std::string title = capture_stdout([] { kivra_dump_factor(71, {}, {}, true); });
    EXPECT_EQ(title, "\n") << "the title line goes to standard output";
    close_unit(71);
    const std::string records = tallix::testing::read_text_file("fort.71");
    // Six entries of 28 bytes each: a 4-byte head, three 32-bit integers and a double, which make
    // a 20-byte payload, and then 4 more bytes.
    ASSERT_EQ(records.size(), 168u);
    const auto record = [&](int k) {
        struct {
            std::int32_t head, s, i, j;
            double v;
        } r;
        // Only the head and the 20-byte payload are copied. The four 32-bit integers fill 16
        // bytes, so the double sits at offset 16 with no padding.
        std::memcpy(&r, records.data() + 28 * k, 24);
        return r;
    };
    // The head holds the payload length, 20.
    EXPECT_EQ(record(3).head, 20);
    // Record 3, counted from 0, is the fourth entry of the text dump: supernode 1, (2,2), value
    // 0.4.
    EXPECT_EQ(record(3).s, 1);
    EXPECT_EQ(record(3).i, 2);
    EXPECT_EQ(record(3).j, 2);
    EXPECT_EQ(record(3).v, 0.4);

    three_equations(STAT_SYMFAC);
    kivra_dump_factor(72, "Entries");
    kivra_print_factor_blocks(73, "Blocks");
    // At STAT_SYMFAC neither the entry dump nor the block dump writes a file.
    EXPECT_FALSE(std::filesystem::exists("fort.72"));
    EXPECT_FALSE(std::filesystem::exists("fort.73"));
}

TEST(SupernodeDump, LocalNumbering) {
    tallix::testing::scoped_work_dir dir;
    const testing::worked_storage s(256);
    // Supernode 2 with a format and no title. The text uses global numbers for the diagonal block
    // and local ones for the rows below.
    dump_sx2_supernode(74, 2, s.factor, {}, "F6.1");
    close_unit(74);
    const std::string text = tallix::testing::read_text_file("fort.74");
    // The header, then column 1: rows 4, 5, 6 of the diagonal block (global
    // numbers), then the off-diagonal rows as w + 1 and w + 2.
    EXPECT_EQ(text.substr(0, 4 * 35),
              "       2         3         2   0.0\n"
              "       2         4         4  10.0\n"
              "       2         5         4  11.0\n"
              "       2         6         4  12.0\n");
    // L(7,4) = 19.0 appears as row w + 1 = 4, column 1 in local numbers.
    EXPECT_NE(text.find("       2         4         1  19.0\n"), std::string::npos);

    dump_sx2_supernode(75, 2, s.factor, {}, {}, true);
    close_unit(75);
    const std::string records = tallix::testing::read_text_file("fort.75");
    // A 20-byte header record, then 12 entries: the 6 of the lower 3x3 diagonal block and the 6 of
    // the two rows below.
    EXPECT_EQ(records.size(), 20u + 12 * 28);
    std::int32_t first[5];
    // Skips the header record and reads the head and the first entry's three integers.
    std::memcpy(first, records.data() + 20, 20);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(first[2], 4) << "diagonal block rows are global";
    EXPECT_EQ(first[3], 1) << "its columns local in records";
}

}  // namespace
}  // namespace tallix::kivrapak

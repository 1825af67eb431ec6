// The statistics report: the empty solver, the report after an ordering,
// the supernode lines, and the commonest supernode width.
#include <gtest/gtest.h>

#include <sstream>

#include "driver_fixtures.h"
#include "support/testing.h"
#include "supernodal/driver/statistics.h"

namespace tallix::kivrapak {
namespace {

class Statistics : public testing::StateTest {};

// Pads text on the left to the report's 14-character fields; for example "3" becomes thirteen
// spaces and 3.
std::string right14(const std::string& text) { return std::string(14 - text.size(), ' ') + text; }

std::vector<std::string> report_lines(std::optional<std::int32_t> width) {
    // The whole report is captured from stdout and split by getline, so each element lacks its
    // newline and the report's leading newline gives an empty first element.
    std::istringstream in(tallix::testing::capture_stdout([&] { kivra_statistics(width); }));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string banner = " KIVRA: Velstrand  Version 1.1.5           ";

TEST_F(Statistics, AsTheFirstCallItInitialisesAndFindsNoMatrix) {
    // Without any earlier call the report initialises the solver, prints the banner and a rule of
    // 62 dashes, and finds no matrix.
    EXPECT_EQ(tallix::testing::capture_stdout([] { kivra_statistics(4); }),
              "\n" + banner + "\n" + std::string(62, '-') + "\n  No sparse matrix is given.\n");
    EXPECT_EQ(solver_state().status(), STAT_INIT);
}

TEST_F(Statistics, ReportAfterAnOrderingOnly) {
    const auto m = testing::from_rows({{{1, 4.0}, {3, 1.0}}, {{2, 4.0}}, {{3, 4.0}}});
    std::int32_t info = -1;
    kivra_order(m.n, m.ia, m.ja, 8, info);
    ASSERT_EQ(info, 0);
    auto& r = solver_state().RPAR;
    // The times are set directly; each step shows CPU then wall time with one decimal, so 1.24
    // prints as 1.2 and the times left unset print 0.0.
    r(rpar::order_cpu) = 1.24;
    r(rpar::order_wall) = 2.0;
    r(rpar::spinv_cpu) = 7.0;
    r(rpar::solve_wall) = 9.0;
    // After an ordering only: 3 equations and the 4 stored entries, method 8 shown as No ordering,
    // no supernodes yet and every memory figure zero.
    const std::vector<std::string> expected = {
        "",
        banner,
        std::string(62, '-'),
        " Original MME:",
        "   No. of Equations                =" + right14("3"),
        "   No. of Nonzeros                 =" + right14("4"),
        "   IA byte type                    =" + right14("8"),
        "   Ordering Method                 =" + right14("No ordering"),
        "   Factor Type                     =" + right14("LDL"),
        "   Algorithm for Factorization     =" + right14("SN LL"),
        "   Algorithm for Inversion         =" + right14("INVMF"),
        " Supernodes (SNs):",
        "   No. of SNs.                     =" + right14("0"),
        "   Threshold of Split              =" + right14("2147483647"),
        " Factor (L):",
        "   User-defined Constraint         =" + right14("0"),
        "   Rank                            =" + right14("0"),
        "   No. of Constraints              =" + right14("3"),
        "   Panel Size                      =" + right14("256"),
        "   Tolerances for Kachman mod.     =" + right14("1.000E-10") + right14("1.000E-10"),
        "   Detection of Panel Size (1:YES) =" + right14("0"),
        " Memory:",
        "   No. of Effective Entries in L   =" + right14("0"),
        "   No. of Allocated Entries in L   =" + right14("0"),
        "   Storage for L              (MB) =" + right14("0.0"),
        "   Storage for Integer Arrays (MB) =" + right14("0.0"),
        "   Temp. Mem. for FACT.       (MB) =" + right14("0.0"),
        "   Temp. Mem. for INV.        (MB) =" + right14("0.0"),
        " CPU & System Time in the last call:",
        "   Ordering                  (sec) =" + right14("1.2") + right14("2.0"),
        "   Symbolic Fact.            (sec) =" + right14("0.0") + right14("0.0"),
        "   Numerical Fact.           (sec) =" + right14("0.0") + right14("0.0"),
        "   Sparse Inversion          (sec) =" + right14("7.0") + right14("0.0"),
        "   Solution                  (sec) =" + right14("0.0") + right14("9.0"),
        "",
    };
    EXPECT_EQ(report_lines(8), expected);
    std::vector<std::string> without_width = expected;
    // Without a width argument the report leaves out only the IA byte type line, element 6 of the
    // list.
    without_width.erase(without_width.begin() + 6);
    EXPECT_EQ(report_lines(std::nullopt), without_width);
}

TEST_F(Statistics, SupernodeLinesAndMemoryFigures) {
    kivra_init();
    kivra_module_state& st = solver_state();
    // The state is written by hand, without running the symbolic step, to get chosen sizes.
    st.IPAR(ipar::status) = STAT_SYMFAC;
    st.IPAR(ipar::neq) = 24;
    st.IPAR(ipar::ns) = 4;
    st.IPAR(ipar::nbsub) = 100;
    st.IPAR(ipar::nlnz) = 262144;           // 2 MB of values
    st.IPAR(ipar::maxmem) = 3 * 131072;     // 3 MB
    st.snode.assign(std::vector<std::int32_t>{1, 5, 13, 17, 25});  // widths 4, 8, 4, 8
    const std::vector<std::string> lines = report_lines(4);
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // The last supernode spans columns 17 to 24, width 8; widths 4 and 8 each occur twice and the
    // smaller wins, with a count of 2 of 4, 50 percent.
    EXPECT_TRUE(has("   No. of Cols. in the Last SN.    =" + right14("8")));
    EXPECT_TRUE(has("   Frequent No. of Cols.           =" + right14("4")));
    EXPECT_TRUE(has("   Its Count                       =" + right14("2")));
    EXPECT_TRUE(has("   Its Ratio (%)                   =" + right14("50.00000")));
    // Both figures work out at 8 bytes per entry and 1048576 bytes per MB: 262144 x 8 gives 2.0
    // and 393216 x 8 gives 3.0, while five snode entries round to 0.0.
    EXPECT_TRUE(has("   Storage for L              (MB) =" + right14("2.0")));
    EXPECT_TRUE(has("   Storage for Integer Arrays (MB) =" + right14("0.0")));
    EXPECT_TRUE(has("   Temp. Mem. for FACT.       (MB) =" + right14("3.0")));

    // A partition that does not describe the table's supernodes (left over
    // by a state file) prints zeros instead of reading past it.
    st.IPAR(ipar::ns) = 9;
    const std::vector<std::string> stale = report_lines(4);
    // ns 9 would need ten snode entries but snode holds five, so the ratio line reports 0.
    EXPECT_NE(std::find(stale.begin(), stale.end(), "   Its Ratio (%)                   =" + right14("0.00000")),
              stale.end());
}

TEST(MostFrequentSupernodeWidth, LongestRunTheSmallestWidthOnTies) {
    struct row {
        std::vector<std::int32_t> snode;
        std::int32_t width, count;
    };
    // {1,11}: one width 10; {1,3,4,6,7,8}: widths 2,1,2,1,1, so width 1 three times; {1,4,7,9,11}:
    // widths 3,3,2,2, a tie won by 2; {1}: no supernodes, width and count 0.
    for (const row& r : {row{{1, 5, 13, 17, 25}, 4, 2}, row{{1, 11}, 10, 1}, row{{1, 3, 4, 6, 7, 8}, 1, 3},
                         row{{1, 4, 7, 9, 11}, 2, 2}, row{{1}, 0, 0}}) {
        std::int32_t width = -1, count = -1;
        // The first argument is ns, one less than the entries of snode.
        most_frequent_supernode_width(static_cast<std::int32_t>(r.snode.size()) - 1, r.snode, width, count);
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(count, r.count);
    }
}

}  // namespace
}  // namespace tallix::kivrapak

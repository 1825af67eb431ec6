// Block statistics, the diagonal, the triplet files, the structure printout
// and the special scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"
#include "platform/text.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// Index 1 young, indices 2 and 3 core: perm (3, 1, 2).
apy young_core_core() {
    // split_of marks true as core, so index 1 is young and indices 2 and 3 are the first and
    // second core animals.
    apy a = fixtures::split_of({false, true, true});
    // The blocks are column-major: Gpp(1,1) = 1.5, Gpp(2,1) = 0.125 and Gpp(2,2) = 2.0. Gpy holds
    // the two core animals against the young one, and Gyy holds only the young diagonal.
    fixtures::set_blocks(a, {1.5, 0.125, 99.0, 2.0}, {0.25, -0.75}, {0.5});  // Gpp(1,2) = 99 is never read
    return a;
}

// This is the same format with trailing blanks; a later test passes it without them and gets the
// same layout.
const std::string triplet_format = std::string("(2(i0,x),f0.12)") + std::string(35, ' ');

// Each block entry is written once as (row, column) in animal index numbers, with the row no
// larger than the column, sorted by column. Gyy's 0.5 becomes (1 1), the first core animal's Gpy
// 0.25 becomes (1 2), and Gpp(2,1) = 0.125 becomes (2 3).
TEST(ApyTriplets, SortedByColumnInIndexNumbers) {
    testing::scoped_work_dir dir;
    const apy a = young_core_core();
    EXPECT_EQ(testing::capture_stdout([&] { printApyG(a, "g.txt", false, triplet_format, 1); }),
              "   saved elements in Gpp, Gpy, and Gyy =          3          2          1\n"
              "   total number of elements            =          6\n"
              "   expected number of elements         =          7\n");
    EXPECT_EQ(testing::read_text_file("g.txt"),
              "1 1 .500000000000\n1 2 .250000000000\n2 2 1.500000000000\n1 3 -.750000000000\n2 3 .125000000000\n"
              "3 3 2.000000000000\n");
    // The binary mode prints nothing. Each record is 24 bytes: a leading 4-byte length of 16, the
    // two int32 indices and the double, then 4 further bytes, so record four starts at 3 × 24 =
    // 72.
    EXPECT_EQ(testing::capture_stdout([&] { printApyG(a, "g.bin", true, triplet_format); }), "");
    const std::string bytes = testing::read_text_file("g.bin");
    ASSERT_EQ(bytes.size(), 6u * 24u);
    std::int32_t len = 0, i = 0, j = 0;
    double v = 0.0;
    std::memcpy(&len, bytes.data() + 72, 4);  // the fourth record: (1, 3, -0.75)
    std::memcpy(&i, bytes.data() + 76, 4);
    std::memcpy(&j, bytes.data() + 80, 4);
    std::memcpy(&v, bytes.data() + 84, 8);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 3);
    EXPECT_EQ(v, -0.75);

    // The unsorted file follows block order instead: the Gpp lower triangle by columns, then Gpy,
    // then Gyy, with each pair written larger index first.
    printApyG_unsorted(a, "u.txt", false, triplet_format);
    EXPECT_EQ(testing::read_text_file("u.txt"),
              "2 2 1.500000000000\n3 2 .125000000000\n3 3 2.000000000000\n2 1 .250000000000\n3 1 -.750000000000\n"
              "1 1 .500000000000\n");
}

// With one core animal and two young, Gyy keeps only its diagonal, so no (2 3) triplet appears.
TEST(ApyTriplets, TwoYoungAnimalsHaveNoPair) {
    testing::scoped_work_dir dir;
    apy a = fixtures::split_of({true, false, false});
    fixtures::set_blocks(a, {1.0}, {0.5, 0.25}, {2.0, 3.0});
    printApyG(a, "g.txt", false, "(2(i0,x),f0.12)");
    EXPECT_EQ(testing::read_text_file("g.txt"),
              "1 1 1.000000000000\n1 2 .500000000000\n2 2 2.000000000000\n1 3 .250000000000\n3 3 3.000000000000\n");
    // A missing block makes printApyG stop with an error instead of writing a file.
    a.Gpy.release();
    EXPECT_EQ(testing::expect_stop([&] { printApyG(a, "g.txt", false, "(2(i0,x),f0.12)"); }),
              "ERROR: printApyG() Gpp,Gpy,Gyy not allocated or size mismatch\n");
}

TEST(ApyStatistics, AveragesDiagonalAndSizes) {
    apy a;
    a.nCore = 1;
    a.nYoung = 2;
    a.sum_diag_pp = 1.5;
    a.sum_offd_pp = 0.0;
    a.sum_offd_py = 2.0;
    a.sum_diag_yy = 3.0;
    a.sum_offd_yy = 0.5;
    // Off-diagonal sums count both triangles, so the averages divide by nCore(nCore−1),
    // 2·nCore·nYoung and nYoung(nYoung−1). For example, 2.0 / (2·1·2) = 0.5 and 0.5 / (2·1) =
    // 0.25.
    apy_stat_averages(a);
    EXPECT_EQ(a.avg_diag_pp, 1.5);
    EXPECT_TRUE(std::isnan(a.avg_offd_pp));  // one core animal: 0/0
    EXPECT_EQ(a.avg_offd_py, 0.5);
    EXPECT_EQ(a.avg_diag_yy, 1.5);
    EXPECT_EQ(a.avg_offd_yy, 0.25);

    apy y;
    y.nGen = 2;
    y.nYoung = 2;
    y.iperm.allocate({2});
    // iperm maps each animal index to its position in its block: animal 1 sits at young position
    // 2, so it takes Gyy(2) = 5.
    y.iperm.data() = {2, 1};
    y.Gyy.allocate({2});
    y.Gyy.data() = {4.0, 5.0};
    apy_diag_g(y);
    // A second call must give the same diagonal, not add to the first.
    apy_diag_g(y);
    EXPECT_EQ(y.diag.data(), (std::vector<double>{5.0, 4.0}));
    const apy c = young_core_core();
    // The copy has no diagonal yet. The result reads young, core, core in index order: Gyy's 0.5,
    // then Gpp's diagonal 1.5 and 2.0.
    apy d = c;
    apy_diag_g(d);
    EXPECT_EQ(d.diag.data(), (std::vector<double>{0.5, 1.5, 2.0}));

    EXPECT_EQ(apy_file_size_estimate(1000, 2000, 7, 2), 24008040.0);
    EXPECT_EQ(apy_file_size_estimate(1000, 2000, 7), 24032088.0);
    dense::matrix<double> T(4, 2, -9.0);
    // Each of the first three rows is a genotype code 0, 1 or 2 minus twice the frequency, and the
    // fourth row is zero. With p = 0.25 the column gives −0.5, 0.5, 1.5 and 0.
    centred_genotype_table(2, std::vector<double>{0.25, 0.5}, T);
    EXPECT_EQ(T, (dense::matrix<double>::from_rows({{-0.5, -1.0}, {0.5, 0.0}, {1.5, 1.0}, {0.0, 0.0}})));
}

TEST(ApyStatistics, StructurePrintout) {
    apy a = young_core_core();
    // The stored total is the sum of the four printed sums: 3.5 + 0.25 − 1.0 + 0.5 = 3.25.
    a.sum_G = 3.5 + 0.25 - 1.0 + 0.5;  // no young pairs: the young off-diagonal sum is 0
    // The title is printed without its trailing blanks, and the sums follow from the blocks. For
    // example, sum_offd_py = 2 × (0.25 − 0.75) = −1.0, and its average is −1.0 / (2·2·1) = −0.25.
    EXPECT_EQ(testing::capture_stdout([&] { print_apy(a, "after tau   "); }),
              "after tau\n"
              "APY structure\n"
              "   number of animals         =         3\n"
              "   number of core (proven)   =         2\n"
              "   number of noncore (young) =         1\n"
              "Gpp\n"
              "   1.50000   0.12500\n"
              "   0.12500   2.00000\n"
              "Gpy\n"
              "   0.25000\n"
              "  -0.75000\n"
              "Gyy\n"
              "   0.50000\n"
              "precise statistics of APY G\n"
              "   3.2500000000000000     \n"
              "   sum_diag_pp & avg_diag_pp  3.500000E+00  1.750000E+00\n"
              "   sum_offd_pp & avg_offd_pp  2.500000E-01  1.250000E-01\n"
              "   sum_offd_py & avg_offd_py -1.000000E+00 -2.500000E-01\n"
              "   sum_diag_yy & avg_diag_yy  5.000000E-01  5.000000E-01\n"
              "   sum_offd_yy & avg_offd_yy  0.000000E+00           NaN\n");
    // With Gpy gone, the printout stops after the counts. The animal count comes from nGen itself,
    // not from nCore plus nYoung.
    a.Gpy.release();
    a.nGen = 100;
    EXPECT_EQ(testing::capture_stdout([&] { print_apy(a); }),
              "APY structure\n"
              "   number of animals         =       100\n"
              "   number of core (proven)   =         2\n"
              "   number of noncore (young) =         1\n");
}

TEST(ApyStatistics, SpecialScaling) {
    struct row {
        bool diag_only, micro;
        double wpp, wpy, wyy;
        bool with_gpy, with_gyy;
        std::vector<std::string> lines;  // the starts of the lines printed
        std::vector<double> Gpp, Gpy, Gyy;
    };
    const std::vector<row> rows = {
        {false, false, 1.0, 1.0, 1.0, true, true, {}, {1.5, 0.125, 99.0, 2.0}, {0.25, -0.75}, {0.5}},
        {true, false, 2.0, 1.0, 1.0, true, true,
         {" Special scaling: extract diagonals only", " Special scaling: Gpp wtau_Gpp=   2.0"},
         {3.0, 0.0, 0.0, 4.0}, {0.25, -0.75}, {0.5}},
        {false, true, 1.0, 0.5, sp(1.0000001), false, true,
         {" Special scaling: Gpp wtau_Gyy=   1.00000011"}, {1.5, 0.125, 99.0, 2.0}, {}, {0.5 * sp(1.0000001)}},
        {false, true, 1.0, 0.5, 1.0, true, true,
         {" Special scaling: micro-scaling-factors based on inv(Gpp)", " Suggested factors:",
          " Special scaling: Gpy wtau_Gpy=  0.5"},
         {1.5, 0.125, 99.0, 2.0}, {0.125, -0.375}, {0.5}},
    };
    for (const row& r : rows) {
        apy a = young_core_core();
        a.diag_Gpp = r.diag_only;
        a.micro_scaling = r.micro;
        a.wtau_Gpp = r.wpp;
        a.wtau_Gpy = r.wpy;
        a.wtau_Gyy = r.wyy;
        if (!r.with_gpy) a.Gpy.release();
        if (!r.with_gyy) a.Gyy.release();
        const std::string out = testing::capture_stdout([&] { apy_special_scaling(a); });
        std::size_t at = 0;
        for (const std::string& start : r.lines) {
            // Each expected start is searched for from the previous match, so the lines must
            // appear in the listed order.
            at = out.find(start, at);
            EXPECT_NE(at, std::string::npos) << start << "\n" << out;
        }
        if (r.lines.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(a.Gpp.data(), r.Gpp);
        EXPECT_EQ(a.Gpy.data(), r.Gpy);
        EXPECT_EQ(a.Gyy.data(), r.Gyy);
    }
    // With no blocks allocated, diag_Gpp still prints its header line and nothing else.
    apy none;
    none.diag_Gpp = true;
    EXPECT_EQ(testing::capture_stdout([&] { apy_special_scaling(none); }),
              " Special scaling: extract diagonals only\n");
}

}  // namespace
}  // namespace tallix::apysub

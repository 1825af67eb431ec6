// PLINK .ped lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markers/plink_files.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

// Writes the text, then opens it as an existing file for reading, one line per read.
int open_ped_text(const std::string& name, const std::string& bytes) {
    tallix::testing::write_text_file(name, bytes);
    return open_new_unit({.file = name, .status = file_status::old, .action = file_action::read});
}

TEST(PedLine, AllelesAreRecordedInTheOrderTheFileShowsThem) {
    const tallix::testing::scoped_work_dir dir;
    const int unit = open_ped_text("a.ped",
                                   "F I1 0 0 1 -9 G A G G\n"
                                   "F,I2,0,0,1,-9\tA A  C\tG\n"
                                   "F I3 0 0 1 -9 A G T G\n");
    // Each entry records up to two alleles of a marker in the order they first appear; blanks mean
    // none has been seen yet.
    std::vector<ped_allele_entry> table(2, {' ', ' '});
    std::vector<std::int8_t> g(2, 9);
    std::int32_t status = 9;
    // Marker 1 reads G A, recording G then A, and counts one A. Marker 2 reads G G, recording only
    // G, with count 0. The genotype counts copies of the second recorded allele.
    read_plink_ped_line(unit, 2, table, g, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g, (std::vector<std::int8_t>{1, 0}));
    EXPECT_EQ(table, (std::vector<ped_allele_entry>{{'G', 'A'}, {'G', ' '}}));
    // Commas, tabs and double spaces all separate fields. A A gives 2, and C at marker 2 fills the
    // open second place, so C G counts 1.
    read_plink_ped_line(unit, 2, table, g, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g, (std::vector<std::int8_t>{2, 1}));
    EXPECT_EQ(table, (std::vector<ped_allele_entry>{{'G', 'A'}, {'G', 'C'}}));
    g = {9, 9};
    // T at marker 2 would be a third allele, giving status 4; marker 1 is already set to 1 and
    // marker 2 is left at 9.
    read_plink_ped_line(unit, 2, table, g, status);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(g, (std::vector<std::int8_t>{1, 9})) << "the markers before the third allele are set";
    // The file has only three lines, so the fourth read meets its end.
    read_plink_ped_line(unit, 2, table, g, status);
    EXPECT_EQ(status, -1);
    close_unit(unit);
}

TEST(PedLine, MissingAllelesShortLinesAndLongLines) {
    const tallix::testing::scoped_work_dir dir;
    std::string long_line = "F I 0 0 1 -9";
    const std::int32_t many = 150000;  // a line of more than 400000 characters
    for (std::int32_t k = 0; k < many; ++k) long_line += k % 2 == 0 ? " A C" : " C C";
    // The lines are: one with a 0 allele at each marker, an empty line, a line one allele short, a
    // line of four fields, and the long line.
    const int unit = open_ped_text("b.ped", "F I 0 0 1 -9 0 A A 0\n\nF I 0 0 1 -9 A\nF I 0 0\n" + long_line + "\n");
    std::vector<ped_allele_entry> table(2, {' ', ' '});
    std::vector<std::int8_t> g(2, 9);
    std::int32_t status = 9;
    // An allele 0 makes the genotype missing, 5, and records nothing in the table.
    read_plink_ped_line(unit, 2, table, g, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g, (std::vector<std::int8_t>{5, 5}));
    EXPECT_EQ(table, (std::vector<ped_allele_entry>{{' ', ' '}, {' ', ' '}}));
    read_plink_ped_line(unit, 2, table, g, status);
    EXPECT_EQ(status, 1) << "empty line";
    read_plink_ped_line(unit, 2, table, g, status);
    EXPECT_EQ(status, 1) << "fewer than 6 + 2n fields";
    read_plink_ped_line(unit, 0, table, g, status);
    EXPECT_EQ(status, 1) << "fewer than 6 fields";
    std::vector<ped_allele_entry> wide(many, {' ', ' '});
    std::vector<std::int8_t> h(many, 9);
    // Even markers read A C and odd ones C C. The first records A then C and counts 1; the second
    // records C and counts 0.
    read_plink_ped_line(unit, many, wide, h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[1], 0);
    EXPECT_EQ(h[many - 1], 0);
    EXPECT_EQ(wide[many - 2], (ped_allele_entry{'A', 'C'}));
    close_unit(unit);
}

TEST(PedLinePooled, GenotypesCountTheRarerAlleleOfTheLine) {
    const tallix::testing::scoped_work_dir dir;
    const int unit = open_ped_text("c.ped",
                                   "F I 0 0 1 -9 A A A B\n"
                                   "F I 0 0 1 -9 A A A A\n"
                                   "F I 0 0 1 -9 0 0 0 0\n"
                                   "F I 0 0 1 -9 A B B A\n"
                                   "F I 0 0 1 -9 A B C C\n"
                                   "F I 0 0 1 -9 A\n");
    struct row {
        std::int32_t status;
        std::vector<std::int8_t> genotypes;
    };
    // The count is of the allele less common over the whole line. A A A B has three A and one B,
    // giving 0 and 1, while a line of only A counts A, 2 at each marker. All 0 alleles give
    // missing, and A B B A ties, with each marker heterozygous at 1. A third allele C gives 3 and
    // a short line gives 1, both leaving g at 9.
    const std::vector<row> rows = {{0, {0, 1}}, {0, {2, 2}}, {0, {5, 5}}, {0, {1, 1}}, {3, {9, 9}}, {1, {9, 9}}};
    for (const row& r : rows) {
        std::vector<std::int8_t> g(2, 9);
        std::int32_t status = 9;
        read_plink_ped_line_pooled(unit, 2, g, status);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(g, r.genotypes);
    }
    std::vector<std::int8_t> g(2, 9);
    std::int32_t status = 9;
    read_plink_ped_line_pooled(unit, 2, g, status);
    EXPECT_EQ(status, -1);
    close_unit(unit);
}

}  // namespace
}  // namespace tallix::markers

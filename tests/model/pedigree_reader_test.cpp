// The renumbered pedigree reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "model/pedigree_reader.h"
#include "platform/text.h"
#include "platform/units.h"
#include "support/testing.h"
#include "utilities/db_hash.h"

namespace tallix::model {
namespace {

// Unit the pedigree is opened on.
constexpr int pedigree_unit = 55;

class PedigreeReader : public ::testing::Test {
protected:
    // The genomic module keeps its pedigree and options between calls, so it is reset around each
    // test.
    void SetUp() override { genomic::reset_genomic_module_state(); }
    void TearDown() override {
        close_all_units();
        genomic::reset_genomic_module_state();
    }
    // Writes the pedigree into ped.txt and reads it through the unit.
    static std::string read(const std::string& text, bool keep_upg = false,
                            std::optional<std::int32_t> max_animal = std::nullopt) {
        testing::write_text_file("ped.txt", text);
        // Returns what the reader printed.
        return testing::capture_stdout([&] { GET_PED("ped.txt", pedigree_unit, keep_upg, max_animal); });
    }
    // The same for a pedigree that stops the reader: what it printed.
    static std::string read_stopping(const std::string& text, std::optional<std::int32_t> max_animal = std::nullopt) {
        testing::write_text_file("ped.txt", text);
        return testing::expect_stop([&] { GET_PED("ped.txt", pedigree_unit, false, max_animal); });
    }
    static std::vector<std::int32_t> column(int j) {
        // Column j of the stored pedigree; element 0 is skipped so the vector starts at the first
        // row.
        const auto c = genomic::genomic_ped().ped_column(j);
        return {c.begin() + 1, c.end()};
    }
    testing::scoped_work_dir dir_;
};

// Kestrum-style lines: animal sire dam, columns 4 to 9, identifier in 10.
std::string kestrum_line(int a, int s, int d, int birth, int c8, int c9, const std::string& id) {
    // Column 5 holds the birth value, columns 8 and 9 feed parent_role, and the identifier is the
    // tenth word.
    return std::to_string(a) + " " + std::to_string(s) + " " + std::to_string(d) + " 1 " + std::to_string(birth) +
           " 0 0 " + std::to_string(c8) + " " + std::to_string(c9) + " " + id + "\n";
}

TEST_F(PedigreeReader, UnknownParentGroupsAreCleared) {
    // Parents 5 and 6 exceed the 4 rows, so they are group codes: the reader prints that it zeroes
    // them, and maxcode keeps 6. F holds rows 0 to 4, all zero, and A22.which becomes 3.
    const std::string out = read("1 5 6\n2 0 6\n3 1 2\n4 1 2\n");
    EXPECT_EQ(out, " Read 4 animals from pedigree file: \"ped.txt\"\n\n Pedigree with UPG - setting to zero to create A22\n");
    const genomic::genomic_pedigree& p = genomic::genomic_ped();
    EXPECT_EQ(p.nanim, 4);
    EXPECT_EQ(p.maxcode, 6);
    EXPECT_EQ(column(1), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(column(3), (std::vector<std::int32_t>{0, 0, 2, 2}));
    EXPECT_EQ(column(4), (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(p.F, (std::vector<double>(5, 0.0)));
    EXPECT_FALSE(p.has_orig_ids());
    EXPECT_EQ(genomic::genomic_opts().A22.which, 3);
}

TEST_F(PedigreeReader, KeepUpgKeepsGroupParents) {
    // With keep_upg the group code 5 stays as sire.
    read("1 5 6\n2 0 6\n", true);
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{5, 0}));
}

TEST_F(PedigreeReader, SelfParentAndOutOfOrderLines) {
    // With msg 1, animal 2 listing itself as dam loses both parents, reported with animal, sire
    // and dam; animal 3's sire 4 comes on a later line, so the pedigree is marked unordered and
    // A22.which becomes 4.
    genomic::genomic_opts().msg = 1;
    const std::string out = read("1 0 0\n2 1 2\n3 4 1\n4 0 0\n");
    EXPECT_EQ(out,
              " Read 4 animals from pedigree file: \"ped.txt\"\n"
              " Animal Id equal to Sire/Dam Id - relationships removed !!           2           1           2\n"
              " Pedigree was in not chronological order (parent first), reodering will be performed!!!\n");
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{0, 0, 4, 0}));
    EXPECT_TRUE(genomic::genomic_ped().ped_unordered);
    EXPECT_EQ(genomic::genomic_opts().A22.which, 4);
    // A second unordered pedigree in the same process reports nothing more.
    EXPECT_EQ(read("1 2 0\n2 0 0\n"), " Read 2 animals from pedigree file: \"ped.txt\"\n");
}

TEST_F(PedigreeReader, RowsAndLargestNumberDisagree) {
    // Animal 2 twice gives 3 rows with largest number 2, which is only remarked on, and the third
    // row keeps 0 as animal. An animal 5 with only 2 rows stops as inconsistent.
    EXPECT_EQ(read("1 0 0\n2 0 0\n2 1 0\n"),
              " Read 3 animals from pedigree file: \"ped.txt\"\n"
              " Remark: The pedigree file is created by user. nrows=3 maxid=2\n");
    EXPECT_EQ(column(1), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(read_stopping("1 0 0\n5 0 0\n"),
              " Read 2 animals from pedigree file: \"ped.txt\"\n"
              " Inconsistent pedigree: The pedigree file is edited by user or it is broken.\n"
              " If you would like to run GBLUP, please create dummy pedigree.\n");
}

TEST_F(PedigreeReader, FailuresStop) {
    EXPECT_EQ(read_stopping("animal sire dam\n"),
              "WARNING: pedigree \"ped.txt\" line 1: \"animal sire dam\" does not read as animal; the reading ends there\n"
              " Read 0 animals from pedigree file: \"ped.txt\"\n GET_PED: no animals in pedigree file\n");
    EXPECT_EQ(testing::expect_stop([] { GET_PED(); }), " GET_PED: either filename or unit has to be present\n");
    EXPECT_EQ(read_stopping("1 0 0\n\n-2 0 0\n3 0 0\n"),
              " Read 3 animals from pedigree file: \"ped.txt\"\n"
              "ERROR: pedigree \"ped.txt\" line 3: animal -2 outside 1..3\n");
    EXPECT_EQ(testing::expect_stop([] { GET_PED("none.txt", pedigree_unit); }), "ERROR: cannot open pedigree file \"none.txt\"\n");
}

TEST_F(PedigreeReader, RecordsContinueOverShortLines) {
    // A record may run over lines: "1 0" is completed by the "0" on the next line.
    read("1 0\n0\n2 1 0\n");
    EXPECT_EQ(column(1), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{0, 1, 0}));
}

TEST_F(PedigreeReader, LinesOfBlanksArePassedOver) {
    // Also within a record that continues on a later line (the line "0",
    // a row of the first pass, completes animal 2 in the second).
    const std::string blanks = "   \n\t\n \n";
    // Lines of blanks or a tab are skipped; row 4 of the 4 counted stays 0.
    read(blanks + "1 0 0\n" + blanks + "2 1\n" + blanks + "0\n3 1 2\n" + blanks);
    EXPECT_EQ(genomic::genomic_ped().nanim, 4);
    EXPECT_EQ(column(1), (std::vector<std::int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{0, 1, 1, 0}));
    EXPECT_EQ(column(3), (std::vector<std::int32_t>{0, 0, 2, 0}));
    // A bad line is named by its own number, not by the blank lines before it.
    EXPECT_EQ(read_stopping("1 0 0\n" + blanks + "2 x 0\n3 1 2\n"),
              " Read 3 animals from pedigree file: \"ped.txt\"\n"
              "ERROR: pedigree \"ped.txt\" line 5: \"2 x 0\" does not read as animal sire dam\n");
}

TEST_F(PedigreeReader, UnreadableLines) {
    struct unreadable_case {
        const char* name;
        const char* text;
        const char* output;  // what the reader prints (the stop's message last)
        bool stops;
    };
    // An unreadable animal with more data after it stops in the first pass, before the count is
    // printed; an unreadable parent stops in the second pass, after it. An unreadable line with
    // nothing readable after it ends reading with a warning instead, and a cut last line does the
    // same in the second pass.
    const unreadable_case cases[] = {
        {"animal not a number, data after it", "1 0 0\nA2 1 0\n3 1 0\n",
         "ERROR: pedigree \"ped.txt\" line 2: \"A2 1 0\" does not read as animal\n", true},
        {"parent not a number, data after it", "1 0 0\n2 1.0 0\n3 1 0\n",
         " Read 3 animals from pedigree file: \"ped.txt\"\n"
         "ERROR: pedigree \"ped.txt\" line 2: \"2 1.0 0\" does not read as animal sire dam\n",
         true},
        {"trailing text", "1 0 0\n2 1 0\n\nend of file\n \n",
         "WARNING: pedigree \"ped.txt\" line 4: \"end of file\" does not read as animal; the reading ends there\n"
         " Read 2 animals from pedigree file: \"ped.txt\"\n",
         false},
        {"last line cut", "1 0 0\n2 1\n",
         " Read 2 animals from pedigree file: \"ped.txt\"\n"
         "WARNING: pedigree \"ped.txt\" line 2: \"2 1\" does not read as animal sire dam; the reading ends there\n",
         false},
    };
    for (const unreadable_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.stops ? read_stopping(c.text) : read(c.text), c.output);
        close_all_units();
    }
    // After the last case, 2 rows were counted but only animal 1 was read in full.
    EXPECT_EQ(column(1), (std::vector<std::int32_t>{1, 0}));
}

TEST_F(PedigreeReader, GroupCodesOfAnyValueAreRead) {
    // Groups are numbered above the number of lines, here 4, also far above
    // it; only the distinct codes present get an identifier.
    genomic::genomic_opts().readOrigId = true;
    // max_animal 4 bounds the animals; codes 7, 2000000000 and 2147483647 are parents above it.
    // orig_ids has room for slot 0, the 4 rows and the 3 distinct codes, not for maxcode. A
    // group's identifier is UPG@ and its code minus the row count, e.g. 7 - 4 = 3; animal 4's dam
    // 7 is a group and reads 0.
    const std::string text = kestrum_line(1, 2000000000, 7, 1990, 1, 0, "A") +
                             kestrum_line(2, 7, 2147483647, 1991, 0, 1, "B") + kestrum_line(3, 1, 2, 1995, 0, 0, "C") +
                             kestrum_line(4, 1, 7, 1996, 0, 0, "D");
    const std::string out = read(text, false, 4);
    EXPECT_EQ(out,
              " Read 4 animals from pedigree file: \"ped.txt\"\n"
              "\n Pedigree with UPG - setting to zero to create A22\n"
              "\n Reading Original IDs from pedigree file \n");
    const genomic::genomic_pedigree& p = genomic::genomic_ped();
    EXPECT_EQ(p.maxcode, 2147483647);
    EXPECT_EQ(p.group_codes, (std::vector<std::int32_t>{7, 2000000000, 2147483647}));
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(column(3), (std::vector<std::int32_t>{0, 0, 2, 0}));
    EXPECT_EQ(p.orig_ids.size(), (4U + 1U + 3U) * genomic::orig_id_length);
    EXPECT_EQ(p.OrigID(4), fit("D", 25));
    EXPECT_EQ(p.OrigID(7), fit("UPG@3", 25));
    EXPECT_EQ(p.OrigID(2000000000), fit("UPG@1999999996", 25));
    EXPECT_EQ(p.OrigID(2147483647), fit("UPG@2147483643", 25));
    // With group parents kept, each group's identifier is found from the
    // parent columns.
    close_all_units();
    genomic::reset_genomic_module_state();
    genomic::genomic_opts().readOrigId = true;
    read(text, true);
    const genomic::genomic_pedigree& kept = genomic::genomic_ped();
    // Kept parents hold the group codes themselves, so OrigID of a parent gives the group's
    // identifier.
    EXPECT_EQ(kept.OrigID(kept.ped(1, 2)), fit("UPG@1999999996", 25));
    EXPECT_EQ(kept.OrigID(kept.ped(2, 3)), fit("UPG@2147483643", 25));
}

TEST_F(PedigreeReader, NegativeParentsAndAnimalsOutsideTheModelStopBeforeAnythingIsSized) {
    struct code_case {
        const char* text;
        std::optional<std::int32_t> max_animal;
        const char* message;
    };
    const code_case cases[] = {
        {"1 0 0\n2 -1 1\n", std::nullopt, "line 2: animal 2 sire -1 dam 1: parent -1 is negative"},
        {"1 0 0\n2 1 -2147483648\n", 7, "line 2: animal 2 sire 1 dam -2147483648: parent -2147483648 is negative"},
        {"1 0 0\n2 1 0\n3 1 2\n", 2,
         "line 3: animal 3 sire 1 dam 2: animal 3 is beyond the 2 levels of the model's animal effect"},
        {"1 0 0\n2 4 9\n3 1 2\n4 0 0\n", 3,
         "line 2: animal 2 sire 4 dam 9: animal 4 is beyond the 3 levels of the model's animal effect"},
    };
    genomic::genomic_opts().readOrigId = true;
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string out = read_stopping(c.text, c.max_animal);
        EXPECT_TRUE(out.ends_with("ERROR: pedigree \"ped.txt\" " + std::string(c.message) + "\n")) << out;
        EXPECT_FALSE(genomic::genomic_ped().has_orig_ids());
        close_all_units();
    }
    // Animals up to the bound are read, and groups above the lines whatever
    // the bound.
    genomic::genomic_opts().readOrigId = false;
    // Under bound 2, parents 8 and 300000000 exceed the 2 rows and are read as groups.
    read("1 8 0\n2 1 300000000\n", false, 2);
    EXPECT_EQ(genomic::genomic_ped().maxcode, 300000000);
    EXPECT_EQ(genomic::genomic_ped().group_codes, (std::vector<std::int32_t>{8, 300000000}));
}

TEST_F(PedigreeReader, OriginalIdentifiers) {
    genomic::genomic_opts().readOrigId = true;
    // The birth value -1990 gives key 1990; the blank line is skipped; the long identifier is cut
    // to 25 characters; of the two rows for animal 4, "LAST2" wins. With 5 rows, code 5 gets UPG@0
    // and dam code 6 gets UPG@1.
    const std::string text = kestrum_line(1, 0, 0, -1990, 1, 0, "SIRE_A") + kestrum_line(2, 0, 6, 1991, 0, 3, "DAM_B") +
                             "\n" + kestrum_line(3, 1, 2, 2001, 1, 1, "CALF_C_WITH_A_VERY_LONG_IDENTIFIER") +
                             kestrum_line(4, 1, 2, 2002, 0, 0, "LAST") + kestrum_line(4, 1, 2, 2002, 0, 0, "LAST2");
    const std::string out = read(text);
    EXPECT_EQ(out,
              " Read 5 animals from pedigree file: \"ped.txt\"\n"
              " Remark: The pedigree file is created by user. nrows=5 maxid=4\n"
              "\n Pedigree with UPG - setting to zero to create A22\n"
              "\n Reading Original IDs from pedigree file \n");
    const genomic::genomic_pedigree& p = genomic::genomic_ped();
    ASSERT_EQ(p.maxcode, 6);
    const std::vector<std::string> ids{"0", "SIRE_A", "DAM_B", "CALF_C_WITH_A_VERY_LONG_I", "LAST2", "UPG@0", "UPG@1"};
    for (std::int32_t g = 0; g <= 6; ++g) EXPECT_EQ(p.OrigID(g), fit(ids[static_cast<std::size_t>(g)], 25));
    EXPECT_EQ(p.birth_key, (std::vector<std::int32_t>{0, 1990, 1991, 2001, 2002, 0}));
    // parent_role is 1 when column 8 is nonzero, 2 when column 9 is, and 3 when both are; row 2's
    // 3 in column 9 gives 2.
    EXPECT_EQ(p.parent_role, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 0}));
}

TEST_F(PedigreeReader, RowsAboveTheLargestNumberHaveIdentifiers) {
    genomic::genomic_opts().readOrigId = true;
    read(kestrum_line(1, 0, 0, 1990, 0, 0, "A") + kestrum_line(2, 1, 0, 1991, 0, 0, "B") +
         kestrum_line(2, 1, 0, 1991, 0, 0, "C"));
    const genomic::genomic_pedigree& p = genomic::genomic_ped();
    ASSERT_EQ(p.maxcode, 2);
    // Three rows with largest number 2: the later row for animal 2 supplies "C", and row 3 gets
    // UPG@0, as 3 - 3 = 0.
    const std::vector<std::string> ids{"0", "A", "C", "UPG@0"};
    for (std::int32_t g = 0; g <= p.nanim; ++g) EXPECT_EQ(p.OrigID(g), fit(ids[static_cast<std::size_t>(g)], 25));
}

TEST_F(PedigreeReader, IdentifierTable) {
    genomic::genomic_opts().readOrigId = true;
    // read_orig_inverse fills the identifier table and msg 101 prints each row read.
    genomic::genomic_opts().read_orig_inverse = true;
    genomic::genomic_opts().msg = 101;
    const std::string out = read(kestrum_line(1, 0, 0, 1990, 0, 0, "A1") + kestrum_line(2, 1, 0, 1991, 0, 0, "B2") +
                                 kestrum_line(3, 0, 0, 1992, 0, 0, "A1"));
    EXPECT_EQ(out,
              " Read 3 animals from pedigree file: \"ped.txt\"\n"
              "\n Reading Original IDs from pedigree file \n"
              " Original IDs read:            3\n"
              "         1         0         0         0      1990         0 A1                       \n"
              "         2         1         0         0      1991         0 B2                       \n"
              "         3         0         0         0      1992         0 A1                       \n");
    utilities::db_hash& table = genomic::genomic_ped().origid_table;
    std::int32_t ren = 0;
    // "A1" appears for animals 1 and 3; the table keeps the later, 3.
    ASSERT_TRUE(utilities::find_el_char(table, "A1"));
    utilities::get_el_int(table, "ren", ren);
    EXPECT_EQ(ren, 3);
    ASSERT_TRUE(utilities::find_el_char(table, "B2"));
    utilities::get_el_int(table, "ren", ren);
    EXPECT_EQ(ren, 2);
}

TEST_F(PedigreeReader, BirthKeyOfTheMostNegativeNumber) {
    // 2147483648 reads as -2^31, whose magnitude has no 32-bit value.
    genomic::genomic_opts().readOrigId = true;
    read("1 0 0 1 2147483648 0 0 0 0 A\n");
    // The key is clamped to the largest 32-bit value.
    EXPECT_EQ(genomic::genomic_ped().birth_key[1], 2147483647);
}

TEST_F(PedigreeReader, IdentifierPassNeedsTenColumns) {
    genomic::genomic_opts().readOrigId = true;
    // Nine columns still give 1 animal, then the identifier pass stops for lack of the tenth.
    EXPECT_EQ(read_stopping("1 0 0 1 1990 0 0 0 0\n"),
              " Read 1 animals from pedigree file: \"ped.txt\"\n\n Reading Original IDs from pedigree file \n\n"
              " Wrong pedigree file, should be from KESTRUM with original IDs in the 10th column\n");
}

}  // namespace
}  // namespace tallix::model

// The renumbered pedigree reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic/genomic.h"
#include "model/pedigree_reader.h"
#include "platform/text.h"
#include "platform/units.h"
#include "support/testing.h"
#include "utilities/db_hash.h"

namespace tallix::model {
namespace {

constexpr int unit = 55;

class PedigreeReader : public ::testing::Test {
protected:
    void SetUp() override { genomic::reset_genomic_state(); }
    void TearDown() override {
        close_all_units();
        genomic::reset_genomic_state();
    }
    // Writes the pedigree into ped.txt and reads it through the unit.
    static std::string read(const std::string& text, bool keep_upg = false) {
        testing::write_text_file("ped.txt", text);
        return testing::capture_stdout([&] { GET_PED("ped.txt", unit, keep_upg); });
    }
    // The same for a pedigree that stops the reader: what it printed.
    static std::string read_stopping(const std::string& text) {
        testing::write_text_file("ped.txt", text);
        return testing::expect_stop([] { GET_PED("ped.txt", unit); });
    }
    static std::vector<std::int32_t> column(int j) {
        const auto c = genomic::genomic_ped().ped_column(j);
        return {c.begin() + 1, c.end()};
    }
    testing::scoped_work_dir dir_;
};

// Kestrum-style lines: animal sire dam, columns 4 to 9, identifier in 10.
std::string kestrum_line(int a, int s, int d, int birth, int c8, int c9, const std::string& id) {
    return std::to_string(a) + " " + std::to_string(s) + " " + std::to_string(d) + " 1 " + std::to_string(birth) +
           " 0 0 " + std::to_string(c8) + " " + std::to_string(c9) + " " + id + "\n";
}

TEST_F(PedigreeReader, UnknownParentGroupsAreCleared) {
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
    EXPECT_EQ(genomic::genomic_opts().whichA22, 3);
}

TEST_F(PedigreeReader, KeepUpgKeepsGroupParents) {
    read("1 5 6\n2 0 6\n", true);
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{5, 0}));
}

TEST_F(PedigreeReader, SelfParentAndOutOfOrderLines) {
    genomic::genomic_opts().msg = 1;
    const std::string out = read("1 0 0\n2 1 2\n3 4 1\n4 0 0\n");
    EXPECT_EQ(out,
              " Read 4 animals from pedigree file: \"ped.txt\"\n"
              " Animal Id equal to Sire/Dam Id - relationships removed !!           2           1           2\n"
              " Pedigree was in not chronological order (parent first), reodering will be performed!!!\n");
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{0, 0, 4, 0}));
    EXPECT_TRUE(genomic::genomic_ped().ped_unordered);
    EXPECT_EQ(genomic::genomic_opts().whichA22, 4);
    // A second unordered pedigree in the same process reports nothing more.
    EXPECT_EQ(read("1 2 0\n2 0 0\n"), " Read 2 animals from pedigree file: \"ped.txt\"\n");
}

TEST_F(PedigreeReader, RowsAndLargestNumberDisagree) {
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
              " Read 0 animals from pedigree file: \"ped.txt\"\n GET_PED: no animals in pedigree file\n");
    EXPECT_EQ(testing::expect_stop([] { GET_PED(); }), " GET_PED: either filename or unit has to be present\n");
    EXPECT_EQ(read_stopping("1 0 0\n\n-2 0 0\n3 0 0\n"),
              " Read 3 animals from pedigree file: \"ped.txt\"\n"
              "ERROR: pedigree \"ped.txt\" line 3: animal -2 outside 1..3\n");
    EXPECT_EQ(testing::expect_stop([] { GET_PED("none.txt", unit); }), "ERROR: cannot open pedigree file \"none.txt\"\n");
}

TEST_F(PedigreeReader, RecordsContinueOverShortLines) {
    read("1 0\n0\n2 1 0\n");
    EXPECT_EQ(column(1), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(column(2), (std::vector<std::int32_t>{0, 1, 0}));
}

TEST_F(PedigreeReader, OriginalIdentifiers) {
    genomic::genomic_opts().readOrigId = true;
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
    EXPECT_EQ(p.parent_role, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 0}));
}

TEST_F(PedigreeReader, RowsAboveTheLargestNumberHaveIdentifiers) {
    genomic::genomic_opts().readOrigId = true;
    read(kestrum_line(1, 0, 0, 1990, 0, 0, "A") + kestrum_line(2, 1, 0, 1991, 0, 0, "B") +
         kestrum_line(2, 1, 0, 1991, 0, 0, "C"));
    const genomic::genomic_pedigree& p = genomic::genomic_ped();
    ASSERT_EQ(p.maxcode, 2);
    const std::vector<std::string> ids{"0", "A", "C", "UPG@0"};
    for (std::int32_t g = 0; g <= p.nanim; ++g) EXPECT_EQ(p.OrigID(g), fit(ids[static_cast<std::size_t>(g)], 25));
}

TEST_F(PedigreeReader, IdentifierTable) {
    genomic::genomic_opts().readOrigId = true;
    genomic::genomic_opts().lorigid_db = true;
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
    ASSERT_TRUE(utilities::find_el_char(table, "A1"));
    utilities::get_el_int(table, "ren", ren);
    EXPECT_EQ(ren, 3);
    ASSERT_TRUE(utilities::find_el_char(table, "B2"));
    utilities::get_el_int(table, "ren", ren);
    EXPECT_EQ(ren, 2);
}

TEST_F(PedigreeReader, IdentifierPassNeedsTenColumns) {
    genomic::genomic_opts().readOrigId = true;
    EXPECT_EQ(read_stopping("1 0 0 1 1990 0 0 0 0\n"),
              " Read 1 animals from pedigree file: \"ped.txt\"\n\n Reading Original IDs from pedigree file \n\n"
              " Wrong pedigree file, should be from KESTRUM with original IDs in the 10th column\n");
}

}  // namespace
}  // namespace tallix::model

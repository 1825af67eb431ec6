// Core and young animals: the condition, the XrefID classification, the
// permutation and the set-up driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apy/apysub.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// The text printed for any condition the parser rejects.
const std::string condition_help =
    "ERROR: invalid condition specified\n"
    " condition: (core|noncore|proven|young)(.ge.|.gt.|.eq.|.ne.|.lt.|.le.)number\n"
    " example 1: core.eq.1   = core animal has the number equals to 1.\n"
    " example 2: young.ge.20 = noncore animal has the number greater than or equal to 20.\n"
    " example 3: proven.ne.0 = core animal has the any number except 0.\n";

// Core words (core, proven, c, p) become "p " and noncore words (young, nocore, noncore, non-core,
// n, y) become "y ". Spaces inside and after the text are allowed. Any text starting with "def"
// yields y eq 0, whatever follows it.
TEST(ApyCondition, ValidTexts) {
    struct row {
        std::string text, subject, op;
        std::int32_t number;
    };
    const std::vector<row> rows = {
        {"young.ge.20", "y ", "ge", 20},   {"core.eq.1", "p ", "eq", 1},       {"young .ge. 20   ", "y ", "ge", 20},
        {"nocore.eq.0", "y ", "eq", 0},    {"noncore.eq.0", "y ", "eq", 0},    {"non-core.eq.0", "y ", "eq", 0},
        {"proven.ne.0", "p ", "ne", 0},    {"p.lt.3", "p ", "lt", 3},          {"c.le.-2", "p ", "le", -2},
        {"n.gt.7", "y ", "gt", 7},         {"y.eq.5", "y ", "eq", 5},          {"def", "y ", "eq", 0},
        {"default.ge.9", "y ", "eq", 0},
    };
    for (const row& r : rows) {
        // Filled with markers so the test sees that every output is overwritten.
        std::string subject = "x", op = "x";
        std::int32_t number = 99;
        parse_apy_condition(r.text, subject, op, number);
        EXPECT_EQ(subject, r.subject) << r.text;
        EXPECT_EQ(op, r.op) << r.text;
        EXPECT_EQ(number, r.number) << r.text;
    }
}

TEST(ApyCondition, InvalidTextsStopWithTheHelp) {
    // Rejected: a leading space, upper case, partial or extended words, a missing or non-numeric
    // number, and an empty text.
    for (const std::string text : {"young.ge.x", "young.ge.", "young.gx.20", "old.eq.1", " young.ge.20", "provenx.eq.1",
                                   "cor.eq.1", "Young.ge.1", ""}) {
        std::string subject, op;
        std::int32_t number = 0;
        EXPECT_EQ(testing::expect_stop([&] { parse_apy_condition(text, subject, op, number); }), condition_help)
            << text;
    }
}

// For "p " the animal is core when value op number holds; "y " gives the opposite. With ge and
// value 4 against 5 the relation fails, so the animal is not core under "p " and is core under "y
// ".
TEST(ApyCondition, CoreAnimalsByOperatorAndSubject) {
    struct row {
        std::string op;
        std::vector<bool> core_when_p;  // for the values 4, 5, 6 against 5
    };
    for (const row& r : std::vector<row>{{"ge", {false, true, true}},
                                         {"gt", {false, false, true}},
                                         {"eq", {false, true, false}},
                                         {"ne", {true, false, true}},
                                         {"lt", {true, false, false}},
                                         {"le", {true, true, false}}})
        for (std::int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(apy_condition_core(4 + k, "p ", r.op, 5), r.core_when_p[k]) << r.op << k;
            EXPECT_EQ(apy_condition_core(4 + k, "y ", r.op, 5), !r.core_when_p[k]) << r.op << k;
        }
    // An operator outside the six stops the run even with a valid subject.
    EXPECT_EQ(testing::expect_stop([] { apy_condition_core(1, "p ", "xx", 1); }),
              "ERROR: invalid operator in the condition\n");
}

TEST(ApyCondition, WordsOfALine) {
    std::vector<std::string> words(3);
    std::int32_t count = 0;
    // The 4 limits each word's length: "cdefgh" followed by a tab and "x" is one word cut to
    // "cdef". Only 3 words are kept because words has 3 slots, so "z" is dropped.
    split_line_words("  ab  cdefgh\tx   y z", count, words, 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "cdef", "y"}));  // a tab belongs to its word
    split_line_words("   ", count, words, 4);
    EXPECT_EQ(count, 0);
}

// The flags and counts only: perm and iperm allocated, not set.
apy flags_only(const std::vector<bool>& core) {
    apy a;
    a.nGen = static_cast<std::int32_t>(core.size());
    a.is_proven.allocate({a.nGen});
    for (std::int32_t i = 1; i <= a.nGen; ++i) a.is_proven(i) = core[i - 1];
    a.nCore = static_cast<std::int32_t>(std::count(core.begin(), core.end(), true));
    a.nYoung = a.nGen - a.nCore;
    a.perm.allocate({a.nGen});
    a.iperm.allocate({a.nGen});
    return a;
}

// perm(i) is animal i's position: the core animals come first, then the young, each group in index
// order. For {young, core, core}, animals 2 and 3 take positions 1 and 2 and animal 1 takes 3,
// giving perm {3, 1, 2} and its inverse {2, 3, 1}.
TEST(ApyPermutation, CoreFirstInIndexOrder) {
    struct row {
        std::vector<bool> core;
        std::vector<std::int32_t> perm, iperm;
    };
    for (const row& r : std::vector<row>{{{true, false, true, false, false}, {1, 3, 2, 4, 5}, {1, 3, 2, 4, 5}},
                                         {{false, true, true}, {3, 1, 2}, {2, 3, 1}}}) {
        apy a = flags_only(r.core);
        set_apy_permutation(a);
        EXPECT_EQ(a.perm.data(), r.perm);
        EXPECT_EQ(a.iperm.data(), r.iperm);
    }
    apy a = flags_only({false, true, true});
    // The second argument 1 prints each animal's status with its perm and iperm, then both arrays
    // on one line each.
    EXPECT_EQ(testing::capture_stdout([&] { set_apy_permutation(a, 1); }),
              "  origstatus  perm iperm\n"
              "     1 young      3     2\n"
              "     2 proven     1     3\n"
              "     3 proven     2     1\n"
              "perm:    3   1   2\n"
              "iperm:   2   3   1\n");
    // With iperm released the call stops instead of writing through it.
    a.iperm.release();
    EXPECT_EQ(testing::expect_stop([&] { set_apy_permutation(a); }),
              " ERROR: apy%is_proven, apy%perm, apy%iperm are not associated.\n");
}

// The arrays print 4 characters per value, 100 values per line. The 105th animal therefore forces
// a second line for the last five.
TEST(ApyPermutation, ListingsOfMoreThanAHundredAnimals) {
    std::vector<bool> core(105, true);
    apy a = flags_only(core);
    const std::string out = testing::capture_stdout([&] { set_apy_permutation(a, 1); });
    std::string values;
    for (int i = 1; i <= 100; ++i) values += std::string(4 - std::to_string(i).size(), ' ') + std::to_string(i);
    EXPECT_NE(out.find("perm: " + values + "\n 101 102 103 104 105\niperm:"), std::string::npos) << out;
}

class ApyXrefid : public ::testing::Test {
protected:
    testing::scoped_work_dir dir;
    static constexpr int unit = 21;
    // The XrefID file with these lines, connected to `unit`.
    void xrefid(const std::string& lines) {
        testing::write_text_file("xref.txt", lines);
        ASSERT_EQ(open_unit(unit, {.file = "xref.txt", .status = file_status::old}), 0);
    }
    // The unit is closed after each test, since every test and every loop pass reopens it.
    void TearDown() override { close_unit(unit); }
    // pos is the column holding the condition's number. is_proven starts at 1 for every animal, so
    // the classifier's writes can be checked.
    static apy counted(std::int32_t nGen, std::int32_t pos) {
        apy a;
        a.nGen = nGen;
        a.pos = pos;
        a.is_proven.allocate({nGen}, 1);
        return a;
    }
};

// The third column is tested against young.ge.20. 5 fails, so A101 is proven; 20 and 30 pass, so
// those animals are young. Words after the third are ignored, and the listing numbers the animals
// within each group.
TEST_F(ApyXrefid, ClassifiesEveryLine) {
    xrefid("1 A101 5\n2 A102 20\n3 A103 30 more words\n");
    apy a = counted(3, 3);
    parse_apy_condition("young.ge.20", a.cond_subject, a.cond_op, a.cond_value);
    EXPECT_EQ(testing::capture_stdout([&] { set_apy_status_xrefid(unit, a, 1); }),
              "     1:         1            A101; proven     1\n"
              "     2:         2            A102; young      1\n"
              "     3:         3            A103; young      2\n");
    EXPECT_EQ(a.is_proven.data(), (std::vector<std::uint8_t>{1, 0, 0}));
    EXPECT_EQ(a.nCore, 1);
    EXPECT_EQ(a.nYoung, 2);
}

TEST_F(ApyXrefid, RefusesLinesThatDoNotFit) {
    struct row {
        std::string lines;
        std::int32_t nGen;
        std::string message;
    };
    // Short lines and blank lines fail the column check. Extra lines stop at the first line beyond
    // nGen, and missing lines stop at the line after the last one read.
    const std::vector<row> rows = {
        {"1 a 0\n2 b\n", 2, "ERROR: The XrefID has no enough columns.\n       At line         2\n"},
        {"1 a 0\n2 b x\n", 2,
         "ERROR: The column   3 is not an integer value.\n       At line         2\n"},
        {"1 a 0\n2 b 1\n3 c 1\n", 2,
         "ERROR: The XrefID has more lines than genotyped animals.\n       At line         3\n"},
        {"1 a 0\n2 b 1\n", 3, "ERROR: The XrefID has fewer lines than genotyped animals.\n       At line         3\n"},
        {"1 a 0\n\n", 2, "ERROR: The XrefID has no enough columns.\n       At line         2\n"},
    };
    for (const row& r : rows) {
        xrefid(r.lines);
        apy a = counted(r.nGen, 3);
        EXPECT_EQ(testing::expect_stop([&] { set_apy_status_xrefid(unit, a); }), r.message) << r.lines;
        // Closed here because xrefid reopens the same unit on the next pass.
        close_unit(unit);
    }
    xrefid("1 a 1,2\n");  // a line with exactly pos words; the value reads list-directed
    apy a = counted(1, 3);
    set_apy_status_xrefid(unit, a);
    EXPECT_EQ(a.nCore, 1);
    // A default record has nGen 0 and no is_proven, so the classifier refuses it before reading.
    apy none;
    EXPECT_EQ(testing::expect_stop([&] { set_apy_status_xrefid(unit, none); }),
              " ERROR: apy%nGen is 0 or apy%is_proven is not associated.\n");
}

TEST(ApySetup, FromTheXrefidFileName) {
    testing::scoped_work_dir dir;
    // Under "default" (y eq 0), A and C with 0 are young while B and D are core. That gives nCore
    // 2 and perm {3, 1, 4, 2}.
    testing::write_text_file("xref.txt", "1 A 0\n2 B 7\n3 C 0\n4 D 1\n");
    apy a;
    a.sum_G = 5.0;  // reset first
    // The two flags true, false give type 2, with only Gpp and Gyy allocated at nCore and nYoung;
    // verbosity 0 prints nothing. The XrefID file is read on unit 10, which is closed afterwards.
    const std::string out =
        testing::capture_stdout([&] { setup_apy_from_xrefid("xref.txt", 3, "default", true, false, a, 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.sum_G, 0.0);
    EXPECT_EQ(a.nGen, 4);
    EXPECT_EQ(a.nCore, 2);
    EXPECT_EQ(a.perm.data(), (std::vector<std::int32_t>{3, 1, 4, 2}));
    EXPECT_EQ(a.Gpp.extent(0), 2);
    EXPECT_EQ(a.Gyy.extent(0), 2);
    EXPECT_FALSE(a.Gpy.allocated());
    EXPECT_FALSE(unit_opened(10));

    const std::string listing =
        testing::capture_stdout([&] { setup_apy_from_xrefid("xref.txt", 3, "core.ne.0", false, true, a); });
    EXPECT_NE(listing.find(" Algorithm P&Y (APY) condition = core.ne.0; position=3\n"
                           "   core/proven animals    =         2\n"
                           "   non-core/young animals =         2\n"),
              std::string::npos)
        << listing;
    EXPECT_EQ(a.type, 1);
    EXPECT_FALSE(a.Gpp.allocated());

    const std::string note =
        testing::capture_stdout([&] { setup_apy_from_xrefid("xref.txt", 3, "def", true, false, a, 1); });
    EXPECT_NE(note.find(" Algorithm P&Y (APY) condition = non-core.eq.0; position=3\n"), std::string::npos);
    EXPECT_NE(note.find(" NOTE: Gpy will not be loaded in memory.\n"), std::string::npos);

    // No value exceeds 10, so no animal is core and setup stops. A missing file stops before any
    // classification.
    EXPECT_EQ(testing::expect_stop([&] { setup_apy_from_xrefid("xref.txt", 3, "core.gt.10", true, true, a, 0); }),
              " ERROR: No core (or noncore) animals found.\n");
    EXPECT_EQ(testing::expect_stop([&] { setup_apy_from_xrefid("none.txt", 3, "def", true, true, a, 0); }),
              " ERROR: XrefID file not found.\n");
}

}  // namespace
}  // namespace tallix::apysub

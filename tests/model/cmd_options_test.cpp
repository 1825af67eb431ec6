// The command-line option list and its lookups.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/cmd_options.h"
#include "platform/process.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

// Each test starts with an empty option table. Afterwards the table is cleared and the command
// line set back to "prog" alone, so no arguments leak into other tests.
class CmdOptions : public ::testing::Test {
protected:
    void SetUp() override { reset_cmd_option_table(); }
    void TearDown() override {
        reset_cmd_option_table();
        set_command_line({"prog"});
    }
    // "prog" fills argument zero, so the first real argument has position 1.
    static void args(std::vector<std::string> a) {
        a.insert(a.begin(), "prog");
        set_command_line(std::move(a));
    }
};

// With no match, n is -1, every word is blanked to its own length ("xx" becomes two blanks) and
// values are zeroed. A command line with no options passes the check.
TEST_F(CmdOptions, NoArgumentsFindNothing) {
    args({});
    EXPECT_EQ(cmd_option_pos("--version"), 0);
    std::int32_t n = 7;
    std::array<float, 2> values{1, 1};
    std::vector<std::string> words(2, "xx");
    get_cmd_option("--maf", n, values, words);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(words[0], "  ");
    EXPECT_EQ(values[0], 0.0F);
    check_cmd_options();
}

// Values run until the next argument that starts with "--", so "-4" stays a value. A word that is
// no number, such as "abc", gives value 0 but is still kept as a word, padded to the width of 8.
TEST_F(CmdOptions, ValuesUpToTheNextDoubleDashOption) {
    args({"--maf", "0.02", "--crm", "--x", "3", "-4", "7", "abc"});
    std::int32_t n = 0;
    std::array<float, 4> values{};
    std::vector<std::string> words(4, std::string(8, ' '));
    get_cmd_option("--maf", n, values, words);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(words[0], "0.02    ");
    EXPECT_FLOAT_EQ(values[0], 0.02F);
    get_cmd_option("--crm", n, values, words);
    EXPECT_EQ(n, 0);
    get_cmd_option("--x", n, values, words);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(values[0], 3.0F);
    EXPECT_EQ(values[1], -4.0F);
    EXPECT_EQ(values[2], 7.0F);
    EXPECT_EQ(values[3], 0.0F);
    EXPECT_EQ(words[3], "abc     ");
}

// n counts every value even beyond the arrays, which hold only as many as they have room for, each
// cut or padded to its width (3 here).
TEST_F(CmdOptions, CountGoesBeyondTheArrays) {
    args({"--x", "1", "2", "3", "4", "5"});
    std::int32_t n = 0;
    std::vector<std::string> words(2, std::string(3, ' '));
    get_cmd_option("--x", n, {}, words);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(words[1], "2  ");
}

// The first "--x" supplies the values. cmd_option_pos matches whole arguments exactly, so "
// --version" at position 5 is skipped, the match is at 6 and a prefix such as "--vers" is not
// found.
TEST_F(CmdOptions, FirstOccurrenceAndExactComparison) {
    args({"--x", "1", "--x", "2", " --version", "--version"});
    std::int32_t n = 0;
    std::vector<std::string> words(1, std::string(2, ' '));
    get_cmd_option("--x", n, {}, words);
    EXPECT_EQ(words[0], "1 ");
    EXPECT_EQ(cmd_option_pos("--x"), 1);
    // A leading blank counts for the position lookup, not for the values.
    EXPECT_EQ(cmd_option_pos("--version"), 6);
    get_cmd_option("--version", n);
    EXPECT_EQ(n, 0);  // " --version" matched; the "--version" after it ends its values
    EXPECT_EQ(cmd_option_pos("--vers"), 0);
}

// The value is the next argument even when it starts with "--". A match as the last argument is
// still found, with a blank value, and a missing option sets found to false.
TEST_F(CmdOptions, SingleValueLookup) {
    args({"--in", "--out", "file"});
    bool found = false;
    std::string value(6, '?');
    get_cmd_option_value("--in", found, &value);
    EXPECT_TRUE(found);
    EXPECT_EQ(value, "--out ");
    get_cmd_option_value("file", found, &value);
    EXPECT_TRUE(found);
    EXPECT_EQ(value, "      ");
    get_cmd_option_value("--none", found, &value);
    EXPECT_FALSE(found);
}

// An argument such as "-0.5" is rejected even after a registered option, while " --maf" with its
// leading blank is accepted. Each doc text is stored padded to 250 characters.
TEST_F(CmdOptions, CheckRejectsUnregisteredOptions) {
    add_option("--maf", std::string_view("1 x:  minor allele frequency"));
    args({"--maf", "-0.5"});
    EXPECT_EQ(testing::expect_stop([] { check_cmd_options(); }), "Command argument NOT valid: -0.5\n");
    args({"--maf", "0.5", " --maf"});
    check_cmd_options();
    EXPECT_EQ(cmd_option_table().names.size(), 1U);
    EXPECT_EQ(cmd_option_table().docs[0].size(), 250U);
}

// Four blanks precede the trimmed name, and each word follows trimmed with one blank. A count past
// the stored words prints only the words there are.
TEST_F(CmdOptions, PrintOptionEchoesTheWords) {
    const std::vector<std::string> words{" a  ", "b   "};
    EXPECT_EQ(testing::capture_stdout([&] { print_option(" --snp ", 2, words); }), "    --snp a b\n");
    EXPECT_EQ(testing::capture_stdout([&] { print_option("--snp", 0, {}); }), "    --snp\n");
    // More values counted than stored: the stored words only.
    EXPECT_EQ(testing::capture_stdout([&] { print_option("--snp", 5, words); }), "    --snp a b\n");
}

// The first column, 30 characters here, holds the name and the doc text before its colon, and the
// rest follows after two blanks. A ">2" doc is printed only with the last flag set. With 18,
// "--snpfile-header n" leaves no room, so show_doc stops.
TEST_F(CmdOptions, ShowDocLaysOutTwoColumns) {
    add_option("--snpfile-header", std::string_view("1 n:  skip first n lines as header"));
    add_option("--pp", std::string_view(">2:  save all parent-progeny comparisons"));
    add_option("--plain");
    EXPECT_EQ(testing::capture_stdout([] { show_doc(1, '1', 30); }),
              std::string(8, ' ') + "--snpfile-header n" + std::string(12, ' ') + "  skip first n lines as header\n");
    EXPECT_EQ(testing::capture_stdout([] { show_doc(2, '2', 30); }), "");
    EXPECT_EQ(testing::capture_stdout([] { show_doc(2, '2', 30, true); }),
              std::string(8, ' ') + "--pp " + std::string(25, ' ') + "  save all parent-progeny comparisons\n");
    EXPECT_EQ(testing::capture_stdout([] { show_doc(3, ' ', 10); }), "        --plain   \n");
    EXPECT_EQ(testing::expect_stop([] { show_doc(1, '1', 18); }), "ERROR: show_doc() too small buffer; increase w.\n");
}

}  // namespace
}  // namespace tallix::model

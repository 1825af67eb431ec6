// Line readers, numsx and the checks of text and parameter files.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/line_readers.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

// Every helper and test here uses this one unit, so each test closes it before opening the next
// file.
constexpr int unit = 21;

void open_text(const std::string& name, const std::string& bytes) {
    testing::write_text_file(name, bytes);
    open_spec spec;
    spec.file = name;
    spec.status = file_status::old;
    // ASSERT in a void helper returns only from the helper, so a failed open still lets the
    // calling test go on.
    ASSERT_EQ(open_unit(unit, spec), 0);
}

struct split {
    // ivals preset to -9 and n to -5 show which outputs a reader leaves unwritten.
    std::vector<std::int32_t> ivals = std::vector<std::int32_t>(6, -9);
    std::vector<std::string> words = std::vector<std::string>(6, std::string(4, ' '));
    std::int32_t n = -5;
};

enum class reader { words, words_keep, parameter, raw };

void read_with(reader r, split& s) {
    switch (r) {
        case reader::words: read_line_words(unit, s.ivals, s.words, s.n); break;
        case reader::words_keep: read_line_words(unit, s.ivals, s.words, s.n, true); break;
        case reader::parameter: read_parameter_line(unit, s.ivals, s.words, s.n); break;
        case reader::raw: read_line_words_raw(unit, s.ivals, s.words, s.n); break;
    }
}

// The words and parameter readers pass over a line that starts with '#' after blanks and cut a
// trailing comment. The keep flag and the raw reader treat the comment line as an ordinary line of
// two words, "#" and "comment".
TEST(LineReaders, CommentHandlingByReader) {
    struct reader_case {
        reader r;
        std::int32_t n;
        std::string first_word;
    };
    const reader_case cases[] = {
        {reader::words, 2, "3   "},      // comment line passed over, "# three ..." cut
        {reader::parameter, 2, "3   "},
        {reader::words_keep, 2, "#   "},  // the comment line is an ordinary line
        {reader::raw, 2, "#   "},
    };
    testing::scoped_work_dir dir;
    for (const reader_case& c : cases) {
        open_text("lines.txt", "  # comment\n3 5 # three and five\n");
        split s;
        read_with(c.r, s);
        EXPECT_EQ(s.n, c.n);
        EXPECT_EQ(s.words[0], c.first_word);
        close_unit(unit);
    }
}

TEST(LineReaders, LineWithCommentAfterValues) {
    testing::scoped_work_dir dir;
    open_text("lines.txt", "3 5 # three and five\n");
    split s;
    read_line_words_raw(unit, s.ivals, s.words, s.n);
    // The raw reader keeps the trailing comment, so all six words count.
    EXPECT_EQ(s.n, 6);
    close_unit(unit);
}

TEST(LineReaders, BlankLineAndEndOfFile) {
    testing::scoped_work_dir dir;
    open_text("lines.txt", "   \n7 abcdefghijk\n");
    split s;
    read_parameter_line(unit, s.ivals, s.words, s.n);
    EXPECT_EQ(s.n, 0);
    EXPECT_EQ(s.words[0], "    ");
    read_parameter_line(unit, s.ivals, s.words, s.n);
    EXPECT_EQ(s.n, 2);
    EXPECT_EQ(s.ivals[0], 7);
    EXPECT_EQ(s.words[1], "abcd");  // cut to the words' width
    EXPECT_EQ(s.ivals[1], -9);       // a word of 11 characters keeps its slot
    read_parameter_line(unit, s.ivals, s.words, s.n);
    // At end of file, n is -1 and the arrays keep what the last line left.
    EXPECT_EQ(s.n, -1);
    EXPECT_EQ(s.words[0], "7   ");
    EXPECT_EQ(s.ivals[0], 7);
    close_unit(unit);
}

TEST(Numsx, WordsAndIntegers) {
    std::vector<std::int32_t> ivals(4, 9);
    std::vector<std::string> words(4, std::string(6, '?'));
    std::array<bool, 4> is_number{};
    std::int32_t n = 0;
    // A word's leading integer is stored even when the word is no number, so "-17x" gives -17
    // unflagged. "1.5e3" gives 1 and is flagged, while "abc" and the unused slot give 0. Unused
    // words are blanked.
    numsx("  -17x abc 1.5e3  ", ivals, words, n, {.is_number = is_number});
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ivals, (std::vector<std::int32_t>{-17, 0, 1, 0}));
    EXPECT_EQ(words[1], "abc   ");
    EXPECT_EQ(words[3], "      ");
    EXPECT_EQ(is_number[0], false);
    EXPECT_EQ(is_number[1], false);
    EXPECT_EQ(is_number[2], true);
}

TEST(Numsx, TabsAndOverflow) {
    std::vector<std::int32_t> ivals(1);
    std::vector<std::string> words(1, std::string(5, ' '));
    std::int32_t n = 0;
    // By default a TAB does not separate, so "a\tb" is one word.
    numsx("a\tb", ivals, words, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(words[0], "a\tb  ");
    std::vector<std::int32_t> two(2);
    std::vector<std::string> two_words(2, std::string(5, ' '));
    numsx("a\tb", two, two_words, n, {.tabs_to_blanks = true});
    EXPECT_EQ(n, 2);
    EXPECT_EQ(two_words[1], "b    ");
    // Without stop_on_overflow, the words that fit are kept and n stays at the room available.
    // With the default, the extra word stops the call and the message shows the line with its
    // trailing blanks trimmed.
    numsx("x y", ivals, words, n, {.stop_on_overflow = false});
    EXPECT_EQ(n, 1);
    EXPECT_EQ(words[0], "x    ");
    EXPECT_EQ(testing::expect_stop([&] { numsx("x y  ", ivals, words, n); }),
              " Error in numsx splitting string starting: \n x y\n into m:           1 items\n");
}

TEST(Numsx, ArraysShorterThanTheCapacityStop) {
    std::vector<std::int32_t> ivals(3);
    std::vector<std::string> words(2, std::string(5, ' '));
    std::vector<std::string> enough(3, std::string(5, ' '));
    std::array<bool, 2> is_number{};
    std::int32_t n = 0;
    // With ivals sized 3, a words array or is_number array of only 2 stops the call before any
    // splitting.
    EXPECT_EQ(testing::expect_stop([&] { numsx("a", ivals, words, n); }), "numsx: room for 3 words needed\n");
    EXPECT_EQ(testing::expect_stop([&] { numsx("a", ivals, enough, n, {.is_number = is_number}); }),
              "numsx: room for 3 words needed\n");
}

// Only the first line is checked, so a TAB on line two passes. CR LF endings pass, but a lone CR
// stops. The message names the file without its directory, which is why the file sits under "sub".
// A file that passes is rewound.
TEST(CheckTextFile, CarriageReturnsAndTabsInTheFirstLine) {
    struct text_case {
        const char* bytes;
        const char* output;  // empty: the check passes
    };
    const text_case cases[] = {
        {"a b\r\nc\r\n", ""},
        {"a\tb\nc\n", "\n TAB was found, Use spaces to separeate columns in file: \"first.txt\"\n"
                      " Convert to TAB to spaces, e.g. \"expand file > newfile\"\n"},
        {"a b\rc d\r", "\n Mac old newline format detected in file: \"first.txt\"\n"
                       " Convert it to Unix newline format, e.g. \"flip -u <file>\"\n"},
        {"a b\nc\td\n", ""},
        {"", ""},
    };
    testing::scoped_work_dir dir;
    std::filesystem::create_directory("sub");
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.bytes);
        open_text("sub/first.txt", c.bytes);
        if (std::string(c.output).empty()) {
            EXPECT_EQ(testing::capture_stdout([] { check_text_file(unit); }), "");
            std::string line;
            if (*c.bytes) {
                ASSERT_EQ(read_line(unit, line), 0);  // rewound
                EXPECT_EQ(line.substr(0, 1), "a");
            }
        } else {
            EXPECT_EQ(testing::expect_stop([] { check_text_file(unit); }), c.output);
        }
        close_unit(unit);
    }
}

TEST(CountRandomGroups, CountsUpToTheFirstOptionLine) {
    testing::scoped_work_dir dir;
    open_text("groups.par",
              "DATAFILE\n\n  RANDOM_GROUP\n# RANDOM_GROUP\nRANDOM_GROUPS 2\nRANDOM_GROUP,3\n"
              "OPTION x\nRANDOM_GROUP\n");
    std::int32_t count = -1;
    count_random_groups(unit, count);
    EXPECT_EQ(count, 3);
    std::string line;
    // After counting, the unit is rewound to the first line.
    ASSERT_EQ(read_line(unit, line), 0);
    EXPECT_EQ(line, "DATAFILE");
    close_unit(unit);
}

}  // namespace
}  // namespace tallix::model

// Text matrix files told apart by their lines (a table of files), and the
// word splitter.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/units.h"
#include "hinverse/hinv_text_matrices.h"
#include "support/testing.h"

namespace tallix::hinverse {
namespace {

TEST(HinvTextMatrices, KindsOfFiles) {
    testing::scoped_work_dir dir;
    struct kind_case {
        const char* name;
        const char* text;
        const char* kind;
        std::int32_t rows, columns;
    };
    // Two integer indices and a real on a line make triplets, and the sizes are the largest
    // indices: 3 and 4 here, with the blank line skipped. A real in the first place, such as 1.5,
    // makes the file full. Damaged and short files are unknown, with the partial sizes listed.
    for (const kind_case& k : std::vector<kind_case>{
             {"triplets", "1 1 2.0\n3 2 -1.5\n\n2 4 1e-3\n", "texttriplet ", 3, 4},
             {"full rows", "1 2 3 4\n5 6 7 8\n0.5 1 1 1\n", "textfull    ", 3, 4},
             {"three reals a line", "1.5 2 3\n4 5 6\n", "textfull    ", 2, 3},
             {"tab first", "\t1 2 3\n", "unknown     ", 0, 0},
             {"empty file", "", "unknown     ", 0, 0},
             {"damaged triplet", "1 1 2.0\n2 x 1.0\n", "unknown     ", 1, 1},
             {"short row", "1 2 3 4\n5 6 7\n", "unknown     ", 1, 0},
         }) {
        std::ofstream("m.txt") << k.text;
        std::string kind;
        // Sizes start at -7, so each case shows which values are written.
        std::int32_t rows = -7, columns = -7, status = 0;
        hinv_text_matrix_kind("m.txt", kind, rows, columns, status);
        EXPECT_EQ(kind, k.kind) << k.name;
        EXPECT_EQ(rows, k.rows) << k.name;
        EXPECT_EQ(columns, k.columns) << k.name;
        // Every file in the table, recognised or not, is expected to give status -1.
        EXPECT_EQ(status, -1) << k.name;
    }
    std::string kind;
    std::int32_t rows = 0, columns = 0, status = 0;
    hinv_text_matrix_kind("none.txt", kind, rows, columns, status);
    EXPECT_EQ(kind, "nonexistent ");
    const int held = open_new_unit({"m.txt", file_form::formatted});
    hinv_text_matrix_kind("m.txt", kind, rows, columns, status);
    // A file held open on a unit reports "opened", and the unit stays open.
    EXPECT_EQ(kind, "opened      ");
    EXPECT_TRUE(unit_opened(held));
    close_unit(held);
}

TEST(HinvTextMatrices, SplitWords) {
    std::vector<std::string> words(4);
    std::int32_t count = 0;
    // With width 3, each word is padded with blanks. The empty field between the two commas is
    // skipped, so "c" becomes the third word.
    hinv_split_words("a,b,,c", count, words, 3, ',');
    EXPECT_EQ(count, 3);
    EXPECT_EQ(words[0], "a  ");
    EXPECT_EQ(words[2], "c  ");
    std::vector<std::string> two(2);
    // With only two slots given, the count stops at 2.
    hinv_split_words("a,b,,c", count, two, 3, ',');
    EXPECT_EQ(count, 2);
    EXPECT_EQ(two[1], "b  ");
    // The default separator is the blank; "longword" is cut to the width of 4.
    hinv_split_words("  longword   x", count, words, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(words[0], "long");
    EXPECT_EQ(words[1], "x   ");
    // An all-blank line gives no words.
    hinv_split_words("   ", count, words, 4);
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace tallix::hinverse

/*
 * Tests the unit table behind formatted and unformatted I/O. It covers connecting a unit
 * implicitly to fort.N on first use, the open statuses, positions and actions, and inquiry by file
 * name or unit. It also covers line ends, backspace and rewind, truncation after the last record
 * written, and non-advancing writes and character reads. The rest covers standard output as unit
 * 6, scratch deletion, byte-addressed stream access, searching for free units, and transfers from
 * several threads. Most tests work in a scoped work directory so relative names such as fort.77
 * land there.
 */
#include "platform/units.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/format.h"
#include "support/testing.h"

namespace tallix {
namespace {

using testing::read_text_file;
using testing::write_text_file;

// Collects lines from the current position until read_line returns anything other than ok, whether
// end of file or an error.
std::vector<std::string> read_all_lines(int unit) {
    std::vector<std::string> lines;
    std::string line;
    while (read_line(unit, line) == iostat_ok) lines.push_back(line);
    return lines;
}

// Unit 77 has never been opened: the first write connects it to fort.77 in the current directory.
TEST(Units, UnitWrittenBeforeOpeningWritesFortN) {
    testing::scoped_work_dir dir;
    EXPECT_FALSE(unit_opened(77));
    ASSERT_EQ(write_line(77, "first"), iostat_ok);
    EXPECT_TRUE(unit_opened(77));
    EXPECT_EQ(inquire_unit(77).name, "fort.77");
    close_unit(77);
    EXPECT_EQ(read_text_file("fort.77"), "first\n");

    std::string line;
    // A first read also connects the unit, creating an empty fort.78, and so reports end of file.
    EXPECT_EQ(read_line(78, line), iostat_end);  // a read connects too, to an empty file
    EXPECT_TRUE(std::filesystem::exists("fort.78"));
}

// Opening an already connected unit on another file flushes and closes the first one. That is why
// a.txt is complete before any close_unit call.
TEST(Units, OpeningAConnectedUnitClosesTheOldFileFirst) {
    testing::scoped_work_dir dir;
    ASSERT_EQ(open_unit(20, {.file = "a.txt", .status = file_status::replace}), iostat_ok);
    write_line(20, "for a");
    ASSERT_EQ(open_unit(20, {.file = "b.txt", .status = file_status::replace}), iostat_ok);
    EXPECT_EQ(read_text_file("a.txt"), "for a\n");
    write_line(20, "for b");
    close_unit(20);
    EXPECT_EQ(read_text_file("b.txt"), "for b\n");
}

// The close status is the only place this failure shows, because the earlier write returned ok.
TEST(Units, CloseReportsAWriteThatFailsAtTheFinalFlush) {
    // /dev/full accepts the buffered record and refuses it when it is
    // flushed at close, as a full disk does.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(open_unit(22, {.file = "/dev/full", .status = file_status::old, .action = file_action::write}),
              iostat_ok);
    ASSERT_EQ(write_line(22, "lost"), iostat_ok);
    EXPECT_NE(close_unit(22), iostat_ok);
    // Even a failed close leaves the unit disconnected, so a second close has nothing to do and
    // returns ok.
    EXPECT_FALSE(unit_opened(22));
    EXPECT_EQ(close_unit(22), iostat_ok);  // no longer connected: nothing to report
}

TEST(Units, OpenStatuses) {
    testing::scoped_work_dir dir;
    // A failed open leaves the unit unconnected rather than half open.
    EXPECT_NE(open_unit(21, {.file = "missing.txt", .status = file_status::old}), iostat_ok);
    EXPECT_FALSE(unit_opened(21));
    write_text_file("there.txt", "old content\n");
    // fresh refuses an existing file and creates a missing one.
    EXPECT_NE(open_unit(21, {.file = "there.txt", .status = file_status::fresh}), iostat_ok);
    ASSERT_EQ(open_unit(21, {.file = "new.txt", .status = file_status::fresh}), iostat_ok);
    EXPECT_TRUE(std::filesystem::exists("new.txt"));
    // A file connected to one unit is not connected to a second one.
    EXPECT_NE(open_unit(22, {.file = "./new.txt"}), iostat_ok);
    ASSERT_EQ(open_unit(23, {.file = "there.txt", .status = file_status::replace}), iostat_ok);
    // replace truncates the existing file to zero bytes.
    EXPECT_EQ(inquire_file("there.txt").size, 0);
    ASSERT_EQ(open_unit(24, {.file = "app.txt", .status = file_status::replace}), iostat_ok);
    write_line(24, "one");
    close_unit(24);
    // append starts after the existing "one\n", so the file keeps both lines.
    ASSERT_EQ(open_unit(24, {.file = "app.txt", .position = file_position::append}), iostat_ok);
    write_line(24, "two");
    close_unit(24);
    EXPECT_EQ(read_text_file("app.txt"), "one\ntwo\n");
    ASSERT_EQ(open_unit(25, {.file = "app.txt", .action = file_action::read}), iostat_ok);
    // A unit opened with the read action refuses writes.
    EXPECT_NE(write_line(25, "refused"), iostat_ok);
}

TEST(Units, InquireByNameAndByUnit) {
    testing::scoped_work_dir dir;
    EXPECT_FALSE(inquire_file("none.txt").exists);
    // A missing file reports size -1, which tells it apart from an empty file of size 0.
    EXPECT_EQ(inquire_file("none.txt").size, -1);
    ASSERT_EQ(open_unit(30, {.file = "data.bin", .form = file_form::unformatted, .access = file_access::stream,
                             .status = file_status::replace}),
              iostat_ok);
    const std::vector<std::int32_t> words = {1, 2, 3};
    ASSERT_EQ(stream_write(30, as_bytes_of(words)), iostat_ok);
    // The "./" spelling still finds the file connected to unit 30.
    const file_info f = inquire_file("./data.bin");
    EXPECT_TRUE(f.exists);
    EXPECT_TRUE(f.opened);
    EXPECT_EQ(f.unit, 30);
    EXPECT_EQ(f.size, 12);  // pending bytes are flushed before the size is taken
    const unit_info u = inquire_unit(30);
    EXPECT_TRUE(u.opened);
    EXPECT_EQ(u.name, "data.bin");
    EXPECT_EQ(u.form, file_form::unformatted);
    EXPECT_EQ(u.access, file_access::stream);
    // Stream positions count from 1, so after 12 bytes the next byte to transfer is 13.
    EXPECT_EQ(u.position, 13);
    close_unit(30);
    EXPECT_FALSE(inquire_file("data.bin").opened);
    EXPECT_FALSE(inquire_unit(30).opened);
}

TEST(Units, LineEndsAreLfOrCrLfAndALoneCrIsACharacter) {
    testing::scoped_work_dir dir;
    // LF and CR LF both end a line; a CR not followed by LF stays in the text. The lines are "a",
    // "b\rc", an empty line after LF, an empty line after CR LF, and a final "last\r" that has no
    // line end.
    write_text_file("lines.txt", "a\r\nb\rc\n\n\r\nlast\r");
    ASSERT_EQ(open_unit(31, {.file = "lines.txt", .status = file_status::old}), iostat_ok);
    EXPECT_EQ(read_all_lines(31), (std::vector<std::string>{"a", "b\rc", "", "", "last\r"}));
    EXPECT_TRUE(at_end_of_file(31));

    // A line of a million characters, followed by CR LF, must be read whole, with the CR LF still
    // removed.
    const std::string longer_than_a_buffer(1'000'000, 'g');
    write_text_file("long.txt", "x\n" + longer_than_a_buffer + "\r\ny");
    ASSERT_EQ(open_unit(31, {.file = "long.txt", .status = file_status::old}), iostat_ok);
    EXPECT_EQ(read_all_lines(31), (std::vector<std::string>{"x", longer_than_a_buffer, "y"}));
    // The first backspace steps back over the end of file, the second over "y", the third to the
    // start of the long line.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(backspace_unit(31), iostat_ok);  // over end of file, "y", the long line
    std::string line;
    ASSERT_EQ(read_line(31, line), iostat_ok);
    EXPECT_EQ(line, longer_than_a_buffer);
}

TEST(Units, AnEmptyLineOfAnEmptyViewIsWritten) {
    testing::scoped_work_dir dir;
    ASSERT_EQ(open_unit(31, {.file = "empty.txt", .status = file_status::replace}), iostat_ok);
    // A default string_view has no storage and no characters, yet still writes an empty line.
    write_line(31, std::string_view());
    write_line(31, "after");
    close_unit(31);
    EXPECT_EQ(read_text_file("empty.txt"), "\nafter\n");
}

TEST(Units, BackspaceAfterAReadRereadsTheLine) {
    testing::scoped_work_dir dir;
    write_text_file("sol.txt", "header\nline 2\r\nline 3\n");
    ASSERT_EQ(open_unit(30, {.file = "sol.txt", .status = file_status::old}), iostat_ok);
    std::string line;
    read_line(30, line);
    read_line(30, line);
    ASSERT_EQ(backspace_unit(30), iostat_ok);
    ASSERT_EQ(read_line(30, line), iostat_ok);
    EXPECT_EQ(line, "line 2");
    ASSERT_EQ(backspace_unit(30), iostat_ok);
    ASSERT_EQ(backspace_unit(30), iostat_ok);
    ASSERT_EQ(read_line(30, line), iostat_ok);
    EXPECT_EQ(line, "header");
    // After end of file, a backspace steps back before it: the next write appends.
    EXPECT_EQ(read_all_lines(30).size(), 2u);
    ASSERT_EQ(backspace_unit(30), iostat_ok);
    write_line(30, "line 4");
    close_unit(30);
    EXPECT_EQ(read_text_file("sol.txt"), "header\nline 2\r\nline 3\nline 4\n");
}

TEST(Units, RewindAndTruncationAfterTheLastRecordWritten) {
    testing::scoped_work_dir dir;
    write_text_file("t.txt", "one\ntwo\nthree\n");
    ASSERT_EQ(open_unit(32, {.file = "t.txt"}), iostat_ok);
    std::string line;
    read_line(32, line);
    // Writing after the first line replaces "two" and cuts the file after the new line, so "three"
    // is gone and the next read finds end of file.
    write_line(32, "TWO");
    EXPECT_EQ(read_line(32, line), iostat_end);
    ASSERT_EQ(rewind_unit(32), iostat_ok);
    EXPECT_EQ(read_all_lines(32), (std::vector<std::string>{"one", "TWO"}));
    ASSERT_EQ(rewind_unit(32), iostat_ok);
    // After a rewind a write replaces the first line and again truncates after it.
    write_line(32, "only");
    close_unit(32);
    EXPECT_EQ(read_text_file("t.txt"), "only\n");
}

TEST(Units, NonAdvancingWritesAndCharacterReads) {
    testing::scoped_work_dir dir;
    ASSERT_EQ(open_unit(33, {.file = "na.txt", .status = file_status::replace}), iostat_ok);
    // Non-advancing writes leave the line open, so p, q and r share one line. A line still open at
    // close is ended with a newline.
    write_line(33, "p", false);
    write_line(33, "q", false);
    write_line(33, "r");
    write_line(33, "open at close", false);
    close_unit(33);
    EXPECT_EQ(read_text_file("na.txt"), "pqr\nopen at close\n");

    write_text_file("chars.txt", "ab\n\nc d e\n");
    ASSERT_EQ(open_unit(33, {.file = "chars.txt", .status = file_status::old}), iostat_ok);
    std::string got;
    char c = 0;
    int r = iostat_ok;
    // The file is "ab", an empty line and "c d e". Five character reads give a, b, end of record,
    // end of record for the empty line, then c. '|' marks end of record and '?' any other status.
    for (int i = 0; i < 5; ++i) {
        r = read_char(33, c);
        got.push_back(r == iostat_ok ? c : r == iostat_eor ? '|' : '?');
    }
    EXPECT_EQ(got, "ab||c");
    // A later read continues inside the record; a backspace returns to its start.
    std::string rest;
    ASSERT_EQ(read_line(33, rest), iostat_ok);
    EXPECT_EQ(rest, " d e");
    // Backspace after a partial line returns to the start of "c d e", not to the line before it.
    ASSERT_EQ(backspace_unit(33), iostat_ok);
    ASSERT_EQ(read_char(33, c), iostat_ok);
    ASSERT_EQ(c, 'c');
    ASSERT_EQ(backspace_unit(33), iostat_ok);
    ASSERT_EQ(read_line(33, rest), iostat_ok);
    EXPECT_EQ(rest, "c d e");
    // All three lines have been read, so a character read reports end of file.
    EXPECT_EQ(read_char(33, c), iostat_end);
}

TEST(Units, StandardOutputIsUnitSix) {
    const std::string out = testing::capture_stdout([] {
        // The prompt is left open, so "x" continues the same output line.
        write_line(stdout_unit, " name of parameter file?", false);
        write_line(stdout_unit, "x");
        write_line(stdout_unit, "next");
    });
    EXPECT_EQ(out, " name of parameter file?x\nnext\n");
    EXPECT_TRUE(inquire_unit(stdout_unit).opened);
    // Standard input is connected without any open call.
    EXPECT_TRUE(unit_opened(stdin_unit));

    // Unit 6 connected to a file writes there; closed, it is standard output again.
    testing::scoped_work_dir dir;
    // Connected to a file, unit 6 writes there and nothing reaches standard output; after close it
    // writes to standard output again.
    ASSERT_EQ(open_unit(stdout_unit, {.file = "six.txt"}), iostat_ok);
    EXPECT_EQ(testing::capture_stdout([] { write_line(stdout_unit, "to the file"); }), "");
    close_unit(stdout_unit);
    EXPECT_EQ(read_text_file("six.txt"), "to the file\n");
    EXPECT_EQ(testing::capture_stdout([] { write_line(stdout_unit, "back"); }), "back\n");
}

TEST(Units, ScratchFilesAreDeletedAtClose) {
    testing::scoped_work_dir dir;
    // A scratch unit with an empty name gets a generated name, which inquire_unit reports.
    ASSERT_EQ(open_unit(40, {.file = "", .status = file_status::scratch}), iostat_ok);
    const std::string name = inquire_unit(40).name;
    write_line(40, "work");
    EXPECT_TRUE(std::filesystem::exists(name));
    // The scratch file is removed even though true is passed to close_unit.
    close_unit(40, true);
    EXPECT_FALSE(std::filesystem::exists(name));

    ASSERT_EQ(open_unit(41, {.file = "kept.txt"}), iostat_ok);
    ASSERT_EQ(open_unit(42, {.file = "dropped.txt"}), iostat_ok);
    ASSERT_EQ(open_unit(43, {.file = "named_scratch.txt", .status = file_status::scratch}), iostat_ok);
    // Closing with false removes even an ordinary named file.
    close_unit(42, false);
    EXPECT_FALSE(std::filesystem::exists("dropped.txt"));
    write_line(41, "kept");
    // Closing every unit flushes kept.txt and removes the named scratch file, but standard output
    // stays connected.
    close_all_units();
    EXPECT_EQ(read_text_file("kept.txt"), "kept\n");
    EXPECT_FALSE(std::filesystem::exists("named_scratch.txt"));
    EXPECT_TRUE(unit_opened(stdout_unit));
}

TEST(Units, StreamAccessAtBytePositions) {
    testing::scoped_work_dir dir;
    ASSERT_EQ(open_unit(50, {.file = "s.bin", .form = file_form::unformatted, .access = file_access::stream,
                             .status = file_status::replace}),
              iostat_ok);
    const std::string text = "abcdef";
    ASSERT_EQ(stream_write(50, std::as_bytes(std::span(text))), iostat_ok);
    const std::string patch = "XY";
    // Writes "XY" over positions 3 and 4, leaving the position at 5. The empty write below has no
    // address and leaves it unchanged.
    ASSERT_EQ(stream_write(50, std::as_bytes(std::span(patch)), 3), iostat_ok);
    ASSERT_EQ(stream_write(50, const_bytes()), iostat_ok);  // nothing, from no address
    EXPECT_EQ(inquire_unit(50).position, 5);
    std::string two(2, ' ');
    // Without a position, the read continues from 5 and takes "ef"; an explicit position 1 reads
    // "ab" again.
    ASSERT_EQ(stream_read(50, std::as_writable_bytes(std::span(two))), iostat_ok);
    EXPECT_EQ(two, "ef");
    ASSERT_EQ(stream_read(50, std::as_writable_bytes(std::span(two)), 1), iostat_ok);
    EXPECT_EQ(two, "ab");
    // Position 6 holds only "f", so a 2-byte read there reports end of file.
    EXPECT_EQ(stream_read(50, std::as_writable_bytes(std::span(two)), 6), iostat_end);
    EXPECT_TRUE(at_end_of_file(50));
    close_unit(50);
    EXPECT_EQ(read_text_file("s.bin"), "abXYef");  // a rewrite in place does not truncate
}

TEST(Units, FreeUnitsNewUnitsAndWorkFileNames) {
    testing::scoped_work_dir dir;
    ASSERT_EQ(open_unit(10, {.file = "u10"}), iostat_ok);
    ASSERT_EQ(open_unit(11, {.file = "u11"}), iostat_ok);
    // Units 10 and 11 are taken, so the upward search finds 12. Passing true searches down from
    // the top and finds 20. A fully taken range or a reversed range yields no unit.
    EXPECT_EQ(first_free_unit(10, 20), 12);
    EXPECT_EQ(first_free_unit(10, 20, true), 20);
    EXPECT_EQ(first_free_unit(10, 11), std::nullopt);
    EXPECT_EQ(first_free_unit(20, 10), std::nullopt);

    int status = -1;
    // Units chosen by open_new_unit are negative and distinct. A failed open returns 0 and reports
    // its status through the pointer.
    const int a = open_new_unit({.file = "n1"}, &status);
    const int b = open_new_unit({.file = "n2"});
    EXPECT_EQ(status, iostat_ok);
    EXPECT_LT(a, 0);
    EXPECT_LT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(inquire_file("n2").unit, b);
    EXPECT_EQ(open_new_unit({.file = "missing", .status = file_status::old}, &status), 0);
    EXPECT_NE(status, iostat_ok);

    // Generated names start with the given prefix, differ on each call and do not exist yet.
    // remove_file reports false once the file is gone.
    const std::string w1 = unique_file_name("db_hash_expansion_setup");
    const std::string w2 = unique_file_name("db_hash_expansion_setup");
    EXPECT_EQ(w1.rfind("db_hash_expansion_setup", 0), 0u);
    EXPECT_NE(w1, w2);
    EXPECT_FALSE(std::filesystem::exists(w1));
    write_text_file(w1, "x");
    EXPECT_TRUE(remove_file(w1));
    EXPECT_FALSE(remove_file(w1));
}

TEST(Units, ThreadsWriteWholeRecordsAndConnectUnitsAtOnce) {
    testing::scoped_work_dir dir;
    // Every record is "thread " plus one digit plus 200 x's, 208 characters. Any other length on
    // read means records from different threads were interleaved. Each thread also makes its own
    // unit 7777 + t connect implicitly while the others write.
    constexpr int threads = 4, lines = 500;
    ASSERT_EQ(open_unit(60, {.file = "shared.txt", .status = file_status::replace}), iostat_ok);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t] {
            const std::string record = "thread " + std::to_string(t) + std::string(200, 'x');
            for (int i = 0; i < lines; ++i) {
                write_line(60, record);
                write_line(7777 + t, "own unit");
            }
        });
    }
    for (auto& th : pool) th.join();
    ASSERT_EQ(rewind_unit(60), iostat_ok);
    const auto all = read_all_lines(60);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threads * lines));
    for (const auto& l : all) EXPECT_EQ(l.size(), 208u);
    for (int t = 0; t < threads; ++t) EXPECT_EQ(inquire_unit(7777 + t).name, "fort." + std::to_string(7777 + t));
}

TEST(Units, OneFormattedTransferOfSeveralRecordsIsNotSplitByOtherThreads) {
    testing::scoped_work_dir dir;
    constexpr int threads = 4, pairs = 500;
    ASSERT_EQ(open_unit(61, {.file = "pairs.txt", .status = file_status::replace}), iostat_ok);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t] {
            // One call writes two records, "head" and "tail" each followed by t in an i2 field.
            // The check below requires each head to be followed directly by its own tail.
            for (int i = 0; i < pairs; ++i) write_formatted(61, "('head',i2/'tail',i2)", {t, t});
        });
    }
    for (auto& th : pool) th.join();
    ASSERT_EQ(rewind_unit(61), iostat_ok);
    const auto all = read_all_lines(61);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(2 * threads * pairs));
    // Line i + 1 must be "tail" followed by the same two characters that end line i.
    for (std::size_t i = 0; i < all.size(); i += 2) ASSERT_EQ(all[i + 1], "tail" + all[i].substr(4)) << i;

    // Reads of two records each take a written pair together.
    ASSERT_EQ(rewind_unit(61), iostat_ok);
    std::atomic<int> split{0};
    pool.clear();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&split] {
            for (int i = 0; i < pairs; ++i) {
                std::int32_t head = -1, tail = -2;
                // Each read skips the 4 label characters of two consecutive records. A head that
                // differs from its tail would mean another thread's read took a record in between.
                read_formatted(61, "(4x,i2/4x,i2)", {&head, &tail});
                if (head != tail) ++split;
            }
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(split.load(), 0);
    close_unit(61);
}

}  // namespace
}  // namespace tallix

/*
 * Tests gzip support for marker files: the member-header check behind is_gzip_file, line counting,
 * the line readers over gzip_file and raw handles, and zlib's version text. Most tests loop over
 * the names write_plain_and_gzip returns, so the same expectations hold for plain text and its
 * compressed copy. Tests needing zlib are compiled only with TALLIX_HAVE_ZLIB; otherwise every
 * binding must stop with one fixed message. Read errors stop the program, and expect_stop captures
 * the message they print.
 */
#include "markers/compressed_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gzip_fixtures.h"
#include "platform/text.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using fixtures::have_zlib;
using fixtures::write_plain_and_gzip;
using tallix::testing::expect_stop;
using tallix::testing::write_text_file;

// A gzip member header: ID1 ID2 CM FLG, MTIME, XFL, OS, then `rest`.
std::string gzip_header(int cm, int flags, const std::string& rest) {
    // The fixed part is exactly these ten bytes, so any file shorter than ten bytes is cut inside
    // it.
    std::string h = {char(31), char(139), char(cm), char(flags), 0, 0, 0, 0, 0, char(3)};
    return h + rest;
}

// Status codes: 0 accepted, 1 wrong magic or a method other than 8, 2 an extra field, -2 a file
// cut before the data, -1 a missing file. Only status 0 makes is_gzip_file true. Flags 2 + 8 + 16
// = 26 require a zero-ended name, then a zero-ended comment, then two CRC bytes.
TEST(GzipHeader, ChecksTheMemberHeaderFlagByFlag) {
    const tallix::testing::scoped_work_dir dir;
    using namespace std::string_literals;
    struct row {
        const char* what;
        std::string bytes;
        std::int32_t status;
    };
    const std::vector<row> rows = {
        {"no flags", gzip_header(8, 0, "data"), 0},
        {"FTEXT is ignored", gzip_header(8, 1, "data"), 0},
        {"file name", gzip_header(8, 8, "a.txt\0data"s), 0},
        {"comment", gzip_header(8, 16, "note\0data"s), 0},
        {"header CRC", gzip_header(8, 2, "cc"), 0},
        {"name, comment and CRC", gzip_header(8, 2 + 8 + 16, "a\0b\0cc"s), 0},
        {"extra field", gzip_header(8, 4, "\x02\0xy"s), 2},
        {"not deflate", gzip_header(7, 0, "data"), 1},
        {"not gzip", "PK\x03\x04 zip archive", 1},
        {"cut inside the name", gzip_header(8, 8, "a.tx"), -2},
        {"cut inside the CRC", gzip_header(8, 2, "c"), -2},
        {"cut inside the fixed part", std::string("\x1f\x8b\x08\x00\x00", 5), -2},
        {"one byte", "\x1f", -2},
        {"empty", "", -2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        write_text_file("probe.gz", r.bytes);
        std::int32_t status = 99;
        check_gzip_header("probe.gz", status);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(is_gzip_file("probe.gz"), r.status == 0);
    }
    std::int32_t status = 99;
    check_gzip_header("missing.gz", status);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(is_gzip_file("missing.gz"));
}

TEST(GzipHeader, LeavesTheCallersUnitsAlone) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("held.txt", "held\n");
    write_text_file("probe.gz", gzip_header(8, 0, "data"));
    open_spec spec;
    spec.file = "held.txt";
    ASSERT_EQ(open_unit(10, spec), 0);
    EXPECT_TRUE(is_gzip_file("probe.gz"));
    EXPECT_EQ(inquire_unit(10).name, "held.txt");
    close_unit(10);
}

TEST(GzipHeader, AcceptsWhatZlibWrites) {
    if (!have_zlib) GTEST_SKIP() << "built without zlib";
    const tallix::testing::scoped_work_dir dir;
    // Writes the plain file text and its compressed copy text.gz; only the copy passes the header
    // check.
    write_plain_and_gzip("text", "a\nb\n");
    EXPECT_TRUE(is_gzip_file("text.gz"));
    EXPECT_FALSE(is_gzip_file("text"));
}

// A last line without a newline still counts, an empty file has 0 lines, and each bare newline is
// one empty line. A missing file counts 0 rather than stopping.
TEST(CountStreamLines, CountsLinesOfPlainAndCompressedText) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string text;
        std::int32_t lines;
    };
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "animal " + std::to_string(i) + " 0120120120\n";
    const std::vector<row> rows = {
        {"a\nb\nc", 3}, {"a\nb\nc\n", 3}, {"", 0}, {"\n\n", 2}, {"x", 1}, {many, 20000},
    };
    for (const auto& r : rows) {
        for (const auto& name : write_plain_and_gzip("lines", r.text)) {
            SCOPED_TRACE(name + " holding " + std::to_string(r.lines) + " lines");
            EXPECT_EQ(count_stream_lines(name), r.lines);
        }
    }
    EXPECT_EQ(count_stream_lines("missing"), 0);
}

#ifdef TALLIX_HAVE_ZLIB

// The version text is ZLIB_VERSION passed through fit with width 10. Once trimmed, it equals the
// three numbers joined by dots.
TEST(ZlibVersion, IsZlibsOwnText) {
    const std::string version = zlib_version();
    EXPECT_EQ(version, fit(ZLIB_VERSION, 10));
    std::int32_t major = -1, minor = -1, revision = -1;
    zlib_version_numbers(major, minor, revision);
    EXPECT_EQ(trim_right(version), i0(major) + "." + i0(minor) + "." + i0(revision));
}

TEST(GzipRead, DamagedMembersStopWithZlibsMessage) {
    const tallix::testing::scoped_work_dir dir;
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "ID" + std::to_string(i) + " 0120120120120120\n";
    const std::string whole = fixtures::gzip_bytes(text);
    std::string corrupt = whole;
    corrupt[corrupt.size() - 6] ^= 0x55;  // inside the CRC32 of the trailer
    struct row {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Cutting the file in half and dropping its last three bytes both read as an unexpected end;
    // the damaged CRC32 reads as a failed data check.
    const std::vector<row> rows = {
        {"truncated", whole.substr(0, whole.size() / 2), "ERROR: gzip_read: damaged.gz: unexpected end of file\n"},
        {"trailer cut", whole.substr(0, whole.size() - 3), "ERROR: gzip_read: damaged.gz: unexpected end of file\n"},
        {"corrupt", corrupt, "ERROR: gzip_read: damaged.gz: incorrect data check\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        write_text_file("damaged.gz", r.bytes);
        // count_stream_lines and gzip_read_line stop with the same zlib message. The 10000 reads
        // exceed the 5000 lines, so the damage is always reached.
        EXPECT_EQ(expect_stop([] { count_stream_lines("damaged.gz"); }), r.message);
        gzip_file file;
        gzip_open_for_reading(file, "damaged.gz", nullptr, 4096);
        std::string line(40, ' ');
        std::int32_t end = 0;
        EXPECT_EQ(expect_stop([&] {
                      for (int i = 0; i < 10000; ++i) gzip_read_line(file, line, nullptr, &end);
                  }),
                  r.message);
        gzip_file_close(file);
    }
}

// Reads every line of `name` with gzip_read_line into texts of `width`.
std::vector<std::string> read_all_lines(const std::string& name, std::size_t width, std::int32_t buffer_size) {
    gzip_file file;
    std::int32_t status = 9;
    gzip_open_for_reading(file, name, &status, buffer_size);
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    for (;;) {
        // Each line starts filled with '#', so any slot the reader leaves unwritten shows up. The
        // expected lines show text padded with blanks to width, and end 1 stops the loop without
        // keeping that line.
        std::string line(width, '#');
        std::int32_t count = -1, end = -1;
        gzip_read_line(file, line, &count, &end);
        if (end == 1) break;
        EXPECT_EQ(count, static_cast<std::int32_t>(trim_right(line).size()));
        lines.push_back(line);
    }
    gzip_file_close(file);
    return lines;
}

TEST(GzipReadLine, DropsCarriageReturnsAndCutsLongLines) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string text;
        std::size_t width;
        std::vector<std::string> lines;
    };
    // CRs are dropped wherever they stand, and a long line is cut at width with its rest
    // discarded. An empty line becomes all blanks, width 0 still yields one entry per line, and an
    // empty file yields none.
    const std::vector<row> rows = {
        {"AB\r\n", 5, {"AB   "}},
        {"ABCDEFG\nXY\n", 3, {"ABC", "XY "}},
        {"A\r\rB\nC", 3, {"AB ", "C  "}},
        {"\n\nA\n", 2, {"  ", "  ", "A "}},
        {"ABC\nDE", 0, {"", ""}},
        {"", 4, {}},
    };
    for (const auto& r : rows) {
        for (const auto& name : write_plain_and_gzip("lines", r.text)) {
            // Buffers of 1 and 2 bytes force refills inside the lines, while 4096 holds each text
            // whole.
            for (const std::int32_t buffer_size : {1, 2, 16, 4096}) {
                SCOPED_TRACE(name + ", buffer " + std::to_string(buffer_size) + ": " + r.text);
                EXPECT_EQ(read_all_lines(name, r.width, buffer_size), r.lines);
            }
        }
    }
}

// Unlike gzip_read_line, slot1 keeps the rest of a long line for the next call, so "ABCDEFG" at
// width 3 comes back as "ABC", "DEF" and "G  ".
TEST(GzipReadLine, TheSlotReadersContinueInsideALongLine) {
    const tallix::testing::scoped_work_dir dir;
    for (const auto& name : write_plain_and_gzip("lines", "ABCDEFG\nXY\n")) {
        SCOPED_TRACE(name);
        gzip_handle handle = gzip_open(name, "r");
        ASSERT_NE(handle, 0);
        std::vector<char> buffer(4);
        std::vector<std::string> lines;
        for (;;) {
            std::string line(3, '#');
            std::int32_t count = -1, end = -1;
            gzip_read_line_slot1(handle, buffer, line, count, end);
            if (end == 1) break;
            lines.push_back(line);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"ABC", "DEF", "G  ", "XY "}));
        std::string empty;
        std::int32_t count = -1, end = -1;
        // Reading into an empty text reports count 0 and end 0.
        gzip_read_line_slot2(handle, buffer, empty, count, end);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(end, 0);
        gzip_close(handle);
    }
}

TEST(GzipReadLine, ANewFileNeverSeesTheOldFilesBytes) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("first", "first line\nsecond line\nthird line\n");
    write_text_file("second", "other file\n");

    gzip_file file;
    // Reopening the same gzip_file on a second file drops the bytes still buffered from the first.
    gzip_open_for_reading(file, "first", nullptr, 64);
    std::string line(11, ' ');
    gzip_read_line(file, line);
    EXPECT_EQ(line, "first line ");
    gzip_open_for_reading(file, "second", nullptr, 64);
    gzip_read_line(file, line);
    EXPECT_EQ(line, "other file ");
    gzip_file_close(file);

    // The buffer reader's cursor starts afresh on every other stream.
    std::vector<char> buffer(64);
    std::int32_t count = 0, end = 0;
    gzip_handle a = gzip_open("first", "r");
    gzip_read_line_buffer(a, buffer, line, count, end);
    EXPECT_EQ(line, "first line ");
    gzip_close(a);
    gzip_handle b = gzip_open("second", "r");
    gzip_read_line_buffer(b, buffer, line, count, end);
    EXPECT_EQ(line, "other file ");
    // After the file's single line, the next call reports end 1.
    gzip_read_line_buffer(b, buffer, line, count, end);
    EXPECT_EQ(end, 1);
    gzip_close(b);
}

TEST(GzipReadLine, EndOfFileWithoutAFlagStops) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("one", "only\n");
    gzip_file file;
    gzip_open_for_reading(file, "one");
    std::string line(4, ' ');
    gzip_read_line(file, line);
    // Without an end argument, reaching end of file stops the program instead of being reported.
    EXPECT_EQ(expect_stop([&] { gzip_read_line(file, line); }),
              "ERROR: gzip_read_line: end-of-file or other error found.\n");
    gzip_file_close(file);
}

#else  // built without zlib

TEST(WithoutZlib, TheVersionIsZero) {
    EXPECT_EQ(zlib_version(), "0.0.0     ");
    std::int32_t major = -1, minor = -1, revision = -1;
    zlib_version_numbers(major, minor, revision);
    EXPECT_EQ(major + minor + revision, 0);
}

TEST(WithoutZlib, EveryBindingStops) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("text", "a\n");
    gzip_handle handle = 1;
    std::vector<char> buffer(4);
    std::string line(4, ' ');
    std::int32_t count = 0, end = 0;
    gzip_file file;
    // Each lambda calls one binding, so the loop below captures every stop separately.
    const std::vector<std::function<void()>> calls = {
        [&] { gzip_open("text", "r"); },
        [&] { gzip_set_buffer(handle, 16); },
        [&] { gzip_read(handle, buffer); },
        [&] { gzip_write(handle, buffer); },
        [&] { gzip_rewind(handle); },
        [&] { gzip_close(handle); },
        [&] { gzip_open_for_reading(file, "text"); },
        [&] { gzip_read_line_buffer(handle, buffer, line, count, end); },
    };
    for (const auto& call : calls) EXPECT_EQ(expect_stop(call), fixtures::zlib_stop_line);
    std::int32_t status = 0;
    gzip_open_for_reading(file, "missing", &status);  // refused before zlib is reached
    EXPECT_EQ(status, 1);
}

#endif

}  // namespace
}  // namespace tallix::markers

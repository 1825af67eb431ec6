// ApyGi files: the bytes of both versions, round trips through every form,
// the checks before any block is read, the tau note and the detection.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "apy/apysub.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// The format string handed to the writers, padded with 38 spaces to 50 characters. The binary
// forms ignore it, and the text form prints 12 decimals.
const std::string text_format = std::string("(*(X,f0.12))") + std::string(38, ' ');

// nCore core and nYoung young animals, blocks filled with values that text
// files hold exactly.
apy structure(std::int32_t nCore, std::int32_t nYoung) {
    apy a;
    a.nCore = nCore;
    a.nYoung = nYoung;
    a.nGen = nCore + nYoung;
    a.Gpp.allocate({nCore, nCore});
    a.Gpy.allocate({nCore, nYoung});
    a.Gyy.allocate({nYoung});
    // The values step by 1/4, 1/8 and 1/16, so they are exact in binary and in 12-decimal text,
    // and round trips through text can be compared with EXPECT_EQ.
    for (std::size_t k = 0; k < a.Gpp.data().size(); ++k) a.Gpp.data()[k] = 0.25 * static_cast<double>(k) - 1.5;
    for (std::size_t k = 0; k < a.Gpy.data().size(); ++k) a.Gpy.data()[k] = -0.125 * static_cast<double>(k) + 0.5;
    for (std::size_t k = 0; k < a.Gyy.data().size(); ++k) a.Gyy.data()[k] = 2.0 + 0.0625 * static_cast<double>(k);
    // These six fields form the Scale section that the writers save and the readers restore.
    a.sum_G = 10.5;
    a.sum_A22 = 9.25;
    a.avg_diag_A22 = 1.125;
    a.avg_offd_A22 = 0.5;
    a.avg_diag_G = 1.0625;
    a.avg_offd_G = -0.25;
    return a;
}

// The same counts with the blocks zero (and Gpy as asked), the scale set 0.
apy empty_like(const apy& a, bool with_gpy = true) {
    apy b;
    b.nCore = a.nCore;
    b.nYoung = a.nYoung;
    b.nGen = a.nGen;
    // The blocks come back zero-filled, while the six scale fields keep their defaults, so any
    // value a read sets is visible.
    b.Gpp.allocate({a.nCore, a.nCore}, 0.0);
    if (with_gpy) b.Gpy.allocate({a.nCore, a.nYoung}, 0.0);
    b.Gyy.allocate({a.nYoung}, 0.0);
    return b;
}

void expect_same_blocks(const apy& got, const apy& want, bool with_gpy = true) {
    // Only the lower triangle of Gpp is compared; the readers are checked separately to leave the
    // strict upper triangle untouched.
    for (std::int32_t j = 1; j <= want.nCore; ++j)
        for (std::int32_t i = j; i <= want.nCore; ++i) EXPECT_EQ(got.Gpp(i, j), want.Gpp(i, j)) << i << " " << j;
    if (with_gpy) {
        EXPECT_EQ(got.Gpy.data(), want.Gpy.data());
    }
    EXPECT_EQ(got.Gyy.data(), want.Gyy.data());
    EXPECT_EQ(got.sum_G, want.sum_G);
    EXPECT_EQ(got.sum_A22, want.sum_A22);
    EXPECT_EQ(got.avg_diag_A22, want.avg_diag_A22);
    EXPECT_EQ(got.avg_offd_A22, want.avg_offd_A22);
    EXPECT_EQ(got.avg_diag_G, want.avg_diag_G);
    EXPECT_EQ(got.avg_offd_G, want.avg_offd_G);
}

std::string bytes_of_file(const std::string& name) { return testing::read_text_file(name); }

// Little-endian bytes of the items.
struct byte_builder {
    std::string bytes;
    byte_builder& text(std::string_view t) {
        bytes += t;
        return *this;
    }
    template <class T>
    byte_builder& value(T x) {
        char b[sizeof(T)];
        std::memcpy(b, &x, sizeof(T));
        bytes.append(b, sizeof(T));
        return *this;
    }
    // A framed record around what the inner builder holds.
    byte_builder& record(const byte_builder& inner) {
        // The payload is framed by its byte count as a 4-byte integer before and after it, as in
        // unformatted sequential records.
        const auto n = static_cast<std::int32_t>(inner.bytes.size());
        return value(n).text(inner.bytes).value(n);
    }
};

class ApyGiFiles : public ::testing::Test {
protected:
    testing::scoped_work_dir dir;
};

TEST_F(ApyGiFiles, GoldenBytesOfBothVersions) {
    const apy a = structure(2, 1);
    const double tau = 1.5;
    const std::array<double, 6> scale = {10.5, 9.25, 1.125, 0.5, 1.0625, -0.25};
    byte_builder v2;
    // Version 2 is a plain stream: the 6-byte tag, then nCore and nYoung as int32, then tau, then
    // 6-character labels each followed by its doubles. Gpy is column by column, and Gpp is lower
    // triangle only, in the order (1,1), (2,1), (2,2).
    v2.text("APYGI2").value(std::int32_t{2}).value(std::int32_t{1}).value(tau).text("Gpy   ");
    v2.value(a.Gpy(1, 1)).value(a.Gpy(2, 1)).text("Gpp   ").value(a.Gpp(1, 1)).value(a.Gpp(2, 1)).value(a.Gpp(2, 2));
    v2.text("Gyy   ").value(a.Gyy(1)).text("Scale ");
    for (const double s : scale) v2.value(s);
    testing::capture_stdout([&] { writeApyGBlocks(a, "v2", true, text_format, tau, 2); });
    // The v2 size works out to 22 + (6+16) + (6+24) + (6+8) + (6+48) = 142 bytes.
    EXPECT_EQ(bytes_of_file("v2").size(), 142u);
    EXPECT_EQ(bytes_of_file("v2"), v2.bytes);

    byte_builder v1, counts, column, col1, col2, gyy, scales;
    counts.value(std::int32_t{2}).value(std::int32_t{1}).value(tau);
    column.value(a.Gpy(1, 1)).value(a.Gpy(2, 1));
    col1.value(a.Gpp(1, 1)).value(a.Gpp(2, 1));
    col2.value(a.Gpp(2, 2));
    gyy.value(a.Gyy(1));
    for (const double s : scale) scales.value(s);
    const auto label = [](std::string_view t) { return byte_builder{}.text(t); };
    v1.record(label("APYGI ")).record(counts).record(label("Gpy   ")).record(column).record(label("Gpp   "));
    // Version 1 frames every item as a record and gives each Gpp column its own record of its
    // lower part. The framing adds 8 bytes per record, for 230 bytes in all.
    v1.record(col1).record(col2).record(label("Gyy   ")).record(gyy).record(label("Scale ")).record(scales);
    // An unset version, 1, and 3 all write the v1 bytes and the same message.
    for (const std::optional<std::int32_t> version : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{1},
                                                      std::optional<std::int32_t>{3}}) {
        EXPECT_EQ(testing::capture_stdout([&] { writeApyGBlocks(a, "v1", true, text_format, tau, version); }),
                  " Saved as binary unformatted (v1)\n");
        EXPECT_EQ(bytes_of_file("v1").size(), 230u);
        EXPECT_EQ(bytes_of_file("v1"), v1.bytes);
    }
    // A longer file of the same name is replaced, not overwritten in part.
    testing::write_text_file("v2", std::string(500, 'x'));
    testing::capture_stdout([&] { writeApyGBlocks(a, "v2", true, text_format, tau, 2); });
    EXPECT_EQ(bytes_of_file("v2"), v2.bytes);
}

TEST_F(ApyGiFiles, TextForm) {
    const apy a = structure(2, 1);
    EXPECT_EQ(testing::capture_stdout([&] { writeApyGblocks_v1(a, "t", false, text_format, 1.0); }),
              " Saved as text format (v1)\n");
    // Each Gpp column has its own line holding only its lower part: -1.5 and -1.25 for column 1,
    // then -.75 for column 2. The -1.0 at (1,2) is not written.
    EXPECT_EQ(bytes_of_file("t"),
              "APYGI \n"
              "           2           1   1.0000000000000000     \n"
              "Gpy   \n"
              " .500000000000 .375000000000\n"
              "Gpp   \n"
              " -1.500000000000 -1.250000000000\n"
              " -.750000000000\n"
              "Gyy   \n"
              " 2.000000000000\n"
              "Scale \n"
              " 10.500000000000 9.250000000000 1.125000000000 .500000000000 1.062500000000 -.250000000000\n");
}

TEST_F(ApyGiFiles, EveryFormRoundTrips) {
    struct form {
        std::int32_t version;
        bool binary;
    };
    // The shape (2,0) checks a file with no young animals, and (1,1) the smallest file with both
    // groups.
    for (const auto& [nCore, nYoung] : std::vector<std::pair<int, int>>{{3, 4}, {2, 0}, {1, 1}})
        for (const form f : {form{1, true}, form{1, false}, form{2, true}}) {
            const apy a = structure(nCore, nYoung);
            testing::capture_stdout([&] { writeApyGBlocks(a, "g", f.binary, text_format, 1.0, f.version); });
            apy b = empty_like(a);
            b.Gpp(1, 1) = 0.0;
            // Gpp(1,2) lies in the strict upper triangle. The 77 checked after the read shows the
            // reader does not write there.
            if (nCore > 1) b.Gpp(1, 2) = 77.0;  // the strict upper triangle keeps what it held
            const std::string out = testing::capture_stdout(
                [&] { readApyGBlocks(b, "g", f.binary, 1.0, f.binary ? std::nullopt : std::optional(1)); });
            expect_same_blocks(b, a);
            if (nCore > 1) {
                EXPECT_EQ(b.Gpp(1, 2), 77.0);
            }
            EXPECT_EQ(out, " ApyGi file version = " + std::to_string(f.version) + "\n")
                << nCore << " " << nYoung << " " << f.version << f.binary;

            apy c = empty_like(a, false);  // Gpy skipped and left unallocated
            // With the final argument false, the reader skips Gpy, leaves it unallocated, and
            // prints an extra line saying so.
            EXPECT_EQ(testing::capture_stdout([&] { readApyGBlocks(c, "g", f.binary, 1.0, f.version, false); }),
                      " ApyGi file version = " + std::to_string(f.version) + "\n Gpy will not be loaded in memory.\n");
            expect_same_blocks(c, a, false);
            EXPECT_FALSE(c.Gpy.allocated());
        }
}

TEST_F(ApyGiFiles, VersionTwoReadsAsAStreamWhateverTheFlag) {
    const apy a = structure(2, 2);
    testing::capture_stdout([&] { writeApyGBlocks(a, "g", true, text_format, 1.0, 2); });
    apy b = empty_like(a);
    // A v2 file is read as a stream even though the binary flag is false.
    testing::capture_stdout([&] { readApyGBlocks(b, "g", false, 1.0); });
    expect_same_blocks(b, a);
    // Asking for v2 as text stops before any file is created.
    EXPECT_EQ(testing::expect_stop([&] { writeApyGBlocks(a, "h", false, text_format, 1.0, 2); }),
              " ApyGi v2 should be in binary; no text.\n");
    EXPECT_FALSE(std::filesystem::exists("h"));
    testing::capture_stdout([&] { writeApyGBlocks(a, "g1", true, text_format, 1.0, 3); });  // written as version 1
    apy c = empty_like(a);
    // The file holds v1 bytes, yet the printed version is the 3 passed in.
    EXPECT_EQ(testing::capture_stdout([&] { readApyGBlocks(c, "g1", true, 1.0, 3); }), " ApyGi file version = 3\n");
    expect_same_blocks(c, a);
}

TEST_F(ApyGiFiles, Detection) {
    const apy a = structure(2, 1);
    testing::capture_stdout([&] {
        writeApyGBlocks(a, "v1", true, text_format, 1.0);
        writeApyGBlocks(a, "v2", true, text_format, 1.0, 2);
        writeApyGBlocks(a, "text", false, text_format, 1.0);
    });
    testing::write_text_file("short", "APY");
    // The explicit length of 14 keeps the embedded zero bytes. This record has the 6-byte framing
    // but a different tag.
    testing::write_text_file("other", std::string("\x06\x00\x00\x00XPYGI \x06\x00\x00\x00", 14));
    // The framing claims 5 bytes around a 6-byte tag, so the record does not line up and detection
    // gives 0.
    testing::write_text_file("tiny_record", std::string("\x05\x00\x00\x00" "APYGI \x05\x00\x00\x00", 14));
    struct row {
        std::string file;
        std::int32_t version;
    };
    // Every case that is not a recognised v1 or v2 file, including text, a short file and a file
    // that does not exist, detects as 0.
    for (const row& r : std::vector<row>{{"v1", 1}, {"v2", 2}, {"text", 0}, {"short", 0}, {"other", 0},
                                         {"tiny_record", 0}, {"missing", 0}})
        EXPECT_EQ(detectApyGiVersion(r.file), r.version) << r.file;
    apy b = empty_like(a);
    EXPECT_EQ(testing::expect_stop([&] { readApyGBlocks(b, "text", false, 1.0); }),
              "ERROR: readApyGBlocks() invalid file format.\n");
}

TEST_F(ApyGiFiles, NothingIsReadFromAFileThatDoesNotFit) {
    const apy a = structure(2, 2);
    testing::capture_stdout([&] {
        writeApyGBlocks(a, "v1", true, text_format, 1.0);
        writeApyGBlocks(a, "v2", true, text_format, 1.0, 2);
    });
    // One core animal more in the file than in the structure (v2: offset 6;
    // v1: the counts record after the 14 bytes of the tag record).
    for (const auto& [file, offset] : std::vector<std::pair<std::string, std::size_t>>{{"v2", 6}, {"v1", 18}}) {
        std::string bytes = bytes_of_file(file);
        bytes[offset] = 3;
        testing::write_text_file("damaged", bytes);
        apy b = empty_like(a);
        b.Gyy(1) = 42.0;
        const std::string routine = file == "v1" ? "readApyGblocks_v1" : "readApyGblocks_v2";
        EXPECT_NE(testing::expect_stop([&] { readApyGBlocks(b, "damaged", true, 1.0); })
                      .find(" ERROR: " + routine + "() file content incompatible with XrefID\n"),
                  std::string::npos);
        // The 42 and the zero Gpp show that the stop came before any block value was stored.
        EXPECT_EQ(b.Gyy(1), 42.0);
        EXPECT_EQ(b.Gpp(1, 1), 0.0);
    }
    struct row {
        apy structure;
        std::string message;
    };
    std::vector<row> rows;
    rows.push_back({empty_like(a), ""});
    // This row releases Gpp. The next leaves Gpy unallocated while the default read still loads
    // it, and the third gives Gpy the shape 2x3 instead of 2x2.
    rows.back().structure.Gpp.release();
    rows.back().message = "Gpp,Gpy,Gyy not allocated";
    rows.push_back({empty_like(a, false), "Gpp,Gpy,Gyy not allocated"});
    rows.push_back({empty_like(a), "Gpp,Gpy,Gyy allocated size mismatch"});
    rows.back().structure.Gpy.allocate({2, 3}, 0.0);
    for (row& r : rows)
        for (const std::string version : {"1", "2"}) {
            EXPECT_NE(testing::expect_stop([&] { readApyGBlocks(r.structure, "v" + version, true, 1.0); })
                          .find(" ERROR: readApyGblocks_v" + version + "() " + r.message + "\n"),
                      std::string::npos)
                << r.message;
        }
    apy unallocated = structure(2, 2);
    unallocated.Gpy.release();
    // The save line is printed before the allocation check stops the write.
    EXPECT_EQ(testing::expect_stop([&] { writeApyGblocks_v1(unallocated, "w", true, text_format, 1.0); }),
              " Saved as binary unformatted (v1)\n"
              "ERROR: writeApyGblocks_v1() Gpp,Gpy,Gyy not allocated or size mismatch\n");
    EXPECT_NE(testing::expect_stop([&] { readApyGBlocks(unallocated, "none", true, 1.0, 1); })
                  .find(" ERROR: readApyGblocks_v1() file not found.\n"),
              std::string::npos);
    EXPECT_NE(testing::expect_stop([&] { readApyGBlocks(unallocated, "none", true, 1.0, 2); })
                  .find(" ERROR: readApyGblocks_v2() fild not found.\n"),
              std::string::npos);
}

TEST_F(ApyGiFiles, TheScaleSetIsOptionalButNotPartial) {
    const apy a = structure(2, 1);
    testing::capture_stdout([&] { writeApyGBlocks(a, "v1", true, text_format, 1.0); });
    const std::string bytes = bytes_of_file("v1");
    // The 230-byte v1 file is cut to 160 bytes, dropping the Scale label record (14 bytes) and the
    // scale record (56 bytes).
    testing::write_text_file("no_scale", bytes.substr(0, 230 - 14 - 56));
    apy b = empty_like(a);
    b.sum_G = -3.0;
    testing::capture_stdout([&] { readApyGBlocks(b, "no_scale", true, 1.0); });
    EXPECT_EQ(b.Gyy(1), a.Gyy(1));
    // Without a Scale section the blocks still load, and sum_G keeps its earlier -3.
    EXPECT_EQ(b.sum_G, -3.0);
    byte_builder few;
    few.value(std::int32_t{40}).text(std::string(40, '\0')).value(std::int32_t{40});
    // The Scale label is kept, but its record holds 40 bytes, five doubles instead of six, and
    // that read stops.
    testing::write_text_file("short_scale", bytes.substr(0, 230 - 56) + few.bytes);
    EXPECT_NE(testing::expect_stop([&] { readApyGBlocks(b, "short_scale", true, 1.0); })
                  .find(" ERROR: readApyGblocks_v1() invalid file content\n"),
              std::string::npos);
}

TEST_F(ApyGiFiles, TheTauNote) {
    const apy a = structure(1, 1);
    testing::capture_stdout([&] {
        writeApyGBlocks(a, "half", true, text_format, 0.5, 2);
        writeApyGBlocks(a, "one", true, text_format, 1.0, 2);
    });
    apy b = empty_like(a);
    // The file was saved with tau 0.5 and is read with 2.0, so the note gives 0.5*2.0 = 1.0 as the
    // final tau.
    EXPECT_EQ(testing::capture_stdout([&] { readApyGBlocks(b, "half", true, 2.0); }),
              " ApyGi file version = 2\n"
              "\n"
              " * NOTE: Tau was already applied to the Apy G-inverse on saving this file: (tau=  0.5000)\n"
              " *       but tau is also specified in the current parameter file: (tau=  2.0000)\n"
              " *       so the final tau should be   1.0000.\n");
    EXPECT_EQ(b.Gyy(1), a.Gyy(1));  // not scaled
    // With tau 1.0 given, only the first line of the note is printed.
    EXPECT_EQ(testing::capture_stdout([&] { readApyGBlocks(b, "half", true, 1.0); }),
              " ApyGi file version = 2\n"
              "\n"
              " * NOTE: Tau was already applied to the Apy G-inverse on saving this file: (tau=  0.5000)\n");
    // A file saved with tau 1.0 gives no note at all.
    EXPECT_EQ(testing::capture_stdout([&] { readApyGBlocks(b, "one", true, 2.0); }), " ApyGi file version = 2\n");
}

}  // namespace
}  // namespace tallix::apysub

// Binary matrix files: the kinds told apart (a table of files, open or
// not), sizes, the header-and-matrix file round trip and its refusals, and
// the triplet reader with its statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/units.h"
#include "hinverse/hinv_matrix_files.h"
#include "support/testing.h"

namespace tallix::hinverse {
namespace {

using testing::scoped_work_dir;

class HinvMatrixFiles : public ::testing::Test {
protected:
    // Each test works in its own scoped directory for the files it creates.
    scoped_work_dir dir_;
};

// Opens a new unformatted unit that replaces any existing file. Access is sequential by default;
// the APYGI2 file below asks for stream access.
int create(const std::string& name, file_access access = file_access::sequential) {
    return open_new_unit({name, file_form::unformatted, access, file_status::replace});
}

// Raw bytes of a string, so a tag can be written as a record of its own.
const_bytes text(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Each triplet is one record: an int32 row, an int32 column and a double value, 16 bytes of data
// in all.
void write_triplets(const std::string& name, std::initializer_list<std::tuple<std::int32_t, std::int32_t, double>> t) {
    const int u = create(name);
    for (const auto& [i, j, v] : t) write_record(u, {as_bytes_of(i), as_bytes_of(j), as_bytes_of(v)});
    close_unit(u);
}

TEST_F(HinvMatrixFiles, KindsOfFiles) {
    const dense::matrix<double> M = dense::matrix<double>::from_rows({{1, 2}, {3, 4}});
    std::int32_t status = -1;
    write_newdense_file("newdense.bin", M.ref(), status);
    // A triplet file whose largest index is 3 is expected to report kind "dense" and size 3×3.
    write_triplets("upper.bin", {{1, 1, 1.0}, {1, 3, 2.0}, {3, 3, 5.0}});
    int u = create("apygi.bin");
    // The tag is a record of its own, followed by a separate data record.
    write_record(u, {text("APYGI ")});
    write_record(u, {as_bytes_of(std::array<std::int32_t, 3>{1, 2, 3})});
    close_unit(u);
    u = create("a22ic.bin");
    write_record(u, {text("A22ISP")});
    write_record(u, {as_bytes_of(1.0)});
    close_unit(u);
    // The tag "A22IS2" is expected to be reported as unknown, unlike "A22ISP".
    u = create("a22is2.bin");
    write_record(u, {text("A22IS2")});
    write_record(u, {as_bytes_of(1.0)});
    close_unit(u);
    // A stream file has no record framing: the tag is followed directly by 48 bytes of zeros.
    u = create("apygi2.bin", file_access::stream);
    stream_write(u, text("APYGI2"));
    stream_write(u, as_bytes_of(std::array<std::int32_t, 12>{}));
    close_unit(u);
    std::ofstream("empty.bin").flush();
    std::ofstream("text.txt") << "1 2 3.0\n";
    struct kind_case {
        const char* file;
        const char* kind;
        std::int32_t rows, columns;
    };
    for (const kind_case& k : {kind_case{"newdense.bin", "newdense    ", 2, 2}, kind_case{"upper.bin", "dense       ", 3, 3},
                               kind_case{"apygi.bin", "blockapygi  ", 0, 0}, kind_case{"a22ic.bin", "a22invc     ", 0, 0},
                               kind_case{"a22is2.bin", "unknown     ", 0, 0}, kind_case{"apygi2.bin", "blockapygi2 ", 0, 0},
                               kind_case{"empty.bin", "unknown     ", 0, 0}, kind_case{"none.bin", "nonexistent ", 0, 0}}) {
        // Kind names are padded to 12 characters. Only the newdense and triplet files report a
        // size, and every file, missing ones included, leaves status 0.
        EXPECT_EQ(hinv_matrix_file_kind(k.file), k.kind) << k.file;
        std::int32_t rows = -1, columns = -1;
        hinv_matrix_file_size(k.file, rows, columns, status);
        EXPECT_EQ(rows, k.rows) << k.file;
        EXPECT_EQ(columns, k.columns) << k.file;
        EXPECT_EQ(status, 0);
    }
    // Files open on a unit: a text file stays "unknown"; a stream file the
    // caller holds is probed through a handle of its own and rewound.
    const int t = open_new_unit({"text.txt", file_form::formatted});
    EXPECT_EQ(hinv_matrix_file_kind("text.txt"), "unknown     ");
    EXPECT_TRUE(unit_opened(t));
    const int held = open_new_unit({"apygi2.bin", file_form::unformatted, file_access::stream, file_status::old});
    std::array<std::byte, 4> skip{};
    // Reading four bytes moves the held unit off the start of the file.
    stream_read(held, skip);
    EXPECT_EQ(hinv_matrix_file_kind("apygi2.bin"), "blockapygi2 ");
    // After the probe, the caller's unit is back at position 1, the start of the file.
    EXPECT_EQ(inquire_unit(held).position, 1);
    close_unit(t);
    close_unit(held);
}

TEST_F(HinvMatrixFiles, HeaderAndMatrixRoundTrip) {
    const dense::matrix<double> M = dense::matrix<double>::from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5}});
    newdense_header h;
    h.tag = "GINV";
    h.reals = {0.5, 1, 2, 3, 4};
    h.integers = {9, 8, 7, 6, 5};
    std::int32_t status = -1;
    write_newdense_file("m.bin", M.ref(), status, h);
    ASSERT_EQ(status, 0);
    // Each record is framed by 8 bytes of markers: a 74-byte header record, and 72 bytes for the
    // nine doubles.
    EXPECT_EQ(std::filesystem::file_size("m.bin"), 8u + 74u + 8u + 72u);
    std::string tag;
    double first = 0.0;
    std::int32_t rows = 0, columns = 0;
    // The size call can also return the tag and the header's first real.
    hinv_matrix_file_size("m.bin", rows, columns, status, &tag, &first);
    // The tag comes back padded to ten characters.
    EXPECT_EQ(tag, "GINV      ");
    EXPECT_EQ(first, 0.5);
    dense::matrix<double> back(3, 3);
    newdense_header read_header;
    read_newdense_file("m.bin", back.ref(), status, &read_header);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(std::vector<double>(back.values().begin(), back.values().end()),
              std::vector<double>(M.values().begin(), M.values().end()));
    EXPECT_EQ(read_header.tag, "GINV      ");
    EXPECT_EQ(read_header.reals, h.reals);
    EXPECT_EQ(read_header.integers, h.integers);

    dense::matrix<double> small(2, 2);
    read_newdense_file("m.bin", small.ref(), status);
    // A 2×2 target for a 3×3 file gives status 3.
    EXPECT_EQ(status, 3);
    read_newdense_file("none.bin", small.ref(), status);
    EXPECT_EQ(status, 1);
    // Cutting the matrix record to 40 of its 72 bytes gives status 4; cutting into the header
    // record, at 50 bytes, gives status 2.
    std::filesystem::resize_file("m.bin", 8u + 74u + 8u + 40u);
    read_newdense_file("m.bin", back.ref(), status);
    EXPECT_EQ(status, 4);
    std::filesystem::resize_file("m.bin", 50u);
    read_newdense_file("m.bin", back.ref(), status);
    EXPECT_EQ(status, 2);
    // A matrix that is not square leaves the file as it was.
    const auto size = std::filesystem::file_size("m.bin");
    // A non-square matrix is refused with status 3 before the file is touched.
    write_newdense_file("m.bin", dense::matrix<double>(2, 3).ref(), status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(std::filesystem::file_size("m.bin"), size);
    // While the file is open on another unit, the write is refused with status 1.
    const int held = open_new_unit({"m.bin", file_form::unformatted});
    write_newdense_file("m.bin", M.ref(), status);
    EXPECT_EQ(status, 1);
    close_unit(held);
}

TEST_F(HinvMatrixFiles, TripletReader) {
    // The last record repeats (1, 3), so its value 4.0 replaces the earlier 2.0.
    write_triplets("t.bin", {{1, 1, 1.0}, {1, 3, 2.0}, {3, 3, 5.0}, {1, 3, 4.0}});
    dense::matrix<double> M(3, 3, -1.0);
    std::int32_t status = -1;
    // With true, each entry is mirrored to its transpose, so (3, 1) also gets 4.0. Entries without
    // a record keep the -1 prefill.
    read_triplet_file_dense("t.bin", true, M.ref(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(M(0, 2), 4.0);
    EXPECT_EQ(M(2, 0), 4.0);
    EXPECT_EQ(M(1, 1), -1.0);
    dense::matrix<double> N(2, 2, -1.0);
    // Row index 3 is outside a 2×2 matrix, so status 2 is returned, but the records before it are
    // stored.
    read_triplet_file_dense("t.bin", false, N.ref(), status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(N(0, 0), 1.0) << "the records before the outside index are stored";
    // 24 bytes is one 16-byte record plus its 8 bytes of markers; the 10 bytes after it leave the
    // second record cut, so status 5 is returned.
    std::filesystem::resize_file("t.bin", 24u + 10u);
    read_triplet_file_dense("t.bin", false, M.ref(), status);
    EXPECT_EQ(status, 5);
    read_triplet_file_dense("none.bin", false, M.ref(), status);
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace tallix::hinverse

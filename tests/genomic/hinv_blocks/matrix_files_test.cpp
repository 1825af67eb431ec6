// The genomic matrix files: byte layouts of the forms, round trips through
// read_grm_file over the switch combinations of the option reader, the
// probe of a file's form, the element readers and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "hinv_fixtures.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using hinv_testing::densem_of;
using hinv_testing::hex_bytes;
using testing::expect_stop;
using testing::read_text_file;
using testing::write_text_file;

// The last line a stopping call printed.
std::string last_line(const std::string& out) {
    // Drops one trailing newline, then keeps the text after the last newline; "a\nb\n" gives "b",
    // and text with no newline comes back whole.
    std::string text = out;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Values that text forms hold exactly.
const sparsem::densem files_M = densem_of({{1.25, -0.5, 0.0}, {-0.5, 2.0, 0.125}, {0.0, 0.125, 3.5}});

// Every test writes into a scoped work directory, so bare file names such as "a.bin" do not clash
// between tests.
class MatrixFiles : public ::testing::Test {
protected:
    void SetUp() override {
        reset_genomic_module_state();
        hinv_testing::set_genotyped(9, {7, 3, 5});
    }
    // Puts back the large subrecord limit after LongRecordsSplitIntoSubrecords lowers it to 80, so
    // later tests write whole records.
    void TearDown() override { set_subrecord_limit(2147483639); }

    testing::scoped_work_dir dir_;
};

// ---- Byte layouts ------------------------------------------------------------

TEST_F(MatrixFiles, FullStorageHeaderForms) {
    const sparsem::densem one = densem_of({{2.0}});
    // The 98-byte record file and the 82-byte stream of order 1, value 2.0.
    std::string header = "474d4154524958202020" "01000000";  // "GMATRIX   ", n = 1
    // Five extra reals of 8 bytes make 40 bytes.
    for (int k = 0; k < 5; ++k) header += "000000000000f03f";     // extra reals 1.0
    // Forty hex zeros are 20 bytes, and with the 10-byte tag, the 4-byte order and the 40 bytes of
    // reals the header comes to 74 bytes.
    header += std::string(40, '0');                                // extra integers 0
    testing::capture_stdout([&] { printGmA22_densem_newfmt(one, "a.bin", {.mode = "full", .binary = true, .tag = "GMATRIX"}); });
    // The record form wraps the 74-byte header and the 8-byte value in four-byte markers: 4+74+4 +
    // 4+8+4 = 98 bytes.
    EXPECT_EQ(read_text_file("a.bin"), hex_bytes("4a000000" + header + "4a000000 08000000 0000000000000040 08000000"));
    // The stream form drops the markers: 74 + 8 = 82 bytes.
    genomic_opts().save_stream = true;
    testing::capture_stdout([&] { printGmA22_densem_newfmt(one, "b.bin", {.mode = "full", .binary = true, .tag = "GMATRIX"}); });
    EXPECT_EQ(read_text_file("b.bin"), hex_bytes(header + "0000000000000040"));

    // The T factor: a 78-byte header with rows and columns, then its values.
    const std::vector<double> t = {1, 2, 3, 4, 5, 6};
    testing::capture_stdout([&] {
        printT_densem({t.data(), 2, 3}, "t.bin", {.mode = "full", .binary = true, .tag = "TMATRIX", .extra_r = std::vector<double>{0.5}});
    });
    const std::string c = read_text_file("t.bin");
    // 78 bytes of header and 48 bytes for six doubles, each wrapped in two four-byte markers.
    ASSERT_EQ(c.size(), 4u + 78 + 4 + 4 + 48 + 4);
    EXPECT_EQ(c.substr(0, 4), hex_bytes("4e000000"));
    // After the leading marker come the ten-character tag and the two counts, 18 bytes in all.
    EXPECT_EQ(c.substr(4, 18), hex_bytes("544d41545249582020200200000003000000"));
    EXPECT_EQ(c.substr(22, 8), hex_bytes("000000000000e03f"));  // the caller's first extra real
}

// In the internal binary forms each element is its own record, so the file size is records *
// (payload + 8 marker bytes).
TEST_F(MatrixFiles, ElementRecordSizes) {
    const sparsem::densem two = densem_of({{1.0, 2.0}, {2.0, 3.0}});
    // Two genotyped animals give order 2, whose upper triangle with its diagonal holds three
    // elements.
    hinv_testing::set_genotyped(9, {7, 3});
    struct record_case {
        const char* name;
        matrix_file_form form;
        bool old_writer;
        std::size_t records, bytes;
    };
    // Original identifiers take the payload from 16 to 58 bytes, 50 of them for the two
    // identifiers. The old writer gives four 24-byte records instead of three.
    const record_case cases[] = {
        {"e.bin", {.mode = "internal", .binary = true}, false, 3, 16},
        {"i.bin", {.mode = "internal", .binary = true, .orig_ids = true}, false, 3, 58},
        {"j.bin", {.mode = "internal", .binary = true}, true, 4, 24},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::capture_stdout([&] {
            if (c.old_writer) printGmA22_densem(two, c.name, c.form);
            else printGmA22_densem_newfmt(two, c.name, c.form);
        });
        const std::string bytes = read_text_file(c.name);
        ASSERT_EQ(bytes.size(), c.records * (c.bytes + 8));
        for (std::size_t r = 0; r < c.records; ++r) {
            std::string length(4, '\0');
            // Only the lowest byte is set, which matches a little-endian four-byte length for
            // payloads under 256 bytes.
            length[0] = static_cast<char>(c.bytes);
            EXPECT_EQ(bytes.substr(r * (c.bytes + 8), 4), length);
        }
    }
    // The first element of form I: the two identifiers at full width.
    EXPECT_EQ(read_text_file("i.bin").substr(4, 50), "A7" + std::string(23, ' ') + "A7" + std::string(23, ' '));
}

TEST_F(MatrixFiles, LongRecordsSplitIntoSubrecords) {
    // With an 80-byte limit the 128 bytes of a 4x4 matrix of doubles no longer fit in one record.
    set_subrecord_limit(80);
    const sparsem::densem M4 =
        densem_of({{1, 2, 3, 4}, {2, 5, 6, 7}, {3, 6, 8, 9}, {4, 7, 9, 10}});
    testing::capture_stdout([&] { printGmA22_densem_newfmt(M4, "a.bin", {.mode = "full", .binary = true}); });
    const std::string bytes = read_text_file("a.bin");
    // The header record (74 bytes) whole; the values (128 bytes) as
    // subrecords of 80 and 48 bytes.
    ASSERT_EQ(bytes.size(), 82u + 4 + 80 + 4 + 4 + 48 + 4);
    EXPECT_EQ(bytes.substr(82, 4), hex_bytes("b0ffffff"));         // -80: another follows
    EXPECT_EQ(bytes.substr(82 + 84, 4), hex_bytes("50000000"));    // 80
    EXPECT_EQ(bytes.substr(82 + 88, 4), hex_bytes("30000000"));    // 48
    EXPECT_EQ(bytes.substr(82 + 140, 4), hex_bytes("d0ffffff"));   // -48: one precedes
    sparsem::densem back;
    // The sequential reader joins the subrecords back together, so the values come back exactly.
    testing::capture_stdout([&] { read_grm_dense_full_seq(back, "a.bin", 4, "DUMMY"); });
    EXPECT_EQ(back.a, M4.a);
}

// Writes a file of order 3 and then one of order 1 under the same name.
TEST_F(MatrixFiles, StreamRewriteTruncates) {
    genomic_opts().save_stream = true;
    testing::capture_stdout([&] {
        printGmA22_densem_newfmt(files_M, "b.bin", {.mode = "full", .binary = true});
        printGmA22_densem_newfmt(densem_of({{1.0}}), "b.bin", {.mode = "full", .binary = true});
    });
    // 82 bytes is the stream file of order 1 alone, so nothing from the longer first file is left
    // behind.
    EXPECT_EQ(std::filesystem::file_size("b.bin"), 82u);
}

TEST_F(MatrixFiles, TextLines) {
    testing::capture_stdout([&] {
        printGmA22_densem_newfmt(files_M, "f.txt", {.mode = "internal"});
        printGmA22_densem_newfmt(files_M, "g.txt", {.mode = "internal", .renumbered_ids = true});
        printGmA22_densem(files_M, "k.txt", {.mode = "internal"});
    });
    const std::string f = read_text_file("f.txt");
    // Indices are written with twelve decimals and without a leading zero before the point.
    EXPECT_EQ(f.substr(0, f.find('\n', f.find('\n') + 1) + 1), "1 1 1.250000000000\n1 2 -.500000000000\n");
    // Pedigree codes 7, 3, 5: pairs whose row code is the larger left out.
    EXPECT_EQ(read_text_file("g.txt"),
              "7 7 1.250000000000\n3 7 -.500000000000\n5 7 .000000000000\n3 3 2.000000000000\n"
              "3 5 .125000000000\n5 5 3.500000000000\n");
    const std::string k = read_text_file("k.txt");
    // The old writer uses fixed-width columns: both indices, then both pedigree codes, then the
    // value.
    EXPECT_EQ(k.substr(0, k.find('\n') + 1), "         1         1         7         7      1.250000000000\n");
}

// ---- Round trips through read_grm_file -----------------------------------------

TEST_F(MatrixFiles, RoundTripOverTheSwitchCombinations) {
    struct switches {
        const char* name;
        bool new_format, binary, stream;
        const char* mode;
    };
    // Each case sets the writing switches, writes files_M the way the set-up does, then reads it
    // back through read_grm_file with the same switches, so the reader must choose the matching
    // form.
    const switches cases[] = {
        {"full binary", true, true, false, "full"},
        {"full binary stream", true, true, true, "full"},
        {"binary internal", true, true, false, "internal"},
        {"text internal", true, false, false, "internal"},
        {"old binary", false, true, false, "internal"},
        {"old text", false, false, false, "internal"},
    };
    for (const switches& c : cases) {
        SCOPED_TRACE(c.name);
        genomic_options& opts = genomic_opts();
        opts.new_format = c.new_format;
        opts.binaries_files = c.binary;
        opts.save_stream = c.stream;
        opts.G.name = std::string("G_") + c.name;
        // The set-up's rule for saving a matrix of a record.
        testing::capture_stdout([&] {
            if (opts.new_format)
                printGmA22_densem_newfmt(files_M, opts.G.name, {.mode = c.mode, .binary = opts.binaries_files, .tag = opts.G.tag});
            else
                printGmA22_densem(files_M, opts.G.name, {.mode = "internal", .binary = opts.binaries_files});
        });
        sparsem::densem back;
        testing::capture_stdout([&] { read_grm_file(back, opts.G, 3); });
        EXPECT_EQ(back.n, 3);
        // Exact equality holds because files_M holds only values that text forms keep exactly.
        EXPECT_EQ(back.a, files_M.a);
    }
}

TEST_F(MatrixFiles, OriginalIdentifiersBothTextForms) {
    testing::capture_stdout([&] {
        printGmA22_densem_newfmt(files_M, "h.txt", {.mode = "internal", .orig_ids = true});
        printGmA22_densem(files_M, "l.txt", {.mode = "internal", .orig_ids = true});
    });
    EXPECT_EQ(read_text_file("h.txt").substr(0, 14), "A7 A7 1.250000");
    // The new writer separates identifiers with one blank, while the old writer pads each
    // identifier to 25 characters.
    EXPECT_EQ(read_text_file("l.txt").substr(0, 66),
              "A7" + std::string(23, ' ') + " A7" + std::string(23, ' ') + " 1.250000000\n" + "A3");
    genomic_options& opts = genomic_opts();
    // With read_orig_inverse set, read_grm_file reads the file named by Gi.orig_name, and all
    // three forms must give back files_M.
    opts.read_orig_inverse = true;
    opts.binaries_files = false;
    for (const char* name : {"h.txt", "l.txt"}) {
        SCOPED_TRACE(name);
        opts.Gi.orig_name = name;
        sparsem::densem back;
        testing::capture_stdout([&] { read_grm_file(back, opts.Gi, 3); });
        EXPECT_EQ(back.a, files_M.a);
    }
    // The binary form with identifiers.
    opts.binaries_files = opts.readOrigId = true;
    opts.Gi.orig_name = "i.bin";
    testing::capture_stdout([&] { printGmA22_densem_newfmt(files_M, "i.bin", {.mode = "internal", .binary = true, .orig_ids = true}); });
    sparsem::densem back;
    testing::capture_stdout([&] { read_grm_file(back, opts.Gi, 3); });
    EXPECT_EQ(back.a, files_M.a);
}

// ---- The probe of read_grm_file ----------------------------------------------

TEST_F(MatrixFiles, ProbeOfTheFileForm) {
    genomic_options& opts = genomic_opts();
    const std::vector<double> t = {1, 2, 3, 4, 5, 6};
    testing::capture_stdout([&] {
        printGmA22_densem_newfmt(files_M, "a.bin", {.mode = "full", .binary = true, .tag = "GMATRIX"});
        printGmA22_densem_newfmt(densem_of({{1.0}}), "e_short.bin", {.mode = "internal", .binary = true});
        printGmA22_densem_newfmt(files_M, "e_long.bin", {.mode = "internal", .binary = true});
        printGmA22_densem(files_M, "j.bin", {.mode = "internal", .binary = true});
        printT_densem({t.data(), 2, 3}, "c.bin", {.mode = "full", .binary = true, .tag = "TMATRIX"});
    });
    write_text_file("text.txt", "1 1 1.0\n");
    // A header of order 3 before values cut short: refused before the values
    // are allocated for.
    write_text_file("cut.bin", read_text_file("a.bin").substr(0, 82 + 4 + 16));
    struct probe_case {
        const char* file;
        std::int32_t nGen;
        bool new_format;
        const char* tag;
        const char* line;  // a line of a stop, or empty when it reads
    };
    // A T file is refused even when the expected tag matches its own, a text file is refused when
    // the new format is expected, and a header whose order differs from the genotyped count is
    // refused.
    const probe_case cases[] = {
        {"a.bin", 3, true, "GMATRIX", ""},
        {"e_short.bin", 1, true, "GMATRIX", ""},
        {"e_long.bin", 3, true, "GMATRIX", ""},
        {"j.bin", 3, false, "GMATRIX", ""},
        {"c.bin", 3, true, "TMATRIX", "Wrong file or format"},
        {"text.txt", 3, true, "GMATRIX", "Wrong format file, recreate it with current version"},
        {"cut.bin", 3, true, "GMATRIX", "Wrong file format"},
        {"a.bin", 3, true, "A22MATRIX", " header in the file:GMATRIX   ; expected header:A22MATRIX "},
        {"a.bin", 2, true, "GMATRIX", " size of A22:           3 ; the current genotyped animals           2"},
    };
    for (const probe_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.tag);
        // An nGen of 1 genotypes animal 7 alone, to match the order-1 file.
        hinv_testing::set_genotyped(9, c.nGen == 1 ? std::vector<std::int32_t>{7} : std::vector<std::int32_t>{7, 3, 5});
        opts.new_format = c.new_format;
        opts.G.name = c.file;
        opts.G.tag = c.tag;
        sparsem::densem back;
        // An empty expected line means the file must read; otherwise the stop output must contain
        // that line.
        if (*c.line == '\0') {
            testing::capture_stdout([&] { read_grm_file(back, opts.G, c.nGen); });
            EXPECT_EQ(back.n, c.nGen);
            if (c.nGen == 3) {
                EXPECT_EQ(back.a, files_M.a);
            }
        } else {
            const std::string out = expect_stop([&] { read_grm_file(back, opts.G, c.nGen); });
            EXPECT_NE(out.find(std::string(c.line) + "\n"), std::string::npos) << out;
        }
    }
}

// ---- Element readers -------------------------------------------------------------

TEST_F(MatrixFiles, TextElementReaders) {
    struct text_case {
        const char* lines;
        bool ijlv;
        std::vector<double> values;  // column by column, or empty for a stop
        const char* out;             // the count line, or the last line of a stop
    };
    // Values are checked column by column. Upper-triangle elements are mirrored, duplicates are
    // summed (3,3 gives 1.0 + 0.5 = 1.5), and index 4 is out of range for the three genotyped
    // animals. In the ijlv form only the named position is filled, and its codes 7 and 3 must
    // match the genotyped order at indices 1 and 2; code 5 at index 2 is refused.
    const text_case cases[] = {
        {"1 1 1.0\n1 2 0.5\n2 2 2.0\n1 3 0.25\n", false, {1.0, 0.5, 0.25, 0.5, 2.0, 0, 0.25, 0, 0},
         "           4 elements read from: m.txt\n"},
        {"1 1 1.0\n2 1 0.5\n3 3 1.0\n3 3 0.5\n", false, {1.0, 0.5, 0, 0.5, 0, 0, 0, 0, 1.5},
         "           4 elements read from: m.txt\n"},
        {"1 2 0.5\n2 1 0.5\n", false, {}, "Mixed upper and lower diagonals or full storage in old format"},
        {"1 4 0.5\n", false, {}, " read_grm_ijv: element out of range:           1           4"},
        {"1 1 x\n", false, {}, "Wrong file format"},
        {"", false, {}, " Check file to be in ASCII format delimited with blank with columns: i j val"},
        {"1 2 7 3 0.5\n", true, {0, 0, 0, 0.5, 0, 0, 0, 0, 0}, "           1 elements read from: m.txt\n"},
        {"1 2 7 3 0.5\n2 2 3 3 ****\n", true, {}, "Wrong file format"},
        {"1 2 7 5 0.5\n", true, {}, "or other format"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.lines);
        write_text_file("m.txt", c.lines);
        sparsem::densem back;
        const auto read = [&] {
            if (c.ijlv) read_grm_ijlv(back, "m.txt");
            else read_grm_ijv(back, "m.txt");
        };
        if (c.values.empty()) {
            // On a stop only the last printed line is compared; on success the whole output must
            // be the count line.
            EXPECT_EQ(last_line(expect_stop(read)), c.out);
        } else {
            EXPECT_EQ(testing::capture_stdout(read), c.out);
            EXPECT_EQ(back.a, c.values);
        }
    }
}

TEST_F(MatrixFiles, OriginalIdentifierOfAnAnimalWithoutGenotype) {
    write_text_file("o.txt", "A7 A2 0.5\n");
    sparsem::densem back;
    // A2 exists in the nine-animal pedigree but has no genotype.
    EXPECT_EQ(last_line(expect_stop([&] { read_grm_orig_txt(back, "o.txt"); })),
              " ERROR Orig_idA2                       not genotyped");
    write_text_file("o.txt", "A7 B9 0.5\n");
    // B9 is not in the identifier table at all.
    EXPECT_EQ(last_line(expect_stop([&] { read_grm_orig_txt(back, "o.txt"); })),
              " ERROR Orig_idB9                       not found");
}

TEST_F(MatrixFiles, PackedAndHashedForms) {
    sparsem::dense_symm packed;
    sparsem::convert_densem_dense_symm(packed, files_M);
    sparsem::sparse_hashm hashed;
    sparsem::init_hashm(hashed, 3);
    const std::int32_t code[] = {7, 3, 5};
    // Keys are built from pedigree codes, smaller first, the same way the hashed creator builds
    // them.
    for (std::int32_t i = 1; i <= 3; ++i)
        for (std::int32_t j = i; j <= 3; ++j)
            sparsem::add_hashm(sparsem::get_densem(i, j, files_M), std::min(code[i - 1], code[j - 1]),
                               std::max(code[i - 1], code[j - 1]), hashed);
    testing::capture_stdout([&] {
        EXPECT_EQ(printGmA22_dense_symm(packed, "m.bin", {.mode = "internal", .binary = true}), 0);
        EXPECT_EQ(printGmA22_hashm(hashed, "o.txt", {.mode = "internal"}), 0);
        // With no mode the packed matrix is written as text rows with four decimals.
        EXPECT_EQ(printGmA22_dense_symm(packed, "n.txt", {}), 0);
    });
    const std::string n = read_text_file("n.txt");
    EXPECT_EQ(n.substr(0, n.find('\n') + 1), "      1.2500      -0.5000       0.0000 \n");
    sparsem::dense_symm back;
    testing::capture_stdout([&] { EXPECT_EQ(READGmA22_DENSEM(back, "m.bin", true), 0); });
    EXPECT_EQ(back.a, packed.a);
    sparsem::sparse_hashm back_hash;
    testing::capture_stdout([&] { READGmA22_HASHM(back_hash, "o.txt"); });
    sparsem::densem dense;
    // Going back to dense form maps the codes to genotype order again, so the result must equal
    // files_M.
    convert_hashm_gen_densem(back_hash, dense);
    EXPECT_EQ(dense.a, files_M.a);

    // An entry of an animal without genotype stops before the file opens.
    sparsem::add_hashm(1.0, 2, 7, hashed);
    EXPECT_EQ(last_line(expect_stop([&] { printGmA22_hashm(hashed, "bad.txt", {.mode = "internal"}); })),
              " printGmA22_hashm: entry of an animal without genotype:           2           7");
    EXPECT_FALSE(std::filesystem::exists("bad.txt"));
}

TEST_F(MatrixFiles, TFactorRoundTrip) {
    // Three zeros out of six values; with skip_zeros the binary file holds three 24-byte records,
    // one for each nonzero.
    const std::vector<double> t = {1, 0, 3, 0, 0, 6};  // 2 x 3, column by column
    hinv_testing::set_genotyped(9, {7, 3, 5});
    testing::capture_stdout([&] {
        printT_densem({t.data(), 2, 3}, "q.bin", {.mode = "internal", .binary = true, .skip_zeros = true});
        printT_densem({t.data(), 2, 3}, "q.txt", {.mode = "internal"});
    });
    EXPECT_EQ(std::filesystem::file_size("q.bin"), 3u * 24);
    for (const bool binary : {true, false}) {
        dense::matrix<double> T;
        // Both forms must restore the zeros and the full 2x3 shape.
        testing::capture_stdout([&] { readT_densem(T, binary ? "q.bin" : "q.txt", binary); });
        ASSERT_EQ(T.rows(), 2);
        ASSERT_EQ(T.cols(), 3);
        EXPECT_EQ(std::vector<double>(T.data(), T.data() + 6), t);
    }
}

// T takes its rows from the largest row index, which the count of elements
// must back: a damaged index is refused before T is sized, and a file whose
// rows just reach its element count (zeros left out) reads as written.
TEST_F(MatrixFiles, TFactorRowsBackedByTheElements) {
    const std::string damaged_record = "10000000 00c2eb0b 01000000 000000000000f03f 10000000";  // 200000000 1 1.0
    struct t_case {
        const char* name;
        std::string bytes;
        bool binary;
        std::int64_t rows;  // 0: refused
    };
    // The 200000000-row text and the damaged record are both refused, and so is row 4 against
    // three elements. Row 3 with three elements reads as (3,1)=1, (1,2)=2, (3,3)=0.5.
    const t_case cases[] = {
        {"a few bytes of text", "200000000 1 1.0\n", false, 0},
        {"one damaged record", hex_bytes(damaged_record), true, 0},
        {"one row past the elements", "4 1 1.0\n1 2 2.0\n3 3 0.5\n", false, 0},
        {"rows equal to the elements", "3 1 1.0\n1 2 2.0\n3 3 0.5\n", false, 3},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text_file("t.in", c.bytes);
        dense::matrix<double> T;
        if (c.rows == 0) {
            const std::string out = expect_stop([&] { readT_densem(T, "t.in", c.binary); });
            EXPECT_EQ(last_line(out).rfind(" readT_densem: row ", 0), 0u) << out;
            EXPECT_NE(out.find("exceeds the elements in the file"), std::string::npos) << out;
            // T stays empty, so the refusal comes before T is sized.
            EXPECT_TRUE(T.empty());
            continue;
        }
        testing::capture_stdout([&] { readT_densem(T, "t.in", c.binary); });
        ASSERT_EQ(T.rows(), c.rows);
        ASSERT_EQ(T.cols(), 3);
        EXPECT_EQ(std::vector<double>(T.data(), T.data() + 9), (std::vector<double>{0, 0, 1, 2, 0, 0, 0, 0, 0.5}));
    }

    // Written without zeros, leading zero rows included: three rows, three
    // elements.
    const std::vector<double> t = {0, 0, 1, 0, 0, 2, 0, 0, 3};
    testing::capture_stdout(
        [&] { printT_densem({t.data(), 3, 3}, "z.bin", {.mode = "internal", .binary = true, .skip_zeros = true}); });
    dense::matrix<double> T;
    testing::capture_stdout([&] { readT_densem(T, "z.bin", true); });
    ASSERT_EQ(T.rows(), 3);
    EXPECT_EQ(std::vector<double>(T.data(), T.data() + 9), t);
}

// ---- Refusals leave an existing file as it was ------------------------------------

TEST_F(MatrixFiles, RefusalsLeaveTheFileUntouched) {
    const std::vector<double> t = {1, 2};
    struct refusal {
        std::function<void()> call;
        const char* last;
    };
    // With stream saving on, the internal binary write in the first case is refused.
    genomic_opts().save_stream = true;
    // The mode word is case-sensitive ("Full" is refused), a text T file needs the internal mode,
    // and a binary write needs some mode.
    const refusal cases[] = {
        {[&] { printGmA22_densem_newfmt(files_M, "keep.dat", {.mode = "internal", .binary = true}); },
         "interanal format and stream not valid!!"},
        {[&] { printGmA22_densem_newfmt(files_M, "keep.dat", {.mode = "Full"}); },
         "printGmA22_densem_newfmt: unknown mode word \"Full\""},
        {[&] { printGmA22_densem(files_M, "keep.dat", {.mode = "internal", .binary = true, .orig_ids = true}); },
         "wrong option lbin and OrigID not allowed"},
        {[&] { printT_densem({t.data(), 1, 2}, "keep.dat", {.mode = "internal", .renumbered_ids = true}); },
         "Renumbered ID in T matrix not implemented yet"},
        {[&] { printT_densem({t.data(), 1, 2}, "keep.dat", {.mode = "full"}); },
         "printT_densem: a text T file needs the mode \"int\""},
        {[&] { printGmA22_densem_newfmt(files_M, "keep.dat", {.binary = true}); },
         "wrong option lbin and matrix not allowed undefined mode"},
        {[&] {
             // Six extra integers are one more than the five the full header has room for.
             const std::vector<std::int32_t> six(6);
             printGmA22_densem_newfmt(files_M, "keep.dat", {.mode = "full", .binary = true, .extra_i = six});
         },
         "size of extra_information too big"},
    };
    // Each case first writes "saved matrix", so an unchanged file shows that every refusal comes
    // before the file is opened.
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.last);
        write_text_file("keep.dat", "saved matrix");
        EXPECT_EQ(last_line(expect_stop(c.call)), c.last);
        EXPECT_EQ(read_text_file("keep.dat"), "saved matrix");
    }
}

TEST_F(MatrixFiles, LongNamesAreKeptWhole) {
    // A 70-character name must be used whole, with no cut to a fixed width.
    const std::string name(70, 'g');
    testing::capture_stdout([&] { printGmA22_densem_newfmt(files_M, name, {.mode = "full", .binary = true}); });
    EXPECT_TRUE(std::filesystem::exists(name));
}

}  // namespace
}  // namespace tallix::genomic

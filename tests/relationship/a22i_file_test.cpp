// The A22icomponents file: the byte layout of both forms, round trips of
// both layouts in both forms (empty groups included), and the refusals of
// the readers and writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "a22i_fixtures.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::a22matrix {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::read_text_file;
using testing::scoped_work_dir;
using testing::write_text_file;

// 1 x 1 matrix with one stored element, 2.0 (the layout's own example).
sparsem::sparse_ija one_by_one() {
    // A 1 x 1 matrix in the 1-based row-start form: ia = {1, 2} says row 1 holds the stored
    // positions 1 up to but not including 2, that is ja[0] = column 1 with a[0] = 2.0. ncols keeps
    // its default 0, which the text tests expect to see as the middle number of the header line "1
    // 0 1" (n, ncols, nnz).
    sparsem::sparse_ija A;
    A.n = 1;
    A.nnz = 1;
    A.ia = {1, 2};
    A.ja = {1};
    A.a = {2.0};
    return A;
}

// Wraps a payload as one record of the unformatted form: a 4-byte length, the payload, then the
// same length again. The length is built byte by byte from the low end, so it is little-endian on
// any host. For "A22IS2" the record is 06 00 00 00, the six characters, 06 00 00 00, 14 bytes in
// all.
std::string framed(const std::string& payload) {
    std::string r(4, '\0');
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int k = 0; k < 4; ++k) r[static_cast<std::size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xFF);
    return r + payload + r;
}

// The raw in-memory bytes of a value, used to spell out the int32 and double payloads the writer
// is expected to produce.
std::string le_bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

TEST(A22icFile, UnformattedBytesOfAMinimalFile) {
    const scoped_work_dir dir;
    const sparsem::sparse_ija empty, Ai22 = one_by_one();
    // Only Ai22 holds anything here. The second layout writes no Ai11f or Ai21 group for the empty
    // matrices, but it always writes iperm and A22iD, each as a size record followed by a data
    // record.
    save_a22ic2(empty, empty, Ai22, {}, {}, "A22icomponents", true, 1.0);
    const double one = 1.0;
    // The layout's 78-byte "Ai22  " group, written out record by record.
    const std::string ai22_group = std::string("\x06\0\0\0Ai22  \x06\0\0\0", 14) +
                                   std::string("\x0C\0\0\0\x01\0\0\0\0\0\0\0\x01\0\0\0\x0C\0\0\0", 20) +
                                   std::string("\x08\0\0\0\x01\0\0\0\x02\0\0\0\x08\0\0\0", 16) +
                                   std::string("\x04\0\0\0\x01\0\0\0\x04\0\0\0", 12) +
                                   std::string("\x08\0\0\0\0\0\0\0\0\0\0\x40\x08\0\0\0", 16);
    // The literals hold embedded zero bytes, so their lengths are given by hand. This check
    // catches a miscounted piece before the whole-file comparison fails less readably. The five
    // records are 14 + 20 + 16 + 12 + 16 bytes: the tag, the header (n, ncols, nnz), ia, ja and
    // the double 2.0, whose top byte is 0x40.
    ASSERT_EQ(ai22_group.size(), 78u);
    const std::int32_t zero = 0;
    // An empty vector still has a size record of 0, followed by an empty data record: framed("")
    // is just two zero lengths, 8 bytes.
    const std::string want = framed("A22IS2") + framed(le_bytes(&one, 8)) + ai22_group + framed("iperm ") +
                             framed(le_bytes(&zero, 4)) + framed("") + framed("A22iD ") + framed(le_bytes(&zero, 4)) +
                             framed("");
    EXPECT_EQ(read_text_file("A22icomponents"), want);
}

TEST(A22icFile, TextLinesOfAFullLayout) {
    const scoped_work_dir dir;
    const sparsem::sparse_ija empty, Ai22 = one_by_one();
    const std::vector<double> A22iD{1.0 / 3.0, -2.5};
    const std::vector<std::int32_t> iperm;
    // The full "A22ISP" layout writes all five groups, even the empty matrices. Each of those gets
    // a header of zeros and three blank lines for its empty ia, ja and a.
    save_a22ic(empty, empty, Ai22, A22iD, iperm, "comp.txt", false, 0.5);
    // Lines end in CR LF. Reals are 20 wide with 12 decimals, so 1/3 appears rounded as
    // 0.333333333333. Integers are right-aligned in 10 columns. The ia of Ai22 is written one row
    // start per line.
    const std::string want =
        "A22ISP\r\n      0.500000000000\r\n"
        "Ai11f \r\n         0         0         0\r\n\r\n\r\n\r\n"
        "Ai21  \r\n         0         0         0\r\n\r\n\r\n\r\n"
        "Ai22  \r\n         1         0         1\r\n         1\r\n         2\r\n         1\r\n"
        "      2.000000000000\r\n"
        "iperm \r\n         0\r\n\r\n"
        "A22iD \r\n         2\r\n      0.333333333333\r\n     -2.500000000000\r\n";
    EXPECT_EQ(read_text_file("comp.txt"), want);
}

// A payload over the subrecord limit (lowered here) is split, the signs of
// the lengths linking the pieces, and the readers join the pieces again.
TEST(A22icFile, LongRecordsSplitIntoSubrecords) {
    const scoped_work_dir dir;
    // The destructor puts the limit back even when an ASSERT below leaves the test early. Without
    // it, later tests in the run would see the lowered limit of 10.
    struct limit_restored {
        std::int64_t limit = subrecord_limit();
        ~limit_restored() { set_subrecord_limit(limit); }
    } const restore;
    // With a 10-byte limit, the 16-byte A22iD payload splits into pieces of 10 and 6 bytes. The
    // 12-byte Ai22 header splits into 10 and 2.
    set_subrecord_limit(10);
    const sparsem::sparse_ija empty, Ai22 = one_by_one();
    const std::vector<double> A22iD{0.25, -0.5};
    save_a22ic2(empty, empty, Ai22, A22iD, {}, "A22icomponents", true, 1.0);
    const std::string bytes = read_text_file("A22icomponents");
    // The 16 bytes of A22iD: -10 [10 bytes] +10, then +6 [6 bytes] -6.
    const std::string values = le_bytes(A22iD.data(), 16);
    // The pieces are linked by the signs of their lengths. The first piece opens with -10 (more
    // follows) and closes with +10. The last piece opens with +6 and closes with -6 (it continues
    // an earlier piece).
    const std::int32_t lengths[] = {-10, 10, 6, -6};
    const std::string want = le_bytes(&lengths[0], 4) + values.substr(0, 10) + le_bytes(&lengths[1], 4) +
                             le_bytes(&lengths[2], 4) + values.substr(10) + le_bytes(&lengths[3], 4);
    // A22iD is the last group in the file, so only the tail of the file is compared with the
    // expected pieces.
    ASSERT_GE(bytes.size(), want.size());
    EXPECT_EQ(bytes.substr(bytes.size() - want.size()), want);

    a22ic ic;
    load_a22ic2(ic, "A22icomponents");
    sparsem::sparse_ija f, a21, a22;
    std::vector<double> d(2);
    std::vector<std::int32_t> ip;
    double omega = 1.0;
    // load_a22ic fills d in place, so it is sized to the stored two values beforehand. The flag
    // `true` selects the unformatted form.
    load_a22ic(f, a21, a22, d, ip, "A22icomponents", true, omega);
    EXPECT_EQ(ic.A22iD, A22iD);
    EXPECT_EQ(d, A22iD);
    EXPECT_EQ(ic.Ai22.ia, Ai22.ia);  // the 12-byte header came in two pieces as well
    EXPECT_EQ(a22.a, Ai22.a);
}

// "A22IS2" leaves out a matrix group only for its own matrix's shape: Ai21
// with rows but no columns goes, the square Ai11f with the same arrays stays.
TEST(A22icFile, SecondLayoutLeavesOutAi21WithoutColumns) {
    const scoped_work_dir dir;
    const sparsem::sparse_ija square = one_by_one();
    // The same square array set is given as Ai11f, Ai21 and Ai22. Ai21's ncols is 0, so it has
    // rows but no columns, and the expected text has no Ai21 group between Ai11f and Ai22.
    save_a22ic2(square, square, square, {}, {}, "comp.txt", false, 1.0);
    const std::string group = "         1         0         1\r\n         1\r\n         2\r\n         1\r\n"
                              "      2.000000000000\r\n";
    EXPECT_EQ(read_text_file("comp.txt"), "A22IS2\r\n      1.000000000000\r\nAi11f \r\n" + group + "Ai22  \r\n" +
                                              group + "iperm \r\n         0\r\n\r\nA22iD \r\n         0\r\n\r\n");
}

// ---- Round trips ------------------------------------------------------------------

struct round_trip_case {
    const char* name;
    // Chooses between the unformatted and the text form for both the save and the loads.
    bool unformatted;
    bool full_layout;      // save_a22ic ("A22ISP") or save_a22ic2
    // Listing every member and turning group parents (codes above n) into unknown parents leaves
    // nothing in block 1.
    bool all_genotyped;    // block 1 empty: no Ai11f and Ai21 groups
};

class A22icRoundTrip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(A22icRoundTrip, LoadGivesBackWhatWasSaved) {
    const round_trip_case& c = GetParam();
    const scoped_work_dir dir;
    a22i_fixtures::pedigree_case pc = a22i_fixtures::random_case(40, 2, false, 0.1, 31);
    if (c.all_genotyped) {
        pc.genotyped.clear();
        for (std::int32_t i = 1; i <= pc.n(); ++i) pc.genotyped.push_back(i);
        for (auto& p : pc.ped) p = {p.sire > pc.n() ? 0 : p.sire, p.dam > pc.n() ? 0 : p.dam};
    }
    a22ic saved = a22i_fixtures::build_components(pc);
    // The values 1, 1.125, 1.25, ... differ per entry, so a reordered or shifted A22iD cannot
    // pass. They are also exact in binary and in 12 decimals.
    saved.A22iD.assign(static_cast<std::size_t>(saved.ngen), 0.0);
    for (std::size_t k = 0; k < saved.A22iD.size(); ++k) saved.A22iD[k] = 1.0 + 0.125 * static_cast<double>(k);
    // Scaling stores omega = 0.5 in the record. The reader should then report that omega was
    // applied before saving.
    scale_a22ic(0.5, saved);
    if (c.full_layout)
        save_a22ic(saved.Ai11f, saved.Ai21, saved.Ai22, saved.A22iD, saved.iperm, "A22icomponents", c.unformatted,
                   saved.omega);
    else
        save_a22ic2_record(saved, "A22icomponents", c.unformatted);

    a22ic loaded;
    const std::string out = capture_stdout([&] { load_a22ic2(loaded, "A22icomponents", c.unformatted, 1); });
    EXPECT_NE(out.find(" * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=   0.500)"),
              std::string::npos)
        << out;
    EXPECT_EQ(loaded.omega, 0.5);
    EXPECT_EQ(loaded.ngen, saved.ngen);
    // The reader sets nnongen from the order of Ai11f, which counts groups as well as
    // non-genotyped members. That is why it is compared with saved.Ai11f.n and not saved.nnongen;
    // with block 1 empty it is 0.
    EXPECT_EQ(loaded.nnongen, c.all_genotyped ? 0 : saved.Ai11f.n);
    EXPECT_EQ(loaded.iperm, saved.iperm);
    // The unformatted form keeps every bit. The text form keeps 12 decimals, so 5e-13 is half a
    // unit in the last printed place.
    const double tol = c.unformatted ? 0.0 : 5e-13;
    auto expect_same = [&](const sparsem::sparse_ija& got, const sparsem::sparse_ija& want) {
        EXPECT_EQ(got.n, want.n);
        EXPECT_EQ(got.ncols, want.ncols);
        EXPECT_EQ(got.ia, want.ia);
        EXPECT_EQ(got.ja, want.ja);
        ASSERT_EQ(got.a.size(), want.a.size());
        for (std::size_t p = 0; p < got.a.size(); ++p) EXPECT_NEAR(got.a[p], want.a[p], tol);
    };
    expect_same(loaded.Ai11f, saved.Ai11f);
    expect_same(loaded.Ai21, saved.Ai21);
    expect_same(loaded.Ai22, saved.Ai22);
    ASSERT_EQ(loaded.A22iD.size(), saved.A22iD.size());
    for (std::size_t k = 0; k < saved.A22iD.size(); ++k) EXPECT_NEAR(loaded.A22iD[k], saved.A22iD[k], tol);

    // load_a22ic fills the caller's vectors in place.
    sparsem::sparse_ija f, a21, a22;
    // The in-place reader refuses a caller vector whose size differs from the stored size (see the
    // "size in A22iD mismatch" refusal). So d and ip are sized from the saved record first.
    std::vector<double> d(saved.A22iD.size());
    std::vector<std::int32_t> ip(saved.iperm.size());
    double omega = 1.0;
    capture_stdout([&] { load_a22ic(f, a21, a22, d, ip, "A22icomponents", c.unformatted, omega); });
    EXPECT_EQ(omega, 0.5);
    EXPECT_EQ(ip, saved.iperm);
    expect_same(a22, saved.Ai22);
}

// Seven combinations are covered. The second layout in unformatted form with block 1 empty is not
// among them.
INSTANTIATE_TEST_SUITE_P(Layouts, A22icRoundTrip,
                         ::testing::Values(round_trip_case{"unformatted_sp2", true, false, false},
                                           round_trip_case{"text_sp2", false, false, false},
                                           round_trip_case{"unformatted_sp", true, true, false},
                                           round_trip_case{"text_sp", false, true, false},
                                           round_trip_case{"unformatted_sp_empty_groups", true, true, true},
                                           round_trip_case{"text_sp_empty_groups", false, true, true},
                                           round_trip_case{"text_sp2_empty_groups", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals and partial files ------------------------------------------------------

// Well-framed files whose indices leave the orders of the components (the
// products would read and write out of bounds) are refused at load, naming
// the fault; both readers check.
TEST(A22icFile, IndicesOutsideTheOrdersAreRefusedAtLoad) {
    const scoped_work_dir dir;
    const a22ic valid = a22i_fixtures::build_components(a22i_fixtures::random_case(40, 2, false, 0.1, 31));
    const std::int32_t block1 = valid.Ai11f.n, ngen = valid.Ai22.n;
    // At least two rows in block 1 are needed so that iperm has two entries for the repeat case,
    // and Ai11f has a column to break.
    ASSERT_GT(block1, 1);
    std::int32_t first_ai21_row = 1;  // the row of Ai21's first element
    while (valid.Ai21.ia[static_cast<std::size_t>(first_ai21_row)] == 1) ++first_ai21_row;
    struct damage_case {
        const char* name;
        std::function<void(a22ic&)> damage;
        std::string fault;
    };
    // Each case breaks one array of an otherwise valid record and names the exact message. The
    // row, the bad column and the allowed range come from the valid record.
    const damage_case cases[] = {
        {"Ai21 column far outside block 1", [](a22ic& ic) { ic.Ai21.ja[0] = 99999; },
         "Ai21 row " + i0(first_ai21_row) + " has column 99999 outside 1.." + i0(block1)},
        {"Ai22 column past the genotyped", [&](a22ic& ic) { ic.Ai22.ja.back() = ngen + 1; },
         "Ai22 row " + i0(ngen) + " has column " + i0(ngen + 1) + " outside 1.." + i0(ngen)},
        {"Ai11f column 0", [](a22ic& ic) { ic.Ai11f.ja[0] = 0; }, "Ai11f row 1 has column 0 outside 1.." + i0(block1)},
        {"Ai22 row starts falling",
         [](a22ic& ic) { std::swap(ic.Ai22.ia[1], ic.Ai22.ia[2]); },
         "Ai22 row 2 starts at " + i0(valid.Ai22.ia[2]) + " and ends before " + i0(valid.Ai22.ia[1])},
        {"iperm repeats a place", [](a22ic& ic) { ic.iperm[1] = ic.iperm[0]; },
         "iperm is not a permutation of 1.." + i0(block1) + " (entry " + i0(valid.iperm[0]) + ")"},
        {"Ai21 rows other than the genotyped",
         [](a22ic& ic) {
             // Dropping the last row leaves nnz, ja and a consistent with the shortened ia. The
             // only fault left is that the row count no longer equals the genotyped count.
             ic.Ai21.n -= 1;
             ic.Ai21.nnz = ic.Ai21.ia[static_cast<std::size_t>(ic.Ai21.n)] - 1;
             ic.Ai21.ia.pop_back();
             ic.Ai21.ja.resize(static_cast<std::size_t>(ic.Ai21.nnz));
             ic.Ai21.a.resize(static_cast<std::size_t>(ic.Ai21.nnz));
         },
         "Ai21 has " + i0(ngen - 1) + " rows for " + i0(ngen) + " genotyped animals"},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        a22ic damaged = valid;
        c.damage(damaged);
        // The damaged record is saved through the normal writer, which evidently checks no
        // indices. The second load reads it with unformatted = true.
        save_a22ic2_record(damaged, "A22icomponents");
        a22ic ic;
        EXPECT_EQ(expect_stop([&] { load_a22ic2(ic, "A22icomponents"); }),
                  "ERROR: Invalid A22icomponents file: " + c.fault + "\n");
        sparsem::sparse_ija f, a21, a22;
        std::vector<double> d;
        // ip matches the stored iperm size so the size check passes and the index checks are the
        // ones that fail.
        std::vector<std::int32_t> ip(damaged.iperm.size());
        double omega = 1.0;
        EXPECT_EQ(expect_stop([&] { load_a22ic(f, a21, a22, d, ip, "A22icomponents", true, omega); }),
                  "ERROR: Invalid A22icomponents file: " + c.fault + "\n");
    }
}

// A value that F20.12 cannot hold stops the text save before the file is touched.
TEST(A22icFile, TextFormRefusesValuesItCannotHold) {
    const scoped_work_dir dir;
    // A file is already there, so the test can show that the refused save left it unchanged rather
    // than truncating it.
    write_text_file("A22icomponents", "kept");
    const sparsem::sparse_ija empty, Ai22 = one_by_one();
    // A width of 20 with 12 decimals and a point leaves 7 places for the sign and integer digits.
    // 12345678 needs 8, so it cannot be written.
    const std::vector<double> A22iD{12345678.0};
    const std::string out =
        expect_stop([&] { save_a22ic2(empty, empty, Ai22, A22iD, {}, "A22icomponents", false, 1.0); });
    EXPECT_NE(out.find("ERROR: save_a22ic2: value 12345678.000000000 of A22iD too large for the text form"),
              std::string::npos)
        << out;
    EXPECT_EQ(read_text_file("A22icomponents"), "kept");
    // The unformatted form holds any value.
    save_a22ic2(empty, empty, Ai22, A22iD, {}, "A22icomponents", true, 1.0);
    a22ic ic;
    load_a22ic2(ic, "A22icomponents");
    EXPECT_EQ(ic.A22iD, A22iD);
}

TEST(A22icFile, ArraysThatDisagreeWithTheirHeaderAreNotWritten) {
    const scoped_work_dir dir;
    sparsem::sparse_ija bad = one_by_one(), empty;
    // The header claims two stored elements while ja and a hold one.
    bad.nnz = 2;
    const std::string out = expect_stop([&] { save_a22ic(empty, empty, bad, {}, {}, "A22icomponents", true, 1.0); });
    EXPECT_EQ(out, "ERROR: save_a22ic: the arrays of Ai22 do not match its header (n, ncols, nnz)\n");
}

// A header that asks for more than its records hold is an invalid file,
// refused before anything is allocated for it.
TEST(A22icFile, RecordShorterThanItsHeaderIsInvalid) {
    const scoped_work_dir dir;
    const sparsem::sparse_ija empty, Ai22 = one_by_one();
    save_a22ic2(empty, empty, Ai22, {}, {}, "A22icomponents", true, 1.0);
    std::string bytes = read_text_file("A22icomponents");
    // The search finds the start of the tag's payload. Adding 6 skips the tag, 4 skips its closing
    // length, and 4 skips the header's opening length. A further 8 bytes skips n and ncols to
    // reach nnz.
    const std::size_t header = bytes.find("Ai22  ") + 6 + 4 + 4;  // payload of the header record
    // 200000000 doubles would be far more bytes than the file holds. The reader must notice this
    // without first allocating for them.
    const std::int32_t huge = 200000000;
    bytes.replace(header + 8, 4, le_bytes(&huge, 4));  // nnz
    write_text_file("A22icomponents", bytes);
    a22ic ic;
    EXPECT_EQ(expect_stop([&] { load_a22ic2(ic, "A22icomponents"); }), "ERROR: Invalid A22icomponents file\n");
}

// The vectors that load_a22ic fills in place are held to their stored size
// as well: a record shorter than the size is an invalid file.
TEST(A22icFile, VectorRecordShorterThanItsSizeIsInvalid) {
    const scoped_work_dir dir;
    const sparsem::sparse_ija empty, Ai22 = one_by_one();
    const std::vector<std::int32_t> iperm{2, 1};
    const std::vector<double> A22iD{0.5};
    save_a22ic2(empty, empty, Ai22, A22iD, iperm, "A22icomponents", true, 1.0);
    for (const char* tag : {"iperm ", "A22iD "}) {
        std::string bytes = read_text_file("A22icomponents");
        const std::size_t size = bytes.find(tag) + 6 + 4 + 4;  // payload of the size record
        // Each stored size is raised by one above its record: iperm from 2 to 3, A22iD from 1 to
        // 2. The caller's vector on the same line matches the new size, so only the short record
        // can fail.
        const std::int32_t more = tag[0] == 'i' ? 3 : 2;
        bytes.replace(size, 4, le_bytes(&more, 4));
        write_text_file("A22icomponents.bad", bytes);
        sparsem::sparse_ija f, a21, a22;
        // The vector of the group left intact keeps its original stored size: one value of A22iD,
        // or two entries of iperm.
        std::vector<double> d(tag[0] == 'i' ? 1 : 2);
        std::vector<std::int32_t> ip(tag[0] == 'i' ? 3 : 2);
        double omega = 1.0;
        EXPECT_EQ(expect_stop([&] { load_a22ic(f, a21, a22, d, ip, "A22icomponents.bad", true, omega); }),
                  "ERROR: Invalid A22icomponents file\n")
            << tag;
    }
}

// An empty matrix kept with its one row start (n + 1 = 1, as the sparse
// containers allocate it) is written like one with none and reads back empty.
TEST(A22icFile, EmptyMatrixWithItsOneRowStart) {
    const scoped_work_dir dir;
    sparsem::sparse_ija empty;
    // n = 0 with the single row start {1}. The save writes it like an empty ia, and the load
    // returns ia empty.
    empty.ia = {1};
    const sparsem::sparse_ija Ai22 = one_by_one();
    for (const bool unformatted : {true, false}) {
        save_a22ic(empty, empty, Ai22, {}, {}, "A22icomponents", unformatted, 1.0);
        a22ic ic;
        load_a22ic2(ic, "A22icomponents", unformatted);
        EXPECT_EQ(ic.Ai11f.n, 0);
        EXPECT_TRUE(ic.Ai11f.ia.empty());
        EXPECT_EQ(ic.Ai22.a, std::vector<double>{2.0});
    }
}

// A file cut inside a group stops; cut between two groups, it ends quietly
// with what was read.
TEST(A22icFile, TruncatedFiles) {
    const scoped_work_dir dir;
    const sparsem::sparse_ija empty, Ai22 = one_by_one();
    save_a22ic2(empty, empty, Ai22, {}, {}, "A22icomponents", true, 0.25);
    const std::string bytes = read_text_file("A22icomponents");
    // The file is cut 10 bytes past the tag record's closing length. That is 6 bytes into the
    // 12-byte header payload, so a group is left half read.
    write_text_file("cut_in_group", bytes.substr(0, bytes.find("Ai22  ") + 6 + 4 + 10));
    a22ic ic;
    EXPECT_EQ(expect_stop([&] { load_a22ic2(ic, "cut_in_group"); }), "ERROR: load_a22ic2: cannot read cut_in_group\n");
    EXPECT_EQ(expect_stop([&] { load_a22ic2(ic, "no_such_file"); }), "ERROR: load_a22ic2: cannot open no_such_file\n");
    // 14 bytes of layout tag plus 16 bytes of omega record (4 + 8 + 4). The file then ends exactly
    // between groups, which the reader accepts with omega set and nothing else.
    write_text_file("cut_after_omega", bytes.substr(0, 14 + 16));
    a22ic partial;
    load_a22ic2(partial, "cut_after_omega");
    EXPECT_EQ(partial.omega, 0.25);
    EXPECT_EQ(partial.Ai22.n, 0);
}

struct reader_refusal {
    const char* name;
    std::string text;  // text form of the file
    std::string message;
};

class A22icReaderRefusals : public ::testing::TestWithParam<reader_refusal> {};

TEST_P(A22icReaderRefusals, StopWithTheirMessage) {
    const scoped_work_dir dir;
    write_text_file("A22icomponents", GetParam().text);
    sparsem::sparse_ija f, a21, a22;
    // The caller's sizes are 1 for A22iD and 2 for iperm. The size messages print the stored size
    // first, then the caller's, as in "3 2" and "0 1".
    std::vector<double> d(1);
    std::vector<std::int32_t> ip(2);
    double omega = 1.0;
    const std::string out = expect_stop([&] { load_a22ic(f, a21, a22, d, ip, "A22icomponents", false, omega); });
    EXPECT_EQ(out, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, A22icReaderRefusals,
    ::testing::Values(reader_refusal{"empty_file", "", "ERROR: Invalid A22icomponents file\n"},
                      reader_refusal{"other_layout", "A22ISX\r\n", "ERROR: Invalid A22icomponents file\n"},
                      reader_refusal{"unknown_group", "Sparse\r\nAi33  \r\n", "ERROR: unknown header: \nAi33  \n"},
                      reader_refusal{"iperm_size", "Sparse\r\niperm \r\n3\r\n1\r\n2\r\n3\r\n",
                                     "ERROR: size in iperm mismatch: 3 2\n"},
                      reader_refusal{"A22iD_size", "A22ISP\r\n1.0\r\nA22iD \r\n0\r\n\r\n",
                                     "ERROR: size in A22iD mismatch: 0 1\n"},
                      // More values than the file has bytes for: refused before allocating.
                      reader_refusal{"count_beyond_the_file", "Sparse\r\nAi22  \r\n1 0 200000000\r\n1\r\n2\r\n",
                                     "ERROR: Invalid A22icomponents file\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// "Sparse" carries no omega: the caller's stays, no note is printed; a
// group met twice is read twice and the second wins.
TEST(A22icFile, OlderLayoutAndRepeatedGroups) {
    const scoped_work_dir dir;
    write_text_file("A22icomponents",
                    "Sparse\r\nAi22  \r\n1 0 1\r\n1 2\r\n1\r\n5.0\r\nAi22  \r\n1 0 1\r\n1\r\n2\r\n1\r\n7.5\r\n");
    a22ic ic;
    ic.omega = 3.0;
    // Verbose 1 would print the omega note for the newer layouts. Here the output is empty,
    // because "Sparse" stores no omega.
    const std::string out = capture_stdout([&] { load_a22ic2(ic, "A22icomponents", false, 1); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(ic.omega, 3.0);
    // ngen is taken from the order of the last Ai22 read.
    EXPECT_EQ(ic.ngen, 1);
    EXPECT_EQ(ic.Ai22.a, std::vector<double>{7.5});
}

TEST(A22icFile, SavingAnEmptyRecordStops) {
    const scoped_work_dir dir;
    // A default-constructed record holds no arrays. The save refuses it before creating any file,
    // as the check that follows confirms.
    const a22ic ic;
    EXPECT_EQ(expect_stop([&] { save_a22ic2_record(ic, "A22icomponents"); }), "ERROR: a22ic is not allocated\n");
    EXPECT_FALSE(std::filesystem::exists("A22icomponents"));
}

}  // namespace
}  // namespace tallix::a22matrix

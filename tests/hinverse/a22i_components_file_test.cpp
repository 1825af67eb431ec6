// The A22icomponents file of the genomic library: its bytes and lines
// against the layout written out here, round trips of real components in
// both forms, the older "Sparse" layout, the omega notes, the size checks
// against the current run, and damaged files, which are refused before
// anything is sized from them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "genomic_state/genomic.h"
#include "hinverse_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using hinverse_fixtures::HinverseTest;
using testing::capture_stdout;
using testing::expect_stop;

// The exact output of every refusal of a damaged or unknown file below.
const std::string invalid_file = " ERROR: invalid A22icomponents file.\n";

// Two genotyped animals and one member in block 1, in the genomic state.
void load_tiny_components() {
    // Copies the fixture's components into the module state, replacing whatever an earlier test
    // left there.
    genomic_a22i_components& c = genomic_a22i();
    const hinverse_fixtures::tiny_components t;
    c.Ai11f = t.Ai11f;
    c.Ai21 = t.Ai21;
    c.Ai22 = t.Ai22;
    c.iperm = t.iperm;
    // A22iD is set here rather than taken from the fixture; its two values close both layouts.
    c.A22iD = {1.9375, 3.0};
    // These counts match the saved Ai22 (two rows) and Ai11f (one row), so a checked read of these
    // components passes.
    genomic_geno().nGen = 2;
    genomic_geno().nNonGen = 1;
}

void save_module_components(const std::string& file, bool binary, double omega) {
    const genomic_a22i_components& c = genomic_a22i();
    // Writes whatever the module state holds, so each test sets that state first.
    save_a22icomponents(c.Ai11f, c.Ai21, c.Ai22, c.A22iD, file, binary, omega);
}

// Reads into fresh matrices, the A22iD vector of the module, current omega.
struct read_back {
    // Only the three matrices are read into fresh objects. A22iD goes into the module's vector,
    // whose size before the read decides the count checks.
    sparse_ija Ai11f, Ai21, Ai22;
};
void read_into(read_back& r, const std::string& file, bool binary, double omega,
               std::optional<bool> check = std::nullopt) {
    // Leaving check empty uses the reader's default, while false skips the comparison with the
    // run's sizes.
    read_a22icomponents(r.Ai11f, r.Ai21, r.Ai22, genomic_a22i().A22iD, file, binary, omega, check);
}
// The lines printed by a read that does not stop.
std::string read_components(const std::string& file, bool binary, double omega, read_back& r,
                            std::optional<bool> check = std::nullopt) {
    // Reads that stop go through expect_stop instead, which returns the stop message.
    return capture_stdout([&] { read_into(r, file, binary, omega, check); });
}

// The structure must match exactly; only the values get a tolerance.
void expect_same_matrix(const sparse_ija& got, const sparse_ija& want, double tol) {
    EXPECT_EQ(got.n, want.n);
    EXPECT_EQ(got.ncols, want.ncols);
    EXPECT_EQ(got.nnz, want.nnz);
    EXPECT_EQ(got.ia, want.ia);
    EXPECT_EQ(got.ja, want.ja);
    ASSERT_EQ(got.a.size(), want.a.size());
    for (std::size_t p = 0; p < want.a.size(); ++p) EXPECT_NEAR(got.a[p], want.a[p], tol) << p;
}

// ---- Layout -------------------------------------------------------------------------

std::string le32(std::int32_t v) {
    // Copies the host's bytes of the value; the layout test expects these to be what the writer
    // emits.
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}
std::string le64(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}
// Wraps bytes as a record with its length before and after; e.g. a six-character tag becomes 4 + 6
// + 4 = 14 bytes.
std::string framed(const std::string& bytes) {
    const auto n = static_cast<std::int32_t>(bytes.size());
    return le32(n) + bytes + le32(n);
}
std::string ints(std::initializer_list<std::int32_t> v) {
    std::string s;
    for (const std::int32_t x : v) s += le32(x);
    return s;
}
std::string reals(std::initializer_list<double> v) {
    std::string s;
    for (const double x : v) s += le64(x);
    return s;
}

// Every item one framed record: tag, omega, per group tag, (n, ncols, nnz),
// ia, ja, a; then iperm and A22iD as tag, count, values.
std::string tiny_binary_file(double omega) {
    // The record sizes fix the offsets: the tag ends at 14, omega at 30, and the Ai11f header
    // starts at 44. Each matrix header triple is n, ncols, nnz, and ia has n + 1 entries.
    return framed("A22ISP") + framed(le64(omega)) +                                                   //
           framed("Ai11f ") + framed(ints({1, 0, 1})) + framed(ints({1, 2})) + framed(ints({1})) +       //
           framed(reals({4.0})) +                                                                     //
           framed("Ai21  ") + framed(ints({2, 1, 1})) + framed(ints({1, 2, 2})) + framed(ints({1})) +    //
           framed(reals({0.5})) +                                                                     //
           framed("Ai22  ") + framed(ints({2, 0, 2})) + framed(ints({1, 2, 3})) + framed(ints({1, 2})) + //
           framed(reals({2.0, 3.0})) +                                                                //
           framed("iperm ") + framed(ints({1})) + framed(ints({1})) +                                 //
           framed("A22iD ") + framed(ints({2})) + framed(reals({1.9375, 3.0}));
}

using A22icomponentsFile = HinverseTest;

TEST_F(A22icomponentsFile, BinaryLayout) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    save_module_components("A22icomponents", true, 1.0);
    const std::string bytes = testing::read_text_file("A22icomponents");
    // The file is equal byte for byte, so the writer emits exactly these records and nothing more.
    EXPECT_EQ(bytes, tiny_binary_file(1.0));
    // A 1 x 1 Ai22 holding 2.0 takes 78 bytes: 14 + 20 + 16 + 12 + 16.
    EXPECT_EQ((framed("Ai22  ") + framed(ints({1, 0, 1})) + framed(ints({1, 2})) + framed(ints({1})) +
               framed(reals({2.0})))
                  .size(),
              78u);
}

TEST_F(A22icomponentsFile, TextLayout) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    save_module_components("A22icomponents", false, 1.0);
    // Integers take ten columns and reals twenty with twelve decimals. The header triple is one
    // line, and each array entry gets a line of its own.
    EXPECT_EQ(testing::read_text_file("A22icomponents"),
              "A22ISP\n      1.000000000000\n"
              "Ai11f \n         1         0         1\n         1\n         2\n         1\n      4.000000000000\n"
              "Ai21  \n         2         1         1\n         1\n         2\n         2\n         1\n"
              "      0.500000000000\n"
              "Ai22  \n         2         0         2\n         1\n         2\n         3\n         1\n         2\n"
              "      2.000000000000\n      3.000000000000\n"
              "iperm \n         1\n         1\n"
              "A22iD \n         2\n      1.937500000000\n      3.000000000000\n");
}

// ---- Round trips --------------------------------------------------------------------

class RoundTrip : public HinverseTest, public ::testing::WithParamInterface<bool> {};

// Components of the twelve-member pedigree written and read back: the same
// components, and the note that omega 0.5 was applied on saving.
TEST_P(RoundTrip, SameComponentsBack) {
    const bool binary = GetParam();
    testing::scoped_work_dir dir;
    hinverse_fixtures::build_components(hinverse_fixtures::twelve_members(), 2, true);
    // The non-genotyped count is set from the pedigree so that the checked read agrees with the
    // saved sizes.
    genomic_geno().nNonGen = genomic_ped().nanim - genomic_geno().nGen;
    const genomic_a22i_components saved = genomic_a22i();
    save_module_components("components.bin", binary, 0.5);
    // Clears the ordering and zeroes A22iD, keeping its size, so the values checked below must
    // come from the file.
    genomic_a22i().iperm.clear();
    genomic_a22i().A22iD.assign(saved.A22iD.size(), 0.0);
    read_back r;
    // With current omega 1.0, the note names only the saved 0.5. The binary note prints three
    // decimals and the text note four.
    const std::string out = read_components("components.bin", binary, 1.0, r);
    EXPECT_EQ(out, binary ? "\n * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=   0.500)\n"
                          : "\n * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=  0.5000)\n");
    // Binary values come back bit for bit; text values only to their twelve decimals.
    const double tol = binary ? 0.0 : 1e-12;
    expect_same_matrix(r.Ai11f, saved.Ai11f, tol);
    expect_same_matrix(r.Ai21, saved.Ai21, tol);
    expect_same_matrix(r.Ai22, saved.Ai22, tol);
    EXPECT_EQ(genomic_a22i().iperm, saved.iperm);
    for (std::size_t i = 0; i < saved.A22iD.size(); ++i) EXPECT_NEAR(genomic_a22i().A22iD[i], saved.A22iD[i], tol);
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "binary" : "text"; });

// The text form is read whatever its line ends.
TEST_F(A22icomponentsFile, TextWithCarriageReturns) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    save_module_components("A22icomponents", false, 1.0);
    std::string text = testing::read_text_file("A22icomponents"), crlf;
    // Rewrites every line end as CR LF.
    for (const char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    testing::write_text_file("A22icomponents", crlf);
    read_back r;
    // No output and the right values show that the carriage returns are skipped.
    EXPECT_EQ(read_components("A22icomponents", false, 1.0, r), "");
    EXPECT_EQ(r.Ai21.ja, std::vector<std::int32_t>{1});
    EXPECT_EQ(genomic_a22i().A22iD, (std::vector<double>{1.9375, 3.0}));
}

// The older layout "Sparse" has no omega record and prints no note.
TEST_F(A22icomponentsFile, OlderSparseLayout) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    // Drops the first 30 bytes, the A22ISP tag (14) and the omega record (16), and puts a Sparse
    // tag in front, so the saved omega 0.5 leaves no trace.
    testing::write_text_file("old", framed("Sparse") + tiny_binary_file(0.5).substr(30));
    genomic_a22i().A22iD.assign(2, 0.0);
    read_back r;
    // Current omega 2.0 still gives no note, because this layout holds no saved omega.
    EXPECT_EQ(read_components("old", true, 2.0, r), "");
    expect_same_matrix(r.Ai22, genomic_a22i().Ai22, 0.0);
    EXPECT_EQ(genomic_a22i().A22iD, (std::vector<double>{1.9375, 3.0}));
}

struct omega_case {
    const char* name;
    double saved, current;
    bool binary;
    std::string lines;
};

class OmegaNotes : public HinverseTest, public ::testing::WithParamInterface<omega_case> {};

TEST_P(OmegaNotes, AppliedOnSaving) {
    const omega_case& c = GetParam();
    testing::scoped_work_dir dir;
    load_tiny_components();
    save_module_components("A22icomponents", c.binary, c.saved);
    read_back r;
    EXPECT_EQ(read_components("A22icomponents", c.binary, c.current, r), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Weights, OmegaNotes,
    ::testing::Values(
        omega_case{"saved_one", 1.0, 2.0, true, ""},
        omega_case{"saved_half_current_one", 0.5, 1.0, true,
                   "\n * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=   0.500)\n"},
        omega_case{"binary_both", 0.5, 2.0, true,
                   "\n * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=   0.500)\n"
                   " *       but omega is also specified in the current parameter file: (omega=   2.000)\n"
                   " *       so the final omega should be    1.000.\n"},
        omega_case{"text_both", 0.5, 2.0, false,
                   "\n * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=  0.5000)\n"
                   " *       but omega is also specified in the current parameter file: (omega=  2.0000)\n"
                   " *       so the final omega should be   1.0000.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A component without an ordering (no block 1) is written with count 0 and
// read back as such.
TEST_F(A22icomponentsFile, ReleasedOrderingWritesCountZero) {
    for (const bool binary : {true, false}) {
        testing::scoped_work_dir dir;
        genomic_a22i_components& c = genomic_a22i();
        // Resets every component, so Ai11f, Ai21 and the ordering are empty, and only Ai22 and
        // A22iD carry values.
        c = {};
        c.Ai22 = hinverse_fixtures::tiny_components().Ai22;
        c.A22iD = {0.5, 1.0 / 3.0};
        genomic_geno().nGen = 2;
        genomic_geno().nNonGen = 0;
        save_module_components("A22icomponents", binary, 1.0);
        // A leftover ordering, so the empty check below shows that the read replaced it with the
        // file's count of 0.
        c.iperm = {7};
        read_back r;
        // Unchecked, so the run's sizes play no part.
        read_components("A22icomponents", binary, 1.0, r, false);
        EXPECT_TRUE(c.iperm.empty()) << binary;
        EXPECT_EQ(r.Ai11f.n, 0) << binary;
        EXPECT_EQ(r.Ai21.n, 0) << binary;
        EXPECT_EQ(r.Ai22.n, 2) << binary;
    }
}

// ---- The current run ----------------------------------------------------------------

TEST_F(A22icomponentsFile, SizesThatDoNotFitTheRun) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    save_module_components("A22icomponents", true, 1.0);
    read_back r;
    // Two saved genotyped animals against three in the run. A22iD is resized to three so that only
    // the counts differ.
    genomic_geno().nGen = 3;
    genomic_a22i().A22iD.assign(3, 0.0);
    EXPECT_EQ(expect_stop([&] { read_into(r, "A22icomponents", true, 1.0); }),
              "\n ERROR: size mismatch between current and saved data.\n"
              "  genotyped animals... current vs saved    :           3           2\n"
              "  non-genotyped animals... current vs saved:           1           1\n");
    // Unchecked, the file is taken as it is.
    EXPECT_EQ(read_components("A22icomponents", true, 1.0, r, false), "");
}

// A file made from a reduced pedigree: its own count of non-genotyped
// animals replaces the run's when the factor, Ai21 and the ordering agree.
TEST_F(A22icomponentsFile, ReducedPedigreeFile) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    save_module_components("A22icomponents", true, 1.0);
    // The run claims five non-genotyped animals while the file's factor has one, so the read
    // reports a reduced pedigree and adopts 1.
    genomic_geno().nNonGen = 5;
    read_back r;
    EXPECT_EQ(read_components("A22icomponents", true, 1.0, r),
              "\n This file seems to be created based on reduced pedigree.\n"
              " The number of non-genotyped animals=           1\n");
    EXPECT_EQ(genomic_geno().nNonGen, 1);
}

// More A22iD values than the run's vector holds: the size-mismatch report;
// fewer: the first entries are filled.
TEST_F(A22icomponentsFile, A22iDCounts) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    save_module_components("A22icomponents", true, 1.0);
    // A vector of one slot cannot take the file's two A22iD values, so the checked read stops.
    genomic_a22i().A22iD.assign(1, 0.0);
    read_back r;
    EXPECT_NE(expect_stop([&] { read_into(r, "A22icomponents", true, 1.0); })
                  .find(" ERROR: size mismatch between current and saved data.\n"),
              std::string::npos);
    const genomic_a22i_components& c = genomic_a22i();
    // Writes a file whose A22iD holds a single value, taken straight from the current matrices.
    save_a22icomponents(c.Ai11f, c.Ai21, c.Ai22, std::vector<double>{1.5}, "short", true, 1.0);
    genomic_a22i().A22iD = {0.0, 9.0};
    read_components("short", true, 1.0, r, false);
    // Only the first entry is replaced; the second keeps its 9.0.
    EXPECT_EQ(genomic_a22i().A22iD, (std::vector<double>{1.5, 9.0}));
}

// ---- Refusals ------------------------------------------------------------------------

TEST_F(A22icomponentsFile, MissingFileAndUnknownLayout) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    read_back r;
    // The stop message names the missing file.
    EXPECT_EQ(expect_stop([&] { read_into(r, "nofile", true, 1.0); }),
              " ERROR: No A22icomponents file... nofile\n");
    // Replaces the first 14-byte record, the tag, with an unknown tag and keeps everything after
    // it.
    testing::write_text_file("A22icomponents", framed("A22IS2") + tiny_binary_file(1.0).substr(14));
    EXPECT_EQ(expect_stop([&] { read_into(r, "A22icomponents", true, 1.0); }), invalid_file);
}

// Cut anywhere (the text form after any line but the last), the file is
// refused.
TEST_F(A22icomponentsFile, TruncatedFilesRefused) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    for (const bool binary : {true, false}) {
        save_module_components("whole", binary, 1.0);
        const std::string bytes = testing::read_text_file("whole");
        std::vector<std::size_t> cuts;
        // Binary cuts fall every 7 bytes from 0, so the empty file, cuts inside record lengths and
        // cuts inside values are all tried.
        for (std::size_t at = 0; at < bytes.size(); at += 7)
            if (binary) cuts.push_back(at);
        // Text cuts fall at the start of each line, from 0 to the start of the last line; a cut
        // after the final newline would be the whole file.
        for (std::size_t at = 0; !binary && at + 1 < bytes.size(); at = bytes.find('\n', at) + 1) cuts.push_back(at);
        for (const std::size_t cut : cuts) {
            testing::write_text_file("cut", bytes.substr(0, cut));
            read_back r;
            EXPECT_EQ(expect_stop([&] { read_into(r, "cut", binary, 1.0); }), invalid_file)
                << (binary ? "binary" : "text") << " cut at " << cut;
        }
    }
}

// One word of the binary file changed (byte offsets in the layout above).
struct alteration {
    const char* name;
    std::size_t offset;
    std::int32_t value;
};

class AlteredFiles : public HinverseTest, public ::testing::WithParamInterface<alteration> {};

TEST_P(AlteredFiles, Refused) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    std::string bytes = tiny_binary_file(1.0);
    // Overwrites the 4-byte word at the given offset with the host's bytes of value.
    std::memcpy(bytes.data() + GetParam().offset, &GetParam().value, 4);
    testing::write_text_file("A22icomponents", bytes);
    read_back r;
    // Unchecked, so the refusal comes from the content, not from the run's sizes.
    EXPECT_EQ(expect_stop([&] { read_into(r, "A22icomponents", true, 1.0, false); }), invalid_file);
}

// Offsets from the layout of tiny_binary_file: 48 and 56 are n and nnz of the Ai11f header, and
// 130 is the ncols of Ai21, whose factor n is 1. 166 is its only ja, and 232 and 236 are the
// second and last ia of Ai22. 244 is the leading length of Ai22's ja record, 302 and 314 the
// ordering's count and value, and 340 the A22iD count.
INSTANTIATE_TEST_SUITE_P(
    Words, AlteredFiles,
    ::testing::Values(alteration{"factor_nnz_huge", 56, 1 << 30}, alteration{"factor_order_negative", 48, -1},
                      alteration{"ai21_column_outside", 166, 99999}, alteration{"ai21_columns_not_the_factor", 130, 2},
                      alteration{"ai22_row_start_back", 232, 0}, alteration{"ai22_last_row_start", 236, 4},
                      alteration{"ai22_record_length", 244, 12}, alteration{"ordering_outside", 314, 2},
                      alteration{"ordering_count_huge", 302, 1 << 29}, alteration{"a22id_count_negative", 340, -2}),
    [](const auto& info) { return std::string(info.param.name); });

// The text form cannot hold a value of 10^7 (or -10^6) and more: refused
// before the file is opened.
struct text_value_case {
    // Twenty columns with twelve decimals leave 20 - 12 - 1 = 7 places before the point, so
    // 9999999.5 fits and 1.0e7 needs eight. A minus sign takes one place, so -999999.5 fits and
    // -1.0e6 does not.
    double value;
    bool fits;
    std::string written;  // the value as the refusal names it
};

class TextFormValues : public HinverseTest, public ::testing::WithParamInterface<text_value_case> {};

TEST_P(TextFormValues, F20_12) {
    testing::scoped_work_dir dir;
    load_tiny_components();
    // Changes the second value of Ai22, 3.0 in the fixture.
    genomic_a22i().Ai22.a[1] = GetParam().value;
    if (GetParam().fits) {
        save_module_components("A22icomponents", false, 1.0);
        read_back r;
        read_components("A22icomponents", false, 1.0, r);
        // Exact equality holds because 9999999.5 and -999999.5 have one decimal, which twelve
        // decimals keep.
        EXPECT_EQ(r.Ai22.a[1], GetParam().value);
    } else {
        EXPECT_EQ(expect_stop([&] { save_module_components("A22icomponents", false, 1.0); }),
                  "ERROR: save_a22icomponents: value " + GetParam().written +
                      " of Ai22 too large for the text form of the A22icomponents file\n");
        // The refusal comes before the file is created.
        EXPECT_FALSE(std::filesystem::exists("A22icomponents"));
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, TextFormValues,
                         ::testing::Values(text_value_case{9999999.5, true, ""},
                                           text_value_case{1.0e7, false, "10000000.000000000"},
                                           text_value_case{-999999.5, true, ""},
                                           text_value_case{-1.0e6, false, "-1000000.0000000000"}));

}  // namespace
}  // namespace tallix::genomic

// Reading the genotype file into Z: one animal set written by the test as a
// text file, a real-valued text file, a PLINK .ped/.map and a .bed/.bim
// fileset must give the same genotypes in both layouts of Z; damaged files
// are refused with their messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apy/apysub.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/units.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using snps_testing::genotype_rows;

// Writes one genotype set of five animals by six markers in every input format the reader takes.
// It reads each back through read_snp_file and compares it with read_set, in both layouts of Z and
// in the packed APY array. Each test resets module state with start_reading, writes its files and
// sets the naming options with write_input, then opens genotype_unit and calls the reader. Damaged
// inputs reuse the same writers with lines or bytes changed and must stop with their own messages.
constexpr int genotype_unit = 12;

// Five animals, six markers; in every marker the first called animal
// carries 0 or 1, so that a .ped file lists the counted allele second.
const genotype_rows read_set = {{0, 1, 0, 5, 1, 0},
                                {2, 2, 1, 0, 5, 1},
                                {1, 0, 2, 2, 2, 5},
                                {5, 1, 2, 1, 0, 2},
                                {0, 0, 1, 2, 1, 1}};
// Identifiers are padded to five characters, so the first marker sits in column 6 of every text
// line.
const std::vector<std::string> read_ids = {"A1   ", "B22  ", "C333 ", "D4   ", "E5   "};

std::string digit_lines(std::size_t animals) {
    std::string text;
    for (std::size_t i = 0; i < animals; ++i) {
        text += read_ids[i];
        for (double g : read_set[i]) text += static_cast<char>('0' + static_cast<int>(g));
        text += '\n';
    }
    return text;
}

std::string real_lines() {
    std::string text;
    for (std::size_t i = 0; i < read_set.size(); ++i) {
        text += read_ids[i];
        // Each genotype becomes four characters such as 2.00, so the reader sees real values of
        // width 4.
        for (double g : read_set[i]) text += std::to_string(static_cast<int>(g)) + ".00";
        text += '\n';
    }
    return text;
}

// Genotype g as two .ped allele fields: A A, A C, C C, or 0 0 for missing.
std::string ped_lines() {
    std::string text;
    for (std::size_t i = 0; i < read_set.size(); ++i) {
        // The six leading PLINK columns: family F1, the padded identifier, no father or mother,
        // sex 1 and phenotype -9.
        text += "F1 " + read_ids[i] + " 0 0 1 -9";
        for (double g : read_set[i]) text += g == 0 ? " A A" : g == 1 ? " A C" : g == 2 ? " C C" : " 0 0";
        text += '\n';
    }
    return text;
}

// SNP-major .bed: 108, 27, mode, then per marker 2 bytes for the 5 animals,
// animal k in bits 2((k-1) mod 4); 00 genotype 0, 01 missing, 10 1, 11 2.
std::string bed_bytes(char mode = 1, std::size_t drop_bytes = 0) {
    std::string bytes = {108, 27, mode};
    for (std::size_t j = 0; j < read_set[0].size(); ++j) {
        // Five animals need ceil(5 / 4) = 2 bytes a marker; animal 5 alone fills the lowest bits
        // of the second byte.
        unsigned char row[2] = {0, 0};
        for (std::size_t i = 0; i < read_set.size(); ++i) {
            const double g = read_set[i][j];
            const int pair = g == 0 ? 0 : g == 1 ? 2 : g == 2 ? 3 : 1;
            // For marker 1, codes 0, 2, 1, 5, 0 give pairs 0, 3, 2, 1, 0, so byte 0 is 3 << 2 | 2
            // << 4 | 1 << 6 = 12 + 32 + 64 = 108 and byte 1 is 0.
            row[i / 4] = static_cast<unsigned char>(row[i / 4] | pair << (2 * (i % 4)));
        }
        bytes.append(reinterpret_cast<const char*>(row), 2);
    }
    // drop_bytes trims the end of the 3 + 6 x 2 = 15 bytes; 0 keeps them all.
    bytes.erase(bytes.size() - drop_bytes);
    return bytes;
}

// Used as both the .map and the .bim file, one line for each of the six markers.
const std::string six_lines = "m1\nm2\nm3\nm4\nm5\nm6\n";

enum class input { digits, reals, ped, bed };

// Writes the files of one input kind and sets the options that name them.
void write_input(input kind) {
    genomic_options& o = genomic_opts();
    switch (kind) {
        case input::digits:
            testing::write_text_file("geno.txt", digit_lines(read_set.size()));
            o.SNP_file = "geno.txt";
            break;
        case input::reals:
            testing::write_text_file("geno.txt", real_lines());
            o.SNP_file = "geno.txt";
            break;
        case input::ped:
            testing::write_text_file("geno.ped", ped_lines());
            testing::write_text_file("geno.map", six_lines);
            o.SNP_file = "geno.ped";
            // PLINK_file names the fileset without its extension, and plink_ped selects the text
            // PLINK route.
            o.PLINK_file = "geno";
            o.plink_ped = true;
            break;
        case input::bed:
            testing::write_text_file("geno.bed", bed_bytes());
            testing::write_text_file("geno.bim", six_lines);
            o.SNP_file = "geno.bed";
            o.PLINK_bfile = "geno";
            o.plink_bed = true;
            break;
    }
}

// The genomic state of five genotyped animals with the given layout.
void start_reading(bool transposed) {
    reset_genomic_module_state();
    // When transpose_markers is set, Z has one row per marker; otherwise it has one row per
    // animal.
    genomic_opts().transpose_markers = transposed;
    genomic_geno().nGen = static_cast<std::int32_t>(read_set.size());
}

// The three outputs of read_snp_file plus everything it printed.
struct read_result {
    std::int32_t nsnp = 0, first_column = 0, real_width = 0;
    std::string printed;
};

read_result read_genotypes() {
    read_result r;
    snp_read_formats formats;
    EXPECT_EQ(open_unit(genotype_unit, {.file = genomic_opts().SNP_file, .status = file_status::old}), 0);
    // The first column comes back as 6 for both text files and 20 for both PLINK inputs.
    r.printed = testing::capture_stdout([&] { read_snp_file(genotype_unit, r.nsnp, r.first_column, r.real_width, formats); });
    // The reader leaves the unit open; closing it here lets the next read reuse the number.
    EXPECT_TRUE(unit_opened(genotype_unit));
    close_unit(genotype_unit);
    return r;
}

struct route_case {
    input kind;
    bool transposed;
    std::int32_t first_column;
    std::string format_line;
};

class ReadSnpFileRoutes : public ::testing::TestWithParam<route_case> {};

TEST_P(ReadSnpFileRoutes, GiveTheFileGenotypes) {
    const route_case& c = GetParam();
    testing::scoped_work_dir dir;
    start_reading(c.transposed);
    write_input(c.kind);
    const read_result r = read_genotypes();
    // Both the returned count and the one stored in genomic_geno must be 6.
    EXPECT_EQ(r.nsnp, 6);
    EXPECT_EQ(genomic_geno().nsnp, 6);
    EXPECT_EQ(r.first_column, c.first_column);
    // Only the file of decimal values switches real_genotypes on.
    EXPECT_EQ(genomic_geno().real_genotypes, c.kind == input::reals);
    EXPECT_NE(r.printed.find(c.format_line + "\n"), std::string::npos) << r.printed;
    const dense::matrix<double>& Z = genomic_geno().Z;
    EXPECT_EQ(Z.rows(), c.transposed ? 6 : 5);
    // genotypes() gives one row per animal whichever layout Z has, so one comparison covers both
    // layouts.
    EXPECT_EQ(snps_testing::genotypes(), read_set);
}

INSTANTIATE_TEST_SUITE_P(
    EveryInputAndLayout, ReadSnpFileRoutes,
    ::testing::Values(
        route_case{input::digits, false, 6, "    Format: integer genotypes (0 to 5) to double-precision array"},
        route_case{input::digits, true, 6, "    Format: integer genotypes (0 to 5) to double-precision array"},
        route_case{input::reals, false, 6, "    Format: whole double-precision"},
        route_case{input::reals, true, 6, "    Format: whole double-precision"},
        route_case{input::ped, false, 20, "    Format: PLINK text (ped) to double-precision array"},
        route_case{input::ped, true, 20, "    Format: PLINK text (ped) to double-precision array"},
        route_case{input::bed, false, 20, "    Format: PLINK binary (bed) to double-precision array"},
        route_case{input::bed, true, 20, "    Format: PLINK binary (bed) to double-precision array"}));

// APY blocks: line i is packed into the column of position perm(i); two
// bits a genotype from the lowest, 10 for 0, 11 for 1, 01 for 2, 00 missing.
class ReadSnpFilePacked : public ::testing::TestWithParam<route_case> {};

TEST_P(ReadSnpFilePacked, PlacesEveryAnimalAtItsCoreFirstPosition) {
    const route_case& c = GetParam();
    testing::scoped_work_dir dir;
    start_reading(false);
    // apy_block sends the read into genomic_apy's packed array Mp instead of the double-precision
    // Z.
    genomic_opts().apy_block = true;
    apysub::apy& a = genomic_apy();
    const std::vector<std::int32_t> perm = {3, 1, 5, 2, 4};
    a.perm.allocate({5});
    a.perm.data() = perm;
    write_input(c.kind);
    const read_result r = read_genotypes();
    EXPECT_EQ(r.nsnp, 6);
    EXPECT_EQ(a.nSNP, 6);
    // Six markers at two bits each take 12 bits, so one 32-bit word per animal is enough.
    EXPECT_EQ(a.nWords, 1);
    EXPECT_TRUE(genomic_geno().Z.empty()) << "no double-precision copy";
    EXPECT_NE(r.printed.find(c.format_line + "\n"), std::string::npos) << r.printed;
    // Mp is reported as 1 word by 5 animals.
    EXPECT_NE(r.printed.find("     array size:            1  x            5\n"), std::string::npos) << r.printed;
    for (std::int32_t i = 1; i <= 5; ++i) {
        // For animal 1, codes 0, 1, 0, 5, 1, 0 pack from the lowest bits as 2, 3, 2, 0, 3, 2,
        // giving 2 + 12 + 32 + 0 + 768 + 2048 = 2862 in column 3.
        const std::uint32_t word = a.Mp(1, perm[static_cast<std::size_t>(i - 1)]);
        std::vector<double> decoded;
        for (int j = 0; j < 6; ++j) {
            const unsigned code = (word >> (2 * j)) & 3U;
            decoded.push_back(code == 2 ? 0 : code == 3 ? 1 : code == 1 ? 2 : 5);
        }
        EXPECT_EQ(decoded, read_set[static_cast<std::size_t>(i - 1)]) << "animal " << i;
        EXPECT_EQ(word >> 12, 0U) << "pairs after the last marker are 00";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryInput, ReadSnpFilePacked,
    ::testing::Values(route_case{input::digits, false, 6, "    Format: integer genotypes (0 to 5) to packed-integer array"},
                      route_case{input::ped, false, 20, "    Format: PLINK text (ped) to packed-integer array"},
                      route_case{input::bed, false, 20, "    Format: PLINK binary (bed) to packed-integer array"}));

TEST(ReadSnpFile, PackedRouteRefusesRealGenotypes) {
    testing::scoped_work_dir dir;
    start_reading(false);
    genomic_opts().apy_block = true;
    // Decimal values stop the packed read with its message instead of being packed.
    write_input(input::reals);
    snp_read_formats formats;
    std::int32_t nsnp = 0, column = 0, width = 0;
    ASSERT_EQ(open_unit(genotype_unit, {.file = "geno.txt", .status = file_status::old}), 0);
    const std::string printed =
        testing::expect_stop([&] { read_snp_file(genotype_unit, nsnp, column, width, formats); });
    EXPECT_NE(printed.find("\n \"Apy 2\" does not support real genotypes. Use integer genotypes.\n"),
              std::string::npos) << printed;
}

TEST(ReadSnpFile, PrintsTheTextLayout) {
    testing::scoped_work_dir dir;
    start_reading(false);
    write_input(input::digits);
    // The format skips the five identifier columns with 5x and reads one-digit fields, padded with
    // blanks; the count line then reports the six markers found.
    EXPECT_EQ(read_genotypes().printed,
              "    Column position in file for the first marker: 6\n"
              "    Format to read SNP file: (5x,400000i1)                                     \n"
              "    Number of SNPs: 6\n"
              "    Format: integer genotypes (0 to 5) to double-precision array\n");
}

TEST(ReadSnpFile, RecodesCodes3And4) {
    struct recode_case {
        bool qmsim, aipl;
        double expected;
    };
    // QMSim turns codes 3 and 4 into 1 and missingAIPL turns them into 5; with both set, the
    // result is 1.
    for (const recode_case c : {recode_case{true, false, 1}, recode_case{false, true, 5}, recode_case{true, true, 1}}) {
        testing::scoped_work_dir dir;
        start_reading(false);
        genomic_geno().nGen = 2;
        genomic_opts().QMSim = c.qmsim;
        genomic_opts().missingAIPL = c.aipl;
        genomic_opts().SNP_file = "geno.txt";
        // Only the first line carries 3 and 4, so the second line keeps its codes.
        testing::write_text_file("geno.txt", "a 0341\nb 2105\n");
        read_genotypes();
        EXPECT_EQ(snps_testing::genotypes(), (genotype_rows{{0, c.expected, c.expected, 1}, {2, 1, 0, 5}}));
    }
}

struct refusal_case {
    std::string name;
    // Writes the damaged files and sets the options that name them, inside the test's work
    // directory.
    std::function<void()> write;
    std::string message;
};

class ReadSnpFileRefusals : public ::testing::TestWithParam<refusal_case> {};

TEST_P(ReadSnpFileRefusals, StopWithTheirMessage) {
    testing::scoped_work_dir dir;
    start_reading(false);
    // The writer runs after start_reading, so the options it sets survive the reset.
    GetParam().write();
    snp_read_formats formats;
    std::int32_t nsnp = 0, column = 0, width = 0;
    ASSERT_EQ(open_unit(genotype_unit, {.file = genomic_opts().SNP_file, .status = file_status::old}), 0);
    const std::string printed =
        testing::expect_stop([&] { read_snp_file(genotype_unit, nsnp, column, width, formats); });
    EXPECT_NE(printed.find(GetParam().message + "\n"), std::string::npos) << printed;
}

void text_file(const std::string& lines) {
    genomic_opts().SNP_file = "geno.txt";
    testing::write_text_file("geno.txt", lines);
}

void bed_file(const std::string& bytes) {
    // Writes a valid fileset first so that the .bim file and the bed options exist, then replaces
    // only the .bed bytes.
    write_input(input::bed);
    testing::write_text_file("geno.bed", bytes);
}

INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, ReadSnpFileRefusals,
    ::testing::Values(
        refusal_case{"OneLineShort", [] { text_file(digit_lines(4)); }, "ERROR: lines mismatch: snp_file and XrefID"},
        refusal_case{"OneLineLong", [] { text_file(digit_lines(5) + "F6   012012\n"); },
                     "ERROR: lines mismatch: snp_file and XrefID"},
        refusal_case{"UnreadableLine", [] { text_file(digit_lines(2) + "X9   01x012\n" + digit_lines(5).substr(24)); },
                     "ERROR: lines mismatch: snp_file and XrefID"},
        refusal_case{"Code3", [] { text_file(digit_lines(4) + "E5   001213\n"); },
                     "  Genotypes should only contain 0, 1, 2 and 5"},
        refusal_case{"BedIndividualMajor", [] { bed_file(bed_bytes(0)); }, "ERROR: invalid PLINK bed"},
        refusal_case{"BedOneByteShort", [] { bed_file(bed_bytes(1, 1)); }, "ERROR: invalid PLINK bed"},
        refusal_case{"BedOneByteLong", [] { bed_file(bed_bytes() + '\0'); }, "ERROR: invalid PLINK bed"},
        refusal_case{"PedThirdAllele",
                     [] {
                         write_input(input::ped);
                         // A sixth line whose first marker has alleles G G, a third allele beside
                         // A and C.
                         testing::write_text_file("geno.ped", ped_lines() + "F1 X 0 0 1 -9 G G A A A A A A A A A A\n");
                     },
                     "ERROR: wrong format in line=           6           4"},
        refusal_case{"EmptyMap",
                     [] {
                         write_input(input::ped);
                         // geno.ped stays valid, and only the map file is emptied.
                         testing::write_text_file("geno.map", "");
                     },
                     " Map file\"geno.map\"is empty."}),
    [](const ::testing::TestParamInfo<refusal_case>& info) { return info.param.name; });

}  // namespace
}  // namespace tallix::genomic

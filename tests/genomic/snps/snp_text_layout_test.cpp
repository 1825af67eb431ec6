// The layout check of the genotype text file, the read formats and the
// genotype code checks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Drives the text-file layout checks, the builders of the read formats and the genotype code
// checks and recodings. Each layout case resets module state, writes one file, opens it on
// layout_unit and runs the full check or its short form through a function pointer. It then
// expects a stop with a given line, or compares the marker count, first marker column and real
// width and confirms that the unit was rewound. The format builders and code helpers are called
// directly on values set in genomic_geno and genomic_opts.
constexpr int layout_unit = 13;

struct layout_case {
    std::string name;
    std::string text;
    std::int32_t maxsnp = 400000;
    // The expected number of markers, the column of the first marker, and the width of one real
    // value, which is 0 when codes are single digits.
    std::int32_t markers = 0, column = 0, width = 0;
    std::string stop_line;  // empty: the check passes
    decltype(&check_snp_file_format) check = check_snp_file_format;  // or its short twin
};

class SnpTextLayout : public ::testing::TestWithParam<layout_case> {};

TEST_P(SnpTextLayout, MeasuresOrRefusesTheLines) {
    const layout_case& c = GetParam();
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    genomic_opts().maxsnp = c.maxsnp;
    testing::write_text_file("geno.txt", c.text);
    ASSERT_EQ(open_unit(layout_unit, {.file = "geno.txt", .status = file_status::old}), 0);
    // Outputs start at -7, so a value the check never writes stands out.
    std::int32_t markers = -7, column = -7, width = -7;
    const auto check = [&] { c.check(layout_unit, markers, &column, &width, std::nullopt, false); };
    if (!c.stop_line.empty()) {
        const std::string printed = testing::expect_stop(check);
        EXPECT_NE(printed.find(c.stop_line + "\n"), std::string::npos) << printed;
        return;
    }
    testing::capture_stdout(check);
    EXPECT_EQ(markers, c.markers);
    // For an empty file the column is not compared.
    if (!c.text.empty()) {
        EXPECT_EQ(column, c.column);
    }
    EXPECT_EQ(width, c.width);
    // A width above 0 must also set real_genotypes, and a width of 0 must leave it off.
    EXPECT_EQ(genomic_geno().real_genotypes, c.width > 0);
    std::string first;
    // The first read_line returns 0 for the first line, or the end status for an empty file, which
    // shows that the check rewound the unit.
    EXPECT_EQ(read_line(layout_unit, first), c.text.empty() ? iostat_end : 0) << "the unit is left rewound";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SnpTextLayout,
    ::testing::Values(
        layout_case{"OneBlank", "A 012\nB 120\n", 400000, 3, 3, 0, ""},
        layout_case{"LeadingBlanks", "  ABC   0125\n", 400000, 4, 9, 0, ""},
        layout_case{"DotInIdentifier", "A.1 012\n", 400000, 3, 5, 0, ""},
        layout_case{"CarriageReturns", "A 012\r\nB 120\r\n", 400000, 3, 3, 0, ""},
        layout_case{"Reals", "X 2.001.000.00\n", 400000, 3, 3, 4, ""},
        layout_case{"EmptyFile", "", 400000, 0, 0, 0, ""},
        layout_case{"StringToTheBufferEnd", "A 0120\n", 5, -1, 3, 0, ""},
        layout_case{"OneReal", "X 2.00\n", 400000, 0, 0, 0,
                    " Error reading SNP file. \".\" was found but not real SNPs at line           1"},
        layout_case{"IdentifierOnly", "A 012\nABC\n", 400000, 0, 0, 0,
                    " Error: no delimiter spaces found at line           2"},
        layout_case{"TabSeparator", "A\t012\n", 400000, 0, 0, 0,
                    " Tab character is not allowed as a separator. Replace it with a space."},
        layout_case{"BlankLine", "A 012\n   \n", 400000, 0, 0, 0,
                    " Error: no animal ID found at line           2"},
        layout_case{"OtherColumn", "A 012\nBB 012\n", 400000, 0, 0, 0, " SNP pos at genotype: 2 is: 4 numbers of SNP: 3"},
        layout_case{"OtherLength", "A 012\nB 0121\n", 400000, 0, 0, 0, " First gentoype SNP pos is: 3 numbers of SNP: 3"}),
    [](const ::testing::TestParamInfo<layout_case>& info) { return info.param.name; });

// The short check makes no field tests and looks for dots from the first
// column, the identifier included.
INSTANTIATE_TEST_SUITE_P(
    ShortCheck, SnpTextLayout,
    ::testing::Values(
        layout_case{"IdentifierOnly", "ABC\nXYZ\n", 400000, 3, 1, 0, "", check_snp_file_format_short},
        layout_case{"TabSeparator", "A\t012\nB\t120\n", 400000, 5, 1, 0, "", check_snp_file_format_short},
        layout_case{"Reals", "X 2.001.000.00\n", 400000, 3, 3, 4, "", check_snp_file_format_short},
        layout_case{"DotInIdentifierOfDigits", "A.1 012\n", 400000, 0, 0, 0,
                    " Error reading SNP file. \".\" was found but not real SNPs at line           1",
                    check_snp_file_format_short}),
    [](const ::testing::TestParamInfo<layout_case>& info) { return info.param.name; });

// Its report of a line unlike the first is three lines, and the first
// line's column and count of the full check stay as they were.
TEST(SnpTextLayout, ShortCheckReportAndFirstLine) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    genomic_geno().snp_first_column = 77;
    genomic_geno().snp_count_first = 78;
    // The empty second line measures as column 1 with 0 markers, against the first line's 3 and 3.
    testing::write_text_file("geno.txt", "A 012\n\n");
    ASSERT_EQ(open_unit(layout_unit, {.file = "geno.txt", .status = file_status::old}), 0);
    std::int32_t markers = 0;
    EXPECT_EQ(testing::expect_stop([&] { check_snp_file_format_short(layout_unit, markers); }),
              "Genotype file with wrong format or different numbers of SNP !!!\n"
              " First gentoype SNP pos is: 3 numbers of SNP: 3\n"
              " SNP pos at genotype: 2 is: 1 numbers of SNP: 0\n");
    EXPECT_EQ(genomic_geno().snp_first_column, 77);
    EXPECT_EQ(genomic_geno().snp_count_first, 78);
}

TEST(SnpTextLayout, RealValuesSwitchTheParentageAndHweChecksOff) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    // hwe starts on, so its switching off by the real values can be seen.
    genomic_opts().hwe = true;
    testing::write_text_file("geno.txt", "X 2.001.000.00\nY 0.001.002.00\n");
    ASSERT_EQ(open_unit(layout_unit, {.file = "geno.txt", .status = file_status::old}), 0);
    std::int32_t markers = 0;
    const std::string printed = testing::capture_stdout([&] { check_snp_file_format(layout_unit, markers); });
    EXPECT_EQ(printed,
              "\n"
              " *--------------------------------------------------------------------*\n"
              " * CAUTION Real values for SNP content were found - Under Testing !!! *\n"
              " *--------------------------------------------------------------------*\n"
              "  Default assumption len of decimal part: 2  (Fx.2)\n"
              "  First \"dot\" and total len           4           4\n"
              "\n"
              "    QC turn off for Parent-Progeny conflicts and HWE !!!\n");
    EXPECT_EQ(genomic_opts().verify_parentage, 0);
    EXPECT_FALSE(genomic_opts().hwe);
}

TEST(SnpTextLayout, ReadFormats) {
    reset_genomic_module_state();
    genomic_geno().real_genotypes = true;
    genomic_geno().nsnp = 12;
    snp_read_formats f;
    // Column 11 gives a skip of 10, and width 4 gives f4.2 with two decimals. Every format is
    // padded with blanks to 50 characters, for example 14 + 36.
    const std::string printed = testing::capture_stdout([&] { snp_file_layout(11, f, 4); });
    EXPECT_EQ(f.fmt_int, "(10x,400000i1)" + std::string(36, ' '));
    EXPECT_EQ(f.fmt_int_id, "(a10,400000i1)" + std::string(36, ' '));
    EXPECT_EQ(f.fmt_id, "(a10)" + std::string(45, ' '));
    EXPECT_EQ(f.fmt_real, "(10x,400000f4.2)" + std::string(34, ' '));
    EXPECT_EQ(f.fmt_real_id, "(a10,400000f4.2)" + std::string(34, ' '));
    EXPECT_EQ(f.fmt_id2, f.fmt_id);
    // With real_genotypes set, the printed format is the real one.
    EXPECT_EQ(printed, "    Column position in file for the first marker: 11\n"
                       "    Format to read SNP file: " + f.fmt_real + "\n    Number of SNPs: 12\n");

    // A count below zero stops with the same message as a count above maxsnp.
    genomic_geno().nsnp = -1;
    genomic_opts().maxsnp = 5;
    EXPECT_EQ(testing::expect_stop([&] { snp_file_layout(3, f, 0); }),
              "Number of SNPs greater than \"maxsnp\": 5, or error in reading SNP file\n");
}

// A count given to the layout stands for nsnp in the test and the last line.
TEST(SnpTextLayout, ReadFormatsWithACount) {
    reset_genomic_module_state();
    genomic_geno().nsnp = -1;
    snp_read_formats f;
    // Column 3 skips 2 characters, and the given count 7 is printed in place of nsnp, which is -1.
    const std::string printed = testing::capture_stdout([&] { snp_file_layout_with_count(3, f, 0, 7); });
    EXPECT_EQ(f.fmt_int, "(2x,400000i1)" + std::string(37, ' '));
    EXPECT_EQ(printed, "    Column position in file for the first marker: 3\n"
                       "    Format to read SNP file: " + f.fmt_int + "\n    Number of SNPs: 7\n");
    genomic_geno().nsnp = 12;
    genomic_opts().maxsnp = 5;
    // An explicit count of -1 stops even with nsnp at 12.
    EXPECT_EQ(testing::expect_stop([&] { snp_file_layout_with_count(3, f, 0, -1); }),
              "Number of SNPs greater than \"maxsnp\": 5, or error in reading SNP file\n");
    // Without a count, the printed count falls back to nsnp, 12 here.
    EXPECT_NE(testing::capture_stdout([&] { snp_file_layout_with_count(3, f, 0); }).find("    Number of SNPs: 12\n"),
              std::string::npos);
}

TEST(GenotypeCodes, CheckAndRecodings) {
    const std::vector<std::int32_t> valid = {0, 1, 2, 5}, empty;
    // Valid codes and an empty vector both return without a stop.
    check_genotype_codes(valid);
    check_genotype_codes(empty);
    // Codes 3, 4, 6 and -1 each stop with the same message.
    for (std::int32_t bad : {3, 4, 6, -1})
        EXPECT_EQ(testing::expect_stop([&] { check_genotype_codes(std::vector<std::int32_t>{0, bad}); }),
                  "  Genotypes should only contain 0, 1, 2 and 5\n");
    std::vector<std::int32_t> codes = {0, 3, 4, 5, 2};
    // Codes 3 and 4 become 1 in place, while 0, 5 and 2 are kept.
    codes34_to_heterozygous(codes);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 1, 1, 5, 2}));
    codes = {3, 1, 4};
    // This recoding turns 3 and 4 into the missing-genotype code 5.
    codes34_to_missing(codes);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{5, 1, 5}));
}

TEST(GenotypeCodes, CountsOfValidAndMissingCodes) {
    // 7 is not a valid code, so 4 of the 5 count.
    EXPECT_EQ(count_valid_genotype_codes(std::vector<std::int32_t>{0, 1, 2, 5, 7}), 4);
    std::int32_t missing = -1;
    // The number of 5s comes back through the pointer, 2 here.
    check_genotype_codes_count_missing(std::vector<std::int32_t>{5, 0, 5}, &missing);
    EXPECT_EQ(missing, 2);
    std::vector<std::int8_t> bytes = {3, 0, 4, 2};
    // The one-byte form recodes 3 and 4 to 5, as the wider form does.
    codes34_to_missing_i1(bytes);
    EXPECT_EQ(bytes, (std::vector<std::int8_t>{5, 0, 5, 2}));
    // The one-byte check then counts the two 5s the recoding produced.
    check_genotype_codes_i1(bytes, &missing);
    EXPECT_EQ(missing, 2);
    EXPECT_EQ(testing::expect_stop([] { check_genotype_codes_i1(std::vector<std::int8_t>{1, -1}); }),
              "  Genotypes should only contain 0, 1, 2 and 5\n");
}

}  // namespace
}  // namespace tallix::genomic

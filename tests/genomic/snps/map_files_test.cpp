// The map readers (header file and chromosome-information file) and the
// chromosome and sample selections with the sex-chromosome masking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// The map columns rank, chromosome, position as read.
struct map_columns {
    // Each vector holds one entry per marker, in marker order.
    std::vector<std::int32_t> rank, chromosome, position;
    bool operator==(const map_columns&) const = default;
};

// Reads map(j, 1..3) for markers 1 to nsnp, so the result follows whatever nsnp the test set.
map_columns map_of_state() {
    const genomic_genotypes& geno = genomic_geno();
    map_columns m;
    for (std::int32_t j = 1; j <= geno.nsnp; ++j) {
        m.rank.push_back(geno.map(j, 1));
        m.chromosome.push_back(geno.map(j, 2));
        m.position.push_back(geno.map(j, 3));
    }
    return m;
}

void start_map(std::int32_t nsnp, const std::string& text, bool header) {
    // The reset keeps maps, names and options from earlier tests out of this one.
    reset_genomic_module_state();
    // The readers check line counts and indices against nsnp, so it must be set before they run.
    genomic_geno().nsnp = nsnp;
    genomic_options& o = genomic_opts();
    o.map_file = "map.txt";
    o.map_given = true;
    o.map_with_header = header;
    testing::write_text_file("map.txt", text);
}

TEST(MapFile, HeaderInAnyCaseRanksByChromosomeAndPosition) {
    testing::scoped_work_dir dir;
    start_map(3, "snp_id chr pos\nm1 2 10\n# a comment\nm2 1 30 # trailing\nm3 1 20\n", true);
    const std::string printed = testing::capture_stdout(read_map_file);
    // Ranks sort by chromosome and then by position: m3 (1, 20) ranks 1, m2 (1, 30) ranks 2 and m1
    // (2, 10) ranks 3. The comment line and the trailing comment are skipped.
    EXPECT_EQ(map_of_state(), (map_columns{{3, 2, 1}, {2, 1, 1}, {10, 30, 20}}));
    EXPECT_EQ(genomic_geno().snp_names, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_TRUE(genomic_opts().map_snp_names);
    EXPECT_EQ(printed,
              "\n  Reading MAP file: \"map.txt\" -            3  SNPs out of            3\n"
              "\n    Min and max # of chromosome: 1 2\n"
              "\n    Min and max # of SNP: 1 3\n");
}

TEST(MapFile, LaterDuplicateColumnWinsAndNamesBreakTies) {
    testing::scoped_work_dir dir;
    // "Name" is taken as the id column and "CHROMOSOME" as the chromosome column. Position appears
    // twice and the later column wins, so the values 99, 98 and 97 are ignored.
    start_map(3, "Name POS CHROMOSOME Position\nb 99 1 10\na 98 1 10\nc 97 1 5\n", true);
    testing::capture_stdout(read_map_file);
    // All three markers are on chromosome 1. c at 5 ranks 1, and a ties with b at 10 but comes
    // first by name, so a ranks 2 and b ranks 3.
    EXPECT_EQ(map_of_state(), (map_columns{{3, 2, 1}, {1, 1, 1}, {10, 10, 5}}));
}

struct map_refusal {
    // name labels the instance, text is the whole map file, and message is the expected tail of
    // the printed output.
    std::string name, text, message;
};

class MapFileRefusals : public ::testing::TestWithParam<map_refusal> {};

TEST_P(MapFileRefusals, StopWithTheirMessage) {
    testing::scoped_work_dir dir;
    start_map(3, GetParam().text, true);
    // expect_stop runs the reader until it stops and returns what it printed; only the end of that
    // output is compared.
    const std::string printed = testing::expect_stop(read_map_file);
    EXPECT_TRUE(printed.ends_with(GetParam().message))
        << printed;
}

// A letter chromosome is refused with the same message as a negative one, and so is an empty file
// with a missing column. Line numbers in the messages count data lines after the header.
INSTANTIATE_TEST_SUITE_P(
    BadMaps, MapFileRefusals,
    ::testing::Values(
        map_refusal{"NoChromosomeColumn", "SNP_ID POS\nm1 10\n", " SNP_ID, CHR or POS  column not found\n"},
        map_refusal{"EmptyFile", "", " SNP_ID, CHR or POS  column not found\n"},
        map_refusal{"LetterChromosome", "SNP_ID CHR POS\nm1 1 10\nm2 X 20\nm3 2 5\n",
                    " CHR Number equal 0, and should be > 0\n"},
        map_refusal{"NegativeChromosome", "SNP_ID CHR POS\nm1 -1 10\nm2 1 20\nm3 2 5\n",
                    " CHR Number equal 0, and should be > 0\n"},
        map_refusal{"RealPosition", "SNP_ID CHR POS\nm1 1 10\nm2 3 1234.0\nm3 2 5\n",
                    "  POS sould be integer not real\n           3 1234.0\n"},
        map_refusal{"ShortLine", "SNP_ID CHR POS\nm1 1 10\nm2 1\nm3 2 5\n",
                    "Error in reading MAP file: too few columns in line 2\n"},
        map_refusal{"OneLineFewer", "SNP_ID CHR POS\nm1 1 10\nm2 1 20\n",
                    " Error in reading CHRINFO: different number of SNP            3\n"}),
    [](const ::testing::TestParamInfo<map_refusal>& info) { return info.param.name; });

TEST(ChrinfoFile, RanksOnlyWhenAsked) {
    // Each pass gets a fresh directory, and start_map resets the state, so the two runs share
    // nothing.
    for (const bool sort : {false, true}) {
        testing::scoped_work_dir dir;
        // The file has no header and a blank line that is skipped. Without sorting, the first
        // column is taken as the rank (1, 2, 3). With sorting, the ranks follow chromosome and
        // position as in the header map, giving 3, 2, 1.
        start_map(3, "1 2 10\n\n2 1 30\n3 1 20\n", false);
        genomic_opts().sort_chrinfo = sort;
        testing::capture_stdout(read_chrinfo);
        EXPECT_EQ(map_of_state(), (map_columns{sort ? std::vector<std::int32_t>{3, 2, 1} : std::vector<std::int32_t>{1, 2, 3},
                                               {2, 1, 1},
                                               {10, 30, 20}}));
        // Names are read only when map_snp_names is set before the reader runs, as
        // NamesFromTheFourthColumn does.
        EXPECT_TRUE(genomic_geno().snp_names.empty());
    }
}

TEST(ChrinfoFile, NamesFromTheFourthColumn) {
    testing::scoped_work_dir dir;
    start_map(2, "1 1 10 snpA\n2 1 10 snpB\n", false);
    genomic_opts().map_snp_names = true;
    testing::capture_stdout(read_chrinfo);
    EXPECT_EQ(genomic_geno().snp_names, (std::vector<std::string>{"snpA", "snpB"}));
}

TEST(ChrinfoFile, RefusesBadIndicesAndPositions) {
    // Each case stops the reader. An index above nsnp (5 against 3) or equal to 0 is refused, so
    // each index must lie in 1..nsnp, and two lines are too few for three markers.
    const map_refusal cases[] = {
        {"IndexAboveMarkers", "1 1 10\n5 1 20\n3 1 30\n",
         " Error in reading CHRINFO: SNP id > # SNP           5           3\n"},
        {"IndexZero", "1 1 10\n0 1 20\n3 1 30\n", " SNP index equal 0, and should be > 0\n"},
        {"ChromosomeZero", "1 0 10\n2 1 20\n3 1 30\n", " CHR Number equal 0, and should be > 0\n"},
        {"RealPosition", "1 1 10\n2 1 2.5\n3 1 30\n", "  POS sould be integer not real\n           2           1 2.5\n"},
        {"ShortLine", "1 1 10\n2 1\n3 1 30\n", "Error in reading MAP file: too few columns in line 2\n"},
        {"TwoLines", "1 1 10\n2 1 20\n", " Error in reading CHRINFO: different number of SNP            2           3\n"},
    };
    for (const map_refusal& c : cases) {
        testing::scoped_work_dir dir;
        start_map(3, c.text, false);
        const std::string printed = testing::expect_stop(read_chrinfo);
        // The case name is printed on failure, because the cases run in one test body.
        EXPECT_TRUE(printed.ends_with(c.message)) << c.name;
    }
}

// Six markers on chromosomes 1, 2, 1, 3, 5, 4 for two animals.
void start_selection() {
    // Animal 2 is 1 at every marker, so any 5 found there afterwards can only have been written by
    // the selection.
    snps_testing::set_genotypes({{0, 1, 2, 0, 1, 2}, {1, 1, 1, 1, 1, 1}});
    genomic_opts().map_given = true;
    // Ranks 1 to 6, chromosomes 1, 2, 1, 3, 5, 4 and positions 10 to 60, stored by column.
    genomic_geno().snp_map = {1, 2, 3, 4, 5, 6, 1, 2, 1, 3, 5, 4, 10, 20, 30, 40, 50, 60};
}

struct selection_case {
    std::string name;
    std::vector<std::int32_t> include, exclude;
    // include and exclude are the options given; codes and summary are the expected marker codes
    // and a piece of the printed output.
    std::vector<std::int32_t> list;        // the exclusion list afterwards
    std::vector<std::int8_t> codes;
    std::string summary;
};

class ChromosomeSelection : public ::testing::TestWithParam<selection_case> {};

TEST_P(ChromosomeSelection, ExcludesTheListedChromosomes) {
    const selection_case& c = GetParam();
    start_selection();
    genomic_options& o = genomic_opts();
    o.includeCHR = !c.include.empty();
    o.includeCHR_list = c.include;
    o.excludeCHR = !c.exclude.empty();
    o.excludeCHR_list = c.exclude;
    o.msg = 1;
    std::vector<std::int8_t> codes(6, 0);
    // Marker 2 starts flagged with 2. It keeps that code while its chromosome is kept, and becomes
    // 4 once chromosome 2 is excluded.
    codes[1] = 2;
    const std::string printed = testing::capture_stdout([&] {
        // include_chromosomes turns the include list into exclusions, so it must run before
        // exclude_chromosomes.
        if (o.includeCHR) include_chromosomes();
        exclude_chromosomes(codes);
    });
    EXPECT_EQ(o.excludeCHR_list, c.list);
    EXPECT_EQ(codes, c.codes);
    // An excluded marker gets code 4, and its genotype for animal 2 is set to 5 (missing).
    for (std::size_t j = 0; j < 6; ++j) EXPECT_EQ(snps_testing::genotypes()[1][j], codes[j] == 4 ? 5.0 : 1.0) << j;
    EXPECT_NE(printed.find(c.summary), std::string::npos) << printed;
}

// In Include, chromosomes 3, 4 and 5 are listed in ascending order, though the lines print them in
// marker order (3, 5, 4). In IncludeAndExclude, 5 is appended after the given 4 and 2, and the
// absent 9 adds nothing. An absent chromosome such as 7 stays listed but removes no marker.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChromosomeSelection,
    ::testing::Values(
        selection_case{"Include", {1, 2}, {}, {3, 4, 5}, {0, 2, 0, 4, 4, 4},
                       "    Exclude chr:            3\n    Exclude chr:            5\n    Exclude chr:            4\n\n"
                       "  Excluded            3  SNPs from            3  chromosomes:            3           4           5\n"},
        selection_case{"ExcludeAbsent", {}, {7}, {7}, {0, 2, 0, 0, 0, 0},
                       "  Excluded            0  SNPs from            1  chromosomes:            7\n"},
        selection_case{"ExcludeNotAdjacent", {}, {1}, {1}, {4, 2, 4, 0, 0, 0},
                       " Exclude Chromosomes from analysis: 1\n    Exclude chr:            1\n\n  Excluded            2 "},
        selection_case{"IncludeAndExclude", {1, 3, 9}, {4, 2}, {4, 2, 5}, {0, 4, 0, 0, 4, 4},
                       "  Excluded            3  SNPs from            3  chromosomes:            4           2           5\n"}),
    [](const ::testing::TestParamInfo<selection_case>& info) { return info.param.name; });

TEST(ChromosomeSelection, NeedsAMap) {
    start_selection();
    genomic_opts().map_given = false;
    genomic_opts().excludeCHR_list = {1};
    std::vector<std::int8_t> codes(6, 0);
    // The check for a map comes before any list entry is used.
    EXPECT_EQ(testing::expect_stop([&] { exclude_chromosomes(codes); }),
              " Map file not given, no information to exclude SNPs\n");
}

TEST(SampleSelection, MarksTheListedRowsAndRefusesOthers) {
    start_selection();
    genomic_opts().excludeSample_list = {2};
    EXPECT_EQ(testing::capture_stdout(exclude_samples), "\n  Excluded samples from analysis:            1\n");
    // Sample 2 of two is marked with 4 in animal_exclusion.
    EXPECT_EQ(genomic_geno().animal_exclusion, (std::vector<std::int32_t>{0, 4}));
    for (const std::int32_t outside : {0, 3}) {
        start_selection();
        // Entry 1 is valid but still goes unmarked when the other entry, 0 or 3, lies outside
        // 1..ngen, so every entry is checked before any is marked.
        genomic_opts().excludeSample_list = {1, outside};
        const std::string printed = testing::expect_stop(exclude_samples);
        EXPECT_NE(printed.find("ERROR: excludeSample entry outside 1..ngen: " + std::to_string(outside) + "\n"),
                  std::string::npos);
        EXPECT_EQ(genomic_geno().animal_exclusion, (std::vector<std::int32_t>{0, 0})) << "nothing marked";
    }
}

TEST(SexChromosomeMask, AddsAndTakesOffOneHundred) {
    start_selection();
    genomic_opts().sex_chr = 4;
    std::vector<std::int8_t> codes = {0, 0, 0, 0, 2, 0};
    const std::string masked = testing::capture_stdout([&] { mask_sex_chr_snps(codes, 's'); });
    // With sex_chr 4, markers 5 (chromosome 5) and 6 (chromosome 4) get 100 added, while marker 4
    // on chromosome 3 is left alone. Marker 6 is the only one of these with code 0, which is why
    // one is reported with no flags.
    EXPECT_EQ(codes, (std::vector<std::int8_t>{0, 0, 0, 0, 102, 100}));
    EXPECT_EQ(masked,
              "\n     SNPs from sex chr were MASKED for checks on Parentage conflicts or HWE:            2\n"
              "     SNPs from sex chr with no flags:            1\n");
    // 'u' takes the 100 off again, restoring the earlier codes.
    testing::capture_stdout([&] { mask_sex_chr_snps(codes, 'u'); });
    EXPECT_EQ(codes, (std::vector<std::int8_t>{0, 0, 0, 0, 2, 0}));

    genomic_opts().sex_chr = 0;
    // With no sex chromosome, 's' prints only the warning and changes no code, and 'u' prints
    // nothing.
    EXPECT_EQ(testing::capture_stdout([&] { mask_sex_chr_snps(codes, 's'); }),
              "\n     No sex Chromosome information is available !!\n"
              "     QC for parent-progeny conflicts, HWE or heritability of gene content, could eliminate SNPs in sex Chr\n"
              "     Provide map information and sex Chr to perform QC using autosomes\n");
    EXPECT_EQ(testing::capture_stdout([&] { mask_sex_chr_snps(codes, 'u'); }), "");
    EXPECT_EQ(codes, (std::vector<std::int8_t>{0, 0, 0, 0, 2, 0}));
}

}  // namespace
}  // namespace tallix::genomic

// Every export and clean copy on three genotyped animals and four markers,
// marker 3 excluded and two genotypes missing, byte for byte.
//
// Pedigree: animals 1, 2, 3 are not genotyped; 4 = 1 x 2, 5 = 1 x 3 and
// 6 = 4 x unknown are genotyped in that order. Map: markers 1-4 on
// chromosomes 1, 1, 2, 2 at 100, 50, 10, 20, ranked 2, 1, 3, 4, named m1-m4.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// The fourth code flags marker 3, so the cleaned exports below drop it while the raw PLINK files
// and "snps_sp" still carry all four markers.
const std::vector<std::int8_t> export_codes = {0, 0, 3, 0};

// The default rows give animal 4 a missing marker 4 and animal 5 a missing marker 2, both coded 5,
// and use every genotype value 0, 1 and 2.
void start_exports(bool map, const snps_testing::genotype_rows& rows = {{0, 1, 2, 5}, {2, 5, 1, 0}, {1, 1, 0, 2}}) {
    snps_testing::set_genotypes(rows, true);
    genomic_genotypes& geno = genomic_geno();
    // genId is cut to the row count, so a single-row call as in
    // OneLinePerAnimalWhateverTheMarkerCount leaves only animal 4 genotyped.
    geno.genId = {4, 5, 6};
    geno.genId.resize(rows.size());
    // GENSEL reads these frequencies when it fills in missing genotypes, as worked in the comment
    // before GenselAndHsphase.
    geno.freq = {0.5, 0.3, 0.5, 0.4};
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = 6;
    // Row 0 stays all zeros, so the 0 used for an unknown parent still points at a valid pedigree
    // row.
    ped.ped_cols.assign(4 * 7, 0);
    const std::int32_t parents[7][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 3}, {4, 0}};
    for (std::int32_t i = 1; i <= 6; ++i) {
        ped.ped(i, 1) = i;
        ped.ped(i, 2) = parents[i][0];
        ped.ped(i, 3) = parents[i][1];
        // The fourth column holds the animal's 1-based row in genId (4 to 1, 5 to 2, 6 to 3) and 0
        // for animals without genotypes.
        ped.ped(i, 4) = i >= 4 ? i - 3 : 0;
    }
    genomic_options& o = genomic_opts();
    o.map_given = map;
    o.map_snp_names = map;
    // Without a map, snp_map and snp_names stay as set_genotypes left them, and the exporters
    // number the markers themselves.
    if (!map) return;
    // The map is stored by column: the ranks, then the chromosomes, then the positions, each over
    // the four markers.
    geno.snp_map = {2, 1, 3, 4, 1, 1, 2, 2, 100, 50, 10, 20};
    geno.snp_names = {"m1", "m2", "m3", "m4"};
}

TEST(GenotypeExports, PlinkFilesCleanAndRaw) {
    testing::scoped_work_dir dir;
    start_exports(true);
    EXPECT_EQ(testing::capture_stdout([] {
                  export_plink(1, export_codes, false);
                  export_plink(2, export_codes);
              }),
              "\n Extract data and store in PLINK format\n\n Extract data and store in PLINK format\n");
    // Genotype 0 is written "1 1", 1 is "1 2", 2 is "2 2", and missing (5) is "0 0". Animal 4 is
    // written with sex 1 because it sires animal 6, while animals 5 and 6 sire nothing and get 0.
    EXPECT_EQ(testing::read_text_file("toPlink_raw.ped"),
              "0 4 1 2 1 1  1 1 1 2 2 2 0 0\n"
              "0 5 1 3 0 1  2 2 0 0 1 2 1 1\n"
              "0 6 4 0 0 1  1 2 1 2 1 1 2 2\n");
    EXPECT_EQ(testing::read_text_file("toPlink_raw.map"), "1 2 0 100 \n1 1 0 50 \n2 3 0 10 \n2 4 0 20 \n");
    // Each parent without a genotype is written once, right after its first genotyped offspring,
    // with family 1 and zeros for every allele. Animals 1 and 2 follow animal 4; animal 3 follows
    // animal 5, since animal 1 was already written.
    EXPECT_EQ(testing::read_text_file("toPlink.ped"),
              "0 4 1 2 1 1  1 1 1 2 0 0\n"
              "1 1 0 0 1 1  0 0 0 0 0 0\n"
              "1 2 0 0 2 1  0 0 0 0 0 0\n"
              "0 5 1 3 0 1  2 2 0 0 1 1\n"
              "1 3 0 0 2 1  0 0 0 0 0 0\n"
              "0 6 4 0 0 1  1 2 1 2 2 2\n");
    // Each map line holds the chromosome, the rank, a 0 and the position; the line for marker 3 is
    // gone.
    EXPECT_EQ(testing::read_text_file("toPlink.map"), "1 2 0 100 \n1 1 0 50 \n2 4 0 20 \n");
}

TEST(GenotypeExports, PlinkWithOriginalIdentifiersAndNoMap) {
    testing::scoped_work_dir dir;
    start_exports(false);
    genomic_opts().readOrigId = true;
    // Excluding genotyped animal 5 also drops animal 3, whose only offspring is 5.
    genomic_geno().animal_exclusion = {0, 1, 0};
    genomic_pedigree& ped = genomic_ped();
    ped.orig_ids.assign(7 * orig_id_length, ' ');
    // Slot 0 is the unknown parent, so animal 6's missing dam is written as "0".
    ped.set_OrigID(0, "0");
    for (std::int32_t i = 1; i <= 6; ++i) ped.set_OrigID(i, "HOL" + std::to_string(i));
    testing::capture_stdout([] { export_plink(2, export_codes); });
    EXPECT_EQ(testing::read_text_file("toPlink.ped"),
              "0 HOL4 HOL1 HOL2 1 1  1 1 1 2 0 0\n"
              "1 HOL1 0 0 1  1 0 0 0 0 0 0\n"
              "1 HOL2 0 0 2  1 0 0 0 0 0 0\n"
              "0 HOL6 HOL4 0 0 1  1 2 1 2 2 2\n");
    // With no map, each marker is placed on chromosome 1, with its own number as both rank and
    // position.
    EXPECT_EQ(testing::read_text_file("toPlink.map"), "1 1 0 1 \n1 2 0 2 \n1 4 0 4 \n");
}

TEST(GenotypeExports, SexConflictsAreReported) {
    testing::scoped_work_dir dir;
    start_exports(true);
    // Both edits give one pedigree animal the role of sire and of dam; each conflict is printed
    // once with that animal's number.
    genomic_ped().ped(5, 2) = 2;  // dam 2 of animal 4 is the sire of animal 5
    genomic_ped().ped(6, 3) = 1;  // sire 1 of animals 4 and 5 is the dam of animal 6
    EXPECT_EQ(testing::capture_stdout([] { export_cervus(export_codes); }),
              "\n Extract data and store in CERVUS format\n error in sex           2           2\n"
              " error in sex           1           1\n");
}

TEST(GenotypeExports, CervusAndSpaceDelimited) {
    testing::scoped_work_dir dir;
    start_exports(true);
    testing::capture_stdout([] {
        export_cervus(export_codes);
        export_space_delimited();
    });
    // Only the kept markers get two Locus columns each, with the same allele coding as PLINK, and
    // every line ends with a comma.
    EXPECT_EQ(testing::read_text_file("toCervus.csv"),
              "ID,Locus.1_A,Locus.1_B,Locus.2_A,Locus.2_B,Locus.4_A,Locus.4_B,\n"
              "4,1,1,1,2,0,0,\n"
              "5,2,2,0,0,1,1,\n"
              "6,1,2,1,2,2,2,\n");
    // Each value is written as-is, missing 5 included, with no marker codes applied.
    EXPECT_EQ(testing::read_text_file("snps_sp"), " 0 1 2 5\n 2 5 1 0\n 1 1 0 2\n");
}

TEST(GenotypeExports, ValuesOtherThanCodesAreWrittenAsTheirIntegerParts) {
    testing::scoped_work_dir dir;
    start_exports(false, {{1.5, 7, 12, 5}});
    testing::capture_stdout([] {
        export_space_delimited();
        export_plink(1, std::vector<std::int8_t>(4, 0));
    });
    // Every value fills a two-character field, so 12 has no space before it and runs into the 7
    // that comes first.
    EXPECT_EQ(testing::read_text_file("snps_sp"), " 1 712 5\n");
    EXPECT_EQ(testing::read_text_file("toPlink.ped"), "0 4 1 2 1 1  1 2 4 5 7 7 0 0\n");
}

// GENSEL codes -10, 0, 10; a missing genotype takes the integer part of
// 20p - 10: -4 at p = 0.3 (marker 2), -2 at p = 0.4 (marker 4).
TEST(GenotypeExports, GenselAndHsphase) {
    testing::scoped_work_dir dir;
    start_exports(true);
    // Only GENSEL prints to stdout; the hsphase export writes its files without any message.
    EXPECT_EQ(testing::capture_stdout([] {
                  export_gensel(export_codes);
                  export_hsphase(export_codes);
              }),
              " Creating files for GENSEL\n Files gentoypes_2_gensel & map_2_gensel created\n");
    // The header lists the names of the kept markers, and the values are right-aligned in
    // width-three fields with a space after each.
    EXPECT_EQ(testing::read_text_file("genotypes_2_gensel"),
              "id m1 m2 m4  \n"
              "4 -10   0  -2 \n"
              "5  10  -4 -10 \n"
              "6   0   0  10 \n");
    EXPECT_EQ(testing::read_text_file("map_2_gensel"),
              "id index MAP_chr MAP_pos\nm1 2 1 100 \nm2 1 1 50 \nm4 3 2 20 \n");
    // hsphase writes 0, 1 and 2 as they are and writes missing as 9.
    EXPECT_EQ(testing::read_text_file("genotypes_2_hsphase"), "m1 m2 m4\n4 0 1 9\n5 2 9 0\n6 1 1 2\n");
    EXPECT_EQ(testing::read_text_file("map_2_hsphase"),
              "Name Chr Position\nm1 2 1 100 \nm2 1 1 50 \nm4 3 2 20 \n");
}

TEST(GenotypeExports, GenselWithoutMapAndHsphaseWithoutMarkers) {
    testing::scoped_work_dir dir;
    start_exports(false);
    const std::vector<std::int8_t> none_in_use(4, 1);
    testing::capture_stdout([&] {
        export_gensel(export_codes);
        export_hsphase(none_in_use);
    });
    // Names and the index column count only the kept markers (X1 to X3), while the position is the
    // original marker number, which is why X3 sits at 4.
    EXPECT_EQ(testing::read_text_file("map_2_gensel"), "id index MAP_chr MAP_pos\nX1 1 1 1 \nX2 2 1 2 \nX3 3 1 4 \n");
    EXPECT_EQ(testing::read_text_file("genotypes_2_gensel").substr(0, 14), "id X1 X2 X3  \n");
    // When every marker is flagged, each line keeps only the animal id and the header line is
    // empty; the map file is not written at all.
    EXPECT_EQ(testing::read_text_file("genotypes_2_hsphase"), "\n4\n5\n6\n");
    EXPECT_FALSE(std::filesystem::exists("map_2_hsphase"));
}

TEST(GenotypeExports, OneLinePerAnimalWhateverTheMarkerCount) {
    testing::scoped_work_dir dir;
    start_exports(false, {std::vector<double>(1000001, 2.0)});
    testing::capture_stdout([] { export_plink(1, std::vector<std::int8_t>(1000001, 0)); });
    const std::string ped = testing::read_text_file("toPlink.ped");
    EXPECT_EQ(std::count(ped.begin(), ped.end(), '\n'), 1);
    // The line is the 12-character pedigree prefix, then " 2 2" for each marker, then the newline.
    EXPECT_EQ(ped.size(), std::string("0 4 1 2 1 1 ").size() + 4 * 1000001 + 1);
}

TEST(CleanFiles, MapCopiesKeepTheKeptMarkers) {
    testing::scoped_work_dir dir;
    start_exports(true);
    genomic_opts().map_file = "map.txt";
    std::string many_words;
    for (int w = 0; w < 60; ++w) many_words += " w" + std::to_string(w);
    const std::string long_name(70, 'n');
    testing::write_text_file("map.txt", "SNP_ID  CHR POS\nm1  1 100\n# a comment\nm2 1   50 # the second\nm3 2 10\n" +
                                            long_name + " 2 20" + many_words + "\nm5 9 9\n");
    write_clean_map_file(export_codes);
    EXPECT_EQ(testing::read_text_file("map.txt_clean"),
              " SNP_ID CHR POS\n m1 1 100\n m2 1 50\n " + long_name + " 2 20" + many_words + "\n");

    genomic_opts().map_file = "chr.txt";
    testing::write_text_file("chr.txt", "1 1 100 m1\n2 1 50 m2\n3  2 10 m3\n4 2 20    m4\n");
    write_clean_chrinfo_file(export_codes);
    // The first column becomes the marker's place in rank order among the kept markers. Kept ranks
    // 2, 1 and 4 become 2, 1 and 3.
    EXPECT_EQ(testing::read_text_file("chr.txt_clean"), "2 1 100 m1\n1 1 50 m2\n3 2 20 m4\n");
}

TEST(CleanFiles, ExtraInformationAndMissingInputs) {
    testing::scoped_work_dir dir;
    start_exports(true);
    genomic_opts().extra_info_pca_file = "extra.txt";
    const std::string long_line(3000, 'x');
    testing::write_text_file("extra.txt", "a 1   \nb 2\n" + long_line + "  \nd 4\n");
    write_clean_extra_info_pca(std::vector<std::int32_t>{0, 1, 0});
    EXPECT_EQ(testing::read_text_file("extra.txt_clean"), "a 1\n" + long_line + "\n");

    genomic_opts().map_file = "absent.txt";
    write_clean_map_file(export_codes);
    // A missing map input still yields a clean file holding just a newline. A missing
    // extra-information input yields an empty one.
    EXPECT_EQ(testing::read_text_file("absent.txt_clean"), "\n");
    EXPECT_FALSE(std::filesystem::exists("absent.txt")) << "a missing input is not created";
    genomic_opts().extra_info_pca_file = "absent_extra.txt";
    write_clean_extra_info_pca(std::vector<std::int32_t>{0, 0, 0});
    EXPECT_EQ(testing::read_text_file("absent_extra.txt_clean"), "");
    EXPECT_FALSE(std::filesystem::exists("absent_extra.txt"));
}

}  // namespace
}  // namespace tallix::genomic

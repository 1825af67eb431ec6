/*
 * Tests reading a SNP map with one position column per chip. The reader builds use_snp from
 * include and exclude lists and chromosome selection, and builds per-chip, pair and trio position
 * tables plus X and Y positions. It prints summaries, writes duplicate reports and stops on faulty
 * maps. The genotype functions use those tables to line up animals' genotypes on shared usable
 * SNPs, taking them from animal_genotypes or from the Z matrix. The chip-map and genomic modules
 * keep process-wide state, so the fixture resets both before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "qc/chip_map.h"
#include "support/testing.h"

namespace tallix::chip_map {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;

// Ten SNPs on three chips (positions per chip; 0 absent). Chromosome 30 is
// X and 31 Y; s5 and s9 share chromosome 2 at 200; s10 has no position.
const std::string three_chip_map =
    "SNP_ID CHR POS Chip_A chip_b CHIP3\n"
    "s1 1 100 1 1 0\n"
    "s2 1 200 2 0 1\n"
    "s3 1 300 3 2 2\n"
    "s4 2 100 4 3 0\n"
    "s5 2 200 5 0 3\n"
    "s6 30 100 6 4 4\n"
    "s7 30 200 7 5 0\n"
    "s8 31 100 8 0 5\n"
    "s9 2 200 9 6 6\n"
    "s10 3 0 10 7 0\n";

// Each test runs in a scoped work directory, because reading the map writes report files such as
// duplicate_snp_chr_pos.
class ChipMap : public ::testing::Test {
protected:
    void SetUp() override {
        reset_chip_map_state();
        genomic::reset_genomic_module_state();
    }
    void TearDown() override {
        reset_chip_map_state();
        genomic::reset_genomic_module_state();
    }

    // The map read with an include list, an exclude list and both sex
    // chromosomes handled.
    chip_map_info read_three_chips(std::string* output = nullptr) {
        // s4 is in both lists, so the exclude list wins. zz is not in the map. s6 is listed but
        // lies on chromosome X, and use_snp ends with s4, s6, s7 and s8 at 0.
        write_text_file("map.txt", three_chip_map);
        write_text_file("include.txt", "s1\ns2\ns3\ns4\ns5\ns9\ns10\ns6\n");
        write_text_file("exclude.txt", "s4\nzz\n");
        chip_map_info map;
        map.chr_x = 30;
        map.chr_y = 31;
        map.handle_chr_x = map.handle_chr_y = true;
        map.use_include = map.use_exclude = true;
        map.include_file = "include.txt";
        map.exclude_file = "exclude.txt";
        const std::string out = capture_stdout([&] { read_chip_map(map, "map.txt"); });
        if (output) *output = out;
        return map;
    }

    tallix::testing::scoped_work_dir dir_;
};

// The positions on chip `first` of the usable SNPs carried by every chip of
// `chips`, in SNP order, counted straight from the map's columns.
std::vector<std::int32_t> shared_positions(const chip_map_info& map, std::int32_t first,
                                           const std::vector<std::int32_t>& chips) {
    // Chips are numbered from 1 here but chip_pos takes a 0-based chip index. Only SNPs with
    // use_snp equal to 1 count, as the pair and trio tables expect.
    std::vector<std::int32_t> positions;
    for (std::int64_t i = 0; i < map.nsnp; ++i) {
        if (map.use_snp[static_cast<std::size_t>(i)] != 1) continue;
        bool on_all = true;
        for (const std::int32_t c : chips) on_all = on_all && map.chip_pos(i, c - 1) > 0;
        if (on_all) positions.push_back(map.chip_pos(i, first - 1));
    }
    return positions;
}

TEST_F(ChipMap, TablesEqualACountOfTheColumns) {
    std::string out;
    const chip_map_info map = read_three_chips(&out);
    ASSERT_EQ(map.nchips, 3);
    ASSERT_EQ(map.nsnp, 10);
    // Chip names come back upper-cased and blank-padded.
    EXPECT_EQ(map.chip_name[0].substr(0, 7), "CHIP_A ");
    EXPECT_EQ(map.chip_name[1].substr(0, 7), "CHIP_B ");
    // s10 has position 0 on its chromosome yet stays usable.
    EXPECT_EQ(map.use_snp, (std::vector<std::int32_t>{1, 1, 1, 0, 1, 0, 0, 0, 1, 1}));
    for (std::int32_t j = 1; j <= 3; ++j) {
        std::int32_t on_j = 0;
        for (std::int64_t i = 0; i < 10; ++i) on_j += map.chip_pos(i, j - 1) > 0;
        // The diagonal of chip_overlap counts every SNP on the chip, including unusable ones,
        // unlike the pair tables.
        EXPECT_EQ(map.chip_overlap(j - 1, j - 1), on_j);
        EXPECT_EQ(map.chip_positions[static_cast<std::size_t>(j - 1)].values.size(), static_cast<std::size_t>(on_j));
        for (std::int32_t k = 1; k <= 3; ++k) {
            const auto pair = shared_positions(map, j, {j, k});
            EXPECT_EQ(map.pair_positions(j - 1, k - 1).values, pair) << j << " " << k;
            EXPECT_EQ(map.pair_count(j - 1, k - 1), static_cast<std::int32_t>(pair.size()));
            for (std::int32_t l = 1; l <= 3; ++l) {
                const auto trio = shared_positions(map, j, {j, k, l});
                // trio_at takes the 1-based chip numbers, while pair_positions and pair_count take
                // 0-based ones.
                EXPECT_EQ(map.trio_positions[map.trio_at(j, k, l)].values, trio) << j << k << l;
                EXPECT_EQ(map.trio_count[map.trio_at(j, k, l)], static_cast<std::int32_t>(trio.size()));
            }
        }
    }
    // Chromosome X: s6 and s7, taken whatever use_snp says; Y: s8.
    EXPECT_EQ(map.chr_x_positions[0].values, (std::vector<std::int32_t>{6, 7}));
    EXPECT_EQ(map.chr_x_positions[1].values, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(map.chr_x_positions[2].values, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(map.chr_y_positions[2].values, (std::vector<std::int32_t>{5}));
    EXPECT_TRUE(map.chr_y_positions[1].values.empty());

    // The first summary counts before the exclude list overrides the include list; the second
    // counts after s4 has been dropped from the include list.
    EXPECT_NE(out.find("\n Include and Exclude files have SNP in common: 1\n    Include : 8\n    Exclude : 1\n"
                       "    Exclude list will overrides Include list !!!\n"
                       " Include and Exclude files have SNP in common: 0\n    Include : 7\n    Exclude : 1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" Chip identification\n   Chip   1: CHIP_A\n   Chip   2: CHIP_B\n   Chip   3: CHIP3\n\n"),
              std::string::npos);
    // Only the upper triangle is printed. Chip 1 carries all 10 SNPs, shares 7 with chip 2 and 6
    // with chip 3, and chips 2 and 3 share s3, s6 and s9.
    EXPECT_NE(out.find(" Number of SNP by Chip\n   Chip   1:       10       7       6\n"
                       "   Chip   2:        0       7       3\n   Chip   3:        0       0       6\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" ***** WARNING *****  Number of duplicate SNP by chr_pos: 1\n"), std::string::npos);
    // Six is the number of usable SNPs on chip 1: s1, s2, s3, s5, s9 and s10.
    EXPECT_NE(out.find(" Maximum Available SNP for calculations: 6\n"), std::string::npos);
    EXPECT_NE(out.find(" Number of effective SNP by Chip for sex determination by chrX\n  Chip   1:        2\n"),
              std::string::npos);
    // s5 and s9 both sit on chromosome 2 at 200: one duplicated position carried by 2 SNPs.
    EXPECT_EQ(read_text_file("duplicate_snp_chr_pos"), "Duplicate SNP chr_pos: 2_200 2\n");
}

TEST_F(ChipMap, FaultsThatStopTheRead) {
    struct fault_case {
        std::string map;
        std::string last_line;
    };
    // Each map must stop the read with the given final output line. In the third map, index 3
    // exceeds the 2 SNPs on the chip. In the fourth, position 1 is given to two SNPs. In the
    // fifth, s1 appears three times.
    const std::vector<fault_case> cases = {
        {"SNP_ID CHR POS\ns1 1 1\n", " CHIP column not found\n"},
        {"SNP_ID CHR CHIP1\ns1 1 1\n", " SNP_ID, CHR or POS  column not found\n"},
        {"NAME CHR POS CHIP1\ns1 1 1 1\ns2 1 2 3\n",
         " Chip: 1 numbers of SNP with index>0 (#snp): 2 numbers of snp with index > #snp in chip: 1\n"},
        {"NAME CHR POS CHIP1\ns1 1 1 1\ns2 1 2 1\ns3 1 3 2\n", " Chip: 1 position on more than one SNP: 1\n"},
        {"NAME CHR POS CHIP1\ns1 1 1 1\ns2 1 2 2\ns1 1 3 3\ns1 1 4 4\n", "List of duplicate SNP: \"duplicate_snp\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        write_text_file("map.txt", c.map);
        chip_map_info map;
        const std::string out = expect_stop([&] { read_chip_map(map, "map.txt"); });
        ASSERT_GE(out.size(), c.last_line.size());
        EXPECT_EQ(out.substr(out.size() - c.last_line.size()), c.last_line);
    }
    // The file comes from the last case: the SNP name padded to 50 characters, then how often it
    // occurs.
    EXPECT_EQ(read_text_file("duplicate_snp"), "Duplicate SNP: s1" + std::string(48, ' ') + " 3\n");

    write_text_file("map.txt", three_chip_map);
    chip_map_info no_chips;
    // A map that has chip columns stops the read in no-chip mode.
    no_chips.no_chip_mode = true;
    EXPECT_EQ(expect_stop([&] { read_chip_map(no_chips, "map.txt"); }),
              "\n Chip Information present in mapfile. No valid with option --mapfile\n    Use the option --chips \n");
    genomic::genomic_opts().maxsnp = 9;
    chip_map_info big;
    EXPECT_NE(expect_stop([&] { read_chip_map(big, "map.txt"); }).find("Number of SNPs greater than \"maxsnp\": 9\n"),
              std::string::npos);
    // maxsnp equal to the number of SNPs is accepted; only a larger count stops the read.
    genomic::genomic_opts().maxsnp = 10;
    chip_map_info exact;
    capture_stdout([&] { read_chip_map(exact, "map.txt"); });
    EXPECT_EQ(exact.nsnp, 10);
}

TEST_F(ChipMap, GenotypesLineUpOnSharedSnps) {
    const chip_map_info read = read_three_chips();
    chip_map_info map = read;
    map.animal_chip = {1, 2, 3};
    // Each animal's genotype at position p of its chip is the number of the
    // SNP there, so lined-up genotypes are equal SNP numbers.
    auto& genotypes = animal_genotypes();
    genotypes.assign(3, {});
    genomic::genomic_geno().Z = dense::matrix<double>(3, 10, 5.0);
    for (std::int32_t a = 1; a <= 3; ++a) {
        auto& values = genotypes[static_cast<std::size_t>(a - 1)].values;
        values.assign(10, 0);
        for (std::int64_t i = 0; i < 10; ++i) {
            const std::int32_t p = map.chip_pos(i, a - 1);
            if (p == 0) continue;
            values[static_cast<std::size_t>(p - 1)] = static_cast<std::int32_t>(i + 1);
            genomic::genomic_geno().Z(a - 1, p - 1) = static_cast<double>(i + 1);
        }
    }
    std::vector<std::int8_t> g1(8, 0), g2(8, 0), g3(8, 0);
    std::int32_t n = -1;
    std::string name1(50, '?'), name2(50, '?');
    // Animals 1 and 2 are on chips 1 and 2. Their usable shared SNPs are s1, s3, s9 and s10, in
    // SNP order; the entries past n come out as 5.
    chip_genotypes(map, n, 1, g1, 2, g2, std::nullopt, {}, &name1, &name2);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(g1, (std::vector<std::int8_t>{1, 3, 9, 10, 5, 5, 5, 5}));
    EXPECT_EQ(g2, g1);
    EXPECT_EQ(name2.substr(0, 7), "CHIP_B ");
    // Only s3 and s9 are usable on all three chips, so the Z values 3 and 9 are taken.
    chip_genotypes_z(map, n, 1, g1, 2, g2, 3, g3);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(g1, (std::vector<std::int8_t>{3, 9, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(g3, g1);
    chip_common_count(map, n, 1);
    EXPECT_EQ(n, 6);
    // Animal 3 alone on chip 3 gets its usable SNPs s2, s3, s5 and s9.
    chip_genotypes(map, n, 3, g1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(g1, (std::vector<std::int8_t>{2, 3, 5, 9, 5, 5, 5, 5}));
    std::fill(g1.begin(), g1.end(), 0);
    // The X extraction fills only its n entries and leaves the zeros after them.
    chip_genotypes_chr_x(map, n, 1, g1, &name1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(g1, (std::vector<std::int8_t>{6, 7, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(name1.substr(0, 7), "CHIP_A ");
    chip_genotypes_chr_y(map, n, 3, g1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(g1[0], 8);

    // A third animal given without a second is a parameter error.
    EXPECT_EQ(expect_stop([&] { chip_common_count(map, n, 1, std::nullopt, 2); }), " Error in parameters\n");
    std::vector<std::int8_t> short_out(3);
    // An output of 3 entries cannot hold the 4 shared SNPs, so the call must stop.
    expect_stop([&] { chip_genotypes(map, n, 1, short_out, 2, g2); });

    map.verbose = 2;
    // At verbose level 2 each animal's chip and the SNP numbers it uses are printed.
    EXPECT_EQ(capture_stdout([&] { chip_genotypes(map, n, 1, g1, 2, g2); }),
              " Index x1           1  size            4           1           3           9          10\n"
              " Index x2           2  size            4           1           3           9          10\n");
}

TEST_F(ChipMap, WithoutChipsTheGenotypesComeFromZ) {
    write_text_file("plain.txt", "SNP_ID CHR POS\ns1 1 1\ns2 2 1\ns3 1 2\n");
    chip_map_info map;
    map.no_chip_mode = true;
    map.select_chr = true;
    map.include_chr = {1};
    // Only chromosome 1 is kept, and selecting chromosomes also turns use_include on.
    capture_stdout([&] { read_chip_map(map, "plain.txt"); });
    EXPECT_EQ(map.use_snp, (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_TRUE(map.use_include);
    genomic::genomic_geno().Z = dense::matrix<double>::from_rows({{0, 1, 2}, {2, -300, std::nan("")}});
    std::vector<std::int8_t> g1(3, 9), g2(3, 9);
    std::int32_t n = 0;
    chip_genotypes_z(map, n, 1, g1, 2, g2);
    EXPECT_EQ(n, 2);
    // Columns 1 and 3 are taken for the usable s1 and s3. A NaN becomes 5, and the third entry
    // keeps its old 9.
    EXPECT_EQ(g1, (std::vector<std::int8_t>{0, 2, 9}));
    EXPECT_EQ(g2, (std::vector<std::int8_t>{2, 5, 9}));
    std::string name(50, ' ');
    chip_genotypes(map, n, 2, g1, std::nullopt, {}, std::nullopt, {}, &name);
    EXPECT_EQ(name.substr(0, 7), "Chip_1 ");

    chip_map_info plain;
    // A map that was never read uses every column of Z; -300 and NaN both come out as 5.
    chip_genotypes_z(plain, n, 2, g1, 1, g2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(g1, (std::vector<std::int8_t>{2, 5, 5}));

    genomic::genomic_geno().Z = dense::matrix<double>(2, 4);
    // Z with 4 columns against a map of 3 SNPs stops.
    EXPECT_EQ(expect_stop([&] { chip_genotypes_z(map, n, 1, g1, 2, g2); }),
              "Number of SNP in Z different from map file\n");
    // Without chips there are no Y positions to extract, so the call stops.
    EXPECT_EQ(expect_stop([&] { chip_genotypes_chr_y(map, n, 1, g1); }),
              " Extract chr_y with chips 0 not availalble\n");

    std::string label;
    chip_label(label, 12);
    // Labels are blank-padded to 50 characters; a given chip name takes the place of the Chip_
    // label.
    EXPECT_EQ(label, "Chip_12" + std::string(43, ' '));
    chip_name_or_label(label, 3, "HD");
    EXPECT_EQ(label, "HD" + std::string(48, ' '));
}

}  // namespace
}  // namespace tallix::chip_map

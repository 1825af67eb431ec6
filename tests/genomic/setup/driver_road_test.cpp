// The whole genomic set-up through its entry on a synthetic herd: the
// roads a user takes, each from its own parameter file, against what the
// herd's files and pedigree give by direct computation.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver_stages_fixture.h"
#include "genomic/setup/driver_run.h"
#include "synthetic_herd.h"

namespace tallix::genomic::driver_road {

namespace herd = synthetic_herd;

// What a run leaves that a second run on the same files must give again.
struct run_result {
    std::int32_t nGen = 0;
    std::vector<std::int32_t> genId, nonGenId, exclusion;
    std::vector<double> Z, freq, A22;
};

run_result result_now() {
    const genomic_genotypes& g = genomic_geno();
    return {g.nGen,
            g.genId,
            g.nonGenId,
            g.animal_exclusion,
            std::vector<double>(g.Z.data(), g.Z.data() + g.Z.rows() * g.Z.cols()),
            g.freq,
            genomic_mats().A22.a};
}

// Lines of a text file split into their blank-separated words.
std::vector<std::vector<std::string>> file_words(const std::string& file) {
    std::istringstream in(testing::read_text_file(file));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        lines.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return lines;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string driver_title = " *                 Genomic Library:      Version 1.308          *\n";

class DriverRoad : public driver_stages::DriverStage {
protected:
    void SetUp() override {
        DriverStage::SetUp();
        herd::write_herd_files(herd_);
    }
    // Reads the options of the road, runs the set-up for effect 1 on the
    // herd's pedigree; what it printed and how it stopped.
    static driver_stages::stopped_run run_road(const std::vector<std::string>& options) {
        herd::read_road_options(options);
        herd::open_pedigree();
        return driver_stages::run_until_stop([] { SETUP_GENOMIC(1, herd::pedigree_unit); });
    }

    static const herd::herd herd_;
};

const herd::herd DriverRoad::herd_ = herd::make_herd();

TEST_F(DriverRoad, RestartRunsOnTheCleanFilesAsAFreshRunWould) {
    omp_set_num_threads(3);
    const driver_stages::stopped_run r = run_road({"OPTION SNP_file geno.txt", "OPTION saveCleanSNPs",
                                                   "OPTION restart_after_quality_control", "OPTION nthreads 2"});
    ASSERT_EQ(r.status, -1) << r.printed;
    EXPECT_EQ(occurrences(r.printed, driver_title), 2u);
    EXPECT_EQ(occurrences(r.printed, " *             Optimized OpenMP Version -  2 threads            *\n"), 2u);
    EXPECT_EQ(occurrences(r.printed, " RESTART!\n"), 1u);
    EXPECT_EQ(omp_get_max_threads(), 3);

    // The clean files hold the kept animals and markers, in the order of the
    // genotype file.
    const std::vector<std::size_t> lines = herd::kept_lines(herd_), markers = herd::kept_markers(herd_);
    const auto clean = file_words("geno.txt_clean");
    const auto clean_xref = file_words("geno.txt_clean_XrefID");
    ASSERT_EQ(clean.size(), lines.size());
    ASSERT_EQ(clean_xref.size(), lines.size());
    std::vector<std::int32_t> kept_ids;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t id = herd_.genotyped[lines[i]];
        kept_ids.push_back(id);
        EXPECT_EQ(clean_xref[i].at(0), std::to_string(id)) << i;
        std::string digits;
        for (std::size_t j : markers) digits += static_cast<char>('0' + herd_.genotypes[lines[i]][j]);
        ASSERT_EQ(clean[i].size(), 2u) << i;
        EXPECT_EQ(clean[i][1], digits) << i;
    }

    // The second run read the clean files without quality control.
    const genomic_options& o = genomic_opts();
    EXPECT_EQ(o.SNP_file, "geno.txt_clean");
    EXPECT_EQ(o.xref_file, "geno.txt_clean_XrefID");
    EXPECT_TRUE(o.no_quality_control);
    const run_result restarted = result_now();
    EXPECT_EQ(restarted.genId, kept_ids);
    EXPECT_EQ(restarted.nGen, static_cast<std::int32_t>(lines.size()));
    EXPECT_EQ(genomic_geno().nsnp, static_cast<std::int32_t>(markers.size()));

    // A fresh run on the clean files gives the same state.
    clear();
    const driver_stages::stopped_run fresh =
        run_road({"OPTION SNP_file geno.txt_clean", "OPTION no_quality_control"});
    ASSERT_EQ(fresh.status, -1) << fresh.printed;
    const run_result direct = result_now();
    EXPECT_EQ(restarted.genId, direct.genId);
    EXPECT_EQ(restarted.exclusion, direct.exclusion);
    EXPECT_EQ(restarted.Z, direct.Z);
    EXPECT_EQ(restarted.freq, direct.freq);
    EXPECT_EQ(restarted.A22, direct.A22);
}

TEST_F(DriverRoad, RestartIsIgnoredWhenNoQualityControlRuns) {
    // The G read: any matrix of the genotyped animals will do.
    write_matrix_file({.n = static_cast<std::int32_t>(herd_.genotyped.size()),
                       .a = herd::tabular_relationships(herd_, herd_.genotyped)},
                      "G", "GMATRIX");
    const driver_stages::stopped_run r = run_road({"OPTION SNP_file geno.txt", "OPTION ReadG", "OPTION saveCleanSNPs",
                                                   "OPTION restart_after_quality_control"});
    ASSERT_EQ(r.status, -1) << r.printed;
    EXPECT_EQ(occurrences(r.printed, driver_title), 1u);
    EXPECT_EQ(occurrences(r.printed, " NOTE: restart_after_quality_control ignored: no quality control in this run\n"),
              1u);
    EXPECT_EQ(occurrences(r.printed, "RESTART!"), 0u);
    EXPECT_FALSE(std::filesystem::exists("geno.txt_clean"));
    EXPECT_EQ(genomic_opts().SNP_file, "geno.txt");
}

TEST_F(DriverRoad, WithoutGenotypesNoGenotypeFileIsOpened) {
    std::filesystem::remove("geno.txt");
    std::filesystem::remove("geno.txt_XrefID");
    omp_set_num_threads(3);
    const driver_stages::stopped_run r = run_road({"OPTION nthreads 2"});
    ASSERT_EQ(r.status, -1) << r.printed;
    EXPECT_NE(r.printed.find(" Read 600 animals from pedigree file: \"ped.txt\"\n"
                             " setting G-A22 = 0 for compatibility with naive approach\n"),
              std::string::npos)
        << r.printed;
    EXPECT_FALSE(unit_opened(genotype_file_unit));
    EXPECT_FALSE(unit_opened(xref_file_unit));
    const genomic_genotypes& g = genomic_geno();
    EXPECT_EQ(g.nGen, 0);
    std::vector<std::int32_t> every(600);
    for (std::int32_t a = 1; a <= 600; ++a) every[static_cast<std::size_t>(a - 1)] = a;
    EXPECT_EQ(g.nonGenId, every);
    EXPECT_EQ(omp_get_max_threads(), 3);
}

TEST_F(DriverRoad, TwoRunsInOneProcessAgree) {
    const std::vector<std::string> options = {"OPTION SNP_file geno.txt"};
    ASSERT_EQ(run_road(options).status, -1);
    const run_result first = result_now();
    ASSERT_EQ(run_road(options).status, -1);
    const run_result second = result_now();
    EXPECT_EQ(first.nGen, 300);
    EXPECT_EQ(second.nGen, 300);
    EXPECT_EQ(first.genId, second.genId);
    EXPECT_EQ(first.exclusion, second.exclusion);
    EXPECT_EQ(first.Z, second.Z);
    EXPECT_EQ(first.A22, second.A22);
}

}  // namespace tallix::genomic::driver_road

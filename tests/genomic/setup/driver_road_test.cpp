// The whole genomic set-up through its entry on a synthetic herd: the
// roads a user takes, each from its own parameter file, against what the
// herd's files and pedigree give by direct computation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver_stages_fixture.h"
#include "genomic/setup/driver_run.h"
#include "genomic_state/fixed_units.h"
#include "hinverse/genomic_a22i.h"
#include "synthetic_herd.h"

namespace tallix::genomic::driver_road {

namespace herd = synthetic_herd;
using driver_stages::largest_difference;

// What a run leaves that a second run on the same files must give again.
struct run_result {
    std::int32_t nGen = 0;
    std::vector<std::int32_t> genId, nonGenId, exclusion;
    std::vector<double> freq;
    large_vector<double> A22, Gi, GimA22i;
};

run_result result_now() {
    const genomic_genotypes& g = genomic_geno();
    return {g.nGen,
            g.genId,
            g.nonGenId,
            g.animal_exclusion,
            g.freq,
            genomic_mats().A22.a,
            genomic_mats().Gi.a,
            genomic_mats().GimA22i.a};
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

// Rows and columns of the removed animals zeroed, their diagonal 1.
void remove_animals(std::vector<double>& M, std::size_t n, const std::vector<std::size_t>& removed) {
    for (std::size_t r : removed)
        for (std::size_t k = 0; k < n; ++k) M[r * n + k] = M[k * n + r] = k == r ? 1.0 : 0.0;
}

// The two lines of the statistics printout of an n x n matrix: count,
// mean, smallest, largest and sample variance of the diagonal and of the
// off-diagonal elements.
std::string statistics_lines(const std::vector<double>& M, std::size_t n) {
    std::string lines;
    for (const bool diagonal : {true, false}) {
        std::vector<double> v;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if ((i == j) == diagonal) v.push_back(M[i * n + j]);
        double mean = 0.0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
        double ss = 0.0;
        for (double x : v) ss += (x - mean) * (x - mean);
        char line[128];
        std::snprintf(line, sizeof line, "%-19s%14zu%10.3f%10.3f%10.3f%10.3f\n",
                      diagonal ? "     Diagonal" : "     Off-diagonal", v.size(), mean,
                      *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                      ss / static_cast<double>(v.size() - 1));
        lines += line;
    }
    return lines;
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

TEST_F(DriverRoad, DefaultDenseRoad) {
    const driver_stages::stopped_run r = run_road({"OPTION SNP_file geno.txt", "OPTION msg 1"});
    ASSERT_EQ(r.status, -1) << r.printed;

    // Quality control removed the animal with the low call rate (1) and the
    // progeny of the wrong sire (2), and kept them in the genotype order.
    const std::size_t n = herd_.genotyped.size();
    const genomic_genotypes& g = genomic_geno();
    EXPECT_EQ(g.nGen, static_cast<std::int32_t>(n));
    std::vector<std::int32_t> exclusion(n, 0);
    std::vector<std::size_t> removed;
    for (std::size_t k = 0; k < n; ++k) {
        if (static_cast<std::int32_t>(k + 1) == herd_.low_call_animal) exclusion[k] = 1;
        if (herd_.genotyped[k] == herd_.wrong_sire_child) exclusion[k] = 2;
        if (exclusion[k] != 0) removed.push_back(k);
    }
    EXPECT_EQ(g.animal_exclusion, exclusion);

    // A22 by the tabular method and G by VanRaden's first method over the
    // kept markers, both without the removed animals.
    std::vector<double> A22 = herd::tabular_relationships(herd_, herd_.genotyped);
    remove_animals(A22, n, removed);
    EXPECT_LT(largest_difference(genomic_mats().A22.a, A22), 1e-12);
    std::vector<std::size_t> every(n);
    for (std::size_t k = 0; k < n; ++k) every[k] = k;
    std::vector<double> G = herd::vanraden_g(herd_, every, herd::kept_markers(herd_));
    remove_animals(G, n, removed);

    // Tuned to the mean diagonal and off-diagonal of A22 over all animals,
    // then blended 0.95 G + 0.05 A22.
    auto means = [n](const std::vector<double>& M) {
        double trace = 0.0, sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            trace += M[i * n + i];
            for (std::size_t j = 0; j < n; ++j) sum += M[i * n + j];
        }
        return std::pair{trace / n, (sum - trace) / (double(n) * n - n)};
    };
    const auto [da, oa] = means(A22);
    const auto [dg, og] = means(G);
    const double b = (da - oa) / (dg - og), a = da - dg * b;
    EXPECT_NEAR(genomic_opts().tunedG_b, b, 1e-10);
    EXPECT_NEAR(genomic_opts().tunedG_a, a, 1e-10);
    for (double& v : G) v = a + b * v;
    remove_animals(G, n, removed);
    for (std::size_t k = 0; k < n * n; ++k) G[k] = 0.95 * G[k] + 0.05 * A22[k];
    remove_animals(G, n, removed);

    // GimA22i = inv(G) - inv(A22); 0 for the removed animals.
    const std::vector<double> Gi = herd::dense_inverse(G, n), A22i = herd::dense_inverse(A22, n);
    std::vector<double> GimA22i(n * n);
    for (std::size_t k = 0; k < n * n; ++k) GimA22i[k] = Gi[k] - A22i[k];
    EXPECT_LT(largest_difference(genomic_mats().GimA22i.a, GimA22i), 1e-8);
    for (std::size_t r : removed) EXPECT_EQ(genomic_mats().GimA22i.a[r * n + r], 0.0);

    EXPECT_LT(largest_difference(genomic_mats().Gi.a, Gi), 1e-8);
    EXPECT_LT(largest_difference(genomic_mats().A22i.a, A22i), 1e-8);

    // The printout: tuning, blend, the final statistics of GimA22i and the
    // memory the four matrices of order 300 hold (8 * 90,000 bytes each).
    const std::string held = "     0.001 GB        90000 elements\n";
    for (const std::string& line : std::vector<std::string>{
             std::string(" Tuning G prior to blending with A22\n"),
          std::string(" Blend G as alpha*G + beta*A22: (alpha,beta)     0.950     0.050\n"),
          "  Final G Inv - A22 Inv Matrix \n" + std::string(" ") + std::string(30, '-') + "\n\n" +
              " Statistic of Inv. Genomic - A22 Matrix\n" +
              "                                N      Mean       Min       Max       Var\n" +
              statistics_lines(GimA22i, n),
          "   dense A22:     " + held, std::string("   dense GmA22:   not allocated\n"), "   dense Gi:      " + held,
          "   dense A22i:    " + held, "   dense GimA22i: " + held, std::string(" * Total usage         0.003 GB \n"),
          std::string("* Setup Genomic Done !!!, elapsed time: ")})
        EXPECT_EQ(occurrences(r.printed, line), 1u) << line;
}

TEST_F(DriverRoad, WithoutDirectInversionOfA22) {
    // The kept animals and markers, so that quality control removes nobody.
    herd::write_kept_files(herd_, "kept.txt");
    std::vector<std::int32_t> kept_ids;
    for (std::size_t k : herd::kept_lines(herd_)) kept_ids.push_back(herd_.genotyped[k]);
    const std::size_t n = kept_ids.size();
    const std::vector<double> A22i = herd::dense_inverse(herd::tabular_relationships(herd_, kept_ids), n);
    std::vector<double> A22iD(n);
    for (std::size_t i = 0; i < n; ++i) A22iD[i] = 0.7 * A22i[i * n + i];
    // The components come from A-inverse coefficients of the reduced
    // pedigree of which some are single-precision constants (4/3 among
    // them): they agree to about 1e-8 relative.
    const double tolerance = 1e-6;

    auto run_components = [&](const char* omega, const char* components) {
        clear();
        const driver_stages::stopped_run r =
            run_road({"OPTION SNP_file kept.txt", "OPTION noA22directinv", omega, components});
        EXPECT_EQ(r.status, -1) << r.printed;
        EXPECT_EQ(genomic_opts().H_method, 7);
        EXPECT_TRUE(genomic_mats().A22i.a.empty());
        EXPECT_TRUE(genomic_mats().GimA22i.a.empty());
        return r.printed;
    };
    run_components("OPTION TauOmega 1.0 0.7", "OPTION SaveA22InverseComponents");
    EXPECT_LT(largest_difference(genomic_a22i().A22iD, A22iD), tolerance);
    const auto& components = genomic_a22i();
    const std::vector<double> Ai22(components.Ai22.a.begin(), components.Ai22.a.end()),
        Ai21(components.Ai21.a.begin(), components.Ai21.a.end());
    ASSERT_FALSE(Ai22.empty());

    // Read back: the file holds omega applied; a reading run without omega
    // finds the same components.
    run_components("OPTION TauOmega 1.0 1.0", "OPTION ReadA22InverseComponents");
    EXPECT_LT(largest_difference(genomic_a22i().A22iD, A22iD), tolerance);
    EXPECT_EQ(genomic_a22i().Ai22.a, Ai22);
    EXPECT_EQ(genomic_a22i().Ai21.a, Ai21);
    // Omega given again is applied again, with a note.
    const std::string printed = run_components("OPTION TauOmega 1.0 0.7", "OPTION ReadA22InverseComponents");
    EXPECT_EQ(occurrences(printed, " * NOTE: Omega was already applied to the A22-inverse on saving this file"), 1u);
    for (double& d : A22iD) d *= 0.7;
    EXPECT_LT(largest_difference(genomic_a22i().A22iD, A22iD), tolerance);
}

// The dense G-inverse the APY record holds, in genotype order.
std::vector<double> apy_inverse_dense() {
    const apysub::apy& a = genomic_apy();
    const auto n = static_cast<std::size_t>(a.nGen);
    std::vector<double> dense(n * n);
    for (std::size_t i = 0; i < n; ++i)
        apysub::apy_g_column(a, static_cast<std::int32_t>(i + 1), std::span<double>(dense).subspan(i * n, n));
    return dense;
}

TEST_F(DriverRoad, ApyBlocksGiveTheDenseApyInverse) {
    herd::write_kept_files(herd_, "kept.txt");
    const std::vector<std::size_t> lines = herd::kept_lines(herd_);
    const std::size_t n = lines.size();

    // The APY inverse of VanRaden's G, the animals of the last generation
    // young: Gi = [inv(Gcc) 0; 0 0] + W' inv(M) W, W = [-Gyc inv(Gcc), I],
    // M = diag(gyy - Gyc inv(Gcc) Gcy).
    const std::vector<double> G = herd::vanraden_g(herd_, lines, herd::kept_markers(herd_));
    std::vector<std::size_t> core, young;
    for (std::size_t i = 0; i < n; ++i)
        (herd_.generation[static_cast<std::size_t>(herd_.genotyped[lines[i]] - 1)] >= 6 ? young : core).push_back(i);
    const std::size_t c = core.size();
    std::vector<double> Gcc(c * c);
    for (std::size_t i = 0; i < c; ++i)
        for (std::size_t j = 0; j < c; ++j) Gcc[i * c + j] = G[core[i] * n + core[j]];
    const std::vector<double> Gcci = herd::dense_inverse(Gcc, c);
    std::vector<double> expected(n * n, 0.0);
    for (std::size_t i = 0; i < c; ++i)
        for (std::size_t j = 0; j < c; ++j) expected[core[i] * n + core[j]] = Gcci[i * c + j];
    for (std::size_t y : young) {
        std::vector<double> w(n, 0.0);  // row y of W
        w[y] = 1.0;
        double m = G[y * n + y];
        for (std::size_t i = 0; i < c; ++i) {
            double t = 0.0;
            for (std::size_t j = 0; j < c; ++j) t += Gcci[i * c + j] * G[core[j] * n + y];
            w[core[i]] = -t;
            m -= G[y * n + core[i]] * t;
        }
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) expected[i * n + j] += w[i] * w[j] / m;
    }

    // G as built: neither tuned (on the APY path too, where the tuning would
    // come before the blend) nor blended.
    const std::vector<std::string> common = {"OPTION SNP_file kept.txt", "OPTION no_quality_control",
                                             "OPTION tunedG 0", "OPTION AlphaBeta 1.0 0.0"};
    auto road = [&](std::vector<std::string> options) {
        clear();
        options.insert(options.begin(), common.begin(), common.end());
        const driver_stages::stopped_run r = run_road(options);
        EXPECT_EQ(r.status, -1) << r.printed;
    };
    road({"OPTION Apy 1 3 young.ge.6"});
    const std::vector<double> dense(genomic_mats().Gi.a.begin(), genomic_mats().Gi.a.end());
    EXPECT_LT(largest_difference(dense, expected), 1e-8);

    road({"OPTION Apy 2 3 young.ge.6", "OPTION noA22directinv", "OPTION SaveApyGInverse"});
    EXPECT_EQ(genomic_apy().nYoung, static_cast<std::int32_t>(young.size()));
    const std::vector<double> blocks = apy_inverse_dense();
    EXPECT_LT(largest_difference(blocks, dense), 1e-8);

    road({"OPTION Apy 2 3 young.ge.6", "OPTION noA22directinv", "OPTION ReadApyGInverse ApyGi"});
    EXPECT_EQ(apy_inverse_dense(), blocks);
}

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
        run_road({"OPTION SNP_file geno.txt_clean", "OPTION no_quality_control", "OPTION nthreads 2"});
    ASSERT_EQ(fresh.status, -1) << fresh.printed;
    const run_result direct = result_now();
    EXPECT_EQ(restarted.genId, direct.genId);
    EXPECT_EQ(restarted.exclusion, direct.exclusion);
    EXPECT_EQ(restarted.freq, direct.freq);
    EXPECT_EQ(restarted.A22, direct.A22);
    ASSERT_EQ(restarted.Gi.size(), lines.size() * lines.size());
    EXPECT_EQ(restarted.Gi, direct.Gi);
    EXPECT_EQ(restarted.GimA22i, direct.GimA22i);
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
    EXPECT_EQ(first.A22, second.A22);
    ASSERT_EQ(first.GimA22i.size(), 300u * 300u);
    EXPECT_EQ(first.GimA22i, second.GimA22i);
}

}  // namespace tallix::genomic::driver_road

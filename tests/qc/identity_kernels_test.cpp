/*
 * Checks the genomic identity kernels, which report every pair of animals whose share of matching
 * called genotypes exceeds a threshold. Genotypes with known duplicates are put into four
 * storages, and run_kernel runs one of the five kernels with that storage against itself, writing
 * to a file on unit 61. The report is then parsed and compared with a direct count. Every kernel
 * and thread count must give the same pair list and byte-identical report, and refused letters
 * must leave status negative and the file empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "markers/packed_genotypes.h"
#include "platform/units.h"
#include "qc/qc_genomic.h"
#include "support/testing.h"

namespace tallix::qc_genomic {
namespace {

using tallix::testing::read_text_file;

// Animals x markers codes (at least 11 animals) with duplicates planted: 5
// copies 2, 9 copies 2 with one marker missing, 11 copies 3 with one
// genotype changed, 7 all missing.
std::vector<std::vector<std::int8_t>> planted_genotypes(std::int32_t animals, std::int32_t markers) {
    // The fixed seed keeps the data the same on every run. About one code in ten is missing (5),
    // and the rest are 0, 1 or 2.
    std::mt19937 random(17);
    std::vector<std::vector<std::int8_t>> g(static_cast<std::size_t>(animals), std::vector<std::int8_t>(static_cast<std::size_t>(markers)));
    for (auto& row : g) {
        for (auto& x : row) x = static_cast<std::int8_t>(random() % 10 == 0 ? 5 : random() % 3);
    }
    g[4] = g[1];
    g[8] = g[1];
    g[8][3] = 5;
    // Marker 7 of record 2 is forced to 0 before the copy is set to 1, so the two records differ
    // there whatever was drawn.
    g[2][7] = 0;
    g[10] = g[2];
    g[10][7] = 1;
    // An all-missing record is never compared with anything, so it never reaches the list.
    std::fill(g[6].begin(), g[6].end(), std::int8_t{5});
    return g;
}

struct expected_pair {
    std::int32_t i, j, matches, compared;
};

// Every pair above the threshold, by a direct count.
std::vector<expected_pair> pairs_above(const std::vector<std::vector<std::int8_t>>& g, bool self, double threshold) {
    std::vector<expected_pair> pairs;
    const auto n = static_cast<std::int32_t>(g.size());
    for (std::int32_t i = 0; i < n; ++i) {
        // In self mode each unordered pair appears once, with j above i. Otherwise every ordered
        // pair appears, including an animal with itself. Reported indices are 1-based.
        for (std::int32_t j = self ? i + 1 : 0; j < n; ++j) {
            std::int32_t matches = 0, compared = 0;
            for (std::size_t m = 0; m < g[0].size(); ++m) {
                const std::int8_t a = g[static_cast<std::size_t>(i)][m], b = g[static_cast<std::size_t>(j)][m];
                if (a == 5 || b == 5) continue;
                ++compared;
                matches += a == b;
            }
            // The comparison is strict, so at a threshold of 1.0 even exact copies are not listed.
            // A copy scores 1.0, which passes 0.97 and 0.99.
            if (compared > 0 && static_cast<double>(matches) / compared > threshold)
                pairs.push_back({i + 1, j + 1, matches, compared});
        }
    }
    return pairs;
}

// The report's lines read back as numbers.
std::vector<expected_pair> report_pairs(const std::string& text) {
    std::vector<expected_pair> pairs;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        expected_pair p{};
        double ratio = 0.0;
        // Each line holds the two indices, the matches, the number compared and the ratio. The
        // ratio is printed with five decimals, so it is checked to 5e-6 against the counts.
        fields >> p.i >> p.j >> p.matches >> p.compared >> ratio;
        EXPECT_NEAR(ratio, static_cast<double>(p.matches) / p.compared, 5e-6) << line;
        pairs.push_back(p);
    }
    return pairs;
}

// Compares all four counts, which lets the parsed report be checked against the direct count as a
// whole vector.
bool operator==(const expected_pair& a, const expected_pair& b) {
    return a.i == b.i && a.j == b.j && a.matches == b.matches && a.compared == b.compared;
}

// The same genotypes in the four storages of the kernels.
struct identity_sets {
    dense::matrix<double> reals;  // animals x markers
    dense::matrix<std::int8_t> codes;  // markers x animals
    dense::matrix<std::uint32_t> packed32;
    dense::matrix<std::uint64_t> packed64;
};

identity_sets storages_of(const std::vector<std::vector<std::int8_t>>& g) {
    const auto animals = static_cast<std::int64_t>(g.size());
    const auto markers = static_cast<std::int32_t>(g[0].size());
    identity_sets s{dense::matrix<double>(animals, markers), dense::matrix<std::int8_t>(markers, animals),
                    dense::matrix<std::uint32_t>(markers::words_for<std::uint32_t>(markers), animals),
                    dense::matrix<std::uint64_t>(markers::words_for<std::uint64_t>(markers), animals)};
    for (std::int64_t a = 0; a < animals; ++a) {
        for (std::int32_t m = 0; m < markers; ++m) {
            s.reals(a, m) = g[static_cast<std::size_t>(a)][static_cast<std::size_t>(m)];
            s.codes(m, a) = g[static_cast<std::size_t>(a)][static_cast<std::size_t>(m)];
        }
        markers::pack_genotypes_32(markers, g[static_cast<std::size_t>(a)], s.packed32.ref().column(a));
        markers::pack_genotypes_64(markers, g[static_cast<std::size_t>(a)], s.packed64.ref().column(a));
    }
    return s;
}

enum class kernel_kind { real64, int8, packed32, packed64, packed32_v1 };

// Runs one kernel of the set with itself into a file; its report.
std::string run_kernel(kernel_kind kind, const identity_sets& s, char mode, double threshold, std::int32_t threads,
                       std::int64_t& count, std::int32_t& status) {
    open_spec spec;
    spec.file = "identity.txt";
    // The report file is replaced on each run, so every read sees only this kernel's output.
    spec.status = file_status::replace;
    const int unit = 61;
    EXPECT_EQ(open_unit(unit, spec), 0);
    switch (kind) {
        case kernel_kind::real64:
            // Each kernel compares the set with itself. 'N' goes with the animals-by-markers
            // reals, and 't' or 'T' with the markers-by-animals storages.
            QC_CHECK_GENOMIC_IDENTITY_KERNEL_REAL64(s.reals, s.reals, 'N', mode, threshold, count, unit, status, threads);
            break;
        case kernel_kind::int8:
            QC_CHECK_GENOMIC_IDENTITY_KERNEL_INT8(s.codes, s.codes, 't', mode, threshold, count, unit, status, threads);
            break;
        case kernel_kind::packed32:
            QC_CHECK_GENOMIC_IDENTITY_KERNEL_32(s.packed32, s.packed32, 'T', mode, threshold, count, unit, status, threads);
            break;
        case kernel_kind::packed64:
            QC_CHECK_GENOMIC_IDENTITY_KERNEL_64(s.packed64, s.packed64, 'T', mode, threshold, count, unit, status, threads);
            break;
        case kernel_kind::packed32_v1:
            QC_CHECK_GENOMIC_IDENTITY_KERNEL_32_V1(s.packed32, s.packed32, 'T', mode, threshold, count, unit, status,
                                                   threads);
            break;
    }
    close_unit(unit);
    return read_text_file("identity.txt");
}

class IdentityKernels : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(IdentityKernels, EveryKernelAndThreadCountReportsThePairsAboveTheThreshold) {
    const auto g = planted_genotypes(13, 83);
    const identity_sets s = storages_of(g);
    for (const char mode : {'S', 'd'}) {
        for (const double threshold : {0.97, 0.99, 1.0}) {
            // Mode 'S' corresponds to the self list, and 'd' to the list of every ordered pair.
            const auto expected = pairs_above(g, mode == 'S', threshold);
            std::string first_report;
            for (const kernel_kind kind : {kernel_kind::real64, kernel_kind::int8, kernel_kind::packed32,
                                           kernel_kind::packed64, kernel_kind::packed32_v1}) {
                for (const std::int32_t threads : {1, 4}) {
                    SCOPED_TRACE(std::string(1, mode) + " " + std::to_string(threshold) + " kind " +
                                 std::to_string(static_cast<int>(kind)) + " threads " + std::to_string(threads));
                    std::int64_t count = -1;
                    std::int32_t status = 9;
                    const std::string report = run_kernel(kind, s, mode, threshold, threads, count, status);
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(count, static_cast<std::int64_t>(expected.size()));
                    EXPECT_EQ(report_pairs(report), expected);
                    // The report is compared as text, so the pair order and formatting must also
                    // agree across kernels and thread counts.
                    if (first_report.empty()) first_report = report;
                    EXPECT_EQ(report, first_report);
                }
            }
        }
    }
}

TEST_F(IdentityKernels, TheReportLine) {
    // Two animals with 5000 identical markers form one pair with ratio 1.0, which exceeds 0.99.
    const std::vector<std::vector<std::int8_t>> g(2, std::vector<std::int8_t>(5000, 1));
    const identity_sets s = storages_of(g);
    std::int64_t count = 0;
    std::int32_t status = 0;
    EXPECT_EQ(run_kernel(kernel_kind::packed32, s, 'S', 0.99, 1, count, status),
              "         1         2      5000      5000 1.00000\n");
    EXPECT_EQ(count, 1);
}

TEST_F(IdentityKernels, RefusedLetters) {
    const identity_sets s = storages_of(planted_genotypes(13, 10));
    std::int64_t count = 7;
    std::int32_t status = 0;
    // An unknown mode letter gives status -2, resets the count to 0 and writes nothing.
    EXPECT_EQ(run_kernel(kernel_kind::packed32, s, 'X', 0.5, 1, count, status), "");
    EXPECT_EQ(status, -2);
    EXPECT_EQ(count, 0);
    open_spec spec;
    spec.file = "none.txt";
    ASSERT_EQ(open_unit(62, spec), 0);
    // Layout letters that do not fit the storage, 'N' for packed and 'Q' for int8, give status -1
    // and leave the file empty.
    QC_CHECK_GENOMIC_IDENTITY_KERNEL_32(s.packed32, s.packed32, 'N', 'S', 0.5, count, 62, status);
    EXPECT_EQ(status, -1);
    QC_CHECK_GENOMIC_IDENTITY_KERNEL_INT8(s.codes, s.codes, 'Q', 'S', 0.5, count, 62, status);
    EXPECT_EQ(status, -1);
    close_unit(62);
    EXPECT_EQ(read_text_file("none.txt"), "");
}

}  // namespace
}  // namespace tallix::qc_genomic

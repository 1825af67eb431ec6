// Inbreeding with metafounders three ways: the set-up of a random effect's
// metafounders, the metafounder pedigree module (metafounders as pedigree
// lines, IDs shuffled) and the inbreeding driver, against the tabular
// relationships with Gamma, on random pedigrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "metafounder_files.h"
#include "pedigree/metafounders.h"
#include "pedigree/mf_pedigree.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::pedigreesub {
namespace {

using testing::capture_stdout;
using testing::write_text_file;

// nmf is the number of metafounders and seed drives the random pedigree. scramble is passed to the
// pedigree fixture, and identity_gamma picks a unit Gamma instead of fixtures::modest_gamma.
struct agreement_case {
    std::int32_t nmf;
    std::uint64_t seed;
    bool scramble;
    bool identity_gamma;
};

// Both modules' state is reset before each case, and the module's state again after it. dir gives
// each case its own directory for the files it writes.
class MetafounderAgreement : public ::testing::TestWithParam<agreement_case> {
protected:
    void SetUp() override {
        metafounders::reset_setup_state();
        mf_pedigree::reset_mf_pedigree_state();
    }
    void TearDown() override { mf_pedigree::reset_mf_pedigree_state(); }
    testing::scoped_work_dir dir;
};

dense::matrix<double> gamma_of(const agreement_case& c) {
    if (!c.identity_gamma) return fixtures::modest_gamma(c.nmf, c.seed);
    // Off-diagonal entries are left at the matrix's zero start; only the diagonal is set to 1.
    dense::matrix<double> G(c.nmf, c.nmf);
    for (std::int32_t g = 0; g < c.nmf; ++g) G(g, g) = 1.0;
    return G;
}

// The pedigree module's files for the same pedigree: code c (animals 1..n,
// metafounders n+1..n+nmf) becomes ID id[c], and the lines come in a random order.
void write_module_files(const std::vector<parents>& ped, const dense::matrix<double>& G,
                        const std::vector<std::int32_t>& id, std::uint64_t seed) {
    // Code c is written as id[c]. Because id[0] stays 0, unknown parents are still written as 0.
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    const auto nmf = static_cast<std::int32_t>(G.rows());
    std::vector<std::string> lines;
    for (std::int32_t i = 1; i <= n; ++i)
        lines.push_back(std::to_string(id[i]) + " " + std::to_string(id[ped[i].sire]) + " " +
                        std::to_string(id[ped[i].dam]) + "\n");
    // Metafounders get lines of their own, with unknown parents.
    for (std::int32_t g = 1; g <= nmf; ++g) lines.push_back(std::to_string(id[n + g]) + " 0 0\n");
    std::shuffle(lines.begin(), lines.end(), std::mt19937_64(seed));
    write_text_file("module_ped", std::accumulate(lines.begin(), lines.end(), std::string()));
    std::string gamma;
    // Writes only the lower triangle, h <= g, one pair of IDs and value per line.
    for (std::int32_t g = 1; g <= nmf; ++g)
        for (std::int32_t h = 1; h <= g; ++h)
            gamma += std::to_string(id[n + g]) + " " + std::to_string(id[n + h]) + " " +
                     fixtures::exact_text(G(g - 1, h - 1)) + "\n";
    write_text_file("module_gamma", gamma);
}

TEST_P(MetafounderAgreement, SetUpModuleDriverAndTabularRelationshipsAgree) {
    const agreement_case& c = GetParam();
    constexpr std::int32_t n = 300;
    const std::vector<parents> ped = fixtures::metafounder_pedigree(n, c.nmf, c.seed, c.scramble);
    const dense::matrix<double> G = gamma_of(c);
    const std::vector<double> oracle = fixtures::oracle_inbreeding(ped, G);

    // Sized for the animals and the metafounders, plus entry 0.
    std::vector<double> driver(static_cast<std::size_t>(n + c.nmf) + 1, 0.0);
    std::int32_t info = -1;
    inbreeding_options o;
    o.Gamma = G;
    compute_inbreeding(ped, driver, info, o);
    ASSERT_EQ(info, 0);

    write_text_file("ped", fixtures::pedigree_lines(ped));
    write_text_file("gamma", fixtures::gamma_lines(G, 0));
    metafounders::metafounders_info mf;
    std::int32_t status = -1;
    capture_stdout([&] { metafounders::setup_metafounders("ped", "gamma", mf, status); });
    ASSERT_EQ(status, metafounders::setup_done);
    ASSERT_EQ(mf.nreal, n);
    ASSERT_EQ(mf.nmf, c.nmf);

    std::vector<std::int32_t> id(static_cast<std::size_t>(n + c.nmf) + 1);
    std::iota(id.begin(), id.end(), 0);
    // The shuffle starts after element 0, so the unknown-parent code stays 0 while every animal
    // and metafounder gets a new ID.
    std::shuffle(id.begin() + 1, id.end(), std::mt19937_64(c.seed + 7));
    write_module_files(ped, G, id, c.seed);
    open_spec spec;
    spec.file = "module_ped";
    spec.status = file_status::old;
    // Unit 72 is the pedigree file the module reads after set_mf_inputs.
    ASSERT_EQ(open_unit(72, spec), 0);
    mf_pedigree::set_mf_inputs(72, "module_gamma");
    capture_stdout([] { mf_pedigree::mf_pedigree_inbreeding(); });
    const mf_pedigree::mf_pedigree_state& module = mf_pedigree::mf_state();

    for (std::int32_t i = 1; i <= n; ++i) {
        ASSERT_NEAR(driver[i], oracle[i], 1e-12) << i;
        ASSERT_NEAR(mf.F[i], oracle[i], 1e-12) << i;
        // The module's results are indexed by ID, so animal i is found at id[i].
        ASSERT_NEAR(module.mf_F[id[i]], oracle[i], 1e-12) << i;
        // Every parent is known: both forms of D read the same parents.
        const double D = 0.5 - 0.25 * (driver[ped[i].sire] + driver[ped[i].dam]);
        ASSERT_NEAR(mf.D[i], D, 1e-12) << i;
        ASSERT_NEAR(module.mf_D[id[i]], D, 1e-12) << i;
    }
    for (std::int32_t g = 1; g <= c.nmf; ++g) {
        // A metafounder's F is its Gamma diagonal minus 1, which is 0 for a unit Gamma.
        const double Fg = G(g - 1, g - 1) - 1.0;
        EXPECT_EQ(driver[n + g], Fg);
        EXPECT_EQ(mf.F[n + g], Fg);
        EXPECT_NEAR(module.mf_F[id[n + g]], Fg, 1e-15);
        EXPECT_EQ(module.mf_D[id[n + g]], 0.0);
    }
    EXPECT_NEAR(mf.scale_k, module.mf_k, 1e-14);
    if (c.identity_gamma) {
        // With a unit Gamma and nmf = 3, this is 1.5 - 1/3, about 1.1667.
        EXPECT_NEAR(mf.scale_k, 1.0 + 0.5 - 1.0 / c.nmf, 1e-15);
    }
}

INSTANTIATE_TEST_SUITE_P(Pedigrees, MetafounderAgreement,
                         ::testing::Values(agreement_case{2, 11, false, false}, agreement_case{3, 12, true, false},
                                           agreement_case{4, 13, true, false}, agreement_case{4, 14, false, false},
                                           agreement_case{3, 15, true, true}));

// With unknown parents (code 0) beside the metafounders: the set-up reports
// them on one warning line and its inbreeding is still the driver's, which
// counts an unknown parent as an unrelated base animal.
TEST(MetafounderAgreementUnknown, UnknownParentsAreReportedAndCountedAsBaseAnimals) {
    testing::scoped_work_dir dir;
    metafounders::reset_setup_state();
    constexpr std::int32_t n = 250;
    constexpr std::int32_t nmf = 3;
    const std::vector<parents> ped =
        fixtures::random_pedigree({.n = n, .extra_codes = nmf, .scramble = true, .seed = 21});
    const auto with_unknown =
        std::count_if(ped.begin() + 1, ped.end(), [](parents p) { return p.sire == 0 || p.dam == 0; });
    ASSERT_GT(with_unknown, 0);
    const dense::matrix<double> G = fixtures::modest_gamma(nmf, 21);
    const std::vector<double> oracle = fixtures::oracle_inbreeding(ped, G);

    write_text_file("ped", fixtures::pedigree_lines(ped));
    write_text_file("gamma", fixtures::gamma_lines(G, 0));
    metafounders::metafounders_info mf;
    std::int32_t status = -1;
    const std::string out = capture_stdout([&] { metafounders::setup_metafounders("ped", "gamma", mf, status); });
    ASSERT_EQ(status, metafounders::setup_done);
    // Only the first printed line is compared; it counts the animals with at least one unknown
    // parent.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "WARNING: " + std::to_string(with_unknown) +
                                                     " animals have an unknown parent while metafounders are used\n");
    EXPECT_EQ(mf.F[0], 0.0);
    for (std::int32_t i = 1; i <= n; ++i) {
        ASSERT_NEAR(mf.F[i], oracle[i], 1e-12) << i;
        // An unknown parent reads mf.F[0], which the check above fixes at 0.
        ASSERT_NEAR(mf.D[i], 0.5 - 0.25 * (mf.F[ped[i].sire] + mf.F[ped[i].dam]), 1e-15) << i;
    }
}

}  // namespace
}  // namespace tallix::pedigreesub

// Every inbreeding method and renumbering of the driver gives the
// coefficients of the tabular relationship matrix on random pedigrees with
// selfing, repeated parents, unknown parents, full sibs, groups and, with
// Gamma, metafounders; and the small cases every method must get exactly.
#include <gtest/gtest.h>

#include "pedigree_fixtures.h"
#include "platform/console.h"

namespace tallix::pedigreesub {
namespace {

using fixtures::make_pedigree;

// One configuration of the driver: the method code, plus the thread count and threshold copied
// into the options, with zero when they are not given.
struct method_run {
    const char* name;
    std::int32_t method;
    std::int32_t threads = 0;
    std::int32_t threshold = 0;
    bool exponential = false;  // cost doubles with each generation: small pedigrees only
};

// Method codes 1 to 7 each appear, and method 6 appears twice: once with one thread and once with
// three threads and threshold 2. Entries flagged exponential get 50 animals instead of 250 in the
// random test.
const method_run driver_methods[] = {
    {"Meuwissen and Luo", 1},
    {"modified Meuwissen and Luo", 2},
    {"modified Colleau", 3},
    {"recursive tabular", 4, 0, 0, true},
    {"Tier", 5},
    {"hybrid, one thread", 6, 1, 0},
    {"hybrid, three threads, recursion to generation 2", 6, 3, 2},
    {"self-breeding recursion, no selfing generations", 7, 0, 0, true},
};

// The driver's coefficients of ped (F[0] must come back untouched).
std::vector<double> driver_inbreeding(const std::vector<parents>& ped, const method_run& m, std::int32_t renumbering,
                                      const dense::matrix<double>& Gamma = {}, std::size_t extra_entries = 0) {
    // F has extra_entries slots past the last animal, where metafounder values can land. F[0] is
    // set to 7.5 so the check after the call shows the driver left it alone.
    std::vector<double> F(ped.size() + extra_entries, 0.0);
    F[0] = 7.5;
    // Zero selfing generations for every entry, so method 7 recurses with no selfing generations.
    const std::vector<std::int32_t> selfgen(ped.size(), 0);
    inbreeding_options o;
    o.method = m.method;
    o.renumbering = renumbering;
    o.threads = m.threads;
    o.threshold = m.threshold;
    o.selfgen = selfgen;
    o.Gamma = Gamma;
    // info starts at -1 so that a driver that never writes it fails the check for 0.
    std::int32_t info = -1;
    console_capture quiet;  // Tier's memory lines
    compute_inbreeding(ped, F, info, o);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(F[0], 7.5);
    return F;
}

void expect_coefficients(const std::vector<double>& F, const std::vector<double>& expected, std::size_t n) {
    // Entry 0 is skipped. ASSERT ends the loop at the first animal off by more than 1e-12 and
    // reports its number.
    for (std::size_t i = 1; i <= n; ++i) ASSERT_NEAR(F[i], expected[i], 1e-12) << "animal " << i;
}

TEST(InbreedingAgreement, EveryMethodAndRenumberingGivesTheTabularCoefficients) {
    struct pedigree_kind {
        const char* name;
        fixtures::random_pedigree_spec spec;
    };
    // Four pedigree shapes; any spec field not set keeps its default.
    std::vector<pedigree_kind> kinds(4);
    kinds[0].name = "parents first";
    kinds[1].name = "scrambled";
    kinds[1].spec.scramble = true;
    kinds[2].name = "scrambled, group codes as unknown parents";
    kinds[2].spec.scramble = true;
    kinds[2].spec.extra_codes = 3;
    kinds[3].name = "many unknown parents, selfing only by coincident draws";
    kinds[3].spec.unknown = 0.4;
    kinds[3].spec.selfing = 0.0;
    kinds[3].spec.scramble = true;
    // 4 kinds × 8 configurations × 3 renumberings gives 96 runs, each compared with the oracle.
    for (pedigree_kind& kind : kinds)
        for (const method_run& m : driver_methods)
            for (std::int32_t renumbering = 1; renumbering <= 3; ++renumbering) {
                SCOPED_TRACE(std::string(kind.name) + ", " + m.name + ", renumbering " + std::to_string(renumbering));
                // kind is shared across runs, so size and seed are set afresh each time.
                // Renumberings 1, 2 and 3 give seeds 12, 13 and 14, so each renumbering sees its
                // own pedigree.
                kind.spec.n = m.exponential ? 50 : 250;
                kind.spec.seed = 11 + static_cast<std::uint64_t>(renumbering);
                const auto ped = fixtures::random_pedigree(kind.spec);
                expect_coefficients(driver_inbreeding(ped, m, renumbering), fixtures::oracle_inbreeding(ped),
                                    static_cast<std::size_t>(kind.spec.n));
            }
}

TEST(InbreedingAgreement, MetafounderMethodsGiveTheCoefficientsWithGamma) {
    const method_run mf_methods[] = {
        {"Meuwissen and Luo with Gamma", 1},
        {"another code runs the same walk", 3},
        {"hybrid, one thread", 6, 1, 0},
        {"hybrid, four threads, recursion to generation 3", 6, 4, 3},
    };
    // 1, 2 and 4 metafounders are each run with four configurations, two of them method 6 with
    // different threads and thresholds.
    for (const std::int32_t nmf : {1, 2, 4})
        for (const method_run& m : mf_methods) {
            SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(nmf) + " metafounders");
            fixtures::random_pedigree_spec spec;
            spec.n = 250;
            spec.extra_codes = nmf;
            spec.scramble = true;
            spec.seed = 40 + static_cast<std::uint64_t>(nmf);
            const auto ped = fixtures::random_pedigree(spec);
            const dense::matrix<double> Gamma = fixtures::random_gamma(nmf, 5);
            const std::vector<double> expected = fixtures::oracle_inbreeding(ped, Gamma);
            // Renumbering 3 with nmf extra slots, so the metafounders' own values follow the
            // animals in F.
            const std::vector<double> F = driver_inbreeding(ped, m, 3, Gamma, static_cast<std::size_t>(nmf));
            expect_coefficients(F, expected, static_cast<std::size_t>(spec.n));
            // Metafounder j's slot holds its Gamma diagonal minus one, so a diagonal of 1.2 gives
            // 0.2.
            for (std::int32_t j = 1; j <= nmf; ++j) EXPECT_DOUBLE_EQ(F[spec.n + j], Gamma(j - 1, j - 1) - 1.0);
            // A vector without the metafounders' entries receives the animals only.
            expect_coefficients(driver_inbreeding(ped, m, 1, Gamma), expected, static_cast<std::size_t>(spec.n));
        }
}

TEST(InbreedingAgreement, TabularMatrixAndRecursionWithGammaMatchTheOracle) {
    for (const std::int32_t nmf : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(nmf) + " metafounders");
        fixtures::random_pedigree_spec spec;
        spec.n = 40;
        spec.extra_codes = nmf;
        spec.seed = 3;
        auto ped = fixtures::random_pedigree(spec);
        if (nmf > 0)  // with Gamma every unknown parent is a metafounder
            for (parents& p : ped) {
                // Unknown sires become code n+1 and unknown dams code n+nmf; with one metafounder
                // both become n+1.
                if (p.sire == 0) p.sire = spec.n + 1;
                if (p.dam == 0) p.dam = spec.n + nmf;
            }
        // The loop above also rewrote entry 0's zero parents, so entry 0 is cleared again.
        ped[0] = {};
        const dense::matrix<double> Gamma = nmf > 0 ? fixtures::random_gamma(nmf, 9) : dense::matrix<double>();
        const dense::matrix<double> expected = fixtures::oracle_relationships(ped, Gamma);
        // A is two larger than the order n+nmf and prefilled with -1, so any cell beyond the order
        // shows whether it was written.
        dense::matrix<double> A(spec.n + nmf + 2, spec.n + nmf + 2, -1.0);
        tabular_relationship_matrix(ped, A, Gamma);
        for (std::int32_t i = 1; i <= spec.n + nmf; ++i)
            for (std::int32_t j = 1; j <= spec.n + nmf; ++j) ASSERT_NEAR(A(i - 1, j - 1), expected(i, j), 1e-12);
        EXPECT_EQ(A(spec.n + nmf, spec.n + nmf), 0.0);  // beyond the order: zero

        // Prefilled with 3.0 so the check of F[0] shows the recursion sets it to zero.
        std::vector<double> F(ped.size(), 3.0);
        std::int32_t status = -1;
        inbreeding_recursive_mf(spec.n, ped, F, status, Gamma);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(F[0], 0.0);
        // An animal with a code-0 parent gets 0 here, which the oracle agrees with.
        expect_coefficients(F, fixtures::oracle_inbreeding(ped, Gamma), static_cast<std::size_t>(spec.n));
    }
}

TEST(InbreedingAgreement, SmallCasesEveryMethodGetsExactly) {
    struct small_case {
        const char* name;
        std::vector<parents> ped;
        std::vector<double> F;
    };
    // Worked values: full sibs 3 and 4 share parents 1 and 2, so a34 = 0.5 and F5 = 0.25. Selfing
    // 1 gives F2 = 1/2 = 0.5, and selfing 2 gives F3 = (1+0.5)/2 = 0.75. Animal 1 of 3 and 2, with
    // 3 of 2, gives a32 = 0.5 and F1 = 0.25.
    const small_case cases[] = {
        {"founders only", make_pedigree({{0, 0}, {0, 0}, {0, 0}}), {0, 0, 0, 0}},
        {"one unknown parent", make_pedigree({{0, 0}, {1, 0}, {0, 2}}), {0, 0, 0, 0}},
        {"full-sib mating of founders", make_pedigree({{0, 0}, {0, 0}, {1, 2}, {1, 2}, {3, 4}}), {0, 0, 0, 0, 0, 0.25}},
        {"sire and dam the same founder, then its selfed progeny",
         make_pedigree({{0, 0}, {1, 1}, {2, 2}}),
         {0, 0, 0.5, 0.75}},
        {"a parent and its progeny", make_pedigree({{0, 0}, {0, 0}, {1, 2}, {1, 3}}), {0, 0, 0, 0, 0.25}},
        {"progeny listed before its parents", make_pedigree({{3, 2}, {0, 0}, {2, 0}}), {0, 0.25, 0, 0}},
    };
    for (const small_case& c : cases)
        for (const method_run& m : driver_methods) {
            SCOPED_TRACE(std::string(c.name) + ", " + m.name);
            // Every case uses renumbering 3. ped.size()-1 is the number of animals after entry 0.
            expect_coefficients(driver_inbreeding(c.ped, m, 3), c.F, c.ped.size() - 1);
        }
}

}  // namespace
}  // namespace tallix::pedigreesub

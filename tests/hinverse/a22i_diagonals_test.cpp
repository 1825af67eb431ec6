// The diagonal of the A22-inverse from its components: the exact methods
// against the inverse of A22 from the tabular method, the concurrent
// products of method 1 against method 1a, rows without block-1 relatives
// and diagonals that are not numbers, the Monte Carlo estimates against the
// same estimate worked in the test from the generator's rules, and the
// lines of the method choice.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "genomic_state/genomic.h"
#include "hinverse_fixtures.h"
#include "relationship/a22i_fixtures.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using hinverse_fixtures::genotyped_pedigree;
using hinverse_fixtures::HinverseTest;
using hinverse_fixtures::max_abs_difference;
using hinverse_fixtures::tiny_components;
using testing::capture_stdout;
using testing::expect_stop;

// The seeds handed to both Monte Carlo kernels. Only the last three enter a thread's start state
// (see the generator tests). All four appear in the seed line that the method-choice case prints
// when msg is 1.
constexpr std::array<std::int32_t, 4> published_seeds{123456789, 362436069, 521288629, 88675123};

// The banner of a team of `team` threads.
std::string banner(const std::string& text, int team) {
    // Holds two right-aligned four-wide fields, the newline and the terminator; snprintf truncates
    // rather than writing past the buffer if a count is wider.
    char counts[16];
    // The processor count is read from the machine at run time, so the expected banner matches
    // whatever host runs the test; only the team size comes from the caller.
    std::snprintf(counts, sizeof counts, "%4d%4d\n", omp_get_num_procs(), team);
    return text + counts;
}

// ---- Exact methods -------------------------------------------------------------

struct exact_case {
    // Used as the first half of the generated test name.
    const char* name;
    std::int32_t method;  // whichA22iDiag
    bool kivra;           // the supernodal engine: method 1 instead of 1a
    // The right-hand-side count handed to method 2; the cases include 0 and a value above the
    // genotyped count, which must still give the exact diagonal.
    std::int32_t nmRHS;
};

class ExactDiagonal : public HinverseTest,
                      public ::testing::WithParamInterface<std::tuple<exact_case, genotyped_pedigree>> {};

// Every method, engine and pedigree combination must reproduce the dense inverse's diagonal.
TEST_P(ExactDiagonal, EqualsTheDiagonalOfTheInverseOfA22) {
    const auto& [method, pedigree] = GetParam();
    genomic_options& o = genomic_opts();
    o.whichA22iDiag = method.method;
    o.nmRHS = method.nmRHS;
    // The engine flag only changes which path method 1 takes; methods 1a and 2 ignore it here.
    sparseop::set_use_kivra(method.kivra);
    // With the last argument true the build also fills A22iD through the method set above, which
    // the final check reads back.
    hinverse_fixtures::build_components(pedigree, 3, true);
    const std::vector<double> want = hinverse_fixtures::diagonal_of(hinverse_fixtures::oracle_a22_inverse(pedigree));
    // An absolute tolerance: exact methods differ from the dense inverse only by rounding.
    EXPECT_LT(max_abs_difference(genomic_a22i().A22iD, want), 1e-10);
}

INSTANTIATE_TEST_SUITE_P(
    MethodsAndPedigrees, ExactDiagonal,
    ::testing::Combine(::testing::Values(exact_case{"method1a", 1, false, 16}, exact_case{"method1", 1, true, 16},
                                         exact_case{"method2_rhs0", 2, false, 0}, exact_case{"method2_rhs1", 2, false, 1},
                                         exact_case{"method2_rhs3", 2, false, 3},
                                         exact_case{"method2_rhs_above_ngen", 2, false, 40}),
                       ::testing::Values(hinverse_fixtures::twelve_members(), hinverse_fixtures::twelve_all_genotyped(),
                                         hinverse_fixtures::selfed_line())),
    [](const auto& info) {
        // For example "method2_rhs3_" followed by the pedigree's name.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

using A22iDiagonalKernels = HinverseTest;

// Method 1 calls "mninverse" from every thread at once on the supernodal
// engine (the compact package, not reentrant, keeps it on one thread); on 1
// and 8 threads, again and again, it gives what the exported factor gives
// (method 1a), and one thread count gives one answer.
TEST_F(A22iDiagonalKernels, Method1FromManyThreadsEqualsMethod1a) {
    // One generated case serves both engines, so both passes compare kernels on identical
    // components.
    const auto pc = a22matrix::a22i_fixtures::random_case(1500, 0, false, 0.0, 21);
    omp_set_num_threads(8);
    for (const bool kivra : {false, true}) {
        // The package state is reset before each engine switch, so the second pass does not start
        // from the first pass's factor state.
        sparseop::reset_morvel90_state();
        sparseop::set_use_kivra(kivra);
        a22matrix::a22ic ic = a22matrix::a22i_fixtures::build_components(pc);
        // One diagonal per genotyped animal, which is the order of Ai22.
        const auto ngen = static_cast<std::size_t>(ic.Ai22.n);
        std::vector<double> method1a(ngen);
        // Method 1a on the exported factor, on one thread, is the reference for this engine; its
        // console output is captured and dropped.
        capture_stdout([&] { ASSERT_EQ(CALCULATEA22IDIAGONALSEXACT1A(method1a, ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, 1), 0); });
        for (const std::int32_t threads : {1, 8}) {
            std::vector<double> first;
            for (int round = 0; round < 3; ++round) {
                std::vector<double> d(ngen);
                const std::string out = capture_stdout(
                    [&] { ASSERT_EQ(CALCULATEA22IDIAGONALSEXACT1(d, ic.Ai11, ic.Ai21, ic.Ai22, ic.iperm, threads), 0); });
                // Without the supernodal engine the kernel reports a team of 1 even when asked for
                // 8, since the compact package stays on one thread.
                EXPECT_EQ(out, banner("    Exact method 1 using OpenMP; proc num threads=", kivra ? threads : 1));
                EXPECT_LT(max_abs_difference(d, method1a), 1e-10) << "kivra " << kivra << " threads " << threads;
                // Later rounds are compared with exact equality, not a tolerance, so repeated runs
                // at one thread count must give identical bits.
                if (round == 0) first = d;
                else EXPECT_EQ(d, first) << "kivra " << kivra << " threads " << threads;
            }
        }
    }
}

// Every method gives the A22-inverse's diagonal of the tiny components, the
// Monte Carlo ones too (p(i)^2 = 1 when a row of the A22-inverse holds only
// its diagonal); the second animal keeps its Ai22 diagonal.
struct tiny_method {
    const char* name;
    // Runs one kernel on the given components and writes the diagonal into the span.
    std::function<void(tiny_components&, std::span<double>)> run;
};

class TinyComponents : public HinverseTest, public ::testing::WithParamInterface<tiny_method> {};

TEST_P(TinyComponents, RowWithoutBlockOneRelativesKeepsItsAi22Diagonal) {
    tiny_components t;
    // Prefilled with -1 so an entry a kernel never writes shows up as a failure.
    std::vector<double> d(2, -1.0);
    capture_stdout([&] { GetParam().run(t, d); });
    EXPECT_NEAR(d[0], 1.9375, 1e-14);
    // The second animal has no block-1 relative, so its value is its own Ai22 diagonal, 3, with no
    // correction.
    EXPECT_NEAR(d[1], 3.0, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMethod, TinyComponents,
    ::testing::Values(
        tiny_method{"method1a",
                    [](tiny_components& t, std::span<double> d) {
                        ASSERT_EQ(CALCULATEA22IDIAGONALSEXACT1A(d, t.Ai11f, t.Ai21, t.Ai22, t.iperm, 1), 0);
                    }},
        tiny_method{"method1",
                    [](tiny_components& t, std::span<double> d) {
                        ASSERT_EQ(CALCULATEA22IDIAGONALSEXACT1(d, t.Ai11, t.Ai21, t.Ai22, t.iperm, 1), 0);
                    }},
        tiny_method{"method2",
                    [](tiny_components& t, std::span<double> d) {
                        // Method 2 returns no status to check; 4 is the block of right-hand sides
                        // and 1 the thread value.
                        CALCULATEA22IDIAGONALSEXACT2(d, t.Ai11f, t.Ai21, t.Ai22, t.iperm, 4, 1);
                    }},
        tiny_method{"method4",
                    [](tiny_components& t, std::span<double> d) {
                        // Nine rounds are enough because each squared sign is 1, so rows holding
                        // only their diagonal give the exact value after any round count.
                        ASSERT_EQ(CALCULATEA22IDIAGONALSMONTECARLO1A(d, t.Ai11f, t.Ai21, t.Ai22, t.iperm, 9, 1,
                                                                     published_seeds),
                                  0);
                    }},
        tiny_method{"method5", [](tiny_components& t, std::span<double> d) {
                        // Nine rounds in blocks of 4 make three units (4, 4 and 1 rounds), so a
                        // partial last block is exercised.
                        ASSERT_EQ(CALCULATEA22IDIAGONALSMONTECARLO2(d, t.Ai11f, t.Ai21, t.Ai22, t.iperm, 9, 4, 1,
                                                                    published_seeds),
                                  0);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// An Ai22 diagonal that is not a number: methods 1a and 1 stop naming the
// animal before any work; method 2 passes it on.
TEST_F(A22iDiagonalKernels, DiagonalThatIsNotANumber) {
    tiny_components t;
    // The messages below name this as column 2, so the 1-based animal number is reported.
    t.Ai22.a[1] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> d(2, 0.0);
    // Method 1a returns the 1-based animal number rather than 0.
    EXPECT_EQ(CALCULATEA22IDIAGONALSEXACT1A(d, t.Ai11f, t.Ai21, t.Ai22, t.iperm, 1), 2);
    // The dispatcher's arguments after iperm are the thread value, the round count and the
    // right-hand-side count. Its header line prints before the stop message.
    EXPECT_EQ(expect_stop([&] { compute_a22i_diagonals(d, t.Ai11, t.Ai21, t.Ai22, t.Ai11f, t.iperm, 1, 1000, 16); }),
              "    Exact computation using repeated solutions (single-rhs)\n NaN column=           2\n");
    capture_stdout([&] { CALCULATEA22IDIAGONALSEXACT2(d, t.Ai11f, t.Ai21, t.Ai22, t.iperm, 16, 1); });
    // Method 2 carries the NaN only into the affected animal; the first diagonal is still exact.
    EXPECT_NEAR(d[0], 1.9375, 1e-14);
    EXPECT_TRUE(std::isnan(d[1]));
}

// ---- Monte Carlo ------------------------------------------------------------------

// xorshift128 from the thread's start state x = s2, y = s3, z = s4, w = t + 1;
// the values worked once from the generator's definition.
TEST(MontecarloGenerator, FirstOutputsOfTheThreads) {
    a22matrix::xorshift128_state s0 = montecarlo_start_state(published_seeds, 0);
    // Only w depends on the thread: it is t + 1. The other three words are the last three seeds.
    EXPECT_EQ(s0, (a22matrix::xorshift128_state{362436069u, 521288629u, 88675123u, 1u}));
    for (const std::uint32_t want : {0xC7F24899u, 0x49B30C41u, 0x042E5ECFu}) EXPECT_EQ(a22matrix::xorshift128_next(s0), want);
    // Thread 1 differs only in w (2 instead of 1). Because w >> 19 is 0 for such small w, the
    // first output flips the bits 1 and 2 of thread 0's output: 0x...99 ^ 1 ^ 2 = 0x...9A.
    a22matrix::xorshift128_state s1 = montecarlo_start_state(published_seeds, 1);
    EXPECT_EQ(a22matrix::xorshift128_next(s1), 0xC7F2489Au);
}

// A probe of n entries takes (n - 1) / 31 + 1 steps, 31 signs a step, bit b
// of step j for entry 31j + b + 1, set: -1.
TEST(MontecarloGenerator, SignsOfAProbe) {
    a22matrix::xorshift128_state s = montecarlo_start_state(published_seeds, 0);
    std::vector<double> p(31);
    // Thirty-one entries take one step, so the signs are bits 0..30 of the first output
    // 0xC7F24899. For example, low byte 10011001 reads "-++--++-" from bit 0 upward; bit 31 is
    // never used.
    a22matrix::rademacher_signs(31, p, s);
    std::string signs;
    for (const double v : p) signs += v < 0 ? '-' : '+';
    EXPECT_EQ(signs, "-++--++-+++-++-++-++-------+++-");
    // 62 entries fill exactly two steps, and the last uses bit 30. 63 entries need a third step,
    // and the last uses bit 0 of it.
    for (const std::int32_t n : {62, 63}) {
        a22matrix::xorshift128_state drawn = montecarlo_start_state(published_seeds, 0), stepped = drawn;
        std::vector<double> probe(static_cast<std::size_t>(n));
        a22matrix::rademacher_signs(n, probe, drawn);
        std::uint32_t last = 0;
        for (std::int32_t k = 0; k <= (n - 1) / 31; ++k) last = a22matrix::xorshift128_next(stepped);
        // The drawing must advance the state by exactly (n - 1) / 31 + 1 steps, so the next probe
        // starts where the stepped copy is.
        EXPECT_EQ(drawn, stepped) << n;
        EXPECT_EQ(probe.back(), (last >> ((n - 1) % 31)) & 1u ? -1.0 : 1.0) << n;
    }
}

// The estimate worked from the rules: the rounds cut into units of `unit`
// rounds (1 for method 4, the block for method 5), the units into
// contiguous ranges, the first units mod team threads one unit more; thread
// t draws its rounds' probes from its own generator; the mean of
// p(i) (A22-inverse p)(i) over all rounds.
std::vector<double> worked_estimate(const dense::matrix<double>& Ainv, std::int32_t rounds, std::int32_t team,
                                    std::int32_t unit) {
    // Units round up: 7 rounds in units of 2 make 4 units, the last holding one round.
    const std::int64_t n = Ainv.rows(), units = (rounds + unit - 1) / unit;
    std::vector<double> sum(static_cast<std::size_t>(n), 0.0), p(static_cast<std::size_t>(n));
    for (std::int32_t t = 0; t < team; ++t) {
        // For 4 units over 3 threads: the base is 1 and the remainder 1, so threads get units
        // [0,2), [2,3) and [3,4).
        const std::int64_t first = units / team * t + std::min<std::int64_t>(t, units % team);
        const std::int64_t last = first + units / team + (t < units % team ? 1 : 0);
        // The same start state as montecarlo_start_state: the last three seeds and w = t + 1.
        std::uint32_t x = 362436069u, y = 521288629u, z = 88675123u, w = static_cast<std::uint32_t>(t) + 1u;
        // The clip to `rounds` trims a partial last unit. For 7 rounds in units of 2, unit 3
        // covers round 6 only.
        for (std::int64_t r = first * unit; r < std::min<std::int64_t>(last * unit, rounds); ++r) {
            for (std::int64_t j = 0; j < n; ++j) {
                // A new output every 31 entries, taken before entries 0, 31, 62 and so on, as in
                // the generator test.
                if (j % 31 == 0) {
                    const std::uint32_t s = x ^ (x << 11);
                    x = y;
                    y = z;
                    z = w;
                    w = w ^ (w >> 19) ^ s ^ (s >> 8);
                }
                p[static_cast<std::size_t>(j)] = (w >> (j % 31)) & 1u ? -1.0 : 1.0;
            }
            // A dense product, q = (A22-inverse p)(i), then p(i) q added to that animal's sum.
            for (std::int64_t i = 0; i < n; ++i) {
                double q = 0.0;
                for (std::int64_t j = 0; j < n; ++j) q += Ainv(i, j) * p[static_cast<std::size_t>(j)];
                sum[static_cast<std::size_t>(i)] += p[static_cast<std::size_t>(i)] * q;
            }
        }
    }
    // Divided by the total round count, not by each thread's share, so the result is the mean over
    // all rounds.
    for (double& v : sum) v /= rounds;
    return sum;
}

struct montecarlo_case {
    // method is 4 or 5; team is the thread count; nrhs is the block size, used by method 5 only.
    std::int32_t method, team, rounds, nrhs;
};

class MontecarloEstimate : public HinverseTest, public ::testing::WithParamInterface<montecarlo_case> {};

TEST_P(MontecarloEstimate, ThreadsDrawTheirRoundsFromTheirOwnStreams) {
    const montecarlo_case& c = GetParam();
    const genotyped_pedigree pedigree = hinverse_fixtures::twelve_members();
    hinverse_fixtures::build_components(pedigree, 3, false);
    omp_set_num_threads(c.team);
    const genomic_a22i_components& k = genomic_a22i();
    // Prefilled with 7 so any entry the kernel misses would differ from the worked estimate.
    std::vector<double> d(pedigree.genotyped.size(), 7.0);
    // A thread value of 1 runs one thread, and any larger value takes the team set just above, so
    // the kernel's team equals c.team either way.
    const std::int32_t threads = c.team == 1 ? 1 : c.team;
    capture_stdout([&] {
        const std::int32_t status =
            c.method == 4 ? CALCULATEA22IDIAGONALSMONTECARLO1A(d, k.Ai11f, k.Ai21, k.Ai22, k.iperm, c.rounds, threads,
                                                               published_seeds)
                          : CALCULATEA22IDIAGONALSMONTECARLO2(d, k.Ai11f, k.Ai21, k.Ai22, k.iperm, c.rounds, c.nrhs,
                                                              threads, published_seeds);
        ASSERT_EQ(status, 0);
    });
    // A block of 0 counts as 1; the case with rhs 0 checks that method 5 still splits rounds one
    // at a time.
    const std::int32_t unit = c.method == 4 ? 1 : std::max(c.nrhs, 1);
    const std::vector<double> want =
        worked_estimate(hinverse_fixtures::oracle_a22_inverse(pedigree), c.rounds, c.team, unit);
    EXPECT_LT(max_abs_difference(d, want), 1e-10);
}

INSTANTIATE_TEST_SUITE_P(
    MethodsTeamsRounds, MontecarloEstimate,
    ::testing::Values(montecarlo_case{4, 1, 5, 0}, montecarlo_case{4, 2, 5, 0}, montecarlo_case{4, 3, 7, 0},
                      montecarlo_case{5, 1, 5, 1}, montecarlo_case{5, 1, 7, 3}, montecarlo_case{5, 1, 5, 16},
                      montecarlo_case{5, 2, 7, 2}, montecarlo_case{5, 3, 7, 2}, montecarlo_case{5, 2, 5, 0}),
    [](const auto& info) {
        const montecarlo_case& c = info.param;
        // For example "method5_team3_rounds7_rhs2".
        return "method" + std::to_string(c.method) + "_team" + std::to_string(c.team) + "_rounds" +
               std::to_string(c.rounds) + "_rhs" + std::to_string(c.nrhs);
    });

TEST_F(A22iDiagonalKernels, MontecarloConvergesAsRoundsGrow) {
    const genotyped_pedigree pedigree = hinverse_fixtures::twelve_members();
    hinverse_fixtures::build_components(pedigree, 3, false);
    const std::vector<double> exact =
        hinverse_fixtures::diagonal_of(hinverse_fixtures::oracle_a22_inverse(pedigree));
    const genomic_a22i_components& k = genomic_a22i();
    std::vector<double> error;
    // Three round counts with block 16 on one thread; the estimate error should shrink roughly
    // like one over the square root of the rounds.
    for (const std::int32_t rounds : {100, 1000, 20000}) {
        std::vector<double> d(exact.size());
        capture_stdout([&] {
            ASSERT_EQ(CALCULATEA22IDIAGONALSMONTECARLO2(d, k.Ai11f, k.Ai21, k.Ai22, k.iperm, rounds, 16, 1,
                                                        published_seeds),
                      0);
        });
        double worst = 0.0;
        // The worst relative error over animals, each measured against its exact diagonal.
        for (std::size_t i = 0; i < d.size(); ++i) worst = std::max(worst, std::abs(d[i] - exact[i]) / exact[i]);
        error.push_back(worst);
    }
    // Only the largest run must beat both smaller ones; 100 and 1000 rounds are not ordered
    // against each other, since noise can reverse them.
    EXPECT_GT(error[0], error[2]);
    EXPECT_GT(error[1], error[2]);
    EXPECT_LT(error[2], 0.03);
}

// A round count below 1 stops before the estimate touches A22iD.
TEST_F(A22iDiagonalKernels, MontecarloRoundsBelowOneStop) {
    for (const std::int32_t method : {4, 5})
        for (const std::int32_t rounds : {0, -3}) {
            tiny_components t;
            genomic_opts().whichA22iDiag = method;
            std::vector<double> d(2, 7.0);
            const std::string out = expect_stop(
                [&] { compute_a22i_diagonals(d, t.Ai11, t.Ai21, t.Ai22, t.Ai11f, t.iperm, 1, rounds, 16); });
            EXPECT_NE(out.find("ERROR: whichA22iDiag: the number of Monte Carlo rounds must be positive\n"),
                      std::string::npos)
                << out;
            // d keeps its prefill, so the stop comes before any write to the output.
            EXPECT_EQ(d, std::vector<double>(2, 7.0));
        }
}

// ---- The choice of the method --------------------------------------------------

struct choice_case {
    const char* name;
    std::int32_t method;
    bool kivra;
    // msg is the message level: at 1 the Monte Carlo header adds the seed line.
    std::int32_t rounds, nrhs, msg;
    // The whole expected console text of the dispatcher for this case.
    std::string lines;
};

class MethodChoice : public HinverseTest, public ::testing::WithParamInterface<choice_case> {};

TEST_P(MethodChoice, LinesOfTheMethodAndItsTeam) {
    const choice_case& c = GetParam();
    genomic_opts().whichA22iDiag = c.method;
    genomic_opts().msg = c.msg;
    sparseop::set_use_kivra(c.kivra);
    tiny_components t;
    std::vector<double> d(2);
    EXPECT_EQ(capture_stdout(
                  [&] { compute_a22i_diagonals(d, t.Ai11, t.Ai21, t.Ai22, t.Ai11f, t.iperm, 1, c.rounds, c.nrhs); }),
              c.lines);
    // The tiny components' first diagonal holds for every method, the Monte Carlo ones included.
    EXPECT_NEAR(d[0], 1.9375, 1e-14);
}

// Method 2's header reports its right-hand-side count. The Monte Carlo header prints the rounds in
// an eight-wide field, and method 5's adds the block. The kivra flag only changes method 1's
// banner.
INSTANTIATE_TEST_SUITE_P(
    Codes, MethodChoice,
    ::testing::Values(
        choice_case{"exact1a", 1, false, 1000, 16, 0,
                    "    Exact computation using repeated solutions (single-rhs)\n" +
                        banner("    Exact method 1a (thread-safe) using OpenMP; proc num threads=", 1)},
        choice_case{"exact1_supernodal", 1, true, 1000, 16, 0,
                    "    Exact computation using repeated solutions (single-rhs)\n" +
                        banner("    Exact method 1 using OpenMP; proc num threads=", 1)},
        choice_case{"exact2", 2, false, 1000, 3, 0,
                    "    Exact computation using repeated solutions (multiple-rhs = 3 )\n" +
                        banner("    Exact method 2 (thread-safe) using OpenMP; proc num threads=", 1)},
        choice_case{"montecarlo4_seeds", 4, false, 1000, 16, 1,
                    "    Monre Carlo Approximation (xorshift) rounds=    1000\n"
                    "    Seeds for RNG= 123456789 362436069 521288629  88675123\n" +
                        banner("    MonteCarlo method using OpenMP; proc num threads=", 1)},
        choice_case{"montecarlo5", 5, false, 1000, 16, 0,
                    "    Monre Carlo Approximation (xorshift) rounds=    1000 (multiple-rhs = 16 )\n" +
                        banner("    MonteCarlo method using OpenMP; proc num threads=", 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// A thread value of 2 or more takes the run time's default team, whatever
// the value.
TEST_F(A22iDiagonalKernels, ThreadValueChoosesTheDefaultTeam) {
    // The default team is set to 3 so that the banner shows it in place of the requested 8.
    omp_set_num_threads(3);
    tiny_components t;
    std::vector<double> d(2);
    EXPECT_EQ(capture_stdout([&] { (void)CALCULATEA22IDIAGONALSEXACT1A(d, t.Ai11f, t.Ai21, t.Ai22, t.iperm, 8); }),
              banner("    Exact method 1a (thread-safe) using OpenMP; proc num threads=", 3));
}

}  // namespace
}  // namespace tallix::genomic

// The sampled diagonal of the A22-inverse: the generator and its sign
// vectors against values worked from the published xorshift128, the seeds of
// each thread, the exact diagonal of an empty block 1, convergence on the
// exact diagonal, one answer per thread count, and the NaN paths.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <string>

#include "a22i_fixtures.h"
#include "platform/format.h"

namespace tallix::a22matrix {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

constexpr std::array<std::int32_t, 4> default_seeds{123456789, 362436069, 521288629, 88675123};

TEST(Xorshift128, StepsFromTheDefaultSeeds) {
    EXPECT_EQ(a22_default_seeds(), default_seeds);
    xorshift128_state s{123456789u, 362436069u, 521288629u, 88675123u};
    for (const std::uint32_t want : {3701687786u, 458299110u, 2500872618u, 3633119408u})
        EXPECT_EQ(xorshift128_next(s), want);
}

struct thread_seed_case {
    const char* name;
    std::array<std::int32_t, 4> seeds;
    std::int32_t thread;
    xorshift128_state want;
};

class ThreadSeeds : public ::testing::TestWithParam<thread_seed_case> {};

TEST_P(ThreadSeeds, StateOfTheThread) {
    EXPECT_EQ(a22_thread_state(GetParam().seeds, GetParam().thread), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, ThreadSeeds,
    ::testing::Values(
        thread_seed_case{"defaults_thread0", default_seeds, 0, {123456790u, 362436071u, 521288632u, 88675127u}},
        thread_seed_case{"defaults_thread2", default_seeds, 2, {123456792u, 362436073u, 521288634u, 88675129u}},
        // |-1 + 0 + 1| = 0 is raised to 1, |-10 + 2| = 8, |-6 + 3| = 3, |-4 + 4| = 0 raised to 4.
        thread_seed_case{"small_and_negative", {-1, -10, -6, -4}, 0, {1u, 8u, 3u, 4u}},
        // A sum that wraps to -2^31 stays negative and is raised to k.
        thread_seed_case{"wrap_to_minimum", {std::numeric_limits<std::int32_t>::max(), 0, 0, 0}, 0, {1u, 2u, 3u, 4u}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first word is discarded; 31 signs a word, bit k set gives -1.
TEST(RademacherVector, SignsFromTheWordsAfterTheDiscardedStep) {
    const xorshift128_state start = a22_thread_state(default_seeds, 0);
    xorshift128_state s31 = start, s32 = start, words = start;
    xorshift128_next(words);
    const std::uint32_t w1 = xorshift128_next(words), w2 = xorshift128_next(words);
    EXPECT_EQ(w1, 458301163u);
    std::vector<double> v(32, 0.0);
    rademacher_vector(31, v, s31);
    for (int k = 0; k < 31; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], (w1 >> k) & 1u ? -1.0 : 1.0) << k;
    EXPECT_EQ(v[31], 0.0);  // beyond n: untouched
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 8),
              (std::vector<double>{-1, -1, 1, -1, 1, -1, -1, -1}));
    rademacher_vector(32, v, s32);
    EXPECT_EQ(v[31], (w2 & 1u) ? -1.0 : 1.0);
    xorshift128_state after31 = start, after32 = start;
    for (int k = 0; k < 2; ++k) xorshift128_next(after31);
    for (int k = 0; k < 3; ++k) xorshift128_next(after32);
    EXPECT_EQ(s31, after31);
    EXPECT_EQ(s32, after32);
    xorshift128_state s0 = start;  // n = 0 still takes two steps
    rademacher_vector(0, v, s0);
    EXPECT_EQ(s0, after31);
}

TEST(RademacherMatrix, OneDiscardedStepThenColumnAfterColumn) {
    xorshift128_state sm = a22_thread_state(default_seeds, 0), sv = sm;
    dense::matrix<double> V(40, 3);
    rademacher_matrix(35, V, sm);
    xorshift128_next(sv);
    for (std::int64_t j = 0; j < 3; ++j) {
        std::vector<double> want(35);
        for (std::int32_t g = 0; g < 2; ++g) {
            const std::uint32_t w = xorshift128_next(sv);
            for (std::int32_t k = 0; k < 31 && 31 * g + k < 35; ++k)
                want[static_cast<std::size_t>(31 * g + k)] = (w >> k) & 1u ? -1.0 : 1.0;
        }
        EXPECT_EQ(std::vector<double>(&V(0, j), &V(0, j) + 35), want) << j;
        EXPECT_EQ(V(39, j), 0.0);
    }
    EXPECT_EQ(sm, sv);
}

class SampledDiagonal : public ::testing::Test {
protected:
    void SetUp() override {
        pc_ = a22i_fixtures::random_case(150, 0, false, 0.0, 41);
        ic_ = a22i_fixtures::build_components(pc_);
        exact_ = a22i_fixtures::inverse(a22i_fixtures::oracle_a22(pc_));
    }
    double mean_abs_error(const std::vector<double>& D) const {
        double e = 0.0;
        for (std::size_t i = 0; i < D.size(); ++i)
            e += std::abs(D[i] - exact_(static_cast<std::int64_t>(i), static_cast<std::int64_t>(i)));
        return e / static_cast<double>(D.size());
    }
    std::vector<double> estimate(std::int32_t samples, std::int32_t threads) {
        capture_stdout([&] { compute_a22inverse_diag(ic_, samples, std::nullopt, threads); });
        return ic_.A22iD;
    }

    a22i_fixtures::pedigree_case pc_;
    a22ic ic_;
    dense::matrix<double> exact_;
};

// The error shrinks like 1/sqrt(samples): 40 times the samples, well over
// three times closer.
TEST_F(SampledDiagonal, ConvergesOnTheExactDiagonal) {
    const double coarse = mean_abs_error(estimate(50, 1)), fine = mean_abs_error(estimate(2000, 1));
    EXPECT_LT(fine, coarse / 3.0);
    EXPECT_LT(fine, 0.05);
}

// The same seeds and thread count give the same estimate, bit for bit, on
// several threads too; another count gives another estimate.
TEST_F(SampledDiagonal, OneAnswerPerThreadCount) {
    const std::vector<double> one = estimate(300, 1), three = estimate(300, 3);
    EXPECT_EQ(estimate(300, 1), one);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(estimate(300, 3), three);
    EXPECT_NE(one, three);
}

// Two threads: thread 0 draws the first half of the samples from the
// one-thread stream, thread 1 the second half from the stream of the seeds
// raised by one (|s_k + 1 + k|), so the estimate is the mean of two
// one-thread estimates.
TEST_F(SampledDiagonal, ThreadsTakeContiguousBlocksFromTheirOwnStreams) {
    const std::array<std::int32_t, 4> seeds{11, 22, 33, 44}, next{12, 23, 34, 45};
    auto run = [&](std::int32_t samples, const std::array<std::int32_t, 4>& s, std::int32_t threads) {
        capture_stdout([&] { compute_a22inverse_diag(ic_, samples, s, threads); });
        return ic_.A22iD;
    };
    const std::vector<double> two = run(40, seeds, 2), first = run(20, seeds, 1), second = run(20, next, 1);
    for (std::size_t i = 0; i < two.size(); ++i) EXPECT_NEAR(two[i], 0.5 * (first[i] + second[i]), 1e-12) << i;
}

// Zero samples leave 0/0: on several threads two warnings and a repetition
// on one thread, which stops.
TEST_F(SampledDiagonal, NaNRetriesOnOneThreadThenStops) {
    EXPECT_EQ(expect_stop([&] { compute_a22inverse_diag(ic_, 0, std::nullopt, 1); }), "ERROR: NaN is found.\n");
    const std::string out = expect_stop([&] { compute_a22inverse_diag(ic_, 0, std::nullopt, 2); });
    EXPECT_EQ(out,
              " Warning: NaN is found. It is most likely from parallel computing.\n"
              " Warning: It will try the computations again with only 1 thread.\n"
              "ERROR: NaN is found.\n");
}

TEST_F(SampledDiagonal, ProgressLines) {
    const std::string out = capture_stdout([&] { compute_a22inverse_diag(ic_, 2, std::array{-1, 5, 6, 7}, 1, 1); });
    EXPECT_EQ(out,
              "    Seeds for RNG=        -1         5         6         7\n"
              "    Thread:   0:          1          7          9         11\n"
              "    MonteCarlo method using OpenMP; proc num threads=" +
                  fmt("(2i4)", omp_get_num_procs(), 1) + "\n");
}

TEST(SampledDiagonalEmptyBlock, ExactDiagonalOfAi22) {
    a22i_fixtures::pedigree_case pc = a22i_fixtures::random_case(20, 0, false, 0.0, 42);
    pc.genotyped.clear();
    for (std::int32_t i = 1; i <= pc.n(); ++i) pc.genotyped.push_back(i);
    a22ic ic = a22i_fixtures::build_components(pc);
    ic.A22iD.assign(3, 9.0);
    const std::string out = capture_stdout([&] { compute_a22inverse_diag(ic, 5, std::array{1, 2, 3, 4}, 3, 1); });
    EXPECT_EQ(out, " No non-genotyped animals: just return diag(Ai22)\n");
    ASSERT_EQ(ic.A22iD.size(), static_cast<std::size_t>(pc.n()));
    for (std::int32_t i = 1; i <= pc.n(); ++i)
        EXPECT_EQ(ic.A22iD[static_cast<std::size_t>(i - 1)], sparsem::get_ija(i, i, ic.Ai22));
}

TEST(SampledDiagonalEmptyBlock, UnbuiltRecordStops) {
    a22ic ic;
    EXPECT_EQ(expect_stop([&] { compute_a22inverse_diag(ic, 10); }), "ERROR: a22ic is not allocated.\n");
}

}  // namespace
}  // namespace tallix::a22matrix

// The thread rule: the threads a piece of work takes, and BLAS and LAPACK
// calls that keep to it whatever the process's thread setting.
#include "dense/thread_rule.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/eigen_repair.h"
#include "dense/ginv.h"
#include "support/region_probe.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::region_probe;

// X X'/n + shift I of order n: symmetric, with negative eigenvalues for a
// shift below -1.
matrix<double> shifted_gram(std::int64_t n, double shift, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    matrix<double> x(n, n), a(n, n);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) x(i, j) = u(rng);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (std::int64_t k = 0; k < n; ++k) s += x(i, k) * x(j, k);
            a(i, j) = s / static_cast<double>(n) + (i == j ? shift : 0.0);
        }
    return a;
}

struct WorkCase {
    work_kind kind;
    double grains;   // the work in grains of its kind
    int setting;     // the calling thread's OpenMP setting
    int expected;
};

class ThreadsForWork : public ::testing::TestWithParam<WorkCase> {};

TEST_P(ThreadsForWork, OneThreadPerGrainFromTwoGrainsUpToTheSetting) {
    const machine_load_ignored quiet_machine;
    const WorkCase c = GetParam();
    const double work = c.grains * work_grain(c.kind);
    EXPECT_EQ(tallix::testing::on_threads(c.setting, [&] { return threads_for(c.kind, work); }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThreadsForWork,
                         ::testing::Values(WorkCase{work_kind::blocked, 0.0, 8, 1},
                                           WorkCase{work_kind::blocked, 1.9, 8, 1},
                                           WorkCase{work_kind::blocked, 2.0, 8, 2},
                                           WorkCase{work_kind::blocked, 5.5, 8, 5},
                                           WorkCase{work_kind::blocked, 1000.0, 8, 8},
                                           WorkCase{work_kind::blocked, 1000.0, 1, 1},
                                           WorkCase{work_kind::level2, 3.0, 8, 3},
                                           WorkCase{work_kind::loop, 1.0, 8, 1},
                                           WorkCase{work_kind::loop, 1e9, 3, 3}));

TEST(ThreadRule, WorkThatIsNoNumberOrNegativeStaysOnTheCallingThread) {
    for (const double work : {std::numeric_limits<double>::quiet_NaN(), -1e30})
        EXPECT_EQ(tallix::testing::on_threads(8, [&] { return threads_for(work_kind::blocked, work); }), 1);
}

TEST(ThreadRule, InsideAnActiveRegionNoWorkAddsThreads) {
    std::vector<int> seen(2, 0);
#pragma omp parallel num_threads(2)
    seen[static_cast<std::size_t>(omp_get_thread_num())] = threads_for(work_kind::blocked, 1e30);
    EXPECT_EQ(seen, (std::vector<int>{1, 1}));
}

TEST(ThreadRule, DefaultTeamSizeIsTheTeamADefaultRegionStarts) {
    for (const int setting : {1, 3}) {
        const auto sizes = tallix::testing::on_threads(setting, [] {
            int started = 0, inside = 0;
#pragma omp parallel
            {
#pragma omp single
                {
                    started = omp_get_num_threads();
                    inside = default_team_size();
                }
            }
            return std::vector<int>{default_team_size(), started, inside};
        });
        EXPECT_EQ(sizes, (std::vector<int>{setting, setting, 1}));
    }
}

// Other programs' load takes threads away, never below one; the test seam
// puts it back.
TEST(ThreadRule, AvailableThreadsStayWithinOneAndTheSetting) {
    const auto counts = tallix::testing::on_threads(8, [] {
        std::vector<int> c = {available_threads()};
        const machine_load_ignored quiet_machine;
        c.push_back(available_threads());
        return c;
    });
    EXPECT_GE(counts[0], 1);
    EXPECT_LE(counts[0], 8);
    EXPECT_EQ(counts[1], 8);
}

TEST(BlasThreadScope, SetsTheCallingThreadsSettingAndPutsItBack) {
    const std::vector<int> seen = tallix::testing::on_threads(5, [] {
        std::vector<int> s;
        {
            const blas_thread_scope scope(2);
            s.push_back(omp_get_max_threads());
            const blas_thread_scope unchanged(0);
            s.push_back(omp_get_max_threads());
        }
        s.push_back(omp_get_max_threads());
        return s;
    });
    EXPECT_EQ(seen, (std::vector<int>{2, 2, 5}));
}

// The repair and the generalised inverse of an order-100 matrix (DSYEV,
// DGEMM, and the blocked Cholesky with DPOTRI): with the process set to 8
// threads no region of more than one thread starts, and the results are
// those of a run on one thread, bit for bit.
TEST(ThreadRule, SmallLapackCallsRunOnTheCallingThreadWhateverTheSetting) {
    const matrix<double> indefinite = shifted_gram(100, -1.5, 7), definite = shifted_gram(100, 0.5, 8);
    const auto repair_and_invert = [&] {
        matrix<double> a = indefinite;
        tallix::testing::capture_stdout([&] { fix_positive_definite_r8(a, "fixed"); });
        return std::pair{a, ginv_fn_r8(definite)};
    };
    const auto one = tallix::testing::on_threads(1, repair_and_invert);
    region_probe probe;
    const auto eight = tallix::testing::on_threads(8, repair_and_invert);
    EXPECT_LE(probe.largest_team(), 1);
    EXPECT_EQ(eight.first, one.first);
    EXPECT_EQ(eight.second, one.second);
}

// The control: the probe sees the BLAS's regions, and a call of many grains
// runs on several threads.
TEST(ThreadRule, LargeCallRunsOnSeveralThreads) {
    const machine_load_ignored quiet_machine;
    constexpr std::int64_t n = 800;
    matrix<double> a(n, n);
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = j; i < n; ++i) a(i, j) = a(j, i) = i == j ? double(n) : u(rng);
    region_probe probe;
    const int info = tallix::testing::on_threads(8, [&] { return blas::potrf('L', a.rows(), a.data(), a.ld()); });
    EXPECT_EQ(info, 0);
    EXPECT_GT(probe.largest_team(), 1);
}

}  // namespace
}  // namespace tallix::dense

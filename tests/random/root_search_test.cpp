// The reverse-communication searches: the points they ask for, their answers
// and their failure reports.
#include "random/root_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/testing.h"

namespace tallix::random {
namespace {

using tallix::testing::expect_stop;

// Result of one search: status 0 when a zero was found, -1 when F kept one sign at both limits
// (qleft and qhi then tell where the zero lies), and every point the search asked F for.
struct SearchRun {
    std::int32_t status = 0;
    double x = 0.0;
    bool qleft = false, qhi = false;
    std::vector<double> asked;  // the points F was evaluated at, in order
};

// Drives the process-wide INVR by reverse communication. While status is 1, the search has put the
// point it wants in r.x, so the loop evaluates f there and calls INVR again with fx. Setup runs
// first on every call, so each run starts from its own limits and start.
SearchRun run_invr(double small, double big, double start, const std::function<double(double)>& f) {
    // After SMALL and BIG come the absolute and relative step (0.5, 0.5), the step factor 5.0,
    // then the absolute and relative tolerance; the 1e-8 relative tolerance is what the zero
    // checks below rely on.
    invr_setup(small, big, 0.5, 0.5, 5.0, 1.0e-50, 1.0e-8);
    SearchRun r;
    r.x = start;
    double fx = 0.0;
    // The first call, with status still 0, starts the search from r.x.
    INVR(r.status, r.x, fx, r.qleft, r.qhi);
    while (r.status == 1) {
        // Stored before f is called, so asked keeps the order of the requests.
        r.asked.push_back(r.x);
        fx = f(r.x);
        INVR(r.status, r.x, fx, r.qleft, r.qhi);
    }
    return r;
}

TEST(Invr, SteppingOutThenNarrowingFindsTheZero) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        double zero;
        std::vector<double> first_points;
    };
    // After SMALL, BIG and the start, the step is max(0.5, 0.5 |start|) = 2.5.
    const Case cases[] = {
        {"increasing, zero above the start", [](double x) { return x - 7.3; }, 7.3, {0.0, 100.0, 5.0, 7.5}},
        {"decreasing, zero below the start", [](double x) { return 3.0 - x; }, 3.0, {0.0, 100.0, 5.0, 2.5}},
        {"steps growing fivefold",
         [](double x) { return x * x - 1500.0; },
         std::sqrt(1500.0),
         {0.0, 100.0, 5.0, 7.5, 20.0, 82.5}},
    };
    // Worked trace for x*x - 1500: after 0, 100 and 5 the steps are 2.5, 12.5 and 62.5, giving
    // 7.5, 20 and 82.5. F(20) < 0 < F(82.5) brackets sqrt(1500), about 38.7, and narrowing
    // follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchRun r = run_invr(0.0, 100.0, 5.0, c.f);
        EXPECT_EQ(r.status, 0);
        EXPECT_NEAR(r.x, c.zero, 1e-8 * c.zero);
        // ASSERT rather than EXPECT, because the loop below indexes asked up to the length of
        // first_points.
        ASSERT_GE(r.asked.size(), c.first_points.size());
        for (std::size_t i = 0; i < c.first_points.size(); ++i) EXPECT_EQ(r.asked[i], c.first_points[i]) << i;
    }
}

// F(4) is 0, so after the two limits the start is the last point asked and x comes back exactly 4.
TEST(Invr, ZeroAtTheStartEndsAfterThreeEvaluations) {
    const SearchRun r = run_invr(0.0, 10.0, 4.0, [](double x) { return x - 4.0; });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.x, 4.0);
    EXPECT_EQ(r.asked, (std::vector<double>{0.0, 10.0, 4.0}));
}

TEST(Invr, NoZeroBetweenTheLimits) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        bool qleft, qhi;
    };
    const Case cases[] = {
        {"increasing, negative at both limits: zero above", [](double x) { return x - 50.0; }, false, false},
        {"increasing, positive at both limits: zero below", [](double x) { return x + 1.0; }, true, true},
        {"decreasing, negative at both limits: zero below", [](double x) { return -1.0 - x; }, true, false},
        {"decreasing, positive at both limits: zero above", [](double x) { return 50.0 - x; }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // F has one sign at both limits, so the search ends with -1 after evaluating only 0 and
        // 10. By the cases, qleft is true when the zero lies below SMALL, and qhi when F is
        // positive at the limits.
        const SearchRun r = run_invr(0.0, 10.0, 5.0, c.f);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.qleft, c.qleft);
        EXPECT_EQ(r.qhi, c.qhi);
        EXPECT_EQ(r.asked, (std::vector<double>{0.0, 10.0}));
    }
}

// A start below SMALL or above BIG stops the program; expect_stop returns the message printed.
TEST(Invr, StartOutsideTheLimitsStops) {
    EXPECT_EQ(expect_stop([] { run_invr(1.0, 10.0, 0.5, [](double x) { return x; }); }),
              " SMALL, X, BIG not monotone in INVR\n");
    EXPECT_EQ(expect_stop([] { run_invr(1.0, 10.0, 11.0, [](double x) { return x; }); }),
              " SMALL, X, BIG not monotone in INVR\n");
}

// The finder asks first for the two ends, F(0) = -0.2 and F(1) = 0.8, then narrows [xlo, xhi]
// around cbrt(0.2), about 0.585, to within 2e-8 in fewer than 20 evaluations.
TEST(ZeroFinder, NarrowsTheBracket) {
    zero_finder_setup(0.0, 1.0, 1.0e-50, 1.0e-8);
    std::int32_t status = 0;
    double x = 0.0, fx = 0.0, xlo = 0.0, xhi = 0.0;
    bool qleft = false, qhi = false;
    std::vector<double> asked;
    zero_finder(status, x, fx, xlo, xhi, qleft, qhi);
    while (status == 1) {
        asked.push_back(x);
        fx = x * x * x - 0.2;
        zero_finder(status, x, fx, xlo, xhi, qleft, qhi);
    }
    EXPECT_EQ(status, 0);
    const double root = std::cbrt(0.2);
    EXPECT_NEAR(xlo, root, 1e-8 * root);
    EXPECT_LE(std::abs(xhi - xlo), 2e-8);
    EXPECT_EQ(asked[0], 0.0);
    EXPECT_EQ(asked[1], 1.0);
    EXPECT_LT(asked.size(), 20u);
}

TEST(ZeroFinder, OneSignOnTheWholeInterval) {
    struct Case {
        const char* name;
        double shift;
        bool qleft, qhi;
    };
    // F(x) = x + shift on [0, 1].
    const Case cases[] = {
        {"positive: zero to the left", 1.0, true, true},
        {"negative: zero to the right", -5.0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zero_finder_setup(0.0, 1.0, 1.0e-50, 1.0e-8);
        std::int32_t status = 0;
        double x = 0.0, fx = 0.0, xlo = 0.0, xhi = 0.0;
        // Preset to the opposite of the expected flags, so the checks show that the finder wrote
        // them.
        bool qleft = !c.qleft, qhi = !c.qhi;
        int evaluations = 0;
        zero_finder(status, x, fx, xlo, xhi, qleft, qhi);
        while (status == 1) {
            ++evaluations;
            fx = x + c.shift;
            zero_finder(status, x, fx, xlo, xhi, qleft, qhi);
        }
        EXPECT_EQ(status, -1);
        // Only the two ends are evaluated: F(0) and F(1) share a sign, so there is nothing to
        // narrow.
        EXPECT_EQ(evaluations, 2);
        EXPECT_EQ(qleft, c.qleft);
        EXPECT_EQ(qhi, c.qhi);
    }
}

// Two searches of their own, stepped in turn, keep apart: each asks for the
// points and ends at the answer it gives alone on the process's search.
TEST(Invr, SearchesOfTheirOwnInterleave) {
    const std::function<double(double)> f[] = {[](double x) { return x * x - 1500.0; },
                                                 [](double x) { return 3.0 - x; }};
    // Each step_out_search holds its own state, unlike run_invr, which uses the process's search.
    step_out_search search[2];
    SearchRun run[2];
    double fx[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        search[k].setup(0.0, 100.0, 0.5, 0.5, 5.0, 1.0e-50, 1.0e-8);
        run[k].x = 5.0;
        search[k].step(run[k].status, run[k].x, fx[k], run[k].qleft, run[k].qhi);
    }
    // Round robin: each pass gives every search still at status 1 one evaluation, so their calls
    // alternate.
    while (run[0].status == 1 || run[1].status == 1)
        for (int k = 0; k < 2; ++k) {
            if (run[k].status != 1) continue;
            run[k].asked.push_back(run[k].x);
            fx[k] = f[k](run[k].x);
            search[k].step(run[k].status, run[k].x, fx[k], run[k].qleft, run[k].qhi);
        }
    for (int k = 0; k < 2; ++k) {
        // Run after the interleaved searches; equal x and asked show that neither search disturbed
        // the other.
        const SearchRun alone = run_invr(0.0, 100.0, 5.0, f[k]);
        EXPECT_EQ(run[k].status, 0) << k;
        EXPECT_EQ(run[k].x, alone.x) << k;
        EXPECT_EQ(run[k].asked, alone.asked) << k;
    }
}

}  // namespace
}  // namespace tallix::random

// LAPACK's and BLAS's illegal-argument reports reach the dense module's
// reporter: the shared library calls this system's xerbla_.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dense/blas_lapack.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

// Each case passes one bad argument to a LAPACK or BLAS routine and checks the exact report
// printed before the run stops. The report names the routine, padded to six characters, and the
// position of the bad argument as INFO.
TEST(Xerbla, IllegalArgumentsInsideTheLibraryStopThroughTheReporter) {
    struct Case {
        const char* routine;
        std::function<void()> call;
        const char* output;
    };
    // a is the 2x2 identity stored column by column, and work has the 8 entries that lwork
    // declares, so in each call only the chosen argument is out of range.
    double a[4] = {1, 0, 0, 1}, w[2] = {0, 0}, work[8] = {};
    const int minus_one = -1, two = 2, lwork = 8;
    int info = 0;
    // DPOTRF gets order -1, its second argument, so INFO is 2. DSYEV and DGEMM get an unknown
    // option letter as their first argument, so INFO is 1.
    const Case cases[] = {
        {"DPOTRF", [&] { dpotrf_("L", &minus_one, a, &two, &info, 1); },
         " Program terminated in LAPACK_90 subroutine DPOTRF\n Error indicator, INFO =            2\n"},
        {"DSYEV", [&] { dsyev_("X", "U", &two, a, &two, w, work, &lwork, &info, 1, 1); },
         " Program terminated in LAPACK_90 subroutine DSYEV \n Error indicator, INFO =            1\n"},
        {"DGEMM", [&] { const double one = 1; dgemm_("Q", "N", &two, &two, &two, &one, a, &two, a, &two, &one, a, &two, 1, 1); },
         " Program terminated in LAPACK_90 subroutine DGEMM \n Error indicator, INFO =            1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        // The text that expect_stop returns must equal the whole report, including the leading
        // spaces and the field width of INFO.
        EXPECT_EQ(tallix::testing::expect_stop(c.call), c.output);
    }
}

}  // namespace
}  // namespace tallix::dense

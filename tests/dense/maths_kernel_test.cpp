// Local answers of the maths-kernel service queries.
#include "dense/maths_kernel.h"

#include <gtest/gtest.h>

#include <string>

namespace tallix::dense {
namespace {

TEST(MathsKernel, PresentWithOneThreadAndABlankVersion) {
    EXPECT_TRUE(mkl_available());
    EXPECT_EQ(mkl_max_threads(), 1);
    EXPECT_EQ(get_mkl_max_threads(), 1);
    std::int32_t count = 0;
    mkl_thread_count(count);
    EXPECT_EQ(count, 1);
    // The buffer is pre-filled with 'x', so the check shows that all 198 characters come back as
    // blanks.
    std::string version(198, 'x');
    get_mkl_version(version);
    EXPECT_EQ(version, std::string(198, ' '));
}

}  // namespace
}  // namespace tallix::dense

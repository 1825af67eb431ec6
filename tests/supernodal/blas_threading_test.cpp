// The BLAS the solver links: the OpenMP build of OpenBLAS, whatever the
// system's alternatives choose. The kernels call the BLAS inside their own
// OpenMP regions, where only that build stays on the calling thread.
#include <gtest/gtest.h>

#include <string_view>

// OpenBLAS's own queries: the threading it was built with (0 none,
// 1 pthreads, 2 OpenMP) and its configuration line.
extern "C" int openblas_get_parallel(void);
extern "C" char* openblas_get_config(void);

namespace {

TEST(BlasThreading, OpenBLASIsTheOpenMPBuild) {
    EXPECT_EQ(openblas_get_parallel(), 2) << openblas_get_config();
    EXPECT_NE(std::string_view(openblas_get_config()).find("USE_OPENMP"), std::string_view::npos)
        << openblas_get_config();
}

}  // namespace

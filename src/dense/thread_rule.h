// The thread count of BLAS and LAPACK calls.
//
// The OpenMP build of OpenBLAS runs each call on as many threads as the
// calling thread's OpenMP setting (omp_get_max_threads), and on one thread
// inside a parallel region. A scope below changes that setting for the
// calling thread only and puts it back when it ends.
#pragma once

#include <cstdint>

namespace tallix::dense {

// Keeps the BLAS and LAPACK calls of the calling thread (and the parallel
// regions it opens without a thread clause) on `count` threads while alive;
// a count below 1 changes nothing.
class blas_thread_scope {
  public:
    explicit blas_thread_scope(std::int32_t count);
    ~blas_thread_scope();
    blas_thread_scope(const blas_thread_scope&) = delete;
    blas_thread_scope& operator=(const blas_thread_scope&) = delete;

  private:
    std::int32_t saved_ = 0;
};

}  // namespace tallix::dense

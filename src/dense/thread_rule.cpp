// The thread count of BLAS and LAPACK calls.
#include "dense/thread_rule.h"

#include <omp.h>

namespace tallix::dense {

blas_thread_scope::blas_thread_scope(std::int32_t count) {
    if (count < 1) return;
    const std::int32_t current = omp_get_max_threads();
    if (current == count) return;
    saved_ = current;
    omp_set_num_threads(count);
}

blas_thread_scope::~blas_thread_scope() {
    if (saved_ > 0) omp_set_num_threads(saved_);
}

}  // namespace tallix::dense

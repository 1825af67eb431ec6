// Argument checks shared by the dense routines.
#include <limits>
#include <string>

#include "dense/blas_calls.h"
#include "dense/detail.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::dense {

namespace detail {

void require_length(std::string_view routine, std::string_view arg, std::int64_t have, std::int64_t need) {
    // Equal counts are enough, and any need of zero or less passes.
    if (have >= need) return;
    stop(free_line_of(std::string(routine) + ": array " + std::string(arg) + " holds", have,
                      "elements, fewer than the", need, "needed"));
}

void require_columns(std::string_view routine, std::int64_t rows, std::int64_t cols) {
    // Extra columns are accepted, and only fewer columns than rows stops.
    if (cols >= rows) return;
    stop(free_line_of(std::string(routine) + ": matrix of", rows, "rows has only", cols, "columns"));
}

}  // namespace detail

int blas::to_int(std::int64_t n) {
    // BLAS and LAPACK take int, so a 64-bit count is narrowed only when it fits. stop is reached
    // only when it is out of range.
    if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) return static_cast<int>(n);
    stop(free_line_of("BLAS/LAPACK argument", n, "exceeds the 32-bit integer range"));
}

}  // namespace tallix::dense

// Validation of a structure in compressed rows.
#include <vector>

#include "platform/format.h"
#include "platform/stop.h"
#include "supernodal/utils/csr_structures.h"

namespace tallix::kivrapak {
namespace {

// The rule as a counter per column reset for the columns i..n at every row
// i, in one pass: last(j) is the latest row holding column j (0 none). An
// entry (i, j) repeats one when j >= i and last(j) = i (met before in this
// row), or when j < i and last(j) >= j (met in one of the rows j..i).
template <class IaInt>
void validate(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja, bool verbose) {
    if (n < 1) stop("ERROR: neq < 1");
    std::vector<std::int32_t> last(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 1; i <= n; ++i) {
        const IaInt first = ia[i - 1], end = ia[i] - 1;
        if (first > end) stop("ERROR: ia(i) > ia(i+1)-1");
        if (first < 1 || end < 1) stop("ERROR: zero or negative ia");
        if (verbose)
            print_formatted("(A,2I5,A,*(I4))",
                            {"ia=", first, end, "; ja=", ja.subspan(static_cast<std::size_t>(first - 1),
                                                                    static_cast<std::size_t>(end - first + 1))});
        for (IaInt k = first; k <= end; ++k) {
            const std::int32_t j = ja[k - 1];
            if (j < 1) stop("ERROR: zero or negative j");
            if (j > n) stop("ERROR: j > neq");
            const std::int32_t seen = last[j - 1];
            if (j >= i ? seen == i : seen >= j) stop("ERROR: j found twice or more");
            last[j - 1] = i;
        }
    }
}

}  // namespace

void validate_csr(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja, bool verbose) {
    validate(n, ia, ja, verbose);
}

void validate_csr8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                   bool verbose) {
    validate(n, ia, ja, verbose);
}

}  // namespace tallix::kivrapak

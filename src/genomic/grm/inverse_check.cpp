// How close a computed inverse is to the true one: P = Xinv X and its
// extremes, trace, off-diagonal sum and largest deviation from I.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dense/blas_calls.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/grm/g_matrix_detail.h"
#include "platform/format.h"
#include "platform/text.h"

namespace tallix::genomic {

void check_inverse(const sparsem::densem& X, const sparsem::densem& Xinv, const matrix_spec& record) {
    if (!grm_detail::orders_match("check_inverse", X, Xinv)) return;
    const std::int64_t n = X.n;
    std::vector<double> P(static_cast<std::size_t>(n * n));
    if (n > 0) dense::blas::gemm('N', 'N', n, n, n, 1.0, Xinv.a.data(), n, X.a.data(), n, 0.0, P.data(), n);

    // The extremes of an empty matrix are those of Fortran's MAXVAL and MINVAL.
    double largest = -std::numeric_limits<double>::max(), smallest = std::numeric_limits<double>::max();
    double trace = 0.0, sum = 0.0, deviation = -std::numeric_limits<double>::max();
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) {
            const double p = P[static_cast<std::size_t>(i + j * n)];
            largest = std::max(largest, p);
            smallest = std::min(smallest, p);
            sum += p;
            if (i == j) trace += p;
            deviation = std::max(deviation, std::abs(p - (i == j ? 1.0 : 0.0)));
        }
    print_formatted("(A,A)", {" Check Inverse as Xinv*X=I of ", trim_right(record.description)});
    print_formatted("(A,G11.4)", {"              maxval: ", largest});
    print_formatted("(A,G11.4)", {"              minval: ", smallest});
    print_formatted("(A,G11.4)", {"               trace: ", trace});
    print_formatted("(A,G11.4)", {"    sum off-diagonal: ", sum - trace});
    print_formatted("(A,G11.4)", {"  max[abs(Xinv*X-I)]: ", deviation});
}

}  // namespace tallix::genomic

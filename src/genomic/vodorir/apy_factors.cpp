// Cholesky factors of the APY G and of the APY G-inverse in the blocks of the
// `apy` record, and the dense Cholesky factor of a densem. The APY factor of
// G needs one factor of the core block, one triangular solve and one pass
// over the coupling block (Mendelian-sampling terms of the young animals,
// Misztal et al. 2014); nothing of order nGen x nGen is formed.
#include <algorithm>
#include <cmath>
#include <string>

#include "dense/blas_calls.h"
#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_detail.h"
#include "platform/format.h"
#include "platform/stop.h"

namespace tallix::vodorir {

namespace {

// Gyy(i) - |Gpy(:, i)|^2, the sum taken in row order.
double mendelian_term(const detail::apy_blocks& b, std::int64_t i) {
    double s = 0.0;
    for (std::int64_t k = 0; k < b.nCore; ++k) s += b.Gpy(k, i) * b.Gpy(k, i);
    return b.Gyy[static_cast<std::size_t>(i)] - s;
}

}  // namespace

void CHOLESKY_APYG(apysub::apy& a, std::int32_t& info, std::int32_t threads) {
    const detail::apy_blocks b = detail::blocks_of(a, "CHOLESKY_APYG");
    info = b.nCore > 0 ? dense::blas::potrf('L', b.nCore, b.Gpp.data(), b.nCore) : 0;
    if (info != 0) return;
    if (b.nCore > 0 && b.nYoung > 0)
        dense::blas::trsm('L', 'L', 'N', 'N', b.nCore, b.nYoung, 1.0, b.Gpp.data(), b.nCore, b.Gpy.data(), b.nCore);

    // Each young animal's term is written by one thread only; a failing term
    // leaves its entry as it was, and the smallest failing position is the
    // one reported, so the line does not depend on the thread count.
    std::int64_t first_failure = b.nYoung;
#pragma omp parallel for schedule(static) num_threads(std::max(threads, 1)) if (threads >= 2) \
    reduction(min : first_failure)
    for (std::int64_t i = 0; i < b.nYoung; ++i) {
        const double m = mendelian_term(b, i);
        if (m > 0.0)
            b.Gyy[static_cast<std::size_t>(i)] = std::sqrt(m);
        else
            first_failure = std::min(first_failure, i);
    }
    if (first_failure < b.nYoung)
        stop(fmt("(a,i10,es12.4)", "zero or negative Mendelian samplig=", static_cast<std::int32_t>(first_failure + 1),
                 mendelian_term(b, first_failure)));
}

void cholesky_ApyGi(apysub::apy& a, std::int32_t& info) {
    const detail::apy_blocks b = detail::blocks_of(a, "cholesky_ApyGi");
    if (!std::all_of(b.Gyy.begin(), b.Gyy.end(), [](double g) { return g > 0.0; }))
        stop("cholesky_ApyGi: too small Gyy - stop.");
    for (std::int64_t i = 0; i < b.nYoung; ++i) {
        double& d = b.Gyy[static_cast<std::size_t>(i)];
        d = std::sqrt(d);
        const double scale = 1.0 / d;
        for (std::int64_t k = 0; k < b.nCore; ++k) b.Gpy(k, i) *= scale;
    }
    if (b.nCore > 0 && b.nYoung > 0)
        dense::blas::syrk('L', 'N', b.nCore, b.nYoung, -1.0, b.Gpy.data(), b.nCore, 1.0, b.Gpp.data(), b.nCore);
    info = b.nCore > 0 ? dense::blas::potrf('L', b.nCore, b.Gpp.data(), b.nCore) : 0;
}

void cholesky_densem(sparsem::densem& m, std::int32_t& info) {
    const std::int64_t n = m.n;
    if (n < 0 || static_cast<std::int64_t>(m.a.size()) != n * n)
        stop("cholesky_densem: the matrix of order " + std::to_string(n) + " is not allocated");
    info = n > 0 ? dense::blas::potrf('L', n, m.a.data(), n) : 0;
    for (std::int64_t j = 1; j < n; ++j) std::fill_n(m.a.data() + j * n, j, 0.0);
}

}  // namespace tallix::vodorir

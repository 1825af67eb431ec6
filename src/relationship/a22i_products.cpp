// Products with the A22-inverse held as its components:
//     A22-inverse x = Ai22 x - Ai21 (Ai11^-1 (Ai21' x)),
// Ai11^-1 applied by one solve with the exported LDL' factor. The matrix
// forms spread their columns over threads (static schedule, each column
// written by one thread); the vector forms keep no state, so many threads
// may run them at once over one set of components.
#include <algorithm>

#include "relationship/a22i_components.h"
#include "sparseop/sparseop.h"

namespace tallix::a22matrix {

namespace {

// The components of one product, read only.
struct a22i_operator {
    const sparsem::sparse_ija& Ai11f;
    const sparsem::sparse_ija& Ai21;
    const sparsem::sparse_ija& Ai22;
    std::span<const std::int32_t> iperm;

    std::int32_t block1() const { return Ai11f.n; }
};

// Work vectors of one thread: s (block 1) and u (genotyped).
struct a22i_work {
    std::vector<double> s, u;
    a22i_work(std::size_t nb, std::size_t n) : s(nb), u(n) {}
};

// y = alpha A22-inverse x + beta y for one column.
void apply_a22i(const a22i_operator& op, double alpha, std::span<const double> x, double beta, std::span<double> y,
                a22i_work& work) {
    const std::vector<double> t = sparseop::mult_ija_vector(op.Ai22, x);
    const std::size_t n = t.size();
    if (op.block1() < 1) {
        for (std::size_t i = 0; i < n; ++i) y[i] = beta * y[i] + alpha * t[i];
        return;
    }
    std::fill(work.s.begin(), work.s.end(), 0.0);
    sparseop::gemv_ija(true, 1.0, op.Ai21, x, work.s);
    sparsem::solve_fact_ija(op.Ai11f, work.s, std::nullopt, op.iperm);
    std::fill(work.u.begin(), work.u.end(), 0.0);
    sparseop::gemv_ija(false, 1.0, op.Ai21, work.s, work.u);
    for (std::size_t i = 0; i < n; ++i) y[i] = beta * y[i] + alpha * (t[i] - work.u[i]);
}

void apply_a22i_columns(const a22i_operator& op, double alpha, dense::matrix_ref<const double> X, double beta,
                        dense::matrix_ref<double> Y, std::int32_t threads) {
    const std::int64_t n = X.rows(), m = X.cols();
    const auto nb = static_cast<std::size_t>(std::max(op.block1(), 0));
#pragma omp parallel num_threads(std::max(threads, 1))
    {
        a22i_work work(nb, static_cast<std::size_t>(n));
#pragma omp for schedule(static)
        for (std::int64_t j = 0; j < m; ++j)
            apply_a22i(op, alpha, X.column(j), beta, Y.column(j).first(static_cast<std::size_t>(n)), work);
    }
}

}  // namespace

void A22I_TIMES_MATRIX(double alpha, const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                       const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                       dense::matrix_ref<const double> X, double beta, dense::matrix_ref<double> Y,
                       std::int32_t threads) {
    apply_a22i_columns({Ai11f, Ai21, Ai22, iperm}, alpha, X, beta, Y, threads);
}

void A22IC_TIMES_MATRIX(double alpha, const a22ic& ic, dense::matrix_ref<const double> X, double beta,
                        dense::matrix_ref<double> Y, std::int32_t threads) {
    A22I_TIMES_MATRIX(alpha, ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, X, beta, Y, threads);
}

void A22I_TIMES_VECTOR(double alpha, const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                       const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                       std::span<const double> x, double beta, std::span<double> y, std::int32_t /*threads*/) {
    a22i_work work(static_cast<std::size_t>(std::max(Ai11f.n, 0)), x.size());
    apply_a22i({Ai11f, Ai21, Ai22, iperm}, alpha, x, beta, y, work);
}

void A22IC_TIMES_VECTOR(double alpha, const a22ic& ic, std::span<const double> x, double beta, std::span<double> y) {
    A22I_TIMES_VECTOR(alpha, ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, x, beta, y);
}

void ADD_A22I_TIMES_MATRIX(dense::matrix_ref<double> Y, double alpha, const sparsem::sparse_ija& Ai11f,
                           const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                           std::span<const std::int32_t> iperm, dense::matrix_ref<const double> X,
                           std::int32_t threads) {
    A22I_TIMES_MATRIX(alpha, Ai11f, Ai21, Ai22, iperm, X, 1.0, Y, threads);
}

void ADD_A22IC_TIMES_MATRIX(dense::matrix_ref<double> Y, double alpha, const a22ic& ic,
                            dense::matrix_ref<const double> X, std::int32_t threads) {
    A22I_TIMES_MATRIX(alpha, ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, X, 1.0, Y, threads);
}

void ADD_A22I_TIMES_VECTOR(std::span<double> y, double alpha, const sparsem::sparse_ija& Ai11f,
                           const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                           std::span<const std::int32_t> iperm, std::span<const double> x, std::int32_t threads) {
    A22I_TIMES_VECTOR(alpha, Ai11f, Ai21, Ai22, iperm, x, 1.0, y, threads);
}

void ADD_A22IC_TIMES_VECTOR(std::span<double> y, double alpha, const a22ic& ic, std::span<const double> x,
                            std::int32_t threads) {
    A22I_TIMES_VECTOR(alpha, ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, x, 1.0, y, threads);
}

}  // namespace tallix::a22matrix

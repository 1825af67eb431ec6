// The exact diagonal of the A22-inverse from its components. For genotyped
// animal i with e, its row of Ai21 placed in the factor's order,
//
//     A22-inverse(i, i) = Ai22(i, i) - e' (U' D U)^-1 e = Ai22(i, i) - ||y||^2,
//     y = D^(-1/2) U'^-1 e,
//
// a forward half solve that starts at the first position e touches (the
// rows before stay zero). Methods 1a and 1 solve one animal at a time;
// method 2 sorts the animals by that first position and solves blocks of
// them together, the values of one equation side by side, so that one pass
// over the factor serves the block. The work vectors are cleared only where
// a half solve wrote, while the squares are summed.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "hinverse/detail.h"
#include "hinverse/genomic_a22i.h"
#include "sparseop/sparseop.h"
#include "utilities/sorting.h"

namespace tallix::genomic {

namespace {

using a22i_detail::index_range;

// A22iD[i-1] = Ai22(i, i), i = 1..ngen; with nan_check, 0 or the first
// animal whose diagonal is not a number (the entries after it untouched).
std::int32_t start_from_ai22_diagonal(std::span<double> A22iD, const sparse_ija& Ai22, bool nan_check) {
    for (std::int32_t i = 1; i <= Ai22.n; ++i) {
        const double d = sparsem::get_ija(i, i, Ai22);
        if (nan_check && std::isnan(d)) return i;
        A22iD[static_cast<std::size_t>(i - 1)] = d;
    }
    return 0;
}

// Elements [begin, end) of row i of Ai21 (1-based positions); empty past its rows.
struct row_span {
    std::int32_t begin = 0, end = 0;
};
row_span ai21_row(const sparse_ija& Ai21, std::int32_t i) {
    if (i > Ai21.n) return {};
    return {Ai21.ia[static_cast<std::size_t>(i - 1)], Ai21.ia[static_cast<std::size_t>(i)]};
}

// The first factor position row i of Ai21 touches; 0 for an empty row.
std::int32_t first_position(const sparse_ija& Ai21, std::int32_t i, std::span<const std::int32_t> iperm) {
    const row_span row = ai21_row(Ai21, i);
    std::int32_t f = 0;
    for (std::int32_t p = row.begin; p < row.end; ++p) {
        const std::int32_t r = iperm[static_cast<std::size_t>(Ai21.ja[static_cast<std::size_t>(p - 1)] - 1)];
        if (f == 0 || r < f) f = r;
    }
    return f;
}

// x[(r-1) stride] = Ai21(i, j) at r = iperm(j): row i in the factor's order.
void scatter_row(const sparse_ija& Ai21, std::int32_t i, std::span<const std::int32_t> iperm, std::span<double> x,
                 std::int64_t stride) {
    const row_span row = ai21_row(Ai21, i);
    for (std::int32_t p = row.begin; p < row.end; ++p) {
        const std::int64_t r = iperm[static_cast<std::size_t>(Ai21.ja[static_cast<std::size_t>(p - 1)] - 1)];
        x[static_cast<std::size_t>((r - 1) * stride)] = Ai21.a[static_cast<std::size_t>(p - 1)];
    }
}

// The sum of x(r)^2 over r = from..n, each x(r) set back to zero.
double take_sum_of_squares(std::span<double> x, std::int32_t from) {
    double s = 0.0;
    for (std::size_t r = static_cast<std::size_t>(from - 1); r < x.size(); ++r) {
        s += x[r] * x[r];
        x[r] = 0.0;
    }
    return s;
}

// Methods 1a and 1: the animals one at a time, each thread with its own
// work vector; half_solve(x, f) replaces x (zero before f) by y.
template <class HalfSolve>
std::int32_t exact_one_at_a_time(std::span<double> A22iD, const sparse_ija& Ai21, const sparse_ija& Ai22,
                                 std::span<const std::int32_t> iperm, std::int32_t threads, std::string_view banner,
                                 const HalfSolve& half_solve) {
    if (const std::int32_t nan_animal = start_from_ai22_diagonal(A22iD, Ai22, true)) return nan_animal;
    const int limit = a22i_detail::team_limit(threads);
    std::vector<std::vector<double>> work(static_cast<std::size_t>(limit), std::vector<double>(iperm.size(), 0.0));
#pragma omp parallel num_threads(limit)
    {
        const int t = omp_get_thread_num();
        if (t == 0) a22i_detail::print_team_banner(banner);
        const std::span<double> x(work[static_cast<std::size_t>(t)]);
        const index_range animals = a22i_detail::static_range(Ai22.n, omp_get_num_threads(), t);
        for (std::int64_t k = animals.first; k < animals.last; ++k) {
            const auto i = static_cast<std::int32_t>(k + 1);
            const std::int32_t f = first_position(Ai21, i, iperm);
            if (f == 0) continue;
            scatter_row(Ai21, i, iperm, x, 1);
            half_solve(x, f);
            A22iD[static_cast<std::size_t>(k)] -= take_sum_of_squares(x, f);
        }
    }
    return 0;
}

}  // namespace

std::int32_t CALCULATEA22IDIAGONALSEXACT1A(std::span<double> A22iD, const sparse_ija& Ai11f, const sparse_ija& Ai21,
                                           const sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                                           std::int32_t threads) {
    const auto nnongen = static_cast<std::int32_t>(iperm.size());
    return exact_one_at_a_time(A22iD, Ai21, Ai22, iperm, threads,
                               "    Exact method 1a (thread-safe) using OpenMP; proc num threads=",
                               [&](std::span<double> x, std::int32_t f) {
                                   sparsem::inv_fact_rows(nnongen, Ai11f.ia, Ai11f.ja, Ai11f.a, x, f);
                               });
}

std::int32_t CALCULATEA22IDIAGONALSEXACT1(std::span<double> A22iD, sparse_ija& Ai11, const sparse_ija& Ai21,
                                          const sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                                          std::int32_t threads) {
    // The threads only read the held factorisation: it is made here, on the
    // calling thread, when the interface holds none (a product with a zero
    // vector costs one pass over the factor). Only the supernodal engine's
    // products may run side by side; the compact package keeps its work in
    // the interface, so there the loop runs on one thread.
    std::vector<double> zero(iperm.size(), 0.0);
    sparseop::MORVEL90R4("mninverse", Ai11,
                         {.RS8 = zero, .SOL8 = std::span<double>(zero), .PREPERM = false, .POSTPERM = false});
    return exact_one_at_a_time(A22iD, Ai21, Ai22, iperm, sparseop::use_kivra() ? threads : 1,
                               "    Exact method 1 using OpenMP; proc num threads=",
                               [&](std::span<double> x, std::int32_t) {
                                   sparseop::MORVEL90R4("mninverse", Ai11,
                                                        {.RS8 = x, .SOL8 = x, .PREPERM = false, .POSTPERM = false});
                               });
}

void CALCULATEA22IDIAGONALSEXACT2(std::span<double> A22iD, const sparse_ija& Ai11f, const sparse_ija& Ai21,
                                  const sparse_ija& Ai22, std::span<const std::int32_t> iperm, std::int32_t nrhs,
                                  std::int32_t threads) {
    const std::int32_t m = std::max(nrhs, 1), ngen = Ai22.n;
    const auto nnongen = static_cast<std::int32_t>(iperm.size());
    (void)start_from_ai22_diagonal(A22iD, Ai22, false);

    // The animals by the first position their rows touch (1 for an empty row).
    std::vector<std::int32_t> first(static_cast<std::size_t>(ngen)), order(static_cast<std::size_t>(ngen));
    for (std::int32_t i = 1; i <= ngen; ++i) {
        const std::int32_t f = first_position(Ai21, i, iperm);
        first[static_cast<std::size_t>(i - 1)] = f < 1 || f > nnongen ? 1 : f;
        order[static_cast<std::size_t>(i - 1)] = i;
    }
    utilities::sort_i4_with_i4(ngen, first, order);

    // X(c, r) at [(r-1) m + c-1]: the m right-hand sides of equation r side by side.
    const int limit = a22i_detail::team_limit(threads);
    const auto x_size = static_cast<std::size_t>(m) * static_cast<std::size_t>(nnongen);
    std::vector<std::vector<double>> work(static_cast<std::size_t>(limit), std::vector<double>(x_size, 0.0));
    const std::int64_t blocks = (std::int64_t{ngen} + m - 1) / m;
#pragma omp parallel num_threads(limit)
    {
        const int t = omp_get_thread_num();
        if (t == 0) a22i_detail::print_team_banner("    Exact method 2 (thread-safe) using OpenMP; proc num threads=");
        const std::span<double> X(work[static_cast<std::size_t>(t)]);
        std::vector<double> w(static_cast<std::size_t>(m));
        const index_range range = a22i_detail::static_range(blocks, omp_get_num_threads(), t);
        for (std::int64_t g = range.first; g < range.last; ++g) {
            const std::int64_t t0 = g * m;
            const auto k = static_cast<std::int32_t>(std::min<std::int64_t>(m, ngen - t0));
            for (std::int32_t c = 0; c < k; ++c)
                scatter_row(Ai21, order[static_cast<std::size_t>(t0 + c)], iperm, X.subspan(static_cast<std::size_t>(c)),
                            m);
            const std::int32_t start = first[static_cast<std::size_t>(t0)];
            sparsem::inv_fact_rows_multi(nnongen, Ai11f.ia, Ai11f.ja, Ai11f.a, X, m, k, start);
            std::fill(w.begin(), w.end(), 0.0);
            for (std::size_t r = static_cast<std::size_t>(start - 1); r < static_cast<std::size_t>(nnongen); ++r) {
                double* xr = X.data() + r * static_cast<std::size_t>(m);
                for (std::int32_t c = 0; c < k; ++c) {
                    w[static_cast<std::size_t>(c)] += xr[c] * xr[c];
                    xr[c] = 0.0;
                }
            }
            for (std::int32_t c = 0; c < k; ++c)
                A22iD[static_cast<std::size_t>(order[static_cast<std::size_t>(t0 + c)] - 1)] -= w[static_cast<std::size_t>(c)];
        }
    }
}

}  // namespace tallix::genomic

// The diagonal of the A22-inverse estimated from random sign vectors
// (Hutchinson 1990): for probes p with independent entries +1 or -1,
// E[p(i) (A22-inverse p)(i)] = A22-inverse(i, i). The products come from the
// components, A22-inverse p = Ai22 p - Ai21 Ai11^-1 Ai21' p, one probe at a
// time (method 4) or a block of probes at a time with the values of one
// animal side by side (method 5). The signs come from xorshift128 generators
// (Marsaglia 2003), 31 from each step; every thread has its own, started
// from the seeds and its thread number, and draws its probes in the order of
// its contiguous range of rounds or blocks. The threads' sums are added in
// thread order after the team ends.
#include <omp.h>

#include <algorithm>

#include "platform/format.h"
#include "hinverse/detail.h"
#include "hinverse/genomic_a22i.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic {

namespace {

using a22i_detail::index_range;

constexpr std::string_view montecarlo_banner = "    MonteCarlo method using OpenMP; proc num threads=";

// The components of the products, read only.
struct a22i_parts {
    const sparse_ija& Ai11f;
    const sparse_ija& Ai21;
    const sparse_ija& Ai22;
    std::span<const std::int32_t> iperm;
};

// U = A22-inverse P for the probes held in the rows of P (m x ngen, the m
// values of one animal side by side); H (m x nnongen) is workspace.
void a22i_times_block(const a22i_parts& c, dense::matrix_ref<const double> P, dense::matrix<double>& H,
                      dense::matrix<double>& U) {
    const dense::matrix<double> V = sparseop::mult_ija_matrix(c.Ai22, P);
    std::fill(U.values().begin(), U.values().end(), 0.0);
    if (c.Ai11f.n >= 1) {
        std::fill(H.values().begin(), H.values().end(), 0.0);
        sparseop::gemm_ija(true, 1.0, c.Ai21, P, H);
        sparsem::solve_fact_ija_multi(c.Ai11f, static_cast<std::int32_t>(H.rows()), H.values(), std::nullopt,
                                      c.iperm);
        sparseop::gemm_ija(false, 1.0, c.Ai21, H, U);
    }
    for (std::size_t e = 0; e < U.values().size(); ++e) U.values()[e] = V.values()[e] - U.values()[e];
}

// Runs body(t, team, sum) on a team for the thread value, each thread with
// its own sum (ngen, zero), then A22iD = (thread sums added in thread
// order) / rounds.
template <class Body>
void average_over_team(std::span<double> A22iD, std::int32_t ngen, std::int32_t rounds, std::int32_t threads,
                       const Body& body) {
    const int limit = a22i_detail::team_limit(threads);
    std::vector<std::vector<double>> sums(static_cast<std::size_t>(limit),
                                          std::vector<double>(static_cast<std::size_t>(ngen), 0.0));
#pragma omp parallel num_threads(limit)
    {
        const int t = omp_get_thread_num();
        if (t == 0) a22i_detail::print_team_banner(montecarlo_banner);
        body(t, omp_get_num_threads(), std::span<double>(sums[static_cast<std::size_t>(t)]));
    }
    std::fill_n(A22iD.begin(), ngen, 0.0);
    for (const std::vector<double>& sum : sums)
        for (std::size_t i = 0; i < sum.size(); ++i) A22iD[i] += sum[i];
    const auto count = static_cast<double>(rounds);
    for (std::size_t i = 0; i < static_cast<std::size_t>(ngen); ++i) A22iD[i] /= count;
}

void print_seeds(const std::array<std::int32_t, 4>& seeds, std::int32_t msg) {
    if (msg >= 1) print_formatted("(a,4i10)", {"    Seeds for RNG=", seeds[0], seeds[1], seeds[2], seeds[3]});
}

}  // namespace

a22matrix::xorshift128_state montecarlo_start_state(const std::array<std::int32_t, 4>& seeds, std::int32_t thread) {
    return {static_cast<std::uint32_t>(seeds[1]), static_cast<std::uint32_t>(seeds[2]),
            static_cast<std::uint32_t>(seeds[3]), static_cast<std::uint32_t>(thread) + 1u};
}

std::int32_t CALCULATEA22IDIAGONALSMONTECARLO1A(std::span<double> A22iD, const sparse_ija& Ai11f,
                                                const sparse_ija& Ai21, const sparse_ija& Ai22,
                                                std::span<const std::int32_t> iperm, std::int32_t rounds,
                                                std::int32_t threads, const std::array<std::int32_t, 4>& seeds,
                                                std::int32_t msg) {
    if (rounds < 1) return 1;
    const std::int32_t ngen = Ai22.n;
    print_seeds(seeds, msg);
    average_over_team(A22iD, ngen, rounds, threads, [&](int t, int team, std::span<double> sum) {
        a22matrix::xorshift128_state state = montecarlo_start_state(seeds, t);
        std::vector<double> p(static_cast<std::size_t>(ngen)), u(static_cast<std::size_t>(ngen));
        const index_range range = a22i_detail::static_range(rounds, team, t);
        for (std::int64_t r = range.first; r < range.last; ++r) {
            a22matrix::rademacher_signs(ngen, p, state);
            a22matrix::A22I_TIMES_VECTOR(1.0, Ai11f, Ai21, Ai22, iperm, p, 0.0, u);
            for (std::size_t i = 0; i < p.size(); ++i) sum[i] += u[i] * p[i];
        }
    });
    return 0;
}

std::int32_t CALCULATEA22IDIAGONALSMONTECARLO2(std::span<double> A22iD, const sparse_ija& Ai11f,
                                               const sparse_ija& Ai21, const sparse_ija& Ai22,
                                               std::span<const std::int32_t> iperm, std::int32_t rounds,
                                               std::int32_t nrhs, std::int32_t threads,
                                               const std::array<std::int32_t, 4>& seeds, std::int32_t msg) {
    if (rounds < 1) return 1;
    const std::int32_t ngen = Ai22.n, m = std::max(nrhs, 1);
    const auto nnongen = static_cast<std::int64_t>(iperm.size());
    const std::int64_t blocks = (std::int64_t{rounds} + m - 1) / m;
    const a22i_parts parts{Ai11f, Ai21, Ai22, iperm};
    print_seeds(seeds, msg);
    average_over_team(A22iD, ngen, rounds, threads, [&](int t, int team, std::span<double> sum) {
        a22matrix::xorshift128_state state = montecarlo_start_state(seeds, t);
        dense::matrix<double> P(m, ngen), U(m, ngen), H(m, nnongen);
        std::vector<double> probe(static_cast<std::size_t>(ngen));
        const index_range range = a22i_detail::static_range(blocks, team, t);
        for (std::int64_t g = range.first; g < range.last; ++g) {
            const std::int64_t k = std::min<std::int64_t>(m, rounds - g * m);
            for (std::int64_t c = 0; c < k; ++c) {
                a22matrix::rademacher_signs(ngen, probe, state);
                for (std::int64_t i = 0; i < ngen; ++i) P(c, i) = probe[static_cast<std::size_t>(i)];
            }
            a22i_times_block(parts, P, H, U);
            for (std::int64_t i = 0; i < ngen; ++i)
                for (std::int64_t c = 0; c < k; ++c) sum[static_cast<std::size_t>(i)] += U(c, i) * P(c, i);
        }
    });
    return 0;
}

}  // namespace tallix::genomic

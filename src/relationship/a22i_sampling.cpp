// The diagonal of the A22-inverse by Monte Carlo sampling (Hutchinson 1990):
// for random sign vectors z, E[z_i (A22-inverse z)_i] is the i-th diagonal
// element. Signs come from xorshift128 generators (Marsaglia 2003), one
// state per thread; each thread takes one contiguous block of the samples
// and keeps its own sums, which are added in thread order, so one thread
// count always gives one answer.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "genomic_state/genomic.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "relationship/a22i_components.h"

namespace tallix::a22matrix {

namespace {

// 31 signs of one generator word: bit k set gives -1 (bit 31 is not used).
void fill_signs(std::uint32_t word, std::span<double> v) {
    // Bit k of the word sets the sign of v[k]; callers pass at most 31 entries. For example, word
    // 5 (binary 101) with three entries gives -1, +1, -1.
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = (word >> k) & 1u ? -1.0 : 1.0;
}

}  // namespace

// One step of the generator: the four words shift down by one, the new last word mixes the old
// first and last words, and that new word is returned.
std::uint32_t xorshift128_next(xorshift128_state& s) {
    const std::uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    return s[3];
}

// Uses one generator word for each group of 31 entries. For example, n = 70 uses groups 0, 1 and 2
// with counts 31, 31 and 8. With n = 0, (n - 1) / 31 truncates to 0, so one word is still drawn
// and no sign is written.
void rademacher_signs(std::int32_t n, std::span<double> v, xorshift128_state& s) {
    for (std::int32_t g = 0; g <= (n - 1) / 31; ++g) {
        const std::uint32_t word = xorshift128_next(s);
        const std::int32_t first = 31 * g, count = std::max(0, std::min(31, n - first));
        fill_signs(word, v.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
    }
}

// One word is drawn and dropped before the signs, so a vector of n entries advances the state by 1
// + ceil(n/31) words.
void rademacher_vector(std::int32_t n, std::span<double> v, xorshift128_state& s) {
    xorshift128_next(s);
    rademacher_signs(n, v, s);
}

// Only one word is dropped for the whole matrix, then each column takes its own groups of 31. The
// columns therefore differ from the vectors that repeated rademacher_vector calls would give.
void rademacher_matrix(std::int32_t n, dense::matrix_ref<double> V, xorshift128_state& s) {
    xorshift128_next(s);
    for (std::int64_t j = 0; j < V.cols(); ++j) rademacher_signs(n, V.column(j), s);
}

std::array<std::int32_t, 4> a22_default_seeds() { return genomic::xorshift128_default_seeds; }

xorshift128_state a22_thread_state(const std::array<std::int32_t, 4>& seeds, std::int32_t thread) {
    xorshift128_state s{};
    for (std::int32_t k = 1; k <= 4; ++k) {
        // |s_k + t + k| in 32-bit two's complement: a sum that wraps to
        // -2^31 stays negative and is raised like any value below k.
        const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(seeds[static_cast<std::size_t>(k - 1)]) +
                                                   static_cast<std::uint32_t>(thread) + static_cast<std::uint32_t>(k));
        std::int32_t word = sum < 0 && sum != std::numeric_limits<std::int32_t>::min() ? -sum : sum;
        // Keeps word k - 1 at least k, so no state word is zero. For example, seed -5 with thread
        // 0 and k = 1 gives a sum of -4, which becomes 4.
        if (word < k) word = k;
        s[static_cast<std::size_t>(k - 1)] = static_cast<std::uint32_t>(word);
    }
    return s;
}

void COMPUTE_A22INVERSE_DIAG_SAMPLING_1A(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                                         const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm,
                                         std::int32_t samples, std::span<double> D,
                                         std::optional<std::array<std::int32_t, 4>> seeds, std::int32_t threads,
                                         std::int32_t verbosity) {
    const std::int32_t n = Ai22.n;
    const auto un = static_cast<std::size_t>(std::max(n, 0));
    // With no rows in Ai11f there is no correction term, so the diagonal of Ai22 is exact and no
    // sampling is done.
    if (Ai11f.n < 1) {
        if (verbosity >= 1) print("No non-genotyped animals: just return diag(Ai22)");
        for (std::int32_t i = 1; i <= n; ++i) D[static_cast<std::size_t>(i - 1)] = sparsem::get_ija(i, i, Ai22);
        return;
    }
    std::fill_n(D.begin(), un, 0.0);
    const std::array<std::int32_t, 4> s = seeds.value_or(a22_default_seeds());
    if (verbosity >= 1) print_formatted("(a,4i10)", {"    Seeds for RNG=", s[0], s[1], s[2], s[3]});

    const std::int32_t team = std::max(threads, 1);
    // One sum vector per thread number. Adding them in that order after the parallel region fixes
    // the order of the floating-point additions.
    std::vector<std::vector<double>> sums(static_cast<std::size_t>(team));
#pragma omp parallel num_threads(team)
    {
        const std::int32_t t = omp_get_thread_num();
        // The state depends only on the seeds and the thread number, so the same seeds and team
        // size repeat every sign vector.
        xorshift128_state state = a22_thread_state(s, t);
        std::vector<double> z(un), y(un, 0.0), sum(un, 0.0);
        if (t == 0 && verbosity >= 1) {
            const auto word = [&](int k) { return static_cast<std::int32_t>(state[static_cast<std::size_t>(k)]); };
            print_formatted("(a,i4,a,4i11)", {"    Thread:", t, ":", word(0), word(1), word(2), word(3)});
            print_formatted("(a,2i4)", {"    MonteCarlo method using OpenMP; proc num threads=", omp_get_num_procs(),
                                        omp_get_num_threads()});
        }
#pragma omp for schedule(static)
        for (std::int32_t sample = 1; sample <= samples; ++sample) {
            rademacher_vector(n, z, state);
            // Overwrites y (beta 0), so the product of the previous sample does not leak into this
            // one.
            A22I_TIMES_VECTOR(1.0, Ai11f, Ai21, Ai22, iperm, z, 0.0, y);
            for (std::size_t i = 0; i < un; ++i) sum[i] += z[i] * y[i];
        }
        // A thread that gets no samples still stores its zero vector, so every slot holds un
        // entries.
        sums[static_cast<std::size_t>(t)] = std::move(sum);
    }
    for (const std::vector<double>& sum : sums)
        for (std::size_t i = 0; i < sum.size(); ++i) D[i] += sum[i];
    // Negative sample counts are treated as zero.
    const double count = std::max(samples, 0);
    for (std::size_t i = 0; i < un; ++i) D[i] /= count;
}

void compute_a22inverse_diag(a22ic& ic, std::int32_t samples, std::optional<std::array<std::int32_t, 4>> seeds,
                             std::int32_t threads, std::int32_t verbosity) {
    // A22iD is sized by the genotyped block, so an empty Ai22 leaves nothing to estimate.
    if (ic.Ai22.n < 1) stop("ERROR: a22ic is not allocated.");
    ic.A22iD.assign(static_cast<std::size_t>(ic.Ai22.n), 0.0);
    // Runs with the requested team first. If any element is NaN, it reruns once with a single
    // thread; a NaN with a single thread stops the run.
    for (std::int32_t team = threads;;) {
        COMPUTE_A22INVERSE_DIAG_SAMPLING_1A(ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm, samples, ic.A22iD, seeds, team,
                                            verbosity);
        if (std::none_of(ic.A22iD.begin(), ic.A22iD.end(), [](double v) { return std::isnan(v); })) return;
        if (team <= 1) stop("ERROR: NaN is found.");
        print("Warning: NaN is found. It is most likely from parallel computing.");
        print("Warning: It will try the computations again with only 1 thread.");
        team = 1;
    }
}

}  // namespace tallix::a22matrix

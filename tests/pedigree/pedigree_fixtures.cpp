/*
 * Builds test pedigrees and a dense reference for their relationships. A pedigree is a vector of
 * (sire, dam) pairs indexed by animal code, with a blank entry 0. Random pedigrees come from a
 * seeded generator, so one spec always gives the same pedigree. oracle_relationships fills the
 * relationship matrix by the tabular rule: it places metafounder codes first, then each animal
 * once its known parents are placed, which also handles scrambled numbering. oracle_inbreeding
 * reads inbreeding off that diagonal.
 */
#include "pedigree_fixtures.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace tallix::pedigreesub::fixtures {

std::vector<parents> make_pedigree(std::initializer_list<parents> animals) {
    // The default entry at index 0 makes ped[i] the parents of animal i.
    std::vector<parents> ped{parents{}};
    ped.insert(ped.end(), animals.begin(), animals.end());
    return ped;
}

std::vector<parents> random_pedigree(const random_pedigree_spec& spec) {
    std::mt19937_64 rng(spec.seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::int32_t n = spec.n;
    std::vector<parents> ped(static_cast<std::size_t>(n) + 1);
    // Returns 0 always when extra_codes is 0 and with chance 0.2 otherwise; else a code in
    // n+1..n+extra_codes, since u stays below 1 (extra_codes = 5 gives n+1..n+5).
    auto unknown_code = [&] {
        if (spec.extra_codes == 0 || u(rng) < 0.2) return 0;
        return n + 1 + static_cast<std::int32_t>(u(rng) * spec.extra_codes);
    };
    // Parents from the animals born before, mostly from the last 30.
    auto earlier = [&](std::int32_t i) {
        if (i <= 1) return 0;
        // At i = 50 a span of 30 puts the parent in 20..49; the other 20% of draws can reach back
        // to animal 1.
        const std::int32_t span = u(rng) < 0.8 ? std::min(i - 1, 30) : i - 1;
        return i - 1 - static_cast<std::int32_t>(u(rng) * span);
    };
    for (std::int32_t i = 1; i <= n; ++i) {
        // Copying the previous entry makes i a full sib of i - 1, with its unknown-parent codes
        // included.
        if (i > 1 && u(rng) < spec.full_sibs) {
            ped[i] = ped[i - 1];
            continue;
        }
        parents p{earlier(i), earlier(i)};
        // Selfing comes before the unknown draws, so either side may still be replaced and the
        // pair can end up different.
        if (u(rng) < spec.selfing) p.dam = p.sire;
        if (p.sire == 0 || u(rng) < spec.unknown) p.sire = unknown_code();
        if (p.dam == 0 || u(rng) < spec.unknown) p.dam = unknown_code();
        ped[i] = p;
    }
    if (!spec.scramble) return ped;
    // to is a permutation of 1..n with to[0] = 0, so animal codes and the parent codes that name
    // them move together.
    std::vector<std::int32_t> to(static_cast<std::size_t>(n) + 1);
    std::iota(to.begin(), to.end(), 0);
    std::shuffle(to.begin() + 1, to.end(), rng);
    std::vector<parents> scrambled(ped.size());
    // Code 0 and the extra codes above n keep their values, so unknown parents and groups stay
    // recognisable.
    auto map = [&](std::int32_t c) { return c >= 1 && c <= n ? to[c] : c; };
    // After this an animal's entry may come before its parents' entries.
    for (std::int32_t i = 1; i <= n; ++i) scrambled[to[i]] = {map(ped[i].sire), map(ped[i].dam)};
    return scrambled;
}

dense::matrix<double> random_gamma(std::int32_t nmf, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    dense::matrix<double> B(nmf, nmf);
    for (double& v : B.values()) v = u(rng);
    dense::matrix<double> G(nmf, nmf);
    for (std::int32_t i = 0; i < nmf; ++i)
        for (std::int32_t j = 0; j < nmf; ++j) {
            // B B' is positive semidefinite, and the added 0.3 on the diagonal makes G positive
            // definite.
            double s = i == j ? 0.3 : 0.0;
            for (std::int32_t k = 0; k < nmf; ++k) s += B(i, k) * B(j, k);
            G(i, j) = s;
        }
    return G;
}

dense::matrix<double> oracle_relationships(const std::vector<parents>& ped, const dense::matrix<double>& Gamma,
                                           const oracle_diagonal& diagonal) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    const auto nmf = static_cast<std::int32_t>(Gamma.rows());
    const std::int32_t top = n + nmf;
    dense::matrix<double> A(top + 1, top + 1);
    // Parent codes outside 1..top are treated as unknown (0).
    auto known = [&](std::int32_t c) { return c >= 1 && c <= top; };
    std::vector<std::int32_t> placed;  // codes in the order they were given their row
    std::vector<bool> done(static_cast<std::size_t>(top) + 1, false);
    // Metafounder codes n+1..n+nmf are placed first, so any animal naming one can be placed in the
    // first pass.
    for (std::int32_t j = 1; j <= nmf; ++j) {
        for (std::int32_t k = 1; k <= nmf; ++k) A(n + j, n + k) = Gamma(j - 1, k - 1);
        done[n + j] = true;
        placed.push_back(n + j);
    }
    // Passes repeat until one places no animal, so a pedigree whose parents carry higher codes
    // than their offspring is still filled.
    for (bool progress = true; progress;) {
        progress = false;
        for (std::int32_t i = 1; i <= n; ++i) {
            const std::int32_t s = known(ped[i].sire) ? ped[i].sire : 0;
            const std::int32_t d = known(ped[i].dam) ? ped[i].dam : 0;
            if (done[i] || (s && !done[s]) || (d && !done[d])) continue;
            // Each entry is half the sum of the parents' entries over the codes placed so far, and
            // an unknown parent reads row 0, which no step writes. These must be set before the
            // diagonal, because the callback may read them.
            for (const std::int32_t k : placed) A(i, k) = A(k, i) = 0.5 * (A(s, k) + A(d, k));
            A(i, i) = diagonal(i, s, d, A);
            done[i] = true;
            placed.push_back(i);
            progress = true;
        }
    }
    return A;
}

dense::matrix<double> oracle_relationships(const std::vector<parents>& ped, const dense::matrix<double>& Gamma) {
    // Parents related by 0.5 give a diagonal of 1.25, and one unknown parent reads A(s, 0), giving
    // 1.
    return oracle_relationships(ped, Gamma, [](std::int32_t, std::int32_t s, std::int32_t d,
                                               const dense::matrix<double>& A) { return 1.0 + 0.5 * A(s, d); });
}

std::vector<double> oracle_inbreeding(const std::vector<parents>& ped, const dense::matrix<double>& Gamma) {
    const dense::matrix<double> A = oracle_relationships(ped, Gamma);
    std::vector<double> F(ped.size(), 0.0);
    for (std::size_t i = 1; i < ped.size(); ++i)
        F[i] = A(static_cast<std::int64_t>(i), static_cast<std::int64_t>(i)) - 1.0;
    return F;
}

// Returns the same value on every call, so any difference of two readings is 0.
std::int32_t frozen_clock() { return 123456; }

}  // namespace tallix::pedigreesub::fixtures

// Pedigrees for the pedigree tests: random pedigrees with the features that
// break inbreeding methods, a dense relationship oracle written
// independently of the library, and a fixed clock for timing lines.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub::fixtures {

// A pedigree from (sire, dam) pairs of animals 1..n (entry 0 added).
std::vector<parents> make_pedigree(std::initializer_list<parents> animals);

struct random_pedigree_spec {
    std::int32_t n = 200;
    double unknown = 0.15;         // chance that a parent is unknown
    double selfing = 0.03;         // chance that sire = dam
    double full_sibs = 0.15;       // chance that an animal repeats the parents of the one before
    std::int32_t extra_codes = 0;  // unknown parents drawn as codes n+1..n+extra (groups or metafounders)
    bool scramble = false;         // renumber at random (parents no longer first)
    std::uint64_t seed = 1;
};
// Animals born in order, parents drawn from the animals born before them
// (mostly recent ones), then optionally renumbered at random.
std::vector<parents> random_pedigree(const random_pedigree_spec& spec);

// A symmetric positive definite nmf x nmf Gamma with entries of a realistic size.
dense::matrix<double> random_gamma(std::int32_t nmf, std::uint64_t seed);

// A of the codes 0..n+nmf (row and column 0 zero) by the tabular rule taken
// in a parents-first order: each animal's relationships with every animal
// placed before it. Codes above n are metafounders with Gamma (nmf = rows of
// Gamma), or unknown parents without it.
dense::matrix<double> oracle_relationships(const std::vector<parents>& ped, const dense::matrix<double>& Gamma = {});
// The same with the diagonal of animal i given by diagonal(i, s, d, A), s and
// d its related parents (0 for the others), A filled for every code placed
// before i (the rule above is 1 + A(s, d) / 2).
using oracle_diagonal = std::function<double(std::int32_t i, std::int32_t s, std::int32_t d,
                                             const dense::matrix<double>& A)>;
dense::matrix<double> oracle_relationships(const std::vector<parents>& ped, const dense::matrix<double>& Gamma,
                                           const oracle_diagonal& diagonal);
// F[0..n] (F[0] = 0) from the oracle's diagonal.
std::vector<double> oracle_inbreeding(const std::vector<parents>& ped, const dense::matrix<double>& Gamma = {});

// A counting clock that never moves (elapsed times print as 0.0).
std::int32_t frozen_clock();

}  // namespace tallix::pedigreesub::fixtures

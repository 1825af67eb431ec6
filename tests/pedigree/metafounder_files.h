// Files of the metafounder tests: pedigrees with metafounders written as the
// set-up and the metafounder pedigree module read them, and Gamma files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "dense/matrix.h"
#include "pedigree_fixtures.h"

namespace tallix::pedigreesub::fixtures {

// A real number as text that reads back to the same double.
inline std::string exact_text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// One line "animal sire dam" for each animal 1..n.
inline std::string pedigree_lines(const std::vector<parents>& ped) {
    std::string text;
    for (std::size_t i = 1; i < ped.size(); ++i)
        text += std::to_string(i) + " " + std::to_string(ped[i].sire) + " " + std::to_string(ped[i].dam) + "\n";
    return text;
}

// Lines "i j value" of Gamma's upper triangle, metafounder g written as
// offset + g (0 for group numbers, the number of animals for pedigree codes).
inline std::string gamma_lines(const dense::matrix<double>& G, std::int32_t offset) {
    std::string text;
    for (std::int64_t i = 0; i < G.rows(); ++i)
        for (std::int64_t j = i; j < G.cols(); ++j)
            text += std::to_string(offset + i + 1) + " " + std::to_string(offset + j + 1) + " " + exact_text(G(i, j)) +
                    "\n";
    return text;
}

// A random pedigree of n animals whose parents outside the pedigree are all
// metafounders (codes n+1..n+nmf): every animal has both parents known.
inline std::vector<parents> metafounder_pedigree(std::int32_t n, std::int32_t nmf, std::uint64_t seed, bool scramble) {
    std::vector<parents> ped = random_pedigree({.n = n, .extra_codes = nmf, .scramble = scramble, .seed = seed});
    for (std::int32_t i = 1; i <= n; ++i) {
        if (ped[i].sire == 0) ped[i].sire = n + 1 + i % nmf;
        if (ped[i].dam == 0) ped[i].dam = n + 1 + (i / 2) % nmf;
    }
    return ped;
}

// A Gamma with every element inside -1..1 (the metafounder module's limit).
inline dense::matrix<double> modest_gamma(std::int32_t nmf, std::uint64_t seed) {
    dense::matrix<double> G = random_gamma(nmf, seed);
    for (double& v : G.values()) v *= 0.6;
    return G;
}

}  // namespace tallix::pedigreesub::fixtures

// Pedigrees for the builders of A22 by columns, in the standard and the
// metafounder configuration, with their A22 from the tabular method
// (pedigree/colleau_oracle.h) and the builder's input.
#pragma once

#include <cstdint>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "hinverse/a22_columns.h"

namespace tallix::hinverse::column_fixtures {

using pedigreesub::parents;

// Ten animals: full sibs, a half-sib mating, an unknown dam, a selfed
// animal; six genotyped out of code order. With metafounders every unknown
// parent becomes metafounder 11 or 12, related by a 2 x 2 Gamma.
struct column_case {
    const char* name = "";
    std::vector<parents> ped;
    dense::matrix<double> Gamma;
    std::vector<double> F;  // by code, from 0
    std::vector<std::int32_t> genotyped{9, 3, 10, 6, 7, 4};
    dense::matrix<double> A;  // codes 0..n+nmf

    a22_column_input input() const {
        return {static_cast<std::int32_t>(genotyped.size()), genotyped, ped, F,
                static_cast<std::int32_t>(Gamma.rows()), Gamma.ref()};
    }
    std::int32_t ngen() const { return static_cast<std::int32_t>(genotyped.size()); }
    // A22 between genotype indices i and k (1-based).
    double a22(std::int32_t i, std::int32_t k) const { return A(genotyped[i - 1], genotyped[k - 1]); }
};

inline column_case standard_case() {
    column_case c;
    c.name = "standard";
    c.ped = pedigreesub::fixtures::make_pedigree(
        {{0, 0}, {0, 0}, {1, 2}, {1, 0}, {3, 4}, {3, 2}, {5, 6}, {0, 4}, {7, 8}, {5, 5}});
    c.A = pedigreesub::fixtures::oracle_relationships(c.ped);
    c.F = pedigreesub::fixtures::inbreeding_by_code(c.A, std::vector<double>(c.ped.size(), 0.0), 10);
    return c;
}

inline column_case metafounder_case() {
    column_case c;
    c.name = "metafounders";
    c.ped = pedigreesub::fixtures::make_pedigree(
        {{11, 12}, {12, 12}, {1, 2}, {1, 11}, {3, 4}, {3, 2}, {5, 6}, {11, 4}, {7, 8}, {5, 5}});
    c.Gamma = dense::matrix<double>(2, 2);
    c.Gamma(0, 0) = 0.6;
    c.Gamma(1, 0) = c.Gamma(0, 1) = 0.2;
    c.Gamma(1, 1) = 0.4;
    c.A = pedigreesub::fixtures::oracle_relationships(c.ped, c.Gamma);
    std::vector<double> base(c.ped.size() + 2, 0.0);
    base[11] = c.Gamma(0, 0) - 1.0;
    base[12] = c.Gamma(1, 1) - 1.0;
    c.F = pedigreesub::fixtures::inbreeding_by_code(c.A, base, 10);
    return c;
}

}  // namespace tallix::hinverse::column_fixtures

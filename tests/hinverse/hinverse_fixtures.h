// Fixtures of the A22-inverse tests: small pedigrees loaded into the genomic
// state, their A22 and A22-inverse from the tabular method written in the
// tests (pedigree/colleau_oracle.h), the components built quietly, and a
// reset of every state the builders touch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"
#include "hinverse/genomic_a22i.h"

namespace tallix::genomic::hinverse_fixtures {

using pedigreesub::parents;

// A pedigree (entries 0..n) and its genotype list (pedigree codes, list order).
struct genotyped_pedigree {
    const char* name;
    std::vector<parents> ped;
    std::vector<std::int32_t> genotyped;
};

// Twelve members, five genotyped listed out of code order: full sibs, an
// inbred animal from full sibs, an unknown dam, a selfed animal (sire = dam)
// and its progeny; the last member is no genotyped animal's ancestor (the
// reduced pedigree leaves it out).
genotyped_pedigree twelve_members();
// The same pedigree, every member genotyped.
genotyped_pedigree twelve_all_genotyped();
// A line selfed for four generations beside an outcross.
genotyped_pedigree selfed_line();

// Compressed rows from their arrays (nnz from ja).
sparse_ija make_ija(std::int32_t n, std::int32_t ncols, std::vector<std::int32_t> ia, std::vector<std::int32_t> ja,
                    std::vector<double> a);

// Components of two genotyped animals and one member in block 1: the first
// animal's relative (Ai21 = 0.5, Ai11 = 4), none for the second; the
// A22-inverse is diag(2 - 0.25 / 4, 3).
struct tiny_components {
    sparse_ija Ai11 = make_ija(1, 0, {1, 2}, {1}, {4.0});
    sparse_ija Ai11f = make_ija(1, 0, {1, 2}, {1}, {4.0});
    sparse_ija Ai21 = make_ija(2, 1, {1, 2, 2}, {1}, {0.5});
    sparse_ija Ai22 = make_ija(2, 0, {1, 2, 3}, {1, 2}, {2.0, 3.0});
    std::vector<std::int32_t> iperm{1};
};

// A22 of the genotyped animals by the tabular method (the sampling variances
// of Colleau's products), and its inverse.
dense::matrix<double> oracle_a22(const genotyped_pedigree& p);
dense::matrix<double> oracle_a22_inverse(const genotyped_pedigree& p);

// Every test starts and ends with the genomic state, the components, the
// factorisation interface (compact engine) and the clocks reset (a frozen
// clock: elapsed times print 0.0), and the run time's thread count restored.
class HinverseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    int threads_ = 1;
};

// Loads p into the genomic state and builds its components with
// make_a22i_components (whichA22, the options as set). With diagonal,
// A22iD is filled in genomic_a22i(). build_components returns the printed
// lines.
void make_module_components(const genotyped_pedigree& p, std::int32_t whichA22, bool diagonal);
std::string build_components(const genotyped_pedigree& p, std::int32_t whichA22, bool diagonal);

// (Ai22 - Ai21 Ai11^-1 Ai21') x from the components in genomic_a22i().
std::vector<double> components_times(const std::vector<double>& x);

// The largest |a - b| over two equally long vectors.
double max_abs_difference(const std::vector<double>& a, const std::vector<double>& b);
// The diagonal of a square matrix.
std::vector<double> diagonal_of(const dense::matrix<double>& A);

}  // namespace tallix::genomic::hinverse_fixtures

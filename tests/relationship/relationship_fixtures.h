// Fixtures of the relationship tests: a pedigree and genotype list loaded
// into the genomic library's state as its readers leave them, a reset of the
// module states around each test, and reading A22 off the dense oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"
#include "sparse/sparsem.h"

namespace tallix::a22matrix::fixtures {

// The module pedigree (genomic_ped(): rows animal, sire, dam, genotype
// position; F all 0) from ped (entries 0..n) and the genotype list
// (genomic_geno(): genId, nGen), genotyped[k-1] the code of the k-th.
void load_module_pedigree(const std::vector<pedigreesub::parents>& ped, const std::vector<std::int32_t>& genotyped);

// Every test starts and ends with the genomic and relationship states
// reset (the module stopwatch on a clock that never moves).
class RelationshipTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The progress lines of a loop over n items: lead, the percentage in 5
// columns, "% - ", the count in 10 columns and " animals", at every
// multiple of n / 10.
std::string progress_lines(const std::string& lead, std::int32_t n);

// A(codes[i], codes[j]) for the listed codes.
dense::matrix<double> a22_of(const dense::matrix<double>& A, const std::vector<std::int32_t>& codes);
// The densem's elements as a matrix.
dense::matrix<double> as_matrix(const sparsem::densem& A);
// Every element within tol.
void expect_matrix_near(const dense::matrix<double>& got, const dense::matrix<double>& want, double tol);

}  // namespace tallix::a22matrix::fixtures

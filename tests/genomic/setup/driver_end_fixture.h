// Fixture of the tests of the last stage of the set-up driver: the genomic
// state started clean in a fresh directory on a frozen clock, a small
// pedigree with genotyped animals loaded into it, its A22 by the tabular
// method and the products with the A22-inverse that the kept components
// stand for.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "relationship/a22i_components.h"
#include "relationship/a22matrix.h"
#include "hinverse/genomic_a22i.h"
#include "sparseop/sparseop.h"
#include "support/dense_oracle.h"
#include "support/testing.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic::driver_end_test {

inline std::int32_t frozen_clock() { return 1000; }

// Animals 1..n (index 0 unused) with their sire and dam (0 unknown), parents
// before progeny, and the genotyped animals in genotype-list order.
struct small_pedigree {
    std::vector<std::array<std::int32_t, 2>> parents;
    std::vector<std::int32_t> genotyped;
};

// Eight animals: two half-sib families, an inbred grandchild (8, from the
// half-sibs 6 and 7) and an unknown dam; genotyped out of code order.
inline small_pedigree eight_animals() {
    return {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 3}, {4, 5}, {4, 0}, {6, 7}}, {6, 8, 4, 5}};
}

// The pedigree in the genomic state: codes, parents and genotype positions,
// original identifiers "AN<code>", the genotype list, the non-genotyped
// animals and no animal marked for removal.
inline void load_pedigree(const small_pedigree& p) {
    genomic_pedigree& ped = genomic_ped();
    const auto n = static_cast<std::int32_t>(p.parents.size()) - 1;
    ped.nanim = n;
    ped.maxcode = n;
    ped.ped_cols.assign(4 * (static_cast<std::size_t>(n) + 1), 0);
    ped.F.assign(static_cast<std::size_t>(n) + 1, 0.0);
    ped.orig_ids.assign((static_cast<std::size_t>(n) + 1) * orig_id_length, ' ');
    for (std::int32_t a = 1; a <= n; ++a) {
        ped.ped(a, 1) = a;
        ped.ped(a, 2) = p.parents[static_cast<std::size_t>(a)][0];
        ped.ped(a, 3) = p.parents[static_cast<std::size_t>(a)][1];
        ped.set_OrigID(a, "AN" + std::to_string(a));
    }
    genomic_genotypes& geno = genomic_geno();
    geno.genId = p.genotyped;
    geno.nGen = static_cast<std::int32_t>(p.genotyped.size());
    for (std::size_t k = 0; k < p.genotyped.size(); ++k) ped.ped(p.genotyped[k], 4) = static_cast<std::int32_t>(k + 1);
    geno.nonGenId.clear();
    for (std::int32_t a = 1; a <= n; ++a)
        if (ped.ped(a, 4) == 0) geno.nonGenId.push_back(a);
    geno.nNonGen = static_cast<std::int32_t>(geno.nonGenId.size());
    geno.animal_exclusion.assign(p.genotyped.size(), 0);
}

// A22 by the tabular method: A(i,i) = 1 + A(s,d)/2, A(i,j) = (A(j,s) + A(j,d))/2
// for j < i, an unknown parent contributing 0.
inline testing::dense_rows tabular_a22(const small_pedigree& p) {
    const std::size_t n = p.parents.size();
    testing::dense_rows A(n, std::vector<double>(n, 0.0));
    auto at = [&](std::int32_t i, std::int32_t j) { return i == 0 || j == 0 ? 0.0 : A[i][j]; };
    for (std::int32_t i = 1; i < static_cast<std::int32_t>(n); ++i) {
        const auto [s, d] = p.parents[static_cast<std::size_t>(i)];
        for (std::int32_t j = 1; j < i; ++j) A[i][j] = A[j][i] = 0.5 * (at(j, s) + at(j, d));
        A[i][i] = 1.0 + 0.5 * at(s, d);
    }
    const std::size_t m = p.genotyped.size();
    testing::dense_rows A22(m, std::vector<double>(m));
    for (std::size_t r = 0; r < m; ++r)
        for (std::size_t c = 0; c < m; ++c) A22[r][c] = A[p.genotyped[r]][p.genotyped[c]];
    return A22;
}

// Column by column, the matrix the kept components stand for.
inline testing::dense_rows components_matrix() {
    const genomic_a22i_components& c = genomic_a22i();
    const auto n = static_cast<std::size_t>(c.Ai22.n);
    testing::dense_rows M(n, std::vector<double>(n));
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> e(n, 0.0), y(n, 0.0);
        e[j] = 1.0;
        a22matrix::A22I_TIMES_VECTOR(1.0, c.Ai11f, c.Ai21, c.Ai22, c.iperm, e, 0.0, y);
        for (std::size_t i = 0; i < n; ++i) M[i][j] = y[i];
    }
    return M;
}

// A dense matrix of order n from its rows.
inline sparsem::densem densem_of(const testing::dense_rows& rows) {
    sparsem::densem M;
    M.n = static_cast<std::int32_t>(rows.size());
    M.a.assign(rows.size() * rows.size(), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j) M.a[j * rows.size() + i] = rows[i][j];
    return M;
}

// Everything the stage reads or writes starts clean, in a fresh directory,
// with the set-up clock started on a frozen clock (elapsed times 0.000).
class DriverEnd : public ::testing::Test {
protected:
    void SetUp() override {
        threads_ = omp_get_max_threads();
        clear();
        utilities::setup_stopwatch_start("start");
    }
    void TearDown() override {
        clear();
        utilities::reset_genomic_stopwatches();
        a22matrix::reset_a22matrix_state();
        omp_set_num_threads(threads_);
    }

private:
    static void clear() {
        reset_genomic_module_state();
        reset_genomic_a22i();
        reset_genomic_metafounders();
        setup_switches() = genomic_setup_switches{};
        sparseop::reset_morvel90_state();
        sparseop::set_use_kivra(false);
        a22matrix::reset_a22matrix_state(&frozen_clock);
        utilities::reset_genomic_stopwatches(&frozen_clock);
    }

    int threads_ = 1;
    testing::scoped_work_dir dir_;
};

}  // namespace tallix::genomic::driver_end_test

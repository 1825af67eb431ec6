// Fixture of the tests of the APY stages of the set-up driver: a 14-animal
// pedigree (inbred animals, unknown parents) with 10 genotyped animals in an
// order that is not the pedigree's, 4 of them core; its A22 by the tabular
// method and a dense positive definite G, both in genotype order; the
// module state loaded with them and the APY record cut from the dense G.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dense/matrix.h"
#include "apy/apy_fixtures.h"
#include "genomic_state/genomic.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "platform/stop.h"
#include "support/testing.h"

namespace tallix::genomic::driver_apy_fixture {

// Sire and dam of animals 1..14 (entry 0 unused); parents before progeny.
inline const std::vector<std::pair<std::int32_t, std::int32_t>> pedigree = {
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 2}, {3, 0}, {4, 5},
    {4, 6}, {7, 8}, {0, 5}, {9, 10}, {7, 3}, {11, 12}, {8, 13}};
// Pedigree codes of the genotyped animals in genotype order, and the core ones.
inline const std::vector<std::int32_t> genotyped = {13, 4, 9, 14, 7, 2, 11, 5, 12, 8};
inline const std::vector<bool> core = {false, true, false, false, true, true, false, true, false, false};

// The numerator relationships of all animals by the tabular method.
inline dense::matrix<double> tabular_a() {
    const auto n = static_cast<std::int64_t>(pedigree.size()) - 1;
    dense::matrix<double> A(n + 1, n + 1, 0.0);  // row and column 0: unknown parent
    for (std::int64_t i = 1; i <= n; ++i) {
        const auto [s, d] = pedigree[static_cast<std::size_t>(i)];
        for (std::int64_t j = 1; j < i; ++j) A(i, j) = A(j, i) = 0.5 * (A(j, s) + A(j, d));
        A(i, i) = 1.0 + 0.5 * A(s, d);
    }
    return A;
}

// A22 in genotype order.
inline dense::matrix<double> a22() {
    const dense::matrix<double> A = tabular_a();
    const auto n = static_cast<std::int64_t>(genotyped.size());
    dense::matrix<double> B(n, n);
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) B(i, j) = A(genotyped[i], genotyped[j]);
    return B;
}

// G = Z Z' / k + 0.05 I from 60 random markers, Z centred by the marker
// means and k = 2 sum p(1-p): symmetric and positive definite.
inline dense::matrix<double> dense_g() {
    const auto n = static_cast<std::int64_t>(genotyped.size());
    constexpr std::int64_t markers = 60;
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> genotype(0, 2);
    dense::matrix<double> Z(n, markers);
    double k = 0.0;
    for (std::int64_t m = 0; m < markers; ++m) {
        double mean = 0.0;
        for (std::int64_t i = 0; i < n; ++i) mean += Z(i, m) = genotype(rng);
        mean /= static_cast<double>(n);
        for (std::int64_t i = 0; i < n; ++i) Z(i, m) -= mean;
        k += mean * (1.0 - mean / 2.0);  // 2 p (1 - p) with p = mean / 2
    }
    dense::matrix<double> G(n, n, 0.0);
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) {
            for (std::int64_t m = 0; m < markers; ++m) G(i, j) += Z(i, m) * Z(j, m);
            G(i, j) = G(i, j) / k + (i == j ? 0.05 : 0.0);
        }
    return G;
}

inline double sum_of(const dense::matrix<double>& M) {
    double s = 0.0;
    for (std::int64_t j = 0; j < M.cols(); ++j)
        for (std::int64_t i = 0; i < M.rows(); ++i) s += M(i, j);
    return s;
}

// The APY record of the genotyped animals with the blocks of M (genotype
// order): Gpp whole, Gpy only when held, Gyy; sum_G the sum of M.
inline apysub::apy record_of(const dense::matrix<double>& M, bool hold_gpy = true) {
    apysub::apy a = apysub::fixtures::split_of(core);
    a.Gpp.allocate({a.nCore, a.nCore});
    if (hold_gpy) a.Gpy.allocate({a.nCore, a.nYoung});
    a.Gyy.allocate({a.nYoung});
    for (std::int32_t q = 1; q <= a.nGen; ++q)
        for (std::int32_t p = 1; p <= a.nCore; ++p) {
            const double v = M(a.iperm(p) - 1, a.iperm(q) - 1);
            if (q <= a.nCore) a.Gpp(p, q) = v;
            else if (hold_gpy) a.Gpy(p, q - a.nCore) = v;
        }
    for (std::int32_t y = 1; y <= a.nYoung; ++y) a.Gyy(y) = M(a.iperm(a.nCore + y) - 1, a.iperm(a.nCore + y) - 1);
    a.sum_G = sum_of(M);
    return a;
}

// Every held element of the record against M (genotype order); Gpp's
// lower triangle only.
inline void expect_blocks(const apysub::apy& a, const dense::matrix<double>& M, double tol) {
    for (std::int32_t q = 1; q <= a.nGen; ++q)
        for (std::int32_t p = 1; p <= a.nCore; ++p) {
            const double want = M(a.iperm(p) - 1, a.iperm(q) - 1);
            if (q <= a.nCore) {
                if (p >= q) {
                    EXPECT_NEAR(a.Gpp(p, q), want, tol) << "Gpp " << p << " " << q;
                }
            } else if (a.Gpy.allocated()) {
                EXPECT_NEAR(a.Gpy(p, q - a.nCore), want, tol) << "Gpy " << p << " " << q;
            }
        }
    for (std::int32_t y = 1; y <= a.nYoung; ++y)
        EXPECT_NEAR(a.Gyy(y), M(a.iperm(a.nCore + y) - 1, a.iperm(a.nCore + y) - 1), tol) << "Gyy " << y;
}

inline std::string orig_id_of(std::int32_t code) { return "AN" + std::to_string(code); }

// The module state of a run at the APY stages: pedigree with original
// identifiers, the genotype list, no animal removed, the APY record of G.
class DriverApyTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_genomic_module_state();
        reset_genomic_metafounders();
        keep_gpy_ = setup_switches().keep_gpy_in_memory;
        genomic_pedigree& ped = genomic_ped();
        const auto n = static_cast<std::int32_t>(pedigree.size()) - 1;
        ped.nanim = ped.maxcode = n;
        ped.ped_cols.assign(4 * (static_cast<std::size_t>(n) + 1), 0);
        ped.F.assign(static_cast<std::size_t>(n) + 1, 0.0);
        ped.orig_ids.assign((static_cast<std::size_t>(n) + 1) * orig_id_length, ' ');
        for (std::int32_t i = 1; i <= n; ++i) {
            ped.ped(i, 1) = i;
            ped.ped(i, 2) = pedigree[static_cast<std::size_t>(i)].first;
            ped.ped(i, 3) = pedigree[static_cast<std::size_t>(i)].second;
            ped.set_OrigID(i, orig_id_of(i));
        }
        genomic_genotypes& geno = genomic_geno();
        geno.genId = genotyped;
        geno.nGen = static_cast<std::int32_t>(genotyped.size());
        geno.animal_exclusion.assign(genotyped.size(), 0);
        for (std::size_t k = 0; k < genotyped.size(); ++k) ped.ped(genotyped[k], 4) = static_cast<std::int32_t>(k + 1);
        genomic_apy() = record_of(G);
        run.effect = 1;
    }
    void TearDown() override {
        setup_switches().keep_gpy_in_memory = keep_gpy_;
        reset_genomic_module_state();
        reset_genomic_metafounders();
    }

    const dense::matrix<double> G = dense_g();
    const dense::matrix<double> A22 = a22();
    genomic_driver_run run;
    testing::scoped_work_dir dir;

private:
    bool keep_gpy_ = true;
};

// The lines of out that begin with one of the prefixes, in order.
inline std::vector<std::string> lines_starting(const std::string& out, const std::vector<std::string>& prefixes) {
    std::vector<std::string> kept;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0) {
                kept.push_back(line);
                break;
            }
    return kept;
}

// The run of fn: what it printed and the exit status of its stop (-1 when it
// returned).
struct run_result {
    std::string out;
    int status = -1;
};
inline run_result run_to_end(const std::function<void()>& fn) {
    run_result r;
    r.out = testing::capture_stdout([&] {
        try {
            fn();
        } catch (const stop_error& e) {
            r.status = e.exit_status();
        }
    });
    return r;
}

}  // namespace tallix::genomic::driver_apy_fixture

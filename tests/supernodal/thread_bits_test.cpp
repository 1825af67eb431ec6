// The same bits on every thread count: the factor, the log-determinant, the
// solutions with one and several right-hand sides and the selected inverse
// of an H-inverse-like matrix (a pedigree bordered by a dense genotyped
// block: chains of narrow supernodes below a wide root) and of a wide
// forest (independent subtrees under one large component), each step run
// through its entry on 1, 2, 3, 4 and 8 threads. The matrices are large
// enough for the wide root's work to be split over the threads and for the
// largest BLAS calls to be worth several threads; the machine's load is
// left out so that those calls would take their threads.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstring>

#include "dense/thread_rule.h"
#include "numeric_fixtures.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal/solve_steps.h"

namespace tallix::kivrapak {
namespace {

using testing::sym_matrix;

struct bits_case {
    std::string name;
    sym_matrix A;
    std::int32_t type;
    bool kachman;
    std::int32_t d;  // panel size: a wide root wider than d is panel-packed
};
void PrintTo(const bits_case& c, std::ostream* os) { *os << c.name; }

// Everything the steps give for one thread count.
struct step_results {
    std::vector<double> factor, one_rhs, several_rhs, selected_inverse, inverse_entries;
    double logdet = 0.0;
    std::int32_t rank = 0;
    std::int64_t chained = 0;  // supernodes factorised in chains
};

// Runs the steps on `threads` threads from a fresh state.
step_results run_steps(const bits_case& c, std::int32_t threads) {
    const std::int32_t saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    reset_solver_state();
    kivra_set_ipar(ipar::factor_type, c.type, std::nullopt);
    kivra_set_ipar(ipar::kachman, c.kachman ? 1 : 0, std::nullopt);
    kivra_set_ipar(ipar::panel_size, c.d, std::nullopt);
    kivra_set_ipar(ipar::want_logdet, 1, std::nullopt);
    const testing::csr_matrix m = c.A.csr();
    step_results out;
    EXPECT_EQ(testing::analyse(m, 1), 0);
    out.chained = detail::simulate_numfac(state_factor(solver_state()), low32(solver_state().IPAR(ipar::ns)))
                      .census.chained;
    std::int32_t info = -1;
    KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, out.rank, info);
    EXPECT_EQ(info, 0);
    auto& st = solver_state();
    out.factor.assign(st.ELNZ.span().begin(), st.ELNZ.span().end());
    out.logdet = st.RPAR(rpar::logdet);

    std::vector<double> b(static_cast<std::size_t>(m.n));
    for (std::int32_t i = 0; i < m.n; ++i) b[i] = 1.0 + (i % 7) * 0.25;
    out.one_rhs.assign(b.size(), 0.0);
    kivra_solve(b, out.one_rhs, info);
    EXPECT_EQ(info, 0);
    constexpr std::int32_t nrhs = 5;
    out.several_rhs.resize(b.size() * nrhs);
    for (std::size_t k = 0; k < out.several_rhs.size(); ++k) out.several_rhs[k] = b[k % b.size()] * (1 + k / b.size());
    kivra_msolve(false, nrhs, out.several_rhs, info);
    EXPECT_EQ(info, 0);

    if (c.type == type_LDL) {
        out.inverse_entries = m.a;
        kivra_spinv(m.n, m.ia, m.ja, out.inverse_entries, info);
        EXPECT_EQ(info, 0);
        out.selected_inverse.assign(st.ELNZ.span().begin(), st.ELNZ.span().end());
    }
    omp_set_num_threads(saved);
    return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

class ThreadBits : public testing::StateTest, public ::testing::WithParamInterface<bits_case> {};

TEST_P(ThreadBits, EveryStepGivesTheSameBitsOnEveryThreadCount) {
    const dense::machine_load_ignored quiet;
    const bits_case& c = GetParam();
    const step_results one = run_steps(c, 1);
    EXPECT_EQ(one.factor.empty(), false);
    if (c.name.starts_with("H-inverse")) {
        EXPECT_GT(one.chained, 100) << "long chains of the pedigree";
    }
    for (const std::int32_t threads : {2, 3, 4, 8}) {
        const step_results many = run_steps(c, threads);
        const std::string where = c.name + ", " + std::to_string(threads) + " threads";
        EXPECT_EQ(many.rank, one.rank) << where;
        EXPECT_TRUE(same_bits(many.factor, one.factor)) << where << ": factor";
        EXPECT_EQ(std::memcmp(&many.logdet, &one.logdet, sizeof(double)), 0) << where << ": log-determinant";
        EXPECT_TRUE(same_bits(many.one_rhs, one.one_rhs)) << where << ": one right-hand side";
        EXPECT_TRUE(same_bits(many.several_rhs, one.several_rhs)) << where << ": several right-hand sides";
        EXPECT_TRUE(same_bits(many.selected_inverse, one.selected_inverse)) << where << ": selected inverse";
        EXPECT_TRUE(same_bits(many.inverse_entries, one.inverse_entries)) << where << ": inverse at the pattern";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ThreadBits,
    ::testing::Values(bits_case{"H-inverse-like LDL", testing::hinverse_like_matrix(3000, 900, 7), type_LDL, true, 256},
                      bits_case{"H-inverse-like LL ordinary root", testing::hinverse_like_matrix(2000, 700, 9),
                                type_LL, true, 1024},
                      bits_case{"wide forest LDL", testing::wide_forest_matrix(2500), type_LDL, false, 256},
                      bits_case{"wide forest LL ordinary root", testing::wide_forest_matrix(2500), type_LL, false,
                                2048}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace tallix::kivrapak

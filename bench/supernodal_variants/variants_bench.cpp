// The alternative kernels of the supernodal solver beside the main ones, in
// the same run, on the same matrices, ordering (AMD, dense rows last) and
// threads:
//
//   <matrix>/symfac              kivra_symfac (the dispatcher's step)
//   <matrix>/symfac_uncompressed kivra_symfac_uncompressed (full row lists)
//   <matrix>/symfac_direct       kivra_symfac_direct (own postorder,
//                                compressed subscripts)
//   <matrix>/numfac_left_looking kivra_numfac_snll_kachman, LL'
//   <matrix>/numfac_variant1     kivra_numfac_variant1 (multifrontal, two halves)
//   <matrix>/numfac_variant2     kivra_numfac_variant2 (updates of 4d rows and
//                                more panel-packed, one area)
//   <matrix>/spinv_main          supernodal_sx2_invmf on the LDL' factor
//   <matrix>/spinv_tiled         supernodal_sx2_invmf_trtri
//   <matrix>/spinv_instrumented  supernodal_sx2_invmf_omp (unit 100 goes to
//                                fort.100 in the working directory)
//   <matrix>/spinv_cholesky      supernodal_sx2_invmf_ll on the LL' factor
//
// The numeric cases analyse with kivra_symfac_direct (its postorder makes the
// supernode numbering one, which the stack-based kernels need), load the
// matrix outside the timing and run the kernel
// alone (the left-looking one with its simulated maxMEM, the variants with
// the lengths of kivra_numfac_simulate_stack). Counters: the work words
// each kernel needs (doubles), the peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "supernodal/factor_access.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal/selinv/selinv.h"
#include "supernodal/solver_state.h"
#include "supernodal/steps.h"
#include "supernodal_variants/selinv_variants.h"
#include "supernodal_variants/stack_factor.h"
#include "supernodal_variants/symbolic_variants.h"
#include "supernodal/bench_cases.h"

namespace {

using namespace tallix::kivrapak;
using namespace tallix::bench;

const std::vector<named_matrix>& variant_matrices() {
    static const std::vector<named_matrix> list = {
        {"grid3d_40x40x40", [] { return grid_laplacian(40, 40, 40); }},
        {"animal_model_300k", [] { return animal_model(300000); }},
    };
    return list;
}

struct variant_case {
    valued_matrix m;
    vec perm;
};

const variant_case& variant_prepared(const named_matrix& mx) {
    static std::map<std::string, std::unique_ptr<variant_case>> cache;
    auto& slot = cache[mx.name];
    if (!slot) {
        slot = std::make_unique<variant_case>();
        slot->m = mx.make();
        slot->perm = amd_dense_rows_last(slot->m);
    }
    return *slot;
}

// Orders the matrix by the prepared permutation (status 10).
bool order_prepared(const variant_case& c) {
    reset_solver_state();
    kivra_init();
    kivra_set_ipar(ipar::factor_type, type_LL, std::nullopt);
    vec perm = c.perm;
    std::int32_t info = -1;
    kivra_order(c.m.n, c.m.ia, c.m.ja, 9, info, perm);
    return info == 0;
}

using symbolic_step = void (*)(std::int32_t, std::span<const std::int32_t>, std::span<const std::int32_t>,
                               std::int32_t&, std::int32_t);

void symbolic_case(benchmark::State& state, const named_matrix& mx, symbolic_step step) {
    const variant_case& c = variant_prepared(mx);
    std::int32_t info = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!order_prepared(c)) state.SkipWithError("ordering failed");
        state.ResumeTiming();
        step(c.m.n, c.m.ia, c.m.ja, info, 0);
    }
    if (info != 0) state.SkipWithError("the symbolic step failed");
    const auto& st = solver_state();
    state.counters["nnzL"] = static_cast<double>(st.IPAR(ipar::nnz_l));
    state.counters["Lx"] = static_cast<double>(st.IPAR(ipar::nlnz));
    state.counters["peak_MB"] = peak_resident_mb();
    reset_solver_state();
}

enum class numeric_kernel { left_looking, variant1, variant2 };

void numeric_case(benchmark::State& state, const named_matrix& mx, numeric_kernel kernel) {
    const variant_case& c = variant_prepared(mx);
    std::int32_t info = 0, rank = 0;
    if (!order_prepared(c)) state.SkipWithError("ordering failed");
    // The direct step post-orders the elimination tree, as the stack-based
    // kernels need; all three kernels factorise that structure.
    kivra_symfac_direct(c.m.n, c.m.ia, c.m.ja, info);
    auto& st = solver_state();
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    const sx2_factor L = state_factor(st);
    const std::int32_t d = L.d, thr = 4 * d;
    std::int64_t words = 0;
    stack_work_lengths work;
    if (kernel == numeric_kernel::left_looking) {
        std::int64_t tmp = 0, lj = 0;
        kivra_numfac_simulate(L, ns, words, tmp, lj, info);
    } else {
        const bool two_ends = kernel == numeric_kernel::variant2;
        stack_work_sizes need;
        kivra_numfac_simulate_stack(L.XBSUB, ns, L.snode, st.snode_parent.span(), d, two_ends ? thr : 2147483647,
                                    need, info);
        for (std::int32_t s = 1; s <= ns; ++s)
            work.lr = std::max<std::int32_t>(work.lr, static_cast<std::int32_t>(L.XBSUB[s] - L.XBSUB[s - 1]));
        work.lw = two_ends ? need.peak : need.max_update;
        work.capacity = need.max_depth;
        work.idx_length = need.max_index_storage;
        work.val_length = need.max_value_storage;
        work.diag_length = need.max_width;
        words = (two_ends ? 1 : 2) * work.lw + work.val_length;
    }
    const stack_factor_options opt{false, 1e-10, 1e-10, low32(st.IPAR(ipar::kachman_block)), thr};
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(st.ELNZ.span().begin(), st.ELNZ.span().end(), 0.0);
        std::fill(st.iszero.span().begin(), st.iszero.span().end(), false4);
        load_csr_into_sx2<std::int32_t>(L, c.m.n, c.m.ia, c.m.ja, c.m.a, st.iperm.span(), st.iszero.span());
        state.ResumeTiming();
        switch (kernel) {
        case numeric_kernel::left_looking:
            kivra_numfac_snll_kachman(L, ns, st.iszero.span(), false, 1e-10, 1e-10, opt.nb, words, rank, info);
            break;
        case numeric_kernel::variant1:
            kivra_numfac_variant1(L, ns, st.snode_parent.span(), st.iszero.span(), opt, work, rank, info);
            break;
        case numeric_kernel::variant2:
            kivra_numfac_variant2(L, ns, st.snode_parent.span(), st.iszero.span(), opt, work, rank, info);
            break;
        }
    }
    if (info != 0) state.SkipWithError("the factorisation failed");
    state.counters["rank"] = rank;
    state.counters["work_words"] = static_cast<double>(words);
    state.counters["peak_MB"] = peak_resident_mb();
    reset_solver_state();
}

using inversion = void (*)(const sx2_factor&, std::int32_t, std::span<const logical4>, bool, const spinv_options&,
                           const spinv_plan&, std::int32_t&);

// The inversion alone, each time from the same factor (LDL', or LL' for
// the Cholesky form), with the default options of the inversion step.
void inversion_case(benchmark::State& state, const named_matrix& mx, inversion invert, bool ldl) {
    const variant_case& c = variant_prepared(mx);
    std::int32_t info = 0, rank = 0;
    if (!order_prepared(c)) state.SkipWithError("ordering failed");
    kivra_set_ipar(ipar::factor_type, ldl ? type_LDL : type_LL, std::nullopt);
    kivra_symfac(c.m.n, c.m.ia, c.m.ja, info);
    if (info == 0) KIVRA_FAC_SNLL(c.m.n, c.m.ia, c.m.ja, c.m.a, rank, info);
    if (info != 0) state.SkipWithError("the factorisation failed");
    auto& st = solver_state();
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    const sx2_factor L = state_factor(st);
    const std::vector<double> factor(st.ELNZ.span().begin(), st.ELNZ.span().end());
    const spinv_options opt;
    spinv_plan plan;
    std::int32_t flag = 0, ierr = 0;
    kivra_spinv_sizes(L, ns, true, opt, plan, flag);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(factor.begin(), factor.end(), st.ELNZ.span().begin());
        state.ResumeTiming();
        invert(L, ns, st.iszero.span(), ldl, opt, plan, ierr);
    }
    if (ierr != 0) state.SkipWithError("the inversion failed");
    state.counters["work_words"] = static_cast<double>(plan.maxTMP);
    state.counters["peak_MB"] = peak_resident_mb();
    reset_solver_state();
}

const bool variants_registered = [] {
    for (const auto& mx : variant_matrices()) {
        const std::string name = mx.name;
        const auto add = [&](const std::string& what, std::function<void(benchmark::State&)> fn) {
            benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2)
                ->UseRealTime();
        };
        add("symfac", [&mx](benchmark::State& s) { symbolic_case(s, mx, kivra_symfac); });
        add("symfac_uncompressed", [&mx](benchmark::State& s) { symbolic_case(s, mx, kivra_symfac_uncompressed); });
        add("symfac_direct", [&mx](benchmark::State& s) { symbolic_case(s, mx, kivra_symfac_direct); });
        add("numfac_left_looking", [&mx](benchmark::State& s) { numeric_case(s, mx, numeric_kernel::left_looking); });
        add("numfac_variant1", [&mx](benchmark::State& s) { numeric_case(s, mx, numeric_kernel::variant1); });
        add("numfac_variant2", [&mx](benchmark::State& s) { numeric_case(s, mx, numeric_kernel::variant2); });
        add("spinv_main", [&mx](benchmark::State& s) { inversion_case(s, mx, supernodal_sx2_invmf, true); });
        add("spinv_tiled", [&mx](benchmark::State& s) { inversion_case(s, mx, supernodal_sx2_invmf_trtri, true); });
        add("spinv_instrumented",
            [&mx](benchmark::State& s) { inversion_case(s, mx, supernodal_sx2_invmf_omp, true); });
        add("spinv_cholesky", [&mx](benchmark::State& s) { inversion_case(s, mx, supernodal_sx2_invmf_ll, false); });
    }
    return true;
}();

}  // namespace

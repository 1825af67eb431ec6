// The selected-inversion step (tasks 60 and 61): checks, the work plan and
// its report, the inversion in place of the factor, and the entries of the
// inverse at the caller's pattern. The pattern is checked and every entry
// located in the factor's structure before the factor is touched, so a
// refused pattern leaves the factor, the status and a as they were.
#include <algorithm>

#include "platform/format.h"
#include "supernodal/factor_access.h"
#include "supernodal/info_codes.h"
#include "supernodal/selinv/selinv.h"
#include "supernodal/solve/solve_detail.h"
#include "supernodal/solve_steps.h"
#include "supernodal/step_detail.h"

namespace tallix::kivrapak {
namespace {

float spinv_megabytes(std::int64_t words) { return static_cast<float>(words) / 131072.0f; }

void print_spinv_report(const spinv_plan& plan, const spinv_options& opt, std::int64_t nlnz, std::int32_t nthreads) {
    print_formatted("(A,I11)", {"   maxnd    =", plan.maxnd});
    print_formatted("(A,I11)", {"   maxnc    =", plan.maxnc});
    print_formatted("(A,I11)", {"   maxTMP   =", plan.maxTMP});
    print_formatted("(A,F11.3)", {"       MB   =", spinv_megabytes(plan.maxTMP)});
    print_formatted("(A,F11.3)", {"maxTMP/|Lx|=", static_cast<float>(plan.maxTMP) / static_cast<float>(nlnz)});
    print_formatted("(A,3I11)", {"size: full, panel-spd, panel-mem", plan.full, plan.panel_spd, plan.panel_mem});
    print_formatted("(A,3F11.3)", {"MB  : full, panel-spd, panel-mem", spinv_megabytes(plan.full),
                                   spinv_megabytes(plan.panel_spd), spinv_megabytes(plan.panel_mem)});
    print_formatted("(A,I11)", {"   limC     =", opt.limC});
    print_formatted("(A,I11)", {"   blksz    =", opt.blksz});
    print_formatted("(A,I11)", {"   spdopt   =", opt.spdopt});
    print_formatted("(A,I11)", {"nthreads  =", nthreads});
}

// Calls fn(k, pos) for each entry k (0-based) of the pattern with the
// 0-based place in ELNZ of entry (max(p, q), min(p, q)) of the factor,
// p = iperm(i), q = iperm(ja(k)); stops and returns false at the first
// entry the factor's structure lacks.
template <class IaInt, class Fn>
bool for_each_pattern_place(const sx2_factor& L, std::int32_t n, std::span<const IaInt> ia,
                            std::span<const std::int32_t> ja, std::span<const std::int32_t> iperm, Fn&& fn) {
    for (std::int64_t i = 1; i <= n; ++i)
        for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int64_t p = iperm[i - 1], q = iperm[ja[k - 1] - 1];
            const sx2_place place = sx2_locate(L, std::max(p, q), std::min(p, q));
            if (place.pos == 0) return false;
            fn(k - 1, place.pos - 1);
        }
    return true;
}

template <class IaInt>
void spinv_step(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::span<double> a,
                std::int32_t& info, std::int32_t verbose) {
    auto& st = initialised_state();
    const bool talk = verbosity(verbose) >= 3;
    if (st.status() != STAT_NUMFAC) {
        if (talk) print_formatted("(A,I10)", {"   ERR_STEP: status<STAT_ORD", st.status()});
        info = info_wrong_step;
        return;
    }
    if (!detail::same_matrix_as_ordered(st, n, ia, talk)) {
        info = info_bad_argument;
        return;
    }
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    if (!st.factor_is_ldl()) {
        if (talk)
            print_formatted("(A,2I10)",
                            {"   ERR_FACTTYPE: type/=type_LDL", low32(st.IPAR(ipar::factor_type)), type_LDL});
        info = info_factor_type;
        return;
    }
    // The pattern is checked and located before the factor is overwritten.
    if (const std::int32_t code = detail::check_input(n, ia, ja)) {
        info = code;
        return;
    }
    if (static_cast<std::int64_t>(a.size()) < std::int64_t{ia[n]} - 1) {
        info = info_bad_input;
        return;
    }
    const sx2_factor L = state_factor(st);
    const std::span<const std::int32_t> iperm = st.iperm.span();
    if (!for_each_pattern_place(L, n, ia, ja, iperm, [](std::int64_t, std::int64_t) {})) {
        info = info_size_mismatch;
        return;
    }

    const detail::step_clock clock;
    info = info_numfac_trouble;
    spinv_options opt;
    opt.limC = low32(st.IPAR(ipar::limC));
    opt.blksz = low32(st.IPAR(ipar::blksz));
    opt.spdopt = low32(st.IPAR(ipar::spdopt));
    spinv_plan plan;
    std::int32_t flag = 0;
    kivra_spinv_sizes(L, ns, true, opt, plan, flag);
    if (talk) print_spinv_report(plan, opt, st.IPAR(ipar::nlnz), low32(st.IPAR(ipar::nthreads)));
    supernodal_sx2_invmf(L, ns, st.iszero.span(), true, opt, plan, flag);
    if (flag != 0) return;  // nothing was inverted: the factor and status 30 stay
    st.IPAR(ipar::status) = STAT_SPINV;
    for_each_pattern_place(L, n, ia, ja, iperm, [&](std::int64_t k, std::int64_t pos) { a[k] = L.ELNZ[pos]; });
    st.IPAR(ipar::maxtmp) = plan.maxTMP;
    clock.record(st, rpar::spinv_cpu, rpar::spinv_wall);
    info = info_ok;
}

}  // namespace

void kivra_spinv_sizes(const sx2_factor& L, std::int32_t ns, bool isLDL, const spinv_options& opt, spinv_plan& plan,
                       std::int32_t& flag) {
    flag = 1;
    if (!isLDL) return;
    flag = 0;
    plan = spinv_plan{};
    for (std::int32_t s = ns; s >= 1; --s) {
        const std::int64_t w = L.snode[s] - L.snode[s - 1], noff = L.XBSUB[s] - L.XBSUB[s - 1];
        plan.maxnd = std::max(plan.maxnd, static_cast<std::int32_t>(w));
        plan.maxnc = std::max(plan.maxnc, static_cast<std::int32_t>(noff));
        if (sx2::is_panel_packed(w, noff, L.d)) continue;
        const std::int64_t B = w * (w + noff), E = (noff + opt.blksz - 1) / opt.blksz;
        const std::int64_t block2 = std::int64_t{opt.blksz} * opt.blksz;
        const std::int64_t F = block2 * (E * (E + 1) / 2), G = block2 * E;
        plan.full = std::max(plan.full, B + std::max(w, noff * noff));
        plan.panel_spd = std::max(plan.panel_spd, B + std::max(w, F));
        plan.panel_mem = std::max(plan.panel_mem, B + std::max(w, G));
        const std::int64_t need = noff <= 0         ? B + w
                                  : noff < opt.limC ? B + std::max(w, noff * noff)
                                  : opt.spdopt > 0  ? B + std::max(w, F)
                                                    : B + std::max(w, G);
        plan.maxTMP = std::max(plan.maxTMP, need);
    }
}

void kivra_spinv(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                 std::span<double> a, std::int32_t& info, std::int32_t verbose) {
    spinv_step<std::int32_t>(n, ia, ja, a, info, verbose);
}
void kivra_spinv8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                  std::span<double> a, std::int32_t& info, std::int32_t verbose) {
    spinv_step<std::int64_t>(n, ia, ja, a, info, verbose);
}

}  // namespace tallix::kivrapak

// The numeric factorisation step: loads the caller's matrix into the factor
// storage, sizes the kernel's work array by the memory simulation, runs the
// plain or the Kachman left-looking kernel, and records the rank, the
// dropped equations, the log-determinant and the timings in the state.
#include <algorithm>
#include <cmath>

#include "platform/clocks.h"
#include "platform/format.h"
#include "supernodal/factor_access.h"
#include "supernodal/info_codes.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/step_detail.h"
#include "supernodal/steps.h"

namespace tallix::kivrapak {
namespace {

// Converts a count of 8-byte words to mebibytes. The byte count is formed in 64 bits before the
// float division, so 131072 words give 1048576 bytes and 1.0.
float words_in_megabytes(std::int64_t words) { return static_cast<float>(words * 8) / 1048576.0f; }

// Shared body of the 4-byte and 8-byte row-pointer entries. It needs the symbolic step done and
// the caller's pattern equal to the ordered one. It then loads the values unless they are already
// loaded, sizes the work array by simulation, runs the kernel, and only on success promotes the
// state to STAT_NUMFAC.
template <class IaInt>
void run_numeric_step(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                  std::span<const double> a, std::int32_t& rank, std::int32_t& info, double* logdet,
                  std::int32_t verbose) {
    auto& st = initialised_state();
    const std::int64_t v = verbosity(verbose);
    const bool talk = v >= 3;
    const bool constrained = low32(st.IPAR(ipar::constraints)) > 0;
    // Kachman dropping is used only without constraints; a constrained matrix always takes the
    // plain kernel.
    const bool kachman = st.IPAR(ipar::kachman) > 0 && !constrained;
    const bool ldl = st.factor_is_ldl();

    const std::int32_t status = st.status();
    // Before the symbolic step there is no structure to factor into, so info_wrong_step is
    // returned and the state is left unchanged.
    if (status < STAT_SYMFAC) {
        if (talk) print_formatted("(A,I10)", {"   ERR_STEP: status<STAT_ORD", status});
        info = info_wrong_step;
        return;
    }
    if (!detail::same_matrix_as_ordered(st, n, ia, talk)) {
        info = info_bad_argument;
        return;
    }
    const std::int32_t neq = n;

    const double cpu0 = cpu_seconds();
    const std::int32_t count0 = count_clock();
    // From here on a failure leaves no factor in the storage.
    const auto fail = [&](std::int32_t code) {
        info = code;
        if (st.status() >= STAT_NUMFAC) st.IPAR(ipar::status) = STAT_SYMFAC;
    };
    // With constraints the caller's marks survive, so the nmarked count stored at the end includes
    // them.
    if (!constrained) std::fill(st.iszero.span().begin(), st.iszero.span().end(), false4);
    const sx2_factor L = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    // A positive matrix_loaded flag means the values already sit in the factor storage; in that
    // case ia, ja and a are neither checked nor read.
    if (st.IPAR(ipar::matrix_loaded) <= 0) {
        if (const std::int32_t code = detail::check_input(n, ia, ja, a, true)) return fail(code);
        const sx2_load outcome = load_csr_into_sx2<IaInt>(L, n, ia, ja, a, st.iperm.span(), st.iszero.span());
        if (outcome != sx2_load::done) return fail(info_bad_input);
    } else if (v >= 2) {
        print_formatted("(A)", {"NOTE: The sparse matrix is not loaded to the internal storage."});
    }
    if (talk) print_formatted("(A)", {"KIVRA_FAC_SNLL"});

    // One schedule of the updates for the simulation and the kernel.
    const detail::update_schedule sched = detail::build_update_schedule(L, ns);
    // The simulation and the kernel walk the same schedule, so maxMEM covers exactly the batches
    // the kernel runs.
    const detail::simulation_result sim = detail::simulate_schedule(L, ns, sched);
    const std::int64_t maxMEM = sim.maxMEM, TMP = sim.TMP, LJ = sim.LJ;
    std::int32_t error = 0;
    if (talk) {
        print_formatted("(A)", {"simulation supernodal left-looking"});
        print_formatted("(A,3I11)", {"size: maxMEM, TMP, LJ", maxMEM, TMP, LJ});
        print_formatted("(A,3F11.3)", {"MB  : maxMEM, TMP, LJ", words_in_megabytes(maxMEM), words_in_megabytes(TMP),
                                       words_in_megabytes(LJ)});
        // Work array as a multiple of the factor's stored nonzeros, nlnz.
        print_formatted("(A,F11.3)",
                        {"maxMEM/|Lx|=", static_cast<float>(maxMEM) / static_cast<float>(st.IPAR(ipar::nlnz))});
    }

    // Preset, so a kernel error leaves this code reporting info_numfac_trouble.
    info = info_numfac_trouble;
    rank = 0;
    detail::kernel_options opt;
    // Without Kachman the options keep their defaults. ldl, maxMEM and the schedule are set in
    // both cases.
    if (kachman)
        opt = detail::kachman_options(st.iszero.span(), ldl, st.RPAR(rpar::kachman_absolute),
                                      st.RPAR(rpar::kachman_relative), low32(st.IPAR(ipar::kachman_block)), maxMEM);
    opt.ldl = ldl;
    opt.maxMEM = maxMEM;
    opt.schedule = &sched;
    detail::left_looking_factor(L, ns, opt, rank, error);
    if (error != 0) return fail(info_numfac_trouble);

    st.IPAR(ipar::status) = STAT_NUMFAC;
    if (talk) {
        print_formatted("(A,I11)", {"   rank     =", rank});
        print_formatted("(A,I11)", {"   lost     =", neq - rank});
    }
    // The log-determinant is computed only on request, and the logdet pointer may be null.
    if (st.IPAR(ipar::want_logdet) > 0) {
        info = info_logdet_trouble;
        double value = 0.0;
        kivra_numfac_logdet(L, ns, ldl, value, error);
        st.RPAR(rpar::logdet) = value;
        if (logdet) *logdet = value;
    }
    st.IPAR(ipar::maxmem) = maxMEM;
    st.IPAR(ipar::rank) = rank;
    // Counts every set mark after the kernel has run.
    st.IPAR(ipar::nmarked) = std::count_if(st.iszero.span().begin(), st.iszero.span().end(), is_set);
    st.RPAR(rpar::numfac_cpu) = cpu_seconds() - cpu0;
    st.RPAR(rpar::numfac_wall) = kivra_elapsed_time(count0, count_clock());
    info = info_ok;
}

}  // namespace

void KIVRA_FAC_SNLL(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                    std::span<const double> a, std::int32_t& rank, std::int32_t& info, double* logdet,
                    std::int32_t verbose) {
    run_numeric_step<std::int32_t>(n, ia, ja, a, rank, info, logdet, verbose);
}
void KIVRA_FAC_SNLL8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                     std::span<const double> a, std::int32_t& rank, std::int32_t& info, double* logdet,
                     std::int32_t verbose) {
    run_numeric_step<std::int64_t>(n, ia, ja, a, rank, info, logdet, verbose);
}

// Adds the logs of supernode s's diagonal entries; entry c of column c is the diagonal. Entries
// that are not positive are skipped. A Cholesky diagonal g is the square root of the pivot, hence
// 2 log g: g = 3 adds about 2.197. In LDL form g is the pivot itself.
void add_diagonal_logs(const sx2_factor& L, std::int32_t s, bool ldl, double& sum) {
    const detail::supernode_shape S = detail::shape_of(L, s);
    for (std::int32_t c = S.w - 1; c >= 0; --c) {
        const double g = detail::column_base(L, S, c)[c];
        if (g > 0.0) sum += ldl ? std::log(g) : 2.0 * std::log(g);
    }
}

// Sums from the last supernode down, while kivra_logdet sums upward, so the two totals can differ
// in the last bits. error is always 0.
void kivra_numfac_logdet(const sx2_factor& L, std::int32_t ns, bool ldl, double& logdet, std::int32_t& error) {
    error = 0;
    double sum = 0.0;
    for (std::int32_t s = ns; s >= 1; --s) add_diagonal_logs(L, s, ldl, sum);
    logdet = sum;
}

// Recomputes from the stored factor and requires the status to be exactly STAT_NUMFAC. The
// argument L receives the result.
void kivra_logdet(double& L, std::int32_t& info) {
    auto& st = initialised_state();
    if (st.status() != STAT_NUMFAC) {
        info = info_wrong_step;
        return;
    }
    info = info_ok;
    const sx2_factor factor = state_factor(st);
    const std::int32_t ns = low32(st.IPAR(ipar::ns));
    double sum = 0.0;
    for (std::int32_t s = 1; s <= ns; ++s) add_diagonal_logs(factor, s, st.factor_is_ldl(), sum);
    L = sum;
}

}  // namespace tallix::kivrapak

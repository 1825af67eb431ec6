// The dispatcher's step tasks: the new-matrix rule, the argument check, the
// chain of missing steps (ordering, symbolic, constraints in, numeric,
// constraints out) and the task's own operation.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "dense/matrix.h"
#include "platform/console.h"
#include "supernodal/driver/dispatch_detail.h"
#include "supernodal/driver/factor_access.h"
#include "supernodal/solve_steps.h"
#include "supernodal/steps.h"

namespace tallix::kivrapak::detail {
namespace {

bool is_product_task(std::int32_t task) { return (task >= 90 && task <= 93) || (task >= 95 && task <= 98) || task == 100; }

// Tasks that use a factor: they need every step up to the numeric one.
bool is_use_task(std::int32_t task) {
    return task == 50 || (task >= 54 && task <= 56) || task == 60 || task == 61 || is_product_task(task);
}

// The new-matrix rule: a request behind work already done takes the matrix
// as new, re-initialising (ordering and symbolic tasks) or clearing the
// factor (the others).
struct new_matrix_rule {
    bool initialise;
    std::string_view line;
};
std::optional<new_matrix_rule> new_matrix(std::int32_t task, std::int32_t status) {
    const auto clear = [](std::string_view line) { return new_matrix_rule{false, line}; };
    switch (task) {
        case 10:
            if (status > STAT_ORD) return new_matrix_rule{true, "<order>  new matrix: all previous results are deleted (init)."};
            break;
        case 11:
            if (status > STAT_ORD) return new_matrix_rule{true, "<setord>  new matrix: all previous results are deleted (init)."};
            break;
        case 20:
            if (status > STAT_SYMFAC) return new_matrix_rule{true, "<sumfac> new matrix: all previous results are deleted (init)."};
            break;
        case 40:
            if (status >= STAT_NUMFAC) return clear("<numfac> new matrix: previous factor is cleared (zero-filled).");
            break;
        case 54:
            break;  // the determinant is not preceded by a clear
        default:
            if (status <= STAT_NUMFAC) break;
            if (task == 50) return clear("<solve>  new matrix: previous factor is cleared (zero-filled).");
            if (task == 55) return clear("<logdet> new matrix: previous factor is cleared (zero-filled).");
            if (task == 56) return clear("<rank>   new matrix: previous factor is cleared (zero-filled).");
            if (task == 100) return clear("<mulfac> new matrix: previous factor is cleared (zero-filled).");
            if (is_product_task(task)) return clear("<mulinv> new matrix: previous factor is cleared (zero-filled).");
            return clear("<spinv>  new matrix: previous factor is cleared (zero-filled).");
    }
    return std::nullopt;
}

// The steps a task needs from the status it finds.
struct needed_steps {
    bool ordering, symbolic, numeric, values;
};
needed_steps steps_needed(std::int32_t task, std::int32_t status) {
    const bool use = is_use_task(task);
    return {task == 10 || task == 11 || ((task == 20 || task == 40 || use) && status < STAT_ORD),
            task == 20 || ((task == 40 || use) && status < STAT_SYMFAC), task == 40 || (use && status < STAT_NUMFAC),
            task == 60 || task == 61};
}

template <class IaInt>
bool arguments_present(std::int32_t task, const kivrapak_args<IaInt>& g, const needed_steps& need) {
    const bool matrix = g.n && g.ia && g.ja;
    bool ok = true;
    // Task 11 orders with the caller's perm but reads the structure too.
    if (need.ordering) ok = ok && matrix && (task != 11 || (g.perm && g.iperm));
    if (need.symbolic) ok = ok && matrix;
    if (need.numeric || need.values) ok = ok && matrix && g.a;
    if (task == 50) ok = ok && ((g.b && g.x) || (g.nrhs && g.B && g.X));
    if (task == 54 || task == 55) ok = ok && g.rout;
    if (task == 56) ok = ok && g.iout;
    if (is_product_task(task)) ok = ok && g.b && g.x;
    return ok;
}

// The step routines of the row-start width.
template <class IaInt>
void order_step(const kivrapak_args<IaInt>& g, std::int32_t method, std::int32_t& info, std::int32_t verbose) {
    const std::span<std::int32_t> perm = g.perm.value_or(std::span<std::int32_t>());
    const std::span<std::int32_t> iperm = g.iperm.value_or(std::span<std::int32_t>());
    if constexpr (sizeof(IaInt) == 8) kivra_order8(*g.n, *g.ia, *g.ja, method, info, perm, iperm, verbose);
    else kivra_order(*g.n, *g.ia, *g.ja, method, info, perm, iperm, verbose);
}
template <class IaInt>
void symbolic_step(const kivrapak_args<IaInt>& g, std::int32_t& info, std::int32_t verbose) {
    if constexpr (sizeof(IaInt) == 8) kivra_symfac8(*g.n, *g.ia, *g.ja, info, verbose);
    else kivra_symfac(*g.n, *g.ia, *g.ja, info, verbose);
}
template <class IaInt>
void numeric_step(const kivrapak_args<IaInt>& g, std::int32_t& rank, std::int32_t& info, std::int32_t verbose) {
    if constexpr (sizeof(IaInt) == 8) KIVRA_FAC_SNLL8(*g.n, *g.ia, *g.ja, *g.a, rank, info, nullptr, verbose);
    else KIVRA_FAC_SNLL(*g.n, *g.ia, *g.ja, *g.a, rank, info, nullptr, verbose);
}

// Tasks 54 and 55 from the log-determinant; rout is left as it was when
// there is no factor to read.
void determinant_task(std::int32_t task, double& rout, const dispatch_call& call) {
    const std::string_view label = task == 54 ? "[det   ]" : "[logdet]";
    call.progress(task == 54 ? "[det   ] Computing..." : "[logdet] Computing...");
    double logdet = 0.0;
    std::int32_t info = info_ok;
    kivra_logdet(logdet, info);
    if (info == info_ok) rout = task == 54 ? std::exp(logdet) : logdet;
    call.report(info, label);
    call.store(info);
}

// Task 50 with several right-hand sides: X takes the values of B within
// its own extents and is solved in place. The solve reads X with the
// solver's leading dimension (neq, or nrhs equation-major), so an X of
// other rows or a strided view goes through a copy of that shape.
template <class IaInt>
std::int32_t solve_several(const kivrapak_args<IaInt>& g, const dispatch_call& call) {
    console_write("NOTE: Solution with multiple-rhs is experimental.\n");
    const bool trans = g.trans && *g.trans != 0;
    call.progress("[msolve] Computing...");
    const dense::matrix_ref<double> X = *g.X;
    const dense::matrix_ref<const double> B = *g.B;
    for (std::int64_t j = 0; j < std::min(X.cols(), B.cols()); ++j)
        for (std::int64_t i = 0; i < std::min(X.rows(), B.rows()); ++i) X(i, j) = B(i, j);
    std::int32_t info = info_ok;
    const std::int64_t lead = trans ? *g.nrhs : low32(solver_state().IPAR(ipar::neq));
    if ((X.ld() == X.rows() && X.rows() == lead) || X.cols() <= 1) {
        const auto values = static_cast<std::size_t>(X.rows() * X.cols());
        kivra_msolve(trans, *g.nrhs, std::span<double>(X.data(), values), info, true, true, call.verbose);
        return info;
    }
    const std::int64_t rows = std::min(X.rows(), std::max<std::int64_t>(lead, 0));
    dense::matrix<double> work(rows, X.cols());
    for (std::int64_t j = 0; j < X.cols(); ++j) std::copy_n(&X(0, j), rows, work.ref().column(j).data());
    kivra_msolve(trans, *g.nrhs, std::span<double>(work.data(), static_cast<std::size_t>(rows * X.cols())), info, true,
                 true, call.verbose);
    for (std::int64_t j = 0; j < X.cols(); ++j) std::copy_n(work.ref().column(j).data(), rows, &X(0, j));
    return info;
}

// The products of tasks 90-93, 95-98 (with the inverse factor) and 100
// (with the factor): the progress line and the switches of each variant;
// a switch left out takes the product's default (pre- and
// post-permutation on).
struct product_variant {
    std::int32_t task;
    std::string_view line;
    bool inverse, trans, preperm, postperm;
};
constexpr product_variant product_variants[] = {
    {90, "[mulinv] Trans perm - perm", true, true, true, true},
    {91, "[mulinv] Trans perm - noperm", true, true, true, false},
    {92, "[mulinv] Trans noperm - perm", true, true, false, true},
    {93, "[mulinv] Trans noperm - noperm", true, true, false, false},
    {95, "[mulinv] Nontrans perm - perm", true, false, true, true},
    {96, "[mulinv] Nontrans perm - noperm", true, false, true, false},
    {97, "[mulinv] Nontrans noperm - perm", true, false, false, true},
    {98, "[mulinv] Nontrans noperm - noperm", true, false, false, false},
    {100, "", false, false, true, true},
};

template <class IaInt>
void run_operation(std::int32_t task, const kivrapak_args<IaInt>& g, const dispatch_call& call) {
    if (task == 54 || task == 55) return determinant_task(task, *g.rout, call);
    std::int32_t info = info_ok;
    std::string_view label;
    if (task == 56) {
        *g.iout = low32(solver_state().IPAR(ipar::rank));
        label = "[rank  ]";
    } else if (task == 50 && g.b && g.x) {
        call.progress("[solve ] Computing...");
        kivra_solve(*g.b, *g.x, info);
        label = "[solve ]";
    } else if (task == 50) {
        info = solve_several(g, call);
        label = "[msolve]";
    } else if (task == 60 || task == 61) {
        call.progress("[spinv ] Computing...");
        if constexpr (sizeof(IaInt) == 8) kivra_spinv8(*g.n, *g.ia, *g.ja, *g.a, info, call.verbose);
        else kivra_spinv(*g.n, *g.ia, *g.ja, *g.a, info, call.verbose);
        label = "[spinv ]";
    } else {
        const product_variant& p = *std::find_if(std::begin(product_variants), std::end(product_variants),
                                                 [&](const product_variant& v) { return v.task == task; });
        label = task == 100 ? "[mulfac]" : "[mulinv]";
        call.progress(task == 100 ? "[mulfac] Computing..." : "[mulinv] Computing...");
        if (!p.line.empty()) call.progress(p.line);
        mult_sx2_vector(*g.b, *g.x, info, p.inverse, p.trans, p.preperm, p.postperm);
    }
    call.report(info, label);
    call.store(info);
}

}  // namespace

bool is_step_task(std::int64_t task) {
    const auto t = static_cast<std::int32_t>(task);
    return t == task && (t == 10 || t == 11 || t == 20 || t == 40 || is_use_task(t));
}

template <class IaInt>
void run_step_task(std::int32_t task, const kivrapak_args<IaInt>& g, const dispatch_call& call, std::int32_t method,
                   std::int32_t status) {
    const kivra_module_state& st = solver_state();
    if (const auto rule = new_matrix(task, status)) {
        if (call.talkative()) kivra_message(rule->line);
        if (rule->initialise) kivra_init();
        else kivra_clear();
        call.report(info_ok, rule->initialise ? "[init  ]" : "[clear ]");
        status = st.status();
    }
    const needed_steps need = steps_needed(task, status);
    const std::int32_t checked = arguments_present(task, g, need) ? info_ok : info_missing_argument;
    call.report(checked, "[chkarg]");
    if (checked != info_ok) return call.store(checked);

    std::int32_t info = info_ok;
    // One step of the chain: its progress line, the step and its report;
    // the info is stored and a failure ends the call.
    const auto run = [&](std::string_view label, auto&& step) {
        call.progress(std::string(label) + " Computing...");
        info = info_ok;
        step();
        call.report(info, label);
        call.store(info);
        return info == info_ok;
    };
    if (status < STAT_ORD) {
        if (task == 11) {
            method = 9;
            kivra_set_ipar(ipar::order_method, method, std::nullopt);
        }
        if (!run("[order ]", [&] { order_step(g, method, info, call.verbose); })) return;
        status = st.status();
    }
    call.store(info);
    if (task == 10 || task == 11) return;

    if (status < STAT_SYMFAC) {
        if (!run("[symfac]", [&] { symbolic_step(g, info, call.verbose); })) return;
        status = st.status();
    }
    call.store(info);
    if (task == 20) return;

    // The constraint calls need n, which a task that runs no step may leave
    // out: they then answer info 20, which does not stop the chain.
    if (g.cin) {
        std::int32_t set_info = info_missing_argument;
        if (g.n) kivra_set_constraints(*g.n, *g.cin, set_info);
        call.report(set_info, "[setc  ]");
        if (call.talkative()) {
            kivra_message("Constraints are supplied.");
            kivra_message("Kachman modification will be turned off in the factorization.");
        }
    }
    // The rank reaches iout (when given) whatever the step answers.
    if (status < STAT_NUMFAC && !run("[numfac]", [&] {
            std::int32_t rank = 0;
            numeric_step(g, rank, info, call.verbose);
            if (g.iout) *g.iout = rank;
        }))
        return;
    call.store(info);
    if (task == 40) return;

    if (g.cout) {
        std::int32_t get_info = info_missing_argument;
        if (g.n) kivra_get_constraints(*g.n, *g.cout, get_info);
        call.report(get_info, "[getc  ]");
    }
    run_operation(task, g, call);
}

template void run_step_task<std::int32_t>(std::int32_t, const kivrapak_args<std::int32_t>&, const dispatch_call&,
                                          std::int32_t, std::int32_t);
template void run_step_task<std::int64_t>(std::int32_t, const kivrapak_args<std::int64_t>&, const dispatch_call&,
                                          std::int32_t, std::int32_t);

}  // namespace tallix::kivrapak::detail

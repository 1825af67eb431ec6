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
#include "supernodal/factor_access.h"
#include "supernodal/solve_steps.h"
#include "supernodal/steps.h"

namespace tallix::kivrapak::detail {
namespace {

using enum kivra_task;

bool is_product_code(std::int64_t code) {
    return (code >= code_of(mult_inv_factor_t) && code <= code_of(mult_inv_factor_t_noperm)) ||
           (code >= code_of(mult_inv_factor) && code <= code_of(mult_inv_factor_noperm)) ||
           code == code_of(mult_factor);
}
bool is_product_task(kivra_task task) { return is_product_code(code_of(task)); }

// Tasks that use a factor: they need every step up to the numeric one.
bool is_use_code(std::int64_t code) {
    return code == code_of(solve) || (code >= code_of(determinant) && code <= code_of(rank)) ||
           code == code_of(spinv_60) || code == code_of(spinv_61) || is_product_code(code);
}
bool is_use_task(kivra_task task) { return is_use_code(code_of(task)); }

// The new-matrix rule: a request behind work already done takes the matrix
// as new, re-initialising (ordering and symbolic tasks) or clearing the
// factor (the others).
struct new_matrix_rule {
    bool initialise;
    std::string_view line;
};
std::optional<new_matrix_rule> new_matrix(kivra_task task, std::int32_t status) {
    const auto clear = [](std::string_view line) { return new_matrix_rule{false, line}; };
    switch (task) {
        case order:
            if (status > STAT_ORD) return new_matrix_rule{true, "<order>  new matrix: all previous results are deleted (init)."};
            break;
        case set_order:
            if (status > STAT_ORD) return new_matrix_rule{true, "<setord>  new matrix: all previous results are deleted (init)."};
            break;
        case symbolic:
            if (status > STAT_SYMFAC) return new_matrix_rule{true, "<sumfac> new matrix: all previous results are deleted (init)."};
            break;
        case numeric:
            if (status >= STAT_NUMFAC) return clear("<numfac> new matrix: previous factor is cleared (zero-filled).");
            break;
        case determinant:
            break;  // the determinant is not preceded by a clear
        default:
            if (status <= STAT_NUMFAC) break;
            if (task == solve) return clear("<solve>  new matrix: previous factor is cleared (zero-filled).");
            if (task == log_determinant) return clear("<logdet> new matrix: previous factor is cleared (zero-filled).");
            if (task == rank) return clear("<rank>   new matrix: previous factor is cleared (zero-filled).");
            if (task == mult_factor) return clear("<mulfac> new matrix: previous factor is cleared (zero-filled).");
            if (is_product_task(task)) return clear("<mulinv> new matrix: previous factor is cleared (zero-filled).");
            return clear("<spinv>  new matrix: previous factor is cleared (zero-filled).");
    }
    return std::nullopt;
}

// The steps a task needs from the status it finds.
struct needed_steps {
    bool ordering, symbolic, numeric, values;
};
needed_steps steps_needed(kivra_task task, std::int32_t status) {
    const bool use = is_use_task(task);
    return {task == order || task == set_order || ((task == symbolic || task == numeric || use) && status < STAT_ORD),
            task == symbolic || ((task == numeric || use) && status < STAT_SYMFAC),
            task == numeric || (use && status < STAT_NUMFAC), task == spinv_60 || task == spinv_61};
}

template <class IaInt>
bool arguments_present(kivra_task task, const kivrapak_args<IaInt>& g, const needed_steps& need) {
    const bool matrix = g.n && g.ia && g.ja;
    bool ok = true;
    // Task 11 orders with the caller's perm but reads the structure too.
    if (need.ordering) ok = ok && matrix && (task != set_order || (g.perm && g.iperm));
    if (need.symbolic) ok = ok && matrix;
    if (need.numeric || need.values) ok = ok && matrix && g.a;
    if (task == solve) ok = ok && ((g.b && g.x) || (g.nrhs && g.B && g.X));
    if (task == determinant || task == log_determinant) ok = ok && g.rout;
    if (task == rank) ok = ok && g.iout;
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
void determinant_task(kivra_task task, double& rout, const dispatch_call& call) {
    const bool det = task == determinant;
    const std::string_view label = det ? "[det   ]" : "[logdet]";
    call.progress(det ? "[det   ] Computing..." : "[logdet] Computing...");
    double logdet = 0.0;
    std::int32_t info = info_ok;
    kivra_logdet(logdet, info);
    if (info == info_ok) rout = det ? std::exp(logdet) : logdet;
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
    kivra_task task;
    std::string_view line;
    bool inverse, trans, preperm, postperm;
};
constexpr product_variant product_variants[] = {
    {mult_inv_factor_t, "[mulinv] Trans perm - perm", true, true, true, true},
    {mult_inv_factor_t_preperm, "[mulinv] Trans perm - noperm", true, true, true, false},
    {mult_inv_factor_t_postperm, "[mulinv] Trans noperm - perm", true, true, false, true},
    {mult_inv_factor_t_noperm, "[mulinv] Trans noperm - noperm", true, true, false, false},
    {mult_inv_factor, "[mulinv] Nontrans perm - perm", true, false, true, true},
    {mult_inv_factor_preperm, "[mulinv] Nontrans perm - noperm", true, false, true, false},
    {mult_inv_factor_postperm, "[mulinv] Nontrans noperm - perm", true, false, false, true},
    {mult_inv_factor_noperm, "[mulinv] Nontrans noperm - noperm", true, false, false, false},
    {mult_factor, "", false, false, true, true},
};

template <class IaInt>
void run_operation(kivra_task task, const kivrapak_args<IaInt>& g, const dispatch_call& call) {
    if (task == determinant || task == log_determinant) return determinant_task(task, *g.rout, call);
    std::int32_t info = info_ok;
    std::string_view label;
    if (task == rank) {
        *g.iout = low32(solver_state().IPAR(ipar::rank));
        label = "[rank  ]";
    } else if (task == solve && g.b && g.x) {
        call.progress("[solve ] Computing...");
        kivra_solve(*g.b, *g.x, info);
        label = "[solve ]";
    } else if (task == solve) {
        info = solve_several(g, call);
        label = "[msolve]";
    } else if (task == spinv_60 || task == spinv_61) {
        call.progress("[spinv ] Computing...");
        if constexpr (sizeof(IaInt) == 8) kivra_spinv8(*g.n, *g.ia, *g.ja, *g.a, info, call.verbose);
        else kivra_spinv(*g.n, *g.ia, *g.ja, *g.a, info, call.verbose);
        label = "[spinv ]";
    } else {
        const product_variant& p = *std::find_if(std::begin(product_variants), std::end(product_variants),
                                                 [&](const product_variant& v) { return v.task == task; });
        label = task == mult_factor ? "[mulfac]" : "[mulinv]";
        call.progress(task == mult_factor ? "[mulfac] Computing..." : "[mulinv] Computing...");
        if (!p.line.empty()) call.progress(p.line);
        mult_sx2_vector(*g.b, *g.x, info, p.inverse, p.trans, p.preperm, p.postperm);
    }
    call.report(info, label);
    call.store(info);
}

}  // namespace

bool is_step_task(std::int64_t code) {
    return code == code_of(order) || code == code_of(set_order) || code == code_of(symbolic) ||
           code == code_of(numeric) || is_use_code(code);
}

template <class IaInt>
void run_step_task(kivra_task task, const kivrapak_args<IaInt>& g, const dispatch_call& call, std::int32_t method,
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
        if (task == set_order) {
            method = 9;
            kivra_set_ipar(ipar::order_method, method, std::nullopt);
        }
        if (!run("[order ]", [&] { order_step(g, method, info, call.verbose); })) return;
        status = st.status();
    }
    call.store(info);
    if (task == order || task == set_order) return;

    if (status < STAT_SYMFAC) {
        if (!run("[symfac]", [&] { symbolic_step(g, info, call.verbose); })) return;
        status = st.status();
    }
    call.store(info);
    if (task == symbolic) return;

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
    if (task == numeric) return;

    if (g.cout) {
        std::int32_t get_info = info_missing_argument;
        if (g.n) kivra_get_constraints(*g.n, *g.cout, get_info);
        call.report(get_info, "[getc  ]");
    }
    run_operation(task, g, call);
}

template void run_step_task<std::int32_t>(kivra_task, const kivrapak_args<std::int32_t>&, const dispatch_call&,
                                          std::int32_t, std::int32_t);
template void run_step_task<std::int64_t>(kivra_task, const kivrapak_args<std::int64_t>&, const dispatch_call&,
                                          std::int32_t, std::int32_t);

}  // namespace tallix::kivrapak::detail

// The task dispatcher: the preamble of every call, the tasks without steps
// (parameters, constraints, the ordering copy, state copies and files,
// statistics), the message printers and the factor clear.
#include "supernodal/driver/dispatcher.h"

#include <algorithm>
#include <limits>

#include "platform/console.h"
#include "platform/format.h"
#include "platform/text.h"
#include "supernodal/driver/dispatch_detail.h"
#include "supernodal/driver/statistics.h"

namespace tallix::kivrapak {
namespace {

using detail::dispatch_call;

// Codes outside these ranges are turned away by dispatch with info_unknown_task before the cast to
// kivra_task.
bool is_known_task(std::int64_t code) {
    return (code >= code_of(kivra_task::init) && code <= code_of(kivra_task::get_constraints)) ||
           code == code_of(kivra_task::get_order) ||
           (code >= code_of(kivra_task::state_init) && code <= code_of(kivra_task::file_load)) ||
           code == code_of(kivra_task::statistics) || detail::is_step_task(code);
}

// Task 2: the first present of ival8, ival, dval, rval is the new value.
template <class IaInt>
std::int32_t set_parameter(const kivrapak_args<IaInt>& g) {
    // info stays info_missing_argument when parcode is absent or none of the four value arguments
    // is given. Otherwise the setter writes info through the pointer. The order of precedence is
    // ival8, ival, dval, rval.
    std::int32_t info = info_missing_argument;
    if (!g.parcode) return info;
    if (g.ival8) kivra_set_ipar(*g.parcode, std::nullopt, *g.ival8, &info);
    else if (g.ival) kivra_set_ipar(*g.parcode, *g.ival, std::nullopt, &info);
    else if (g.dval) kivra_set_rpar(*g.parcode, *g.dval, &info);
    else if (g.rval) kivra_set_rpar(*g.parcode, *g.rval, &info);
    return info;
}

// Task 3: the same argument receives the value.
template <class IaInt>
std::int32_t get_parameter(const kivrapak_args<IaInt>& g) {
    std::int32_t info = info_missing_argument;
    if (!g.parcode) return info;
    // The getter receives a pointer to whichever argument is tried first, so the value goes back
    // into the same slot the caller supplied.
    if (g.ival8) kivra_get_ipar(*g.parcode, nullptr, g.ival8, &info);
    else if (g.ival) kivra_get_ipar(*g.parcode, g.ival, nullptr, &info);
    else if (g.dval) kivra_get_rpar(*g.parcode, *g.dval, &info);
    else if (g.rval) kivra_get_rpar(*g.parcode, *g.rval, &info);
    return info;
}

// Task 12: the state's perm and iperm into the arguments given, as many
// entries as both hold; info 3 for each one the state does not hold.
template <class IaInt>
std::int32_t copy_ordering(const kivrapak_args<IaInt>& g) {
    const kivra_module_state& st = solver_state();
    std::int32_t info = info_ok;
    // An absent destination is skipped silently. A state array that is not present sets
    // info_wrong_step, but the other copy is still tried. The count is the smaller of the two
    // sizes: a state perm of 10 and a caller array of 6 copy the first 6.
    const auto copy = [&](const solver_array<std::int32_t>& from, const std::optional<std::span<std::int32_t>>& to) {
        if (!to) return;
        if (!from.present()) {
            info = info_wrong_step;
            return;
        }
        std::copy_n(from.data(), std::min<std::int64_t>(from.size(), static_cast<std::int64_t>(to->size())),
                    to->begin());
    };
    copy(st.perm, g.perm);
    copy(st.iperm, g.iperm);
    return info;
}

// Tasks without steps; their label, and the info they answer.
template <class IaInt>
void run_plain_task(kivra_task task, const kivrapak_args<IaInt>& g, const dispatch_call& call) {
    std::int32_t info = info_ok;
    std::string_view label;
    switch (task) {
        case kivra_task::init:
            kivra_init();
            label = "[init  ]";
            break;
        case kivra_task::clear:
            kivra_clear();
            label = "[clear ]";
            break;
        case kivra_task::set_parameter:
            info = set_parameter(g);
            label = "[setpar]";
            break;
        case kivra_task::get_parameter:
            info = get_parameter(g);
            label = "[setpar]";
            break;
        case kivra_task::set_all_parameters:
            // Every array is passed on as given, present or not.
            kivra_set_all_params(g.ipars4, g.rpars, g.ipars8, g.dpars);
            label = "[setall]";
            break;
        case kivra_task::get_all_parameters:
            kivra_get_all_params(g.ipars4, g.rpars, g.ipars8);
            // dpars is read through the rpars slot of a second call.
            if (g.dpars) kivra_get_all_params(nullptr, g.dpars, nullptr);
            label = "[getall]";
            break;
        case kivra_task::set_constraints:
            // Both cin and n are needed. Without either, the setter is not called.
            if (g.cin && g.n) kivra_set_constraints(*g.n, *g.cin, info);
            else info = info_missing_argument;
            label = "[setc  ]";
            break;
        case kivra_task::get_constraints:
            if (g.cout && g.n) kivra_get_constraints(*g.n, *g.cout, info);
            else info = info_missing_argument;
            label = "[getc  ]";
            break;
        case kivra_task::get_order:
            call.store(copy_ordering(g));  // no report: task 12 never stops the program
            return;
        case kivra_task::state_init:
        case kivra_task::state_save:
        case kivra_task::state_load:
            label = task == kivra_task::state_init   ? "[initst]"
                    : task == kivra_task::state_save ? "[save  ]"
                                                     : "[load ]";
            // All three state tasks need the state argument. The init variant frees it and answers
            // info_ok.
            if (!g.state) info = info_missing_argument;
            else if (task == kivra_task::state_init) kivra_free_state(*g.state);
            else if (task == kivra_task::state_save) kivra_save_state(*g.state, info);
            else kivra_load_state(*g.state, info);
            break;
        case kivra_task::file_save:
        case kivra_task::file_load:
            label = task == kivra_task::file_save ? "[savef ]" : "[loadf ]";
            // The file tasks take their one value from iout.
            if (!g.iout) info = info_missing_argument;
            else if (task == kivra_task::file_save) kivra_save_file(*g.iout, info);
            else kivra_load_file(*g.iout, info);
            break;
        case kivra_task::statistics:
            // The index width is the size in bytes of the row-start type, 4 or 8.
            kivra_statistics(call.index_width);
            label = "[stat  ]";
            break;
        // Any other code reports with an empty label and info_ok.
        default:
            break;
    }
    // Each plain task except the ordering copy reports its info and then stores it.
    call.report(info, label);
    call.store(info);
}

// The order matters: verbosity and banner, first-call init, the cin/cout exclusion, init at status
// 0, a snapshot of method and status, the known-task check, and then routing.
template <class IaInt>
void dispatch(std::int64_t task, const kivrapak_args<IaInt>& g) {
    dispatch_call call;
    call.verbose = g.verbose ? *g.verbose : 0;
    call.info_out = g.info;
    call.index_width = sizeof(IaInt);
    if (call.talkative()) {
        // A 64-bit task code outside the 32-bit range gets the description for -1. For example,
        // 2^32 prints that text.
        const bool described = task >= std::numeric_limits<std::int32_t>::min() &&
                               task <= std::numeric_limits<std::int32_t>::max();
        const std::string text = kivra_task_description(described ? static_cast<std::int32_t>(task) : -1);
        print_formatted("(A,I3,3A)", {" KIVRAPAK: task=", task, "(", trim_right(text), ")"});
    }
    kivra_module_state& st = solver_state();
    if (is_set(st.first_call)) {
        kivra_init();
        call.report(info_ok, "[init  ]");
    }
    // Giving both cin and cout is refused before the task runs, though any first-call init has
    // already happened.
    if (g.cin && g.cout) {
        call.store(info_exclusive_arguments);
        call.report(info_exclusive_arguments, "[chkarg]");
        return;
    }
    // A state at status 0 is initialised before the task runs.
    if (st.status() == 0) {
        kivra_init();
        call.report(info_ok, "[init  ]");
    }
    // Both values are read after any init above. run_step_task works from this snapshot of status
    // and re-reads it after each step it runs.
    const std::int32_t method = low32(st.IPAR(ipar::order_method));
    const std::int32_t status = st.status();
    // An unknown task stores info_unknown_task with no report line.
    if (!is_known_task(task)) {
        if (call.talkative()) kivra_message("Invalid command of task.");
        call.store(info_unknown_task);
        return;
    }
    const auto known = static_cast<kivra_task>(task);
    if (detail::is_step_task(task)) detail::run_step_task(known, g, call, method, status);
    else run_plain_task(known, g, call);
}

}  // namespace

// 4-byte row starts with a 32-bit task code.
void KIVRAPAK(std::int32_t task, const kivrapak_args<std::int32_t>& args) { dispatch(task, args); }

// 8-byte row starts with a 64-bit task code.
void KIVRAPAK8(std::int64_t task, const kivrapak_args<std::int64_t>& args) { dispatch(task, args); }

// Goes through the full dispatcher as the set-parameter task, so the first-call and status-0 inits
// apply. No info pointer is given, so the result is dropped.
void kivra_set_ordering_method(std::int32_t method) {
    const std::int32_t code = ipar::order_method;
    kivrapak_args<std::int32_t> args;
    args.parcode = &code;
    args.ival = &method;
    KIVRAPAK(kivra_task::set_parameter, args);
}

// Prefixes the right-trimmed text and ends the line.
void kivra_message(std::string_view text) { console_write(" KIVRAPAK: " + std::string(trim_right(text)) + "\n"); }

// Prints only at verbosity 2 or above.
void kivra_verbose_message(std::int32_t verbose, std::string_view text) {
    if (verbosity(verbose) >= 2) kivra_message(text);
}

// Does nothing before the symbolic step or when nlnz is 0 or less. Otherwise it zeroes at most
// ELNZ's size of values and sets the status back to STAT_SYMFAC, so the numeric step is due again.
// With nlnz = 500 and ELNZ of 400, 400 values are zeroed.
void kivra_clear() {
    kivra_module_state& st = initialised_state();
    const std::int64_t nlnz = st.IPAR(ipar::nlnz);
    if (st.status() < STAT_SYMFAC || nlnz <= 0) return;
    if (st.ELNZ.present()) std::fill_n(st.ELNZ.data(), std::min(nlnz, st.ELNZ.size()), 0.0);
    st.IPAR(ipar::status) = STAT_SYMFAC;
}

}  // namespace tallix::kivrapak

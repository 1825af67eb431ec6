// The solver's one state record, its initialisation and the parameter
// setters and getters.
#include "supernodal/solver_state.h"

#include <algorithm>
#include <utility>

#include "supernodal/info_codes.h"

namespace tallix::kivrapak {
namespace {

// The process's one solver record; first_call starts set, so the first setter or getter call goes
// through initialised_state and runs kivra_init before anything is read.
kivra_module_state g_solver;

// Codes absent from this list stay 0 after default_tables, which zeroes both tables before it
// writes these pairs.
constexpr std::pair<std::int32_t, std::int64_t> ipar_defaults[] = {
    {ipar::status, STAT_INIT}, {ipar::panel_size, 256},   {ipar::kachman_block, 256},
    {ipar::nsplit, 2147483647}, {ipar::order_method, 1}, {ipar::kachman, 1},
    {ipar::limC, 8192},         {ipar::blksz, 256},       {ipar::factor_type, type_LDL},
    {ipar::fact_algorithm, 2},  {ipar::inv_algorithm, 3}, {ipar::postorder, 1},
    {ipar::method_used, -1},    {ipar::own_axpy, 1},
};
constexpr std::pair<std::int32_t, double> rpar_defaults[] = {
    {rpar::kachman_relative, 1e-10}, {rpar::kachman_absolute, 1e-10}, {rpar::amdpre_factor, 1.0}};

bool is_order_method(std::int64_t v) {
    return (v >= 0 && v <= 5) || v == 8 || v == 9 || v == 11;
}

// The set rule of IPAR(code) for the value v; codes without a rule and
// refused values change nothing.
void apply_ipar_rule(kivra_module_state& st, std::int32_t code, std::int64_t v) {
    auto& p = st.IPAR;
    switch (code) {
        // Any nonzero value stores 1 and zero is refused, so this rule can switch detection on but
        // never off; only kivra_init or reset_solver_state clear it.
        case ipar::auto_panel:
            if (v != 0) p(code) = 1;
            break;
        case ipar::nthreads:
            p(code) = v > 0 ? v : 0;
            break;
        // A value of 0 or less is not refused: it restores 256 and switches on detection, e.g.
        // setting 0 gives IPAR(10) = 256 and IPAR(3) = 1.
        case ipar::panel_size:
            if (v > 0) {
                p(code) = v;
            } else {
                p(code) = 256;
                p(ipar::auto_panel) = 1;
            }
            break;
        // Values below 2 are refused, e.g. blksz set to 1 keeps its current value (256 by
        // default).
        case ipar::kachman_block:
        case ipar::nsplit:
        case ipar::limC:
        case ipar::blksz:
            if (v >= 2) p(code) = v;
            break;
        case ipar::order_method:
            if (is_order_method(v)) p(code) = v;
            break;
        case ipar::want_logdet:
        case ipar::kachman:
        case ipar::spdopt:
        case ipar::fact_algorithm:
        case ipar::inv_algorithm:
        case ipar::matrix_loaded:
            if (v >= 0) p(code) = v;
            break;
        case ipar::factor_type:
            if (v == type_LL || v == type_LDL) p(code) = v;
            break;
        // These two entries take any value, negative included.
        case ipar::postorder:
        case ipar::mmd_delta:
            p(code) = v;
            break;
        default:
            // The eight METIS option codes 30..37 take only values of at least 2; any other code
            // outside the cases above is left unchanged.
            if (code >= ipar::metis_options && code < ipar::metis_options + 8 && v >= 2) p(code) = v;
            break;
    }
}

void apply_rpar_rule(kivra_module_state& st, std::int32_t code, double v) {
    const bool settable =
        code == rpar::kachman_relative || code == rpar::kachman_absolute || code == rpar::amdpre_factor;
    if (settable && v >= 0.0) st.RPAR(code) = v;  // a NaN fails the comparison
}

bool valid_code(std::int32_t code) { return code >= 1 && code <= parameter_count; }

// A null info pointer means the caller wants no report.
void set_info(std::int32_t* info, std::int32_t value) {
    if (info) *info = value;
}

}  // namespace

void kivra_module_state::release_arrays() {
    perm.release();
    iperm.release();
    snode.release();
    sol2snode.release();
    snode_parent.release();
    EXTLNZ.release();
    XBSUB.release();
    BSUB.release();
    ELNZ.release();
    iszero.release();
    EXIDIAG.release();
}

kivra_module_state& solver_state() { return g_solver; }

// Later calls return the record as it stands; after reset_solver_state, first_call is set again,
// so the next call re-initialises.
kivra_module_state& initialised_state() {
    if (is_set(g_solver.first_call)) kivra_init();
    return g_solver;
}

// The move assignment frees the old arrays; the fresh record has first_call set, zero tables and
// every array absent.
void reset_solver_state() { g_solver = kivra_module_state{}; }

void default_tables(parameter_table<std::int64_t>& ipar_table, parameter_table<double>& rpar_table) {
    ipar_table = {};
    rpar_table = {};
    for (const auto& [k, v] : ipar_defaults) ipar_table(k) = v;
    for (const auto& [k, v] : rpar_defaults) rpar_table(k) = v;
}

void kivra_init() {
    // Dropping the arrays together with the tables leaves the status at 1, so no earlier ordering
    // or factor survives.
    g_solver.release_arrays();
    default_tables(g_solver.IPAR, g_solver.RPAR);
    g_solver.first_call = false4;
}

void kivra_set_ipar(std::int32_t code, std::optional<std::int32_t> ival, std::optional<std::int64_t> ival8,
                    std::int32_t* info) {
    auto& st = initialised_state();
    // With neither value given, info is 22 and the code is not checked.
    if (!ival8 && !ival) return set_info(info, info_parameter_code);
    // info is 0 before the code test, so a value refused by its rule still reports 0.
    set_info(info, info_ok);
    if (!valid_code(code)) return set_info(info, info_parameter_code);
    // ival8 wins when both are given; a 4-byte ival is sign-extended.
    apply_ipar_rule(st, code, ival8 ? *ival8 : std::int64_t{*ival});
}

void kivra_set_rpar(std::int32_t code, double rval, std::int32_t* info) {
    auto& st = initialised_state();
    set_info(info, info_ok);
    if (!valid_code(code)) return set_info(info, info_parameter_code);
    apply_rpar_rule(st, code, rval);
}

void kivra_get_ipar(std::int32_t code, std::int32_t* ival, std::int64_t* ival8, std::int32_t* info) {
    const auto& st = initialised_state();
    set_info(info, info_ok);
    if (!valid_code(code)) return set_info(info, info_parameter_code);
    // When both outputs are given, only ival is written; ival8 stays untouched.
    if (ival) {
        *ival = low32(st.IPAR(code));
    } else if (ival8) {
        *ival8 = st.IPAR(code);
    }
}

void kivra_get_rpar(std::int32_t code, double& rval, std::int32_t* info) {
    const auto& st = initialised_state();
    set_info(info, info_ok);
    if (!valid_code(code)) return set_info(info, info_parameter_code);
    rval = st.RPAR(code);
}

void kivra_set_all_params(const std::array<std::int32_t, parameter_count>* ipars4,
                          const std::array<double, parameter_count>* rpars,
                          const std::array<std::int64_t, parameter_count>* ipars8,
                          const std::array<double, parameter_count>* dpars) {
    auto& st = initialised_state();
    // ipars4 goes first and ipars8 after it, so a code accepted from both ends with the ipars8
    // value; dpars likewise overrides rpars.
    for (std::int32_t k = 1; k <= parameter_count; ++k)
        if (ipars4) apply_ipar_rule(st, k, (*ipars4)[k - 1]);
    for (std::int32_t k = 1; k <= parameter_count; ++k)
        if (ipars8) apply_ipar_rule(st, k, (*ipars8)[k - 1]);
    for (const auto* reals : {rpars, dpars})
        for (std::int32_t k = 1; k <= parameter_count; ++k)
            if (reals) apply_rpar_rule(st, k, (*reals)[k - 1]);
}

void kivra_get_all_params(std::array<std::int32_t, parameter_count>* ipars4,
                          std::array<double, parameter_count>* rpars,
                          std::array<std::int64_t, parameter_count>* ipars8) {
    const auto& st = initialised_state();
    // Each given array receives all 128 entries; a null pointer skips that array.
    for (std::int32_t k = 1; k <= parameter_count; ++k) {
        if (ipars4) (*ipars4)[k - 1] = low32(st.IPAR(k));
        if (ipars8) (*ipars8)[k - 1] = st.IPAR(k);
        if (rpars) (*rpars)[k - 1] = st.RPAR(k);
    }
}

void kivra_default_params(std::int32_t n, std::span<std::int64_t> ipar_table, std::span<double> rpar_table) {
    // count = min(n, table size), so positions beyond it are untouched, and a negative n writes
    // nothing. With n = 20, codes 1, 10..13, 15..17, 19 and 20 get defaults, while the defaults at
    // 21, 23, 48 and 90 are dropped.
    const auto fill = [n](auto table, const auto& defaults) {
        const auto count = std::min<std::int64_t>(n, static_cast<std::int64_t>(table.size()));
        for (std::int64_t k = 0; k < count; ++k) table[k] = 0;
        for (const auto& [k, v] : defaults)
            if (k <= count) table[k - 1] = v;
    };
    fill(ipar_table, ipar_defaults);
    fill(rpar_table, rpar_defaults);
}

}  // namespace tallix::kivrapak

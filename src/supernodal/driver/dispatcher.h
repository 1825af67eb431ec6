// The task dispatcher of the supernodal solver, KIVRAPAK (32-bit row
// starts) and KIVRAPAK8 (64-bit): one call performs one task, named by its
// code, on the solver's one state, running every missing earlier step
// (ordering, symbolic, numeric factorisation) first. Its four small helpers:
// the message printers, the factor clear and the ordering-method shortcut.
//
// The tasks are those of `kivra_task`; any other code answers info 23.
// Info codes: info_codes.h.
//
// Every argument but the task may be absent (a null pointer or an empty
// optional); a task that needs an absent one answers info 20. The verbosity
// is tested on its absolute value: 1 reports failures, 2 adds the call
// echo, progress and notes, 3 reports successes; a negative verbosity ends
// the program after a failure is reported.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "supernodal/driver/state_copies.h"
#include "supernodal/solver_state.h"

namespace tallix::kivrapak {

// The dispatcher's tasks, by their codes.
enum class kivra_task : std::int32_t {
    init = 0,
    clear = 1,
    set_parameter = 2,  // the first present of ival8, ival, dval, rval
    get_parameter = 3,
    set_all_parameters = 4,
    get_all_parameters = 5,
    set_constraints = 6,
    get_constraints = 7,
    order = 10,
    set_order = 11,  // the caller's perm and iperm
    get_order = 12,
    symbolic = 20,
    numeric = 40,
    solve = 50,  // one right-hand side b -> x, or nrhs in B -> X
    determinant = 54,
    log_determinant = 55,
    rank = 56,
    spinv_60 = 60,  // the selected inversion: 60 and 61 are one task
    spinv_61 = 61,
    state_init = 71,  // a caller-held state emptied, saved into, loaded from
    state_save = 72,
    state_load = 73,
    file_save = 74,  // the state file on unit iout
    file_load = 75,
    statistics = 80,
    // x := inv(L)' x and inv(L) x, with the permutation before and after,
    // before only, after only, or neither; x := L x.
    mult_inv_factor_t = 90,
    mult_inv_factor_t_preperm = 91,
    mult_inv_factor_t_postperm = 92,
    mult_inv_factor_t_noperm = 93,
    mult_inv_factor = 95,
    mult_inv_factor_preperm = 96,
    mult_inv_factor_postperm = 97,
    mult_inv_factor_noperm = 98,
    mult_factor = 100,
};

constexpr std::int32_t code_of(kivra_task task) { return static_cast<std::int32_t>(task); }

// The dispatcher's arguments 2 to 29 (IaInt: the width of ia).
template <class IaInt>
struct kivrapak_args {
    const std::int32_t* n = nullptr;                              // 2 number of equations
    std::optional<std::span<const IaInt>> ia;                     // 3 row starts, n + 1
    std::optional<std::span<const std::int32_t>> ja;              // 4 column numbers
    std::optional<std::span<double>> a;                           // 5 values (the inverse's out for 60/61)
    std::optional<std::span<std::int32_t>> perm;                  // 6 in/out
    std::optional<std::span<std::int32_t>> iperm;                 // 7 out
    std::optional<std::span<const double>> b;                     // 8 right-hand side
    std::optional<std::span<double>> x;                           // 9 solution or product (may be b)
    const std::int32_t* trans = nullptr;                          // 10 layout of X (non-zero: nrhs x n)
    const std::int32_t* nrhs = nullptr;                           // 11
    std::optional<dense::matrix_ref<const double>> B;             // 12 right-hand sides
    std::optional<dense::matrix_ref<double>> X;                   // 13 solutions
    std::optional<std::span<const logical4>> cin;                 // 14 constraint marks to set
    std::optional<std::span<logical4>> cout;                      // 15 constraint marks to return
    std::array<std::int32_t, parameter_count>* ipars4 = nullptr;  // 16
    std::array<double, parameter_count>* rpars = nullptr;         // 17
    const std::int32_t* parcode = nullptr;                        // 18 parameter code
    std::int32_t* ival = nullptr;                                 // 19
    double* rval = nullptr;                                       // 20
    std::array<std::int64_t, parameter_count>* ipars8 = nullptr;  // 21
    std::array<double, parameter_count>* dpars = nullptr;         // 22
    std::int64_t* ival8 = nullptr;                                // 23
    double* dval = nullptr;                                       // 24
    std::int32_t* iout = nullptr;                                 // 25 rank out; unit in (74, 75)
    double* rout = nullptr;                                       // 26 determinant, log-determinant
    kivra_state* state = nullptr;                                 // 27 caller-held state
    const std::int32_t* verbose = nullptr;                        // 28 absent: 0
    std::int32_t* info = nullptr;                                 // 29 absent: no code stored
};

void KIVRAPAK(std::int32_t task, const kivrapak_args<std::int32_t>& args = {});
void KIVRAPAK8(std::int64_t task, const kivrapak_args<std::int64_t>& args = {});
inline void KIVRAPAK(kivra_task task, const kivrapak_args<std::int32_t>& args = {}) {
    KIVRAPAK(code_of(task), args);
}
inline void KIVRAPAK8(kivra_task task, const kivrapak_args<std::int64_t>& args = {}) {
    KIVRAPAK8(code_of(task), args);
}

// Sets the ordering method IPAR(13) through task 2; prints and reports nothing.
void kivra_set_ordering_method(std::int32_t method);

// " KIVRAPAK: " and the text without trailing blanks, as one line.
void kivra_message(std::string_view text);
// The same line when |verbose| >= 2.
void kivra_verbose_message(std::int32_t verbose, std::string_view text);

// Clears the factor at status 20 or more when it has values (IPAR(44) > 0):
// ELNZ zero-filled, status 20; ordering, structure, constraint marks,
// IPAR(2) and the rank are kept. Nothing changes otherwise.
void kivra_clear();

}  // namespace tallix::kivrapak

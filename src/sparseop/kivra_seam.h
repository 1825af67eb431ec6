// The supernodal solver as the factorisation interface drives it: the calls
// of its task dispatcher KIVRAPAK / KIVRAPAK8 (one state for the process,
// tasks by number, optional arguments by position) and the few routines the
// interface calls beside it. Everything the interface asks of the solver
// passes through these declarations; kivra_seam.cpp binds them to the solver.
//
// Argument positions of the dispatcher used by the interface: 1 the task;
// 2-5 the matrix (n, ia, ja, a; each array only when allocated); 6 perm, 7
// iperm; 8 the right-hand side and 9 the result (one array); 18 a parameter
// code, 19 an int32 value, 20 a real value, 23 an int64 value; 25 a unit; 26
// a real result; 27 a caller-held state copy; 28 the verbosity; 29 info.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sparse/sparsem.h"

namespace tallix::sparseop::kivra {

// Task codes of the dispatcher that the interface uses.
enum task : std::int32_t {
    task_init = 0,
    task_set_parameter = 2,
    task_get_parameter = 3,
    task_order = 10,
    task_set_order = 11,
    task_get_order = 12,
    task_symbolic = 20,
    task_numeric = 40,
    task_solve = 50,
    task_det = 54,
    task_logdet = 55,
    task_inverse = 61,
    task_state_init = 71,
    task_state_save = 72,
    task_state_load = 73,
    task_file_save = 74,
    task_file_load = 75,
    task_statistics = 80,
    task_mult_inv_factor_t = 90,  // 90-93: the four permutation variants
    task_mult_inv_factor = 95,    // 95-98
    task_mult_factor = 100,
};

// Parameter codes read or set through tasks 2 and 3.
enum parameter : std::int32_t {
    param_postorder = 23,       // integer: postordering of the solver's own orderings
    param_factor_size = 44,     // integer: non-zeros of the factor (set by a completed symbolic step)
    param_rank = 51,            // integer: rank of the factorised matrix
    param_time_order = 52,      // real: wall seconds of the last ordering
    param_factor_entries = 54,  // integer: stored entries of the factor, diagonal included
    param_time_symbolic = 54,   // real: wall seconds of the last symbolic step
    param_time_numeric = 56,    // real: wall seconds of the last numeric step
    param_time_inverse = 60,    // real: wall seconds of the last inversion
};

// True once the interface is bound to the solver.
bool connected();

// A caller-held copy of the solver's whole state (the solver's kivra_state).
struct state_copy;
struct state_copy_deleter {
    void operator()(state_copy* s) const;
};
using state_holder = std::unique_ptr<state_copy, state_copy_deleter>;
state_holder new_state_copy();

// The arguments of one dispatcher call; a null pointer or an empty optional
// is an absent argument.
template <class Ptr>
struct task_args {
    sparsem::basic_ija<Ptr>* matrix = nullptr;     // 2-5
    bool with_values = true;                       // false: the values (5) are left out
    std::span<std::int32_t>* perm = nullptr;       // 6
    std::span<std::int32_t>* iperm = nullptr;      // 7
    std::span<double>* vector = nullptr;           // 8 and 9, in and out
    const std::int32_t* parcode = nullptr;         // 18
    std::int32_t* ival = nullptr;                  // 19
    double* rval = nullptr;                        // 20
    std::int64_t* ival8 = nullptr;                 // 23
    const std::int32_t* unit = nullptr;            // 25
    double* rout = nullptr;                        // 26
    state_copy* state = nullptr;                   // 27
    const std::int32_t* verbose = nullptr;         // 28
    std::int32_t* info = nullptr;                  // 29
};

void KIVRAPAK(std::int32_t task, const task_args<std::int32_t>& args);
void KIVRAPAK8(std::int64_t task, const task_args<std::int64_t>& args);

// The solver's initialisation (task 0 called directly).
void kivra_init();
// The 60-character text of an info code, blank-padded.
std::string kivra_info_message(std::int32_t info);
// inv(L) applied to nrhs right-hand sides (X: nrhs rows by n columns,
// column-major, one right-hand side per row); returns the routine's status.
std::int32_t mult_sx2_matrix(std::int32_t nrhs, std::span<double> X, bool inverse, bool transposed, bool preperm,
                             bool postperm, std::int32_t verbosity);
// The solver's factor as compressed rows of the sizes the caller allocated.
void export_sx2_factor(std::span<std::int32_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                       bool zero_dependence);
void export_sx2_factor8(std::span<std::int64_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                        bool zero_dependence);

}  // namespace tallix::sparseop::kivra

// Binding of the factorisation interface to the supernodal solver: the
// interface's task arguments mapped onto the dispatcher's positional
// arguments, and the few routines called beside the dispatcher forwarded.
#include "sparseop/kivra_seam.h"

#include <optional>

#include "supernodal/driver/dispatcher.h"
#include "supernodal/driver/factor_export.h"
#include "supernodal/driver/info_codes.h"
#include "supernodal/driver/state_copies.h"
#include "supernodal/solve_steps.h"

namespace tallix::sparseop::kivra {

struct state_copy {
    kivrapak::kivra_state kept;
};

namespace {

// A present array as the dispatcher's optional; an empty one is absent.
template <class T, class From>
std::optional<std::span<T>> present_array(From& from) {
    if (from.empty()) return std::nullopt;
    return std::span<T>(from);
}

// Calls the dispatcher of the row-start width with the arguments of `a`.
// The unit goes in through a copy: the dispatcher's argument 25 is also an
// output (the rank of task 56), which the interface never asks for.
template <class Ptr>
void call_dispatcher(std::int64_t task, const task_args<Ptr>& a) {
    kivrapak::kivrapak_args<Ptr> g;
    if (a.matrix != nullptr) {
        g.n = &a.matrix->n;
        g.ia = present_array<const Ptr>(a.matrix->ia);
        g.ja = present_array<const std::int32_t>(a.matrix->ja);
        if (a.with_values) g.a = present_array<double>(a.matrix->a);
    }
    if (a.perm != nullptr) g.perm = *a.perm;
    if (a.iperm != nullptr) g.iperm = *a.iperm;
    if (a.vector != nullptr) {
        g.b = std::span<const double>(*a.vector);
        g.x = *a.vector;
    }
    g.parcode = a.parcode;
    g.ival = a.ival;
    g.rval = a.rval;
    g.ival8 = a.ival8;
    std::int32_t unit = 0;
    if (a.unit != nullptr) {
        unit = *a.unit;
        g.iout = &unit;
    }
    g.rout = a.rout;
    g.state = a.state != nullptr ? &a.state->kept : nullptr;
    g.verbose = a.verbose;
    g.info = a.info;
    if constexpr (sizeof(Ptr) == 8) kivrapak::KIVRAPAK8(task, g);
    else kivrapak::KIVRAPAK(static_cast<std::int32_t>(task), g);
}

}  // namespace

void state_copy_deleter::operator()(state_copy* s) const { delete s; }

state_holder new_state_copy() { return state_holder(new state_copy{}); }

bool connected() { return true; }

void KIVRAPAK(std::int32_t task, const task_args<std::int32_t>& args) { call_dispatcher(task, args); }

void KIVRAPAK8(std::int64_t task, const task_args<std::int64_t>& args) { call_dispatcher(task, args); }

void kivra_init() { kivrapak::kivra_init(); }

std::string kivra_info_message(std::int32_t info) { return kivrapak::kivra_info_message(info); }

std::int32_t mult_sx2_matrix(std::int32_t nrhs, std::span<double> X, bool inverse, bool transposed, bool preperm,
                             bool postperm, std::int32_t verbosity) {
    std::int32_t info = 0;
    kivrapak::mult_sx2_matrix(nrhs, X, info, inverse, transposed, preperm, postperm, verbosity);
    return info;
}

void export_sx2_factor(std::span<std::int32_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                       bool zero_dependence) {
    kivrapak::export_sx2_factor(ia, ja, a, zero_dependence);
}

void export_sx2_factor8(std::span<std::int64_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                        bool zero_dependence) {
    kivrapak::export_sx2_factor8(ia, ja, a, zero_dependence);
}

}  // namespace tallix::sparseop::kivra

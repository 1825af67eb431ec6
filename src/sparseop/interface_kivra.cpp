// The branches of the supernodal engine, shared by the 4-byte and the 8-byte
// interface: one or a few calls of the solver's task dispatcher per internal
// operation, and the common end that stops on a non-zero info or fills RANK.
//
// Verbosity handed to the solver is minus VERBOSE, so that at VERBOSE 1 or
// more a failing task prints its own line and stops the run itself; the
// parameter reads and tasks 0, 2, 11 and 12 take none.
#include <array>
#include <limits>
#include <optional>
#include <type_traits>

#include "platform/units.h"
#include "sparseop/interface_detail.h"
#include "sparseop/morvel_detail.h"
#include "supernodal/driver/factor_export.h"
#include "supernodal/info_codes.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/solve_steps.h"

namespace tallix::sparseop::interface_detail {
namespace {

using kivrapak::kivra_task;
template <class Ptr>
using task_args = kivrapak::kivrapak_args<Ptr>;

template <class Ptr>
void dispatch(kivra_task task, const task_args<Ptr>& a) {
    if constexpr (std::is_same_v<Ptr, std::int32_t>) kivrapak::KIVRAPAK(task, a);
    else kivrapak::KIVRAPAK8(task, a);
}

// The matrix as the dispatcher's arguments 2 to 5: an array only when it is
// allocated, the values only when asked for.
template <class Ptr>
task_args<Ptr> matrix_args(basic_ija<Ptr>& A, bool with_values = true) {
    task_args<Ptr> g;
    g.n = &A.n;
    if (!A.ia.empty()) g.ia = std::span<const Ptr>(A.ia);
    if (!A.ja.empty()) g.ja = std::span<const std::int32_t>(A.ja);
    if (with_values && !A.a.empty()) g.a = std::span<double>(A.a);
    return g;
}

template <class Ptr>
double real_parameter(std::int32_t code) {
    double value = 0.0;
    task_args<Ptr> a;
    a.parcode = &code;
    a.rval = &value;
    dispatch<Ptr>(kivra_task::get_parameter, a);
    return value;
}

template <class Ptr>
std::int32_t int_parameter(std::int32_t code) {
    std::int32_t value = 0;
    task_args<Ptr> a;
    a.parcode = &code;
    a.ival = &value;
    dispatch<Ptr>(kivra_task::get_parameter, a);
    return value;
}

// The task of a product family, by the call's permutation switches.
template <class Ptr>
kivra_task product_task(kivra_task first, const call_context<Ptr>& c) {
    return static_cast<kivra_task>(product_code(kivrapak::code_of(first), c));
}

template <class Ptr>
void export_factor(call_context<Ptr>& c, outcome& o) {
    if (c.t.fact_state < 2) {
        print_entry_line<Ptr>(": no factorization to export");
        o.judged = false;
        return;
    }
    std::int32_t code = kivrapak::ipar::nnz_l;
    std::int64_t entries = 0;
    task_args<Ptr> a;
    a.parcode = &code;
    a.ival8 = &entries;
    a.info = &o.code;
    dispatch<Ptr>(kivra_task::get_parameter, a);
    if (o.code != 0) return;
    if (entries > std::numeric_limits<Ptr>::max()) {
        print_entry_line<Ptr>(": factor too large for sparse_ija");
        o.judged = false;
        return;
    }
    auto& f = *c.args.factija;
    if constexpr (std::is_same_v<Ptr, std::int32_t>) sparsem::reset_ija(f);
    else sparsem::reset_ija8(f);
    const std::int32_t n = std::max(c.matrix.n, 0);
    f.n = c.matrix.n;
    f.nnz = static_cast<Ptr>(entries);
    f.ia.assign(static_cast<std::size_t>(n) + 1, 0);
    f.ja.assign(static_cast<std::size_t>(entries), 0);
    f.a.assign(static_cast<std::size_t>(entries), 0.0);
    if constexpr (std::is_same_v<Ptr, std::int32_t>) kivrapak::export_sx2_factor(f.ia, f.ja, f.a, true);
    else kivrapak::export_sx2_factor8(f.ia, f.ja, f.a, true);
}

template <class Ptr>
void import_order(call_context<Ptr>& c, outcome& o) {
    dispatch<Ptr>(kivra_task::init, {});
    std::int32_t code = kivrapak::ipar::postorder, value = 2;
    task_args<Ptr> set;
    set.parcode = &code;
    set.ival = &value;
    dispatch<Ptr>(kivra_task::set_parameter, set);
    const std::span<std::int32_t> perm = *c.args.PERM;
    std::vector<std::int32_t> inverse(perm.size(), 0);
    kivrapak::invert_permutation(static_cast<std::int32_t>(perm.size()), perm, inverse);
    task_args<Ptr> a = matrix_args(c.matrix, false);
    a.perm = perm;
    a.iperm = std::span<std::int32_t>(inverse);
    a.info = &o.code;
    dispatch<Ptr>(kivra_task::set_order, a);
}

// The print of the matrix factorised (matrix_print.h) as one record of four
// words after the solver's records: a load compares it with the matrix
// given before the solver reads anything.
using print_record = std::array<std::uint64_t, 4>;

print_record record_of(const matrix_print& p) {
    return {static_cast<std::uint64_t>(std::int64_t{p.n}), static_cast<std::uint64_t>(p.entries), p.pattern,
            p.values};
}

// The last record of the file on `unit` when it is a print; the unit is
// rewound before and after.
std::optional<matrix_print> saved_print(int unit) {
    rewind_unit(unit);
    while (skip_record(unit) == iostat_ok) {
    }
    print_record r{};
    std::int64_t length = 0;
    const bool read = at_end_of_file(unit) && backspace_unit(unit) == iostat_ok &&
                      backspace_unit(unit) == iostat_ok &&
                      read_record(unit, {as_writable_bytes_of(r)}, &length) == iostat_ok &&
                      length == static_cast<std::int64_t>(sizeof r);
    rewind_unit(unit);
    if (!read) return std::nullopt;
    return matrix_print{.n = static_cast<std::int32_t>(static_cast<std::int64_t>(r[0])),
                        .entries = static_cast<std::int64_t>(r[1]), .pattern = r[2], .values = r[3]};
}

// Task 74 or 75 on the caller's unit (rewound before and after) or on the
// factor file. A save ends the file with the print of the matrix factorised;
// a load refuses a file whose print is not that of the matrix given, before
// the solver reads it, and stops. A load without the file prints the notice
// and is not judged; the file goes only once it has been read back (it is
// the only copy).
template <class Ptr>
void state_file(call_context<Ptr>& c, outcome& o, const std::int32_t& verbose, kivra_task task) {
    const bool load = task == kivra_task::file_load;
    const bool own_file = c.unit < 1;
    const std::int32_t unit =
        own_file ? open_factor_file(load ? file_status::old : file_status::replace, true) : c.unit;
    if (load && unit == 0) {
        print_entry_line<Ptr>(": no intermediate results");
        o.judged = false;
        return;
    }
    const matrix_print given = load ? print_of(c.matrix) : matrix_print{};
    if (load && saved_print(unit) != given) {
        if (own_file) close_unit(unit);
        stop_entry_line<Ptr>(": factor file was saved for another matrix");
    }
    // The unit goes in through a copy: the dispatcher's argument 25 is also
    // an output (the rank of task 56).
    std::int32_t unit_in = unit;
    task_args<Ptr> a;
    a.verbose = &verbose;
    a.info = &o.code;
    a.iout = &unit_in;
    if (!own_file) rewind_unit(unit);
    dispatch<Ptr>(task, a);
    if (load) {
        if (own_file) close_unit(unit, o.code != 0);
        else rewind_unit(unit);
        c.restored = o.code == 0;
        if (c.restored) c.t.ordered = c.t.factored = given;
        return;
    }
    if (o.code == 0) morvel_detail::write_record_or_stop(unit, {as_bytes_of(record_of(c.t.factored))});
    if (own_file) morvel_detail::close_written_or_stop(unit, factor_file);
    else rewind_saved_unit(unit);
}

}  // namespace

template <class Ptr>
outcome supernodal_branch(internal_op op, call_context<Ptr>& c) {
    using N = names<Ptr>;
    outcome o;
    const std::int32_t verbose = -c.verbose;
    task_args<Ptr> step = matrix_args(c.matrix);  // a task on the matrix with verbosity and info
    step.verbose = &verbose;
    step.info = &o.code;
    task_args<Ptr> on_vector = step;  // the vector is the right-hand side and the result
    on_vector.b = std::span<const double>(c.solve_vector);
    on_vector.x = std::span<double>(c.solve_vector);
    tracker& t = c.t;

    switch (op) {
        case internal_op::ordering: {
            dispatch<Ptr>(kivra_task::order, step);
            const double seconds = real_parameter<Ptr>(kivrapak::rpar::order_wall);
            if (c.verbose >= 3) print(N::size_line, c.matrix.n, "  #nonzeroes=", c.matrix.nnz);
            if (c.verbose >= 2) print("ordering time =", seconds);
            break;
        }
        case internal_op::symbolic_fact: {
            dispatch<Ptr>(kivra_task::symbolic, step);
            const double seconds = real_parameter<Ptr>(kivrapak::rpar::symfac_wall);
            if (c.verbose >= 2) print("symbolic factorization time=", seconds);
            break;
        }
        case internal_op::numeric_fact: {
            dispatch<Ptr>(kivra_task::numeric, step);
            const double seconds = real_parameter<Ptr>(kivrapak::rpar::numfac_wall);
            if (c.verbose >= 2) print("numerical factorization time=", seconds);
            break;
        }
        case internal_op::solve: dispatch<Ptr>(kivra_task::solve, on_vector); break;
        case internal_op::m_inv_fact_t:
            dispatch<Ptr>(product_task(kivra_task::mult_inv_factor_t, c), on_vector);
            break;
        case internal_op::m_inv_fact_n:
            dispatch<Ptr>(product_task(kivra_task::mult_inv_factor, c), on_vector);
            break;
        case internal_op::m_fact: dispatch<Ptr>(kivra_task::mult_factor, on_vector); break;
        case internal_op::x_inv_fact_n:
            if (c.verbose >= 2) print(N::opcode, product_code(115, c));
            kivrapak::mult_sx2_matrix(c.nrhs, c.solve_block, o.code, true, false, c.preperm, c.postperm, 0);
            break;
        case internal_op::det:
        case internal_op::ldet: {
            task_args<Ptr> a = step;
            a.rout = c.args.DET;
            dispatch<Ptr>(op == internal_op::det ? kivra_task::determinant : kivra_task::log_determinant, a);
            break;
        }
        case internal_op::inverse: {
            dispatch<Ptr>(kivra_task::spinv_61, step);
            const double seconds = real_parameter<Ptr>(kivrapak::rpar::spinv_wall);
            if (c.verbose >= 2) print("inversion time=", seconds);
            break;
        }
        case internal_op::statistics: {
            task_args<Ptr> a = matrix_args(c.matrix, false);
            a.verbose = &verbose;
            a.info = &o.code;
            dispatch<Ptr>(kivra_task::statistics, a);
            break;
        }
        case internal_op::export_perm: {
            task_args<Ptr> a;
            a.perm = *c.args.PERM;
            a.info = &o.code;
            dispatch<Ptr>(kivra_task::get_order, a);
            break;
        }
        case internal_op::import_perm: import_order(c, o); break;
        case internal_op::export_fact: export_factor(c, o); break;
        case internal_op::savem: {
            task_args<Ptr> a;
            a.state = &t.saved_kivra_state;
            a.verbose = &verbose;
            a.info = &o.code;
            dispatch<Ptr>(kivra_task::state_save, a);
            t.kivra_copy_held = o.code == 0;
            t.kivra_copy_print = t.factored;
            break;
        }
        case internal_op::loadm: {
            if (!t.kivra_copy_held) {
                print_entry_line<Ptr>(": no intermediate results");
                o.judged = false;
                break;
            }
            task_args<Ptr> a;
            a.state = &t.saved_kivra_state;
            a.verbose = &verbose;
            a.info = &o.code;
            dispatch<Ptr>(kivra_task::state_load, a);
            a.info = nullptr;
            dispatch<Ptr>(kivra_task::state_init, a);
            t.kivra_copy_held = false;
            c.restored = o.code == 0;
            t.ordered = t.factored = t.kivra_copy_print;
            break;
        }
        case internal_op::savef: state_file(c, o, verbose, kivra_task::file_save); break;
        case internal_op::loadf: state_file(c, o, verbose, kivra_task::file_load); break;
        case internal_op::dump:
            dump_matrix(c);
            // The 8-byte interface ends a dump as a success (RANK is filled);
            // the 4-byte one does not evaluate it.
            o.judged = std::is_same_v<Ptr, std::int64_t>;
            break;
    }
    switch (op) {
        case internal_op::ordering:
        case internal_op::symbolic_fact:
        case internal_op::numeric_fact:
        case internal_op::inverse:
        case internal_op::import_perm:
        case internal_op::loadm:
        case internal_op::loadf: claim_solver(t); break;
        default: break;
    }
    return o;
}

template <class Ptr>
void supernodal_common_end(const outcome& o, call_context<Ptr>& c) {
    using N = names<Ptr>;
    if (o.code == 0) {
        if (c.args.RANK == nullptr) return;
        const std::int32_t rank = int_parameter<Ptr>(kivrapak::ipar::rank);
        if (c.t.last_rank != rank) c.t.last_rank = rank;
        *c.args.RANK = rank;
        return;
    }
    if (o.code == 90) {
        print(std::string(N::kivra) + ": Too many non-zero elements in the Cholesky factor.");
        print("The index for work vector exceeds the limit of 2**31.");
        print("Non-zeros in the factor:      ", int_parameter<Ptr>(kivrapak::ipar::nlnz));
        stop();
    }
    print(std::string(N::kivra) + ": An error occurred.");
    print(kivrapak::kivra_info_message(o.code));
    stop();
}

template outcome supernodal_branch(internal_op op, call_context<std::int32_t>& c);
template outcome supernodal_branch(internal_op op, call_context<std::int64_t>& c);
template void supernodal_common_end(const outcome& o, call_context<std::int32_t>& c);
template void supernodal_common_end(const outcome& o, call_context<std::int64_t>& c);

}  // namespace tallix::sparseop::interface_detail

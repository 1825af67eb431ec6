// The worker of the 4-byte interface: the factorisation road (ensure), the
// branches of the compact engine, and the common end that grows the work
// vector and runs a branch again, stops on a failure, or fills RANK.
#include <algorithm>
#include <cstring>

#include "platform/units.h"
#include "sparseop/interface_detail.h"
#include "sparseop/morvel_detail.h"
#include "utilities/sortmat.h"

namespace tallix::sparseop::interface_detail {
namespace {

// The compact engine's judgement of a branch: true when the branch must run
// again after the work vector has grown. Growth is taken only on the work
// code of the task just run; that task's position code is the overflow.
bool compact_common_end(const outcome& o, call4& c) {
    // Returns false when the branch is finished and true when it must run again. A code of zero
    // copies into RANK the rank that run_driver left in last_rank. Every other code either grows
    // the work vector or ends in stop().
    morvel90_state& s = state4();
    if (o.code == 0) {
        if (c.args.RANK != nullptr) *c.args.RANK = s.t.last_rank;
        return false;
    }
    // The position-code overflow of the task just run, for example 401 after task 40. It cannot be
    // cured by a larger work vector, so it stops.
    if (o.code == o.task * 10 + 1) {
        print("MORVEL90 (morvel): Too many non-zero elements in the Cholesky factor.");
        print("The index for work vector exceeds the limit of 2**30 (not 2**31).");
        print("Non-zeros in the factor:      ", morvel_state().count(morvel_package_state::maxu));
        print("Please use simpler models, or try \"OPTION use_kivra\".");
        stop();
    }
    // The work code of the task just run, for example 4001 after task 40. Growth happens only when
    // the size asked for exceeds the current work size. A work code that asks for no more falls
    // through to the unknown-error stop below.
    if (o.code == o.task * 100 + 1 && o.size_needed > s.work_size) {
        if (o.size_needed > c.maxmem) {
            print("MORVEL90: memory needed:", o.size_needed);
            print("         maxmimum memory allowed:", c.maxmem);
            stop();
        }
        if (c.verbose >= 1) print("memory increased from:", s.work_size, " to:", o.size_needed);
        // The old contents are copied to the start of the larger vector, so results the driver
        // already keeps there (the ordering, the symbolic structure) carry over to the rerun. The
        // rerun takes the new vector because standard_driver_args rebuilds its span from s.work.
        word_buffer grown(o.size_needed);
        const std::span<std::uint64_t> from = s.work.span(), to = grown.span();
        std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
        s.work = std::move(grown);
        s.work_size = o.size_needed;
        return true;
    }
    if (o.code == -3) {
        print("MORVEL90 (morvel): INPUT ERROR: illegal format of input matrix (ia, ja, a).");
        stop();
    }
    // Any code not handled above ends the run, including a work code that asks for no more than
    // the current size.
    print("morvel: unknown error flag: ", o.code);
    stop();
}

void print_time(std::string_view label) { print(label, utilities::cpu_seconds()); }

}  // namespace

// The defaults for a driver call: output to the standard output unit, unit 99 for the ordering,
// and the whole current work vector. Branches override ioor, v and aux as their task needs.
morvel_args standard_driver_args(call4& c, std::int32_t task) {
    morvel90_state& s = state4();
    morvel_args a;
    a.task = task;
    a.A = &c.matrix;
    a.iout = stdout_unit;
    a.ioor = 99;
    a.nwork = s.work_size;
    a.work = s.work.span();
    return a;
}

// The task is kept with the result so compact_common_end can derive its overflow codes from it.
// The rank goes straight into the tracker's last_rank.
outcome run_driver(const morvel_args& args) {
    outcome o;
    o.task = args.task;
    morvel_driver(args, o.code, o.size_needed, state4().t.last_rank);
    return o;
}

outcome compact_branch(internal_op op, call4& c) {
    morvel90_state& s = state4();
    // A negative order becomes 0, so export_perm copies nothing.
    const std::int32_t n = std::max(c.matrix.n, 0);
    switch (op) {
        case internal_op::ordering: {
            int status = 0;
            // The ordering task writes to morvel90.ord through its ordering unit. A failed open
            // stops, and so does a failed final write on close.
            const int unit =
                open_new_unit({.file = "morvel90.ord", .status = file_status::replace}, &status);
            if (unit == 0) {
                print("MORVEL90: cannot open morvel90.ord");
                stop();
            }
            morvel_args a = standard_driver_args(c, 10);
            a.ioor = unit;
            const outcome o = run_driver(a);
            morvel_detail::close_written_or_stop(unit, "morvel90.ord");
            if (c.verbose >= 3) print("MORVEL90: size=", c.matrix.n, "  #nonzeroes=", c.matrix.nnz);
            if (c.verbose >= 2) print_time("ordering time =");
            return o;
        }
        case internal_op::symbolic_fact: {
            const outcome o = run_driver(standard_driver_args(c, 20));
            if (c.verbose >= 2) print_time("symbolic factorization time=");
            return o;
        }
        case internal_op::numeric_fact: {
            const outcome o = run_driver(standard_driver_args(c, 40));
            if (c.verbose >= 2) print_time("numerical factorization time=");
            return o;
        }
        case internal_op::solve:
        case internal_op::m_inv_fact_t:
        case internal_op::m_inv_fact_n:
        case internal_op::m_fact: {
            // Fixed codes for solve (50) and the factor product (100). The two inverse-factor
            // products take product_code of base 90 or 95 with this call.
            const std::int32_t task = op == internal_op::solve          ? 50
                                      : op == internal_op::m_fact       ? 100
                                      : op == internal_op::m_inv_fact_t ? product_code(90, c)
                                                                        : product_code(95, c);
            morvel_args a = standard_driver_args(c, task);
            a.v = c.solve_vector;
            return run_driver(a);
        }
        case internal_op::x_inv_fact_n: {
            const std::int32_t task = product_code(115, c);
            if (c.verbose >= 2) print("MORVEL90_KIVRA: morvel opcode=", task);
            // Only the first two counts are given: nrhs and the starting index. The other nine
            // start at zero.
            std::int32_t counts[11] = {c.nrhs, c.istart};
            morvel_args a = standard_driver_args(c, task);
            a.v = c.solve_block;
            a.aux = counts;
            return run_driver(a);
        }
        case internal_op::det:
        case internal_op::ldet: {
            // The driver writes its single result into this one-element span. DET is set only when
            // the task succeeded.
            double value = 0.0;
            morvel_args a = standard_driver_args(c, op == internal_op::det ? 54 : 55);
            a.v = std::span<double>(&value, 1);
            const outcome o = run_driver(a);
            if (o.code == 0) *c.args.DET = value;
            return o;
        }
        case internal_op::inverse: {
            const outcome o = run_driver(standard_driver_args(c, 61));
            if (c.verbose >= 2) print_time("inversion time=");
            return o;
        }
        case internal_op::statistics:
            return run_driver(standard_driver_args(c, 80));
        case internal_op::export_perm: {
            // A permutation exists only after the ordering step (fact_state 1 or more) and while
            // the work vector exists. It is read as the leading 32-bit words of the work vector,
            // min(PERM size, n) of them at 4 bytes each.
            if (c.t.fact_state < 1 || !s.work.exists()) {
                print("MORVEL90: no ordering available");
                return {};
            }
            const std::span<std::int32_t> perm = *c.args.PERM;
            const std::size_t count = std::min<std::size_t>(perm.size(), n);
            std::memcpy(perm.data(), s.work.span().data(), 4 * count);
            return {};
        }
        case internal_op::import_perm:
            return {};
        case internal_op::export_fact:
            return compact_export(c);
        case internal_op::savem:
            return compact_save_memory(c);
        case internal_op::loadm:
            return compact_restore_memory(c);
        case internal_op::savef:
            return compact_save_file(c);
        case internal_op::loadf:
            return compact_restore_file(c);
        case internal_op::dump:
            dump_matrix(c);
            // dump is not judged, so MORVEL90 returns without a common end.
            return {.judged = false};
    }
    return {.judged = false};
}

// The engine flag is read again on each pass. Unjudged outcomes return at once. The supernodal end
// is final. The compact end loops only after the work vector has grown, so the same op runs again
// with the larger vector.
void MORVEL90(internal_op op, call4& c) {
    for (;;) {
        const bool kivra = state4().use_kivra;
        const outcome o = kivra ? supernodal_branch(op, c) : compact_branch(op, c);
        if (!o.judged) return;
        if (kivra) return supernodal_common_end(o, c);
        if (!compact_common_end(o, c)) return;
    }
}

// fact_state 2 means factored and is left alone. 1 means ordered and symbolically factored. 0
// means nothing is done. -1 asks for a fresh work vector of the same size first. For example, with
// state 1 and only the values changed, just the numeric step runs.
void morvel90_ensure_factor(call4& c) {
    morvel90_state& s = state4();
    tracker& t = s.t;
    if (t.fact_state >= 2) return;
    const matrix_print print = print_of(c.matrix);
    // Only the pattern is compared: new values on the same pattern keep the ordering and symbolic
    // step.
    if (t.fact_state == 1 && !print.same_pattern(t.ordered)) t.fact_state = 0;
    if (t.fact_state == -1) {
        s.work.release();
        s.work = word_buffer(s.work_size);
        t.fact_state = 0;
    }
    if (t.fact_state == 0) {
        MORVEL90(internal_op::ordering, c);
        t.ordered = print;
        MORVEL90(internal_op::symbolic_fact, c);
        t.fact_state = 1;
    }
    // Reached from state 0 or 1. The print of the matrix just factored is kept in factored.
    MORVEL90(internal_op::numeric_fact, c);
    t.factored = print;
    t.fact_state = 2;
}

}  // namespace tallix::sparseop::interface_detail

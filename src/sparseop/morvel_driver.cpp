// The compact package's driver: package state, per-call bookkeeping (error
// code, processor time, input size), positions of the permanent segments and
// their checks, the work check, and the dispatch of the tasks.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/freefmt.h"
#include "supernodal/input_check.h"
#include "sparseop/morvel_detail.h"
#include "utilities/sortmat.h"

namespace tallix::sparseop {
namespace {

// Package state shared by every driver call and its tasks; reset_morvel_package_state restores the
// defaults and morvel_state gives read-only access.
morvel_package_state g_package;

}  // namespace

std::int32_t morvel_package_state::count(word w) const {
    // A count lives in the low 32 bits of its word and is read back as signed, so a stored -1
    // (0xffffffff) returns as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(words[w] & 0xffffffffu));
}

void morvel_package_state::set_count(word w, std::int32_t value) {
    // Only the low half is replaced and the upper 32 bits stay. Casting to uint32 first stops a
    // negative count from sign-extending into the upper half.
    words[w] = (words[w] & ~std::uint64_t{0xffffffffu}) | static_cast<std::uint32_t>(value);
}

// A real fills the whole word, so set_real over a count word overwrites that count.
double morvel_package_state::real(word w) const { return std::bit_cast<double>(words[w]); }

void morvel_package_state::set_real(word w, double value) { words[w] = std::bit_cast<std::uint64_t>(value); }

const morvel_package_state& morvel_state() { return g_package; }

void reset_morvel_package_state() { g_package = morvel_package_state{}; }

namespace morvel_detail {

// need becomes the high-water mark max_needed only when need plus extra fits within word_limit, so
// a request too large to address is never recorded. The room checks run in both cases.
bool task_context::work_check(std::int64_t need, std::int64_t extra) {
    if (need + extra <= word_limit)
        state.set_count(morvel_package_state::max_needed,
                        std::max<std::int32_t>(state.count(morvel_package_state::max_needed),
                                               static_cast<std::int32_t>(need)));
    return room_check(need, extra);
}

// Two codes tell the causes apart: task*10+1 when the total exceeds word_limit (task 40 gives
// 401), and task*100+1 when nwork is too small (task 40 gives 4001). nneed is set once the first
// check passes, so the caller learns the size even when nwork falls short.
bool task_context::room_check(std::int64_t need, std::int64_t extra) {
    const std::int32_t task = args.task;
    if (need + extra > word_limit) {
        ierr = task * 10 + 1;
        return false;
    }
    nneed = static_cast<std::int32_t>(need);
    if (args.nwork < need + extra) {
        ierr = task * 100 + 1;
        return false;
    }
    return true;
}

// marks is n words of scratch for the fault search, and with_values extends the search to the
// values. A fault is reported through refuse_input.
bool task_context::structure_ok(bool with_values) {
    const sparse_ija& A = *args.A;
    std::vector<std::int32_t> marks(static_cast<std::size_t>(n));
    const kivrapak::csr_fault fault =
        kivrapak::find_csr_fault(n, A.ia, A.ja, A.a, {.marks = marks, .values = with_values});
    if (!fault) return true;
    refuse_input(fault);
    return false;
}

void task_context::refuse_input(const kivrapak::csr_fault& fault) {
    write_free(args.iout, kivrapak::csr_fault_message(fault));
    ierr = -3;
}

// Positions are derived from n and the stored maxju and maxu counts, so every task that calls this
// sees the same layout while those counts are unchanged.
segments task_context::factor_layout() const {
    return layout(n, state.count(morvel_package_state::maxju), state.count(morvel_package_state::maxu));
}

task_end task_positions(task_context& c) {
    const segments s = c.factor_layout();
    // The four package counts come first, then seven segment positions, each narrowed to 32 bits.
    const std::int32_t values[11] = {c.state.count(morvel_package_state::maxju),
                                     c.state.count(morvel_package_state::maxu),
                                     c.state.count(morvel_package_state::max_needed),
                                     c.state.count(morvel_package_state::nze_input),
                                     static_cast<std::int32_t>(s.perm),
                                     static_cast<std::int32_t>(s.iperm),
                                     static_cast<std::int32_t>(s.u_start),
                                     static_cast<std::int32_t>(s.ju_start),
                                     static_cast<std::int32_t>(s.ju),
                                     static_cast<std::int32_t>(s.diag),
                                     static_cast<std::int32_t>(s.u)};
    // An aux shorter than eleven receives only the leading values.
    std::copy_n(values, std::min<std::size_t>(11, c.args.aux.size()), c.args.aux.begin());
    return task_end::counted;
}

}  // namespace morvel_detail

// Rows are 1-based: row i spans ia[i-1] to ia[i]-1 and entry p's column is ja[p-1]. A row with
// columns {2, 5} as row 2 adds 1. Empty rows only trigger a warning.
std::int32_t morvel_count_offdiagonal(const sparse_ija& A, std::int32_t unit) {
    std::int32_t count = 0, empty = 0;
    for (std::int32_t i = 1; i <= A.n; ++i) {
        if (A.ia[i - 1] == A.ia[i]) ++empty;
        for (std::int32_t p = A.ia[i - 1]; p < A.ia[i]; ++p)
            if (A.ja[p - 1] != i) ++count;
    }
    if (empty > 0) write_free(unit, "WARNING! ", empty, " empty rows");
    return count;
}

void morvel_driver(const morvel_args& args, std::int32_t& ierr, std::int32_t& nneed, std::int32_t& rank) {
    // 1. Error code and processor time of the call.
    ierr = 0;
    const float started = utilities::cpu_seconds();
    // 3. Size of the input matrix; a negative order is refused before
    // anything is sized from it.
    const sparse_ija& A = *args.A;
    const std::int32_t n = std::max<std::int32_t>(A.n, 0);
    // ia[n] - 1 is the entry count of a 1-based pattern; an ia too short to hold n+1 starts gives
    // 0 instead of a read past its end.
    const std::int64_t nze = A.ia.size() > static_cast<std::size_t>(n) ? A.ia[n] - 1 : 0;
    std::span<std::uint64_t> storage = args.work;
    // The context is built before the negative-order test so that refuse_input can set ierr
    // through it.
    morvel_detail::task_context c{args, g_package, ierr, nneed, rank, morvel_detail::work_words(storage), n, nze};
    if (A.n < 0) return c.refuse_input({.kind = kivrapak::csr_fault_kind::negative_order, .found = A.n});
    g_package.set_count(morvel_package_state::nze_input, static_cast<std::int32_t>(nze));
    const std::int32_t task = args.task;

    // 4. Positions of the permanent segments. In 64-bit arithmetic they never
    // decrease; the checks catch a layout that 32-bit word positions cannot
    // address.
    if (task != 10 && task != 70 && task != 20) {
        const morvel_detail::segments s = c.factor_layout();
        // This failure uses the same code as room_check's addressing failure, task*10+1.
        if (s.end - 1 > morvel_detail::word_limit) {
            ierr = task * 10 + 1;
            return;
        }
    }

    // 5. Dispatch.
    morvel_detail::task_end end = morvel_detail::task_end::counted;
    switch (task) {
        case 10: end = morvel_detail::task_order(c); break;
        case 70: end = morvel_detail::task_read_order(c); break;
        case 20: end = morvel_detail::task_symbolic(c); break;
        case 40: end = morvel_detail::task_numeric(c); break;
        case 50: end = morvel_detail::task_solve(c); break;
        case 51: end = morvel_detail::task_tree(c); break;
        case 52: end = morvel_detail::task_sparse_solve(c); break;
        case 54:
        case 55: end = morvel_detail::task_determinant(c); break;
        case 56: end = morvel_detail::task_check_solution(c); break;
        case 60: end = morvel_detail::task_inverse_kept(c); break;
        case 61: end = morvel_detail::task_inverse_in_place(c); break;
        case 72: end = morvel_detail::task_save_memory(c); break;
        case 73: end = morvel_detail::task_restore_memory(c); break;
        case 74: end = morvel_detail::task_write_unit(c); break;
        case 75: end = morvel_detail::task_read_unit(c); break;
        case 80: end = morvel_detail::task_statistics(c); break;
        case 81: end = morvel_detail::task_positions(c); break;
        case 90: case 91: case 92: case 93:
        case 95: case 96: case 97: case 98:
        case 100: end = morvel_detail::task_product(c); break;
        case 115: case 116: case 117: case 118: end = morvel_detail::task_block_product(c); break;
        // An unknown task prints a message and sets -99, but end stays counted, so its time is
        // still added.
        default:
            write_free(args.iout, "option no. ", task, " not implemented");
            ierr = -99;
    }

    // 6. Processor time of the package.
    if (end == morvel_detail::task_end::counted)
        g_package.add_real(morvel_package_state::time_total,
                           static_cast<double>(utilities::cpu_seconds() - started));
}

}  // namespace tallix::sparseop

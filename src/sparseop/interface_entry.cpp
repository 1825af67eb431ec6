// The entries MORVEL90R4 and MORVEL90R4_IA8: the order check, the defaults,
// the thread count of the supernodal engine, the selection of the operation
// by its first three letters, the vector and block patterns and the reset.
#include <omp.h>

#include <algorithm>

#include "platform/format.h"
#include "platform/text.h"
#include "sparseop/interface_detail.h"

namespace tallix::sparseop {
namespace interface_detail {
namespace {

// The thread count of one call: the default is the team size that a
// parallel region would get now; for the supernodal engine the count is set
// to kivra_threads and put back when the call ends. A call made from inside
// a parallel region (the concurrent products of a finished factor) touches
// neither.
class thread_scope {
public:
    // kivra_threads is read before anything else. Inside a parallel region the scope stays
    // inactive, so neither the thread count nor its restore is touched.
    thread_scope(bool kivra, std::int32_t verbose) {
        const std::int32_t kivra_threads = state4().kivra_threads;
        if (omp_in_parallel()) return;
        active_ = true;
        // The destructor restores only when a positive kivra_threads was configured. Otherwise the
        // count is never changed and nothing needs putting back.
        restore_ = kivra_threads > 0;
        // Recorded even when kivra is false, because it is both the value printed and the value
        // the destructor puts back.
        default_threads_ = omp_get_max_threads();
        if (!kivra) return;
        if (kivra_threads > 0) omp_set_num_threads(kivra_threads);
        if (verbose > 0) {
            // A kivra_threads below 1 keeps the team size in force and reports it as the default.
            if (kivra_threads < 1)
                print_formatted("(A,I3,A)", {" MORVEL90: number of threads for KIVRA =", default_threads_,
                                             " by default."});
            else
                print_formatted("(A,I3,A,I3)", {" MORVEL90: number of threads for KIVRA =", kivra_threads,
                                                "; default =", default_threads_});
        }
    }
    // Runs when run_entry returns, after the operation, so the whole operation ran with
    // kivra_threads.
    ~thread_scope() {
        if (active_ && restore_) omp_set_num_threads(default_threads_);
    }
    thread_scope(const thread_scope&) = delete;
    thread_scope& operator=(const thread_scope&) = delete;

private:
    bool active_ = false;
    bool restore_ = false;
    std::int32_t default_threads_ = 1;
};

// Solves or multiplies one vector through c.solve_vector. The right-hand side is copied in and
// padded with zeros to the order n, the factor is ensured, and the worker overwrites the vector in
// place before the result is copied out. The double pair RS8/SOL8 wins when both are given; the
// single-precision pair is used only otherwise.
template <class Ptr>
void vector_pattern(call_context<Ptr>& c, internal_op op) {
    const auto& a = c.args;
    // A negative order counts as zero and gives an empty vector.
    const std::size_t n = static_cast<std::size_t>(std::max(c.matrix.n, 0));
    c.solve_vector.assign(n, 0.0);
    if (a.RS8 && a.SOL8) {
        // A right-hand side shorter than n is refused before the factorisation is touched; a
        // longer one has its extra entries ignored.
        if (a.RS8->size() < n) stop_entry_line<Ptr>(": RS or RS8 shorter than the order of MATRIX");
        std::copy_n(a.RS8->begin(), n, c.solve_vector.begin());
        ensure_factor(c);
        run_worker(op, c);
        // A SOL8 shorter than n receives only its leading entries: for n=5 and a SOL8 of 3,
        // entries 0 to 2 are copied.
        std::copy_n(c.solve_vector.begin(), std::min(n, a.SOL8->size()), a.SOL8->begin());
    } else if (a.RS && a.SOL) {
        if (a.RS->size() < n) stop_entry_line<Ptr>(": RS or RS8 shorter than the order of MATRIX");
        std::copy_n(a.RS->begin(), n, c.solve_vector.begin());
        ensure_factor(c);
        run_worker(op, c);
        const std::size_t m = std::min(n, a.SOL->size());
        // The result is computed in double and narrowed to float on the way out.
        for (std::size_t i = 0; i < m; ++i) (*a.SOL)[i] = static_cast<float>(c.solve_vector[i]);
    } else {
        stop_entry_line<Ptr>(": optional parameter SOL or RS missing");
    }
    // The vector is released so that it holds no memory between calls.
    c.solve_vector = {};
}

// Runs a block of nrhs right-hand sides in one worker call. MRS8 holds one right-hand side per row
// and one matrix row per column. Inside solve_block the nrhs values of each matrix row lie
// together, at j*m + r: for n=3 and m=2, in(1,2) lands at index 5.
template <class Ptr>
void block_pattern(call_context<Ptr>& c) {
    const auto& a = c.args;
    if (!a.nrhs) stop_entry_line<Ptr>(": nrhs missing");
    // A negative order or nrhs counts as zero, and the product m*n is formed in 64 bits before it
    // sizes the block.
    const std::int64_t n = std::max(c.matrix.n, 0), m = std::max(*a.nrhs, 0);
    c.nrhs = static_cast<std::int32_t>(m);
    c.solve_block.assign(static_cast<std::size_t>(m * n), 0.0);
    if (!a.MRS8 || !a.MSOL8) stop_entry_line<Ptr>(": optional parameter MSOL8 or MRS8 missing");
    const dense::matrix_ref<const double>& in = *a.MRS8;
    // A larger input is read only in its leading m by n corner.
    if (in.rows() < m || in.cols() < n) stop_entry_line<Ptr>(": MRS8 smaller than nrhs by the order of MATRIX");
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t r = 0; r < m; ++r) c.solve_block[j * m + r] = in(r, j);
    ensure_factor(c);
    run_worker(internal_op::x_inv_fact_n, c);
    const dense::matrix_ref<double>& out = *a.MSOL8;
    // The output is filled only where both it and the block reach.
    const std::int64_t rows = std::min(out.rows(), m), cols = std::min(out.cols(), n);
    for (std::int64_t j = 0; j < cols; ++j)
        for (std::int64_t r = 0; r < rows; ++r) out(r, j) = c.solve_block[j * m + r];
    c.solve_block = {};
}

// Reset of the 4-byte interface. With the supernodal engine the solver is reinitialised and
// claimed for this tracker. With the compact engine the work area is released only when a
// factorisation state of 0 or more is recorded. Either way the state drops to -1, below every
// state the other functions set, and the work size returns to 100.
void reset(call4&) {
    morvel90_state& s = state4();
    if (s.use_kivra) {
        kivrapak::kivra_init();
        claim_solver(s.t);
    } else if (s.t.fact_state >= 0 && s.work.exists()) {
        s.work.release();
    }
    s.t.fact_state = -1;
    s.work_size = 100;
}

// The 8-byte interface runs only on the supernodal engine, so its reset always reinitialises and
// claims the solver and has no work area to release.
void reset(call8& c) {
    kivrapak::kivra_init();
    claim_solver(c.t);
    c.t.fact_state = -1;
}

// A restore that brought a factorisation back makes it the current one (a
// save always holds a complete one: it completes the factorisation first);
// one that brought nothing leaves the state as it was.
template <class Ptr>
void after_restore(call_context<Ptr>& c) {
    if (c.restored) c.t.fact_state = 2;
}

// Picks the operation from the leading letters of op. Branches that need a factor call
// ensure_factor first, while sta, per, inp, exp, lme, lfi and dum run on whatever state is
// present. Unknown letters only print a line.
template <class Ptr>
void select_operation(std::string_view op, call_context<Ptr>& c) {
    using N = names<Ptr>;
    tracker& t = c.t;
    const auto& a = c.args;
    auto is = [&](std::string_view letters) { return starts_with_padded(op, letters); };
    if (is("fac")) {
        // A state of 2 drops to 1, so ensure_factor does not hand back the complete factorisation
        // unchanged; a lower state stays as it is.
        t.fact_state = std::min(t.fact_state, 1);
        ensure_factor(c);
    } else if (is("sol")) {
        vector_pattern(c, internal_op::solve);
    } else if (is("m_i") || is("mti")) {
        vector_pattern(c, internal_op::m_inv_fact_t);
    } else if (is("mni")) {
        vector_pattern(c, internal_op::m_inv_fact_n);
    } else if (is("xni")) {
        block_pattern(c);
    } else if (is("m_f")) {
        vector_pattern(c, internal_op::m_fact);
    } else if (is("inv")) {
        ensure_factor(c);
        run_worker(internal_op::inverse, c);
        // After the inverse the tracker records state 1, so a complete factor is no longer
        // assumed; matrix.inverse is set to -1.
        t.fact_state = 1;
        c.matrix.inverse = -1;
    } else if (is("res")) {
        reset(c);
    } else if (is("det") || is("lde")) {
        // A missing DET prints a line and returns before any factorisation.
        if (a.DET == nullptr) return print_entry_line<Ptr>(": optional parameter DET missing");
        ensure_factor(c);
        run_worker(is("det") ? internal_op::det : internal_op::ldet, c);
    } else if (is("sta")) {
        run_worker(internal_op::statistics, c);
    } else if (is("per") || is("inp")) {
        // per reads the solver's ordering into PERM, and inp imports PERM as the ordering; both
        // need PERM.
        if (!a.PERM) return print_entry_line<Ptr>(": optional parameter PERM missing");
        run_worker(is("per") ? internal_op::export_perm : internal_op::import_perm, c);
    } else if (is("exp")) {
        if (a.factija == nullptr) return print(N::factija_missing);
        run_worker(internal_op::export_fact, c);
    } else if (is("sme")) {
        ensure_factor(c);
        run_worker(internal_op::savem, c);
    } else if (is("lme")) {
        run_worker(internal_op::loadm, c);
        after_restore(c);
    } else if (is("sfi")) {
        ensure_factor(c);
        run_worker(internal_op::savef, c);
    } else if (is("lfi")) {
        run_worker(internal_op::loadf, c);
        after_restore(c);
    } else if (is("dum")) {
        run_worker(internal_op::dump, c);
    } else {
        print("MORVEL90 operation ", op, " unknown");
    }
}

// Shared body of the entries: Ptr selects the index width, t is the tracker of that interface and
// kivra selects the engine.
template <class Ptr>
void run_entry(std::string_view op, basic_ija<Ptr>& matrix, const morvel90_arguments<basic_ija<Ptr>>& args,
               tracker& t, bool kivra) {
    // 1. A matrix of another order, or a solver that the other interface has
    // used since: the ordering and factorisation are redone.
    if (kivra) follow_solver(t);
    // A change of order lowers the state to at most 0, so a state of 1 or 2 is discarded while -1
    // stays -1. For example, going from order 100 to 120 turns state 2 into 0.
    if (matrix.n != t.last_n) {
        t.fact_state = std::min(t.fact_state, 0);
        t.last_n = matrix.n;
    }
    // 2. Defaults.
    call_context<Ptr> c{matrix, args, t};
    c.verbose = args.VERBOSE.value_or(0);
    // The default memory limit is the largest 32-bit signed value.
    c.maxmem = args.MAXMEM.value_or(2147483647);
    c.unit = args.UNIT.value_or(0);
    c.preperm = args.PREPERM.value_or(true);
    c.postperm = args.POSTPERM.value_or(true);
    c.istart = args.ISTART.value_or(1);
    // 3. Threads, restored at 5.
    const thread_scope threads(kivra, c.verbose);
    // 4. The operation.
    select_operation(op, c);
}

}  // namespace
}  // namespace interface_detail

// Uses the 4-byte tracker and the engine chosen in the shared 4-byte state.
void MORVEL90R4(std::string_view OPERATION, sparse_ija& MATRIX, const morvel90_args& args) {
    interface_detail::run_entry(OPERATION, MATRIX, args, interface_detail::state4().t, interface_detail::state4().use_kivra);
}

// Shorthand for a call with only the double-precision vector pair. The permutation switches
// default to true, as in run_entry.
void MORVEL90R4_R8(std::string_view OPERATION, sparse_ija& MATRIX, std::span<const double> RS8,
                   std::span<double> SOL8, std::optional<std::int32_t> UNIT, std::optional<std::int32_t> VERBOSE,
                   std::optional<bool> PREPERM, std::optional<bool> POSTPERM) {
    MORVEL90R4(OPERATION, MATRIX,
               {.VERBOSE = VERBOSE, .RS8 = RS8, .SOL8 = SOL8, .UNIT = UNIT, .PREPERM = PREPERM.value_or(true),
                .POSTPERM = POSTPERM.value_or(true)});
}

void MORVEL90R4_IA8(std::string_view OPERATION, sparse_ija8& MATRIX, const morvel90_args8& args) {
    // The 8-byte matrix is accepted only when the engine flag, read from the 4-byte state, selects
    // the supernodal engine.
    if (!interface_detail::state4().use_kivra) {
        print("MORVEL90_IA8: IJA8 is supported only in KIVRA. Switch from MORVEL to KIVRA.");
        stop();
    }
    // Runs with the separate 8-byte tracker, always on the supernodal engine.
    interface_detail::run_entry(OPERATION, MATRIX, args, interface_detail::state8(), true);
}

void MORVEL90R4_IA8_R8(std::string_view OPERATION, sparse_ija8& MATRIX, std::span<const double> RS8,
                       std::span<double> SOL8, std::optional<std::int32_t> UNIT,
                       std::optional<std::int32_t> VERBOSE, std::optional<bool> PREPERM,
                       std::optional<bool> POSTPERM) {
    MORVEL90R4_IA8(OPERATION, MATRIX,
                   {.VERBOSE = VERBOSE, .RS8 = RS8, .SOL8 = SOL8, .UNIT = UNIT,
                    .PREPERM = PREPERM.value_or(true), .POSTPERM = POSTPERM.value_or(true)});
}

}  // namespace tallix::sparseop

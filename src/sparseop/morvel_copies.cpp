// Copies of a compact factorisation (the package state and the permanent
// segments) to caller-held memory and back (tasks 72, 73), to a unit and
// back (tasks 74, 75), the statistics (task 80) and the accuracy check of a
// solution (task 56, CHECKB).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "sparseop/matrix_print.h"
#include "sparseop/morvel_detail.h"

namespace tallix::sparseop::morvel_detail {
namespace {

// The permanent segments as three runs of words: perm .. ju, diag, u.
struct word_run {
    // A run of count 4-byte words from word position first.
    std::int64_t first, count;
};

// perm, iperm, u_start (n+1), ju_start (n+1) and ju are contiguous, 4n+2+maxju words; diag and u
// take two words per real. Any padding word before diag is not copied: with n 3 and maxju 3, ju
// ends at word 17 and diag starts at 19.
std::array<word_run, 3> permanent_runs(std::int64_t n, const segments& s, std::int64_t maxju, std::int64_t maxu) {
    return {word_run{s.perm, 4 * n + 2 + maxju}, word_run{s.diag, 2 * n}, word_run{s.u, 2 * maxu}};
}

std::byte* word_bytes(std::span<std::uint64_t> storage, std::int64_t pos) {
    return reinterpret_cast<std::byte*>(storage.data()) + 4 * (pos - 1);
}

std::int32_t maxju_of(const morvel_package_state& st) { return st.count(morvel_package_state::maxju); }
std::int32_t maxu_of(const morvel_package_state& st) { return st.count(morvel_package_state::maxu); }

// A factorisation read back from a unit is used only when it describes a
// factor of order n: the counts fit, perm and iperm are inverse permutations,
// the row starts run from 1 to maxu + 1 and every subscript of row k lies in
// k+1 .. n within the maxju subscripts.
bool factor_fits(std::int32_t n, const morvel_package_state& st, std::span<std::uint64_t> words) {
    const std::int64_t maxju = maxju_of(st), maxu = maxu_of(st);
    // Negative counts would give a layout with its segments out of order.
    if (maxju < 0 || maxu < 0) return false;
    const segments s = layout(n, maxju, maxu);
    const work_words w(words);
    const factor_view f(w, s, n);
    if (!inverse_permutations(n, f.perm, f.iperm)) return false;
    // With the non-negative row lengths checked below, these fixed first and last starts keep
    // every row of U inside positions 1 .. maxu.
    if (f.u_start(1) != 1 || f.u_start(n + 1) != maxu + 1) return false;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int64_t len = static_cast<std::int64_t>(f.u_start(k + 1)) - f.u_start(k);
        if (len < 0) return false;
        if (len == 0) continue;
        const std::int64_t first = f.ju_start(k);
        // The row's subscripts, len words from ju_start(k), must lie inside ju.
        if (first < 1 || first + len - 1 > maxju) return false;
        for (std::int64_t p = 0; p < len; ++p) {
            const std::int32_t col = f.ju(first + p);
            // Only columns after k: U is strictly upper in elimination numbering.
            if (col <= k || col > n) return false;
        }
    }
    return true;
}

}  // namespace

void write_record_or_stop(int unit, std::initializer_list<std::span<const std::byte>> parts) {
    if (const int status = write_record(unit, parts))
        stop("ERROR: write to unit " + i0(unit) + " failed with status " + i0(status));
}

void close_written_or_stop(int unit, std::string_view file) {
    if (const int status = close_unit(unit))
        stop("ERROR: write to " + std::string(file) + " failed with status " + i0(status));
}

std::int32_t morvel_kept_pivots(const factor_view& f) {
    // A dropped pivot is left 0 in diag, so the non-zero entries count the kept ones.
    std::int32_t kept = 0;
    for (std::int32_t k = 1; k <= f.n; ++k)
        if (f.diag(k) != 0.0) ++kept;
    return kept;
}

task_end task_save_memory(task_context& c) {
    const segments s = c.factor_layout();
    if (!c.room_check(s.end + 4)) return task_end::uncounted;
    // The whole state goes along, since its maxju and maxu fix the layout the copy is read back
    // with.
    std::copy(c.state.words.begin(), c.state.words.end(), c.args.saved_state.begin());
    for (const word_run& r : permanent_runs(c.n, s, maxju_of(c.state), maxu_of(c.state)))
        std::memcpy(word_bytes(c.args.saved_words, r.first), word_bytes(c.args.work, r.first), 4 * r.count);
    return task_end::counted;
}

// A restored copy stands in for the numeric factorisation (as task 75 does),
// so the rank becomes that of the factor it brings back.
task_end task_restore_memory(task_context& c) {
    // The state comes first, because the layout of the runs is computed from the restored maxju
    // and maxu, not from those of the current factor.
    std::copy_n(c.args.saved_state.begin(), morvel_package_state::size, c.state.words.begin());
    const segments s = c.factor_layout();
    for (const word_run& r : permanent_runs(c.n, s, maxju_of(c.state), maxu_of(c.state)))
        std::memcpy(word_bytes(c.args.work, r.first), word_bytes(c.args.saved_words, r.first), 4 * r.count);
    c.rank = morvel_kept_pivots(c.factor());
    return task_end::counted;
}

task_end task_write_unit(task_context& c) {
    const std::int32_t unit = c.args.iout;
    // Record layout: 50 records of 8 bytes holding the state words, then one 4-byte record per
    // word of the three runs in order, which is what task_read_unit expects.
    for (const std::uint64_t word : c.state.words) write_record_or_stop(unit, {as_bytes_of(word)});
    const segments s = c.factor_layout();
    for (const word_run& r : permanent_runs(c.n, s, maxju_of(c.state), maxu_of(c.state))) {
        const std::byte* first = word_bytes(c.args.work, r.first);
        for (std::int64_t k = 0; k < r.count; ++k) write_record_or_stop(unit, {const_bytes(first + 4 * k, 4)});
    }
    return task_end::counted;
}

// The words are read into a copy that grows with the records the file
// holds, so that counts which announce more than the file holds cost
// nothing; the copy is placed and checked before anything changes.
task_end task_read_unit(task_context& c) {
    const std::int32_t unit = c.args.iout;
    std::vector<std::byte> record;
    // A record counts only when it reads and has exactly the expected size.
    auto next = [&](std::size_t bytes) { return read_record(unit, record) == iostat_ok && record.size() == bytes; };
    auto refuse = [&](std::int32_t code) {
        c.ierr = code;
        return task_end::counted;
    };
    morvel_package_state read;
    for (std::uint64_t& word : read.words) {
        if (!next(8)) return refuse(-5);
        std::memcpy(&word, record.data(), 8);
    }
    const std::int64_t maxju = maxju_of(read), maxu = maxu_of(read);
    if (maxju < 0 || maxu < 0) return refuse(-5);
    const segments s = layout(c.n, maxju, maxu);
    // A layout past 2^31-1 words cannot be addressed by the package's 32-bit positions.
    if (s.end - 1 > word_limit) return refuse(-5);
    const auto runs = permanent_runs(c.n, s, maxju, maxu);
    std::int64_t announced = 0;
    for (const word_run& r : runs) announced += r.count;
    std::vector<std::uint32_t> held;
    // At most the announced words are read, and a short file stops the loop at its end instead of
    // allocating what the counts claim.
    while (static_cast<std::int64_t>(held.size()) < announced && next(4)) {
        std::uint32_t word = 0;
        std::memcpy(&word, record.data(), 4);
        held.push_back(word);
    }
    // A missing word and any record after the last one both refuse the copy: the next read must
    // meet the end of the file.
    if (static_cast<std::int64_t>(held.size()) < announced || read_record(unit, record) != iostat_end)
        return refuse(-5);
    // s.end/2+1 eight-byte elements give s.end+2 words, covering every position below s.end; the
    // words outside the runs stay zero.
    std::vector<std::uint64_t> copy(static_cast<std::size_t>(s.end / 2 + 1));
    const std::uint32_t* from = held.data();
    for (const word_run& r : runs) {
        std::memcpy(word_bytes(copy, r.first), from, 4 * r.count);
        from += r.count;
    }
    if (!factor_fits(c.n, read, copy)) return refuse(-5);
    const matrix_print print = print_of(*c.args.A);
    if (read.count(morvel_package_state::factored_entries) != print.entries ||
        read.words[morvel_package_state::factored_pattern] != print.pattern ||
        read.words[morvel_package_state::factored_values] != print.values)
        return refuse(-6);
    // The work must hold the factor and the scratch of the later uses that run without their own
    // check. Failing that, the call answers 7501 with nneed, and nothing has changed yet.
    if (!c.room_check(factor_work_need(c.n, c.nze, s))) return task_end::uncounted;
    // Only after every check do the state and the work change.
    c.state = read;
    for (const word_run& r : runs)
        std::memcpy(word_bytes(c.args.work, r.first), word_bytes(copy, r.first), 4 * r.count);
    c.rank = morvel_kept_pivots(c.factor());
    return task_end::counted;
}

task_end task_statistics(task_context& c) {
    const std::int32_t unit = c.args.iout;
    const morvel_package_state& st = c.state;
    using w = morvel_package_state;
    auto line = [&](std::string_view text) { write_formatted_or_stop(unit, "(A)", {text}); };
    auto count = [&](std::string_view label, std::int64_t value) {
        write_formatted_or_stop(unit, "(A,I25)", {label, value});
    };
    auto real = [&](std::string_view label, double value, std::string_view form) {
        write_formatted_or_stop(unit, form, {label, value});
    };
    // Call counters are reals in the state and are truncated to print as counts.
    auto calls = [&](w::word word) { return static_cast<std::int64_t>(st.real(word)); };
    line("               **************");
    line("               **** MORVEL ***");
    line("               **************");
    line("");
    line("              SPARSE STATISTICS");
    count("      DIMENSION OF MATRIX     =", c.n);
    count("      RANK                    =", c.rank);
    count("      STORAGE AVAILABLE       =", c.args.nwork);
    count("      MAXIMUM NEEDED          =", st.count(w::max_needed));
    // The printed count adds n to the stored nze_input.
    count("      NZE IN UPPER TRIANGULAR =", static_cast<std::int64_t>(c.n) + st.count(w::nze_input));
    count("      NZE IN FACTOR           =", st.count(w::maxu));
    count("      NO. OF CALLS NUM FACT   =", calls(w::calls_factor));
    count("      NO. OF CALLS SOLVE      =", calls(w::calls_solve));
    count("      NO. OF CALLS SPARS SOLV =", calls(w::calls_sparse_solve));
    count("      NO. OF CALLS DET / LDET =", calls(w::calls_det));
    count("      NO. OF CALLS SPARS INV  =", calls(w::calls_inverse));
    const double solves = st.real(w::calls_sparse_solve);
    // The path figures are averages over the sparse solves and are skipped when there were none,
    // so nothing is divided by zero.
    if (solves != 0.0) {
        count("      MAX NO. NODES           =", calls(w::max_nodes));
        count("      MAX PATH LENGTH         =", calls(w::max_path));
        real("      AVG NO. NODES FPATH     =", st.real(w::sum_nodes_forward) / solves, "(A,F25.3)");
        real("      AVG NO. NODES BPATH     =", st.real(w::sum_nodes_backward) / solves, "(A,F25.3)");
        real("      AVG FPATH LENGTH        =", st.real(w::sum_path_forward) / solves, "(A,F25.3)");
        real("      AVG BPATH LENGTH        =", st.real(w::sum_path_backward) / solves, "(A,F25.3)");
    }
    real("      TOTAL CPU TIME IN MORVEL =", st.real(w::time_total), "(A,F25.6)");
    real("      TIME FOR FINDING ORDER  =", st.real(w::time_order), "(A,F25.6)");
    real("      TIME FOR SYMBOLIC FAC   =", st.real(w::time_symbolic), "(A,F25.6)");
    real("      TIME FOR NUMERICAL FAC  =", st.real(w::time_numeric), "(A,F25.6)");
    real("      TIME FOR SOLVE          =", st.real(w::time_solve), "(A,F25.6)");
    real("      TIME FOR SPARSE SOLVE   =", st.real(w::time_sparse_solve), "(A,F25.6)");
    real("      TIME FOR SPARSE INVERSE =", st.real(w::time_inverse), "(A,F25.6)");
    return task_end::counted;
}

task_end task_check_solution(task_context& c) {
    // On a structure fault ierr is already -3, and the call still ends counted.
    if (!c.structure_ok(true)) return task_end::counted;
    const sparse_ija& A = *c.args.A;
    const std::int32_t n = c.n;
    // The residual uses n reals right after the factor. s.end is odd, since diag starts odd and
    // each later segment adds an even count, so the reals are aligned; factor_work_need covers
    // them.
    const real_words r = c.w.reals(c.factor_layout().end);
    const std::span<const double> x = c.args.v, b = c.args.vals;
    for (std::int32_t i = 1; i <= n; ++i) r(i) = 0.0;
    // r = A x from the upper triangle: an entry (i, j) with j > i also stands for (j, i) and adds
    // to row j, while a diagonal entry adds once.
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t e = A.ia[i - 1]; e < A.ia[i]; ++e) {
            const std::int32_t j = A.ja[e - 1];
            const double alpha = A.a[e - 1];
            r(i) += alpha * x[j - 1];
            if (j > i) r(j) += alpha * x[i - 1];
        }
    double deviation = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        // Each row's computed value and its right-hand side go to iout.
        write_free(c.args.iout, i, static_cast<double>(r(i)), b[i - 1]);
        // The deviation is the sum of the row differences divided by n, leaving out rows with no
        // stored entry. With n 2 and differences 1e-8 and 3e-8 it is 2e-8, above pivot_tol, so
        // ierr becomes 1.
        if (A.ia[i] > A.ia[i - 1]) deviation += std::abs(r(i) - b[i - 1]) / n;
    }
    if (deviation > pivot_tol) {
        c.ierr = 1;
        write_free(c.args.iout, "ERROR in CHECKB: not accurate solution");
        write_free(c.args.iout, "observed deviation = ", deviation);
        write_free(c.args.iout, "maximum allowed    = ", pivot_tol);
    }
    return task_end::counted;
}

}  // namespace tallix::sparseop::morvel_detail

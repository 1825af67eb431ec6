// What the files of the factorisation interface share: its state, the
// context of one call, the internal operations of the workers and the
// message texts that differ between the 4-byte and the 8-byte interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "sparseop/matrix_print.h"
#include "sparseop/morvel.h"
#include "sparseop/sparseop.h"
#include "supernodal/driver/dispatcher.h"

namespace tallix::sparseop::interface_detail {

using sparsem::basic_ija;

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

// The compact package's work vector: 8-byte elements, left uninitialised
// when created (the package writes every word before it reads it).
class word_buffer {
public:
    word_buffer() = default;
    explicit word_buffer(std::int32_t words)
        : size_(static_cast<std::size_t>(words / 2 + 1)),
          data_(std::make_unique_for_overwrite<std::uint64_t[]>(size_)) {}
    bool exists() const { return data_ != nullptr; }
    std::span<std::uint64_t> span() const { return {data_.get(), size_}; }
    void release() {
        data_.reset();
        size_ = 0;
    }

private:
    std::size_t size_ = 0;
    std::unique_ptr<std::uint64_t[]> data_;
};

// What each interface records about the supernodal solver's one state and
// the factorisation it uses.
struct tracker {
    std::int32_t fact_state = -1;  // -1 nothing, 0 work vector, 1 ordered and symbolic, 2 numeric
    std::int32_t last_n = 0;
    std::int32_t last_rank = 0;
    matrix_print ordered;   // the matrix of the ordering in use (its pattern counts)
    matrix_print factored;  // the matrix of the numeric factorisation in use
    kivrapak::kivra_state saved_kivra_state;
    bool kivra_copy_held = false;  // the copy was filled by a save and not yet restored
    matrix_print kivra_copy_print;  // the matrix factorised in the copy
};

// A compact factorisation set aside in memory.
struct compact_copy {
    std::vector<std::uint64_t> saved_work;  // the permanent segments at their word positions
    std::array<std::uint64_t, morvel_package_state::size> saved_package_state{};
    bool held = false;
    std::int32_t order = 0;  // n of the matrix factorised
    std::int32_t work_size = 0;  // words of the work vector it was taken from
    matrix_print ordered;
};

struct morvel90_state {
    tracker t;
    std::int32_t work_size = 100;
    word_buffer work;
    std::int32_t saved_work_size = 0;
    compact_copy copy;
    bool use_kivra = false;
    std::int32_t kivra_threads = 0;
};

morvel90_state& state4();
tracker& state8();

// The supernodal solver keeps one state for both interfaces. The tracker
// whose operation last ordered, factorised, inverted, restored or reset the
// solver claims it; an entry on the supernodal engine follows the solver
// first: when another tracker has claimed it since, the ordering and factor
// this tracker counted are gone, and its next operation that needs them runs
// the whole road on its own matrix.
void claim_solver(const tracker& t);
void follow_solver(tracker& t);

// ---------------------------------------------------------------------------
// One call
// ---------------------------------------------------------------------------

enum class internal_op {
    import_perm, ordering, symbolic_fact, numeric_fact, solve, m_inv_fact_t, m_inv_fact_n, x_inv_fact_n,
    m_fact, det, ldet, inverse, statistics, export_perm, export_fact, savem, loadm, savef, dump, loadf
};

template <class Ptr>
struct call_context {
    using matrix_type = basic_ija<Ptr>;
    matrix_type& matrix;
    const morvel90_arguments<matrix_type>& args;
    tracker& t;
    std::int32_t verbose = 0;
    std::int32_t maxmem = 2147483647;
    std::int32_t unit = 0;
    bool preperm = true;
    bool postperm = true;
    std::int32_t istart = 1;
    std::int32_t nrhs = 0;
    std::vector<double> solve_vector{};  // n values
    std::vector<double> solve_block{};   // nrhs x n, column-major, one right-hand side a row
    bool restored = false;             // set by a restore that brought a factorisation back
};
using call4 = call_context<std::int32_t>;
using call8 = call_context<std::int64_t>;

// The task of a product: the first code of its family, plus 2 without the
// permutation before and 1 without the permutation after.
template <class Ptr>
std::int32_t product_code(std::int32_t first, const call_context<Ptr>& c) {
    return first + (c.preperm ? 0 : 2) + (c.postperm ? 0 : 1);
}

// What an internal operation leaves for the common end.
struct outcome {
    bool judged = true;           // false: the branch called no engine
    std::int32_t code = 0;        // the package's error code or the solver's info
    std::int32_t task = 0;        // the package task that gave the code
    std::int32_t size_needed = 0; // words the package asked for
};

// The workers and the factorisation road of each interface.
void MORVEL90(internal_op op, call4& c);
void MORVEL90_IA8(internal_op op, call8& c);
void morvel90_ensure_factor(call4& c);
void morvel90_ensure_factor8(call8& c);
inline void run_worker(internal_op op, call4& c) { MORVEL90(op, c); }
inline void run_worker(internal_op op, call8& c) { MORVEL90_IA8(op, c); }
inline void ensure_factor(call4& c) { morvel90_ensure_factor(c); }
inline void ensure_factor(call8& c) { morvel90_ensure_factor8(c); }

// Branches of the supernodal engine (both widths) and the compact engine.
template <class Ptr>
outcome supernodal_branch(internal_op op, call_context<Ptr>& c);
template <class Ptr>
void supernodal_common_end(const outcome& o, call_context<Ptr>& c);
outcome compact_branch(internal_op op, call4& c);
// The save and restore branches of the compact engine.
outcome compact_save_memory(call4& c);
outcome compact_restore_memory(call4& c);
outcome compact_save_file(call4& c);
outcome compact_restore_file(call4& c);
outcome compact_export(call4& c);
// The dump of the matrix (either width).
template <class Ptr>
void dump_matrix(call_context<Ptr>& c);

// The driver call of the compact engine with the worker's standard arguments
// and the work vector; returns the outcome of that task.
morvel_args standard_driver_args(call4& c, std::int32_t task);
outcome run_driver(const morvel_args& args);

// ---------------------------------------------------------------------------
// Texts that differ between the two interfaces
// ---------------------------------------------------------------------------

template <class Ptr>
struct names;
template <>
struct names<std::int32_t> {
    static constexpr std::string_view entry = "MORVEL90";
    static constexpr std::string_view kivra = "MORVEL90 (KIVRA)";
    static constexpr std::string_view size_line = "MORVEL90(KIVRA): size=";
    static constexpr std::string_view opcode = "MORVEL90_KIVRA: kivra opcode=";
    static constexpr std::string_view factija_missing = "MORVEL90: optional parameter factija";
    static constexpr std::string_view dump_file = "xx_ija4.bin";
    static constexpr std::string_view dump_tag = "ija4";
};
template <>
struct names<std::int64_t> {
    static constexpr std::string_view entry = "MORVEL90_IA8";
    static constexpr std::string_view kivra = "MORVEL90_IA8 (KIVRA)";
    static constexpr std::string_view size_line = "MORVEL90_IA8 (KIVRA): size=";
    static constexpr std::string_view opcode = "MORVEL90_IA8_KIVRA: kivra opcode=";
    static constexpr std::string_view factija_missing = "MORVEL90_IA8: optional parameter factija missing";
    static constexpr std::string_view dump_file = "xx_ija8.bin";
    static constexpr std::string_view dump_tag = "ija8";
};

// "<entry><text>" as one free-format line, e.g. "MORVEL90: nrhs missing".
template <class Ptr>
void print_entry_line(std::string_view text) {
    print_items({std::string(names<Ptr>::entry) + std::string(text)});
}
template <class Ptr>
[[noreturn]] void stop_entry_line(std::string_view text) {
    print_entry_line<Ptr>(text);
    stop();
}

// The file that "sfi" and "lfi" use without a unit, opened on a private
// stream (never a unit of the caller); 0 when it cannot be opened. The
// supernodal solver reads and writes its state file on units 1 and above
// only: `numbered` opens the file on the highest free unit below 10000.
inline constexpr std::string_view factor_file = "morvel90.fac";
int open_factor_file(file_status status, bool numbered = false);
// Rewinds a caller's unit after a save to it. The rewind writes out what the
// save left buffered; a failure there (a full disk) stops the run.
void rewind_saved_unit(int unit);

}  // namespace tallix::sparseop::interface_detail

// What the files of the compact package share: access to the work vector by
// word position, the layout of its segments, the task context and the
// kernels of each task.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>

#include "sparseop/morvel.h"
#include "supernodal/input_check.h"

namespace tallix::sparseop::morvel_detail {

inline constexpr std::int64_t word_limit = std::numeric_limits<std::int32_t>::max();

// ---------------------------------------------------------------------------
// Words of the work vector
// ---------------------------------------------------------------------------
// The work vector holds integers and reals side by side, and the scratch
// words of one task are integers in one step and reals in the next. Every
// element is therefore read and written through std::memcpy (which compiles
// to a plain load or store): the bytes carry no fixed type, so no access
// depends on which type last wrote them.

template <class T>
class word_ref {
public:
    explicit word_ref(std::byte* p) : p_(p) {}
    word_ref(const word_ref&) = default;
    operator T() const {
        T v;
        std::memcpy(&v, p_, sizeof v);
        return v;
    }
    word_ref& operator=(T v) {
        std::memcpy(p_, &v, sizeof v);
        return *this;
    }
    word_ref& operator=(const word_ref& other) { return *this = static_cast<T>(other); }
    word_ref& operator+=(T v) { return *this = static_cast<T>(*this) + v; }
    word_ref& operator-=(T v) { return *this = static_cast<T>(*this) - v; }
    word_ref& operator*=(T v) { return *this = static_cast<T>(*this) * v; }

private:
    std::byte* p_;
};

// Elements of one type from a word position on, numbered from 1: a(1) is the
// element at that position. T is std::int32_t (one word) or double (two).
template <class T>
class word_array {
public:
    word_array() = default;
    explicit word_array(std::byte* first) : first_(first) {}
    word_ref<T> operator()(std::int64_t i) const { return word_ref<T>(first_ + (i - 1) * sizeof(T)); }
    std::byte* bytes() const { return first_; }

private:
    std::byte* first_ = nullptr;
};

using int_words = word_array<std::int32_t>;
using real_words = word_array<double>;

// A work vector seen as 4-byte words numbered from 1.
struct work_words {
    std::byte* base = nullptr;  // word 1 (8-byte aligned)

    explicit work_words(std::span<std::uint64_t> storage)
        : base(reinterpret_cast<std::byte*>(storage.data())) {}
    int_words ints(std::int64_t pos) const { return int_words(base + 4 * (pos - 1)); }
    real_words reals(std::int64_t pos) const { return real_words(base + 4 * (pos - 1)); }
    // Words pos .. pos+count-1 as integers, for the ordering routines, which
    // take typed arrays; the task hands them words that it uses only as
    // integers.
    std::span<std::int32_t> int_span(std::int64_t pos, std::int64_t count) const {
        return {reinterpret_cast<std::int32_t*>(base + 4 * (pos - 1)), static_cast<std::size_t>(count)};
    }
};

// The first odd position at or after x: where a real may start.
constexpr std::int64_t odd(std::int64_t x) { return x % 2 != 0 ? x : x + 1; }

// ---------------------------------------------------------------------------
// Layout of the permanent segments (word positions)
// ---------------------------------------------------------------------------

struct segments {
    std::int64_t perm, iperm, u_start, ju_start, ju, diag, u, end;
};

// Positions for order n with maxju subscripts and maxu off-diagonal elements.
constexpr segments layout(std::int64_t n, std::int64_t maxju, std::int64_t maxu) {
    segments s{};
    s.perm = 1;
    s.iperm = n + 1;
    s.u_start = 2 * n + 1;
    s.ju_start = 3 * n + 2;
    s.ju = 4 * n + 3;
    s.diag = odd(4 * n + 3 + maxju);
    s.u = s.diag + 2 * n;
    s.end = s.u + 2 * maxu;
    return s;
}

// Scratch of the numeric factorisation behind the factor: stage 1 holds the
// permuted matrix (row starts, columns, values) and a real vector; stage 2
// two integer lists and a real vector.
struct numeric_areas {
    std::int64_t n, pstart, pcol, pval, t, link, first, temp;
    constexpr std::int64_t stage1_need() const { return t + 2 * n; }
    constexpr std::int64_t stage2_need() const { return temp + 2 * n; }
};

constexpr numeric_areas numeric_layout(std::int64_t n, std::int64_t nze, const segments& s) {
    numeric_areas a{};
    a.n = n;
    a.pstart = s.end;
    a.pcol = s.end + n + 1;
    a.pval = odd(a.pcol + nze);
    a.t = odd(a.pval + 2 * nze);
    a.link = s.end;
    a.first = s.end + n;
    a.temp = odd(s.end + 2 * n);
    return a;
}

// Words that a factor of this layout needs for its factorisation and for
// every later use without a work check (solves, products, the check).
constexpr std::int64_t factor_work_need(std::int64_t n, std::int64_t nze, const segments& s) {
    const numeric_areas a = numeric_layout(n, nze, s);
    const std::int64_t product = odd(odd(odd(s.end) + 2 * n) + 2 * n);
    const std::int64_t larger = a.stage1_need() > a.stage2_need() ? a.stage1_need() : a.stage2_need();
    return larger > product ? larger : product;
}

// The factor as the kernels read it: rows of U in elimination numbering.
struct factor_view {
    std::int32_t n = 0;
    int_words perm, iperm, u_start, ju_start, ju;
    real_words diag, u;

    factor_view() = default;
    factor_view(const work_words& w, const segments& s, std::int32_t order)
        : n(order), perm(w.ints(s.perm)), iperm(w.ints(s.iperm)), u_start(w.ints(s.u_start)),
          ju_start(w.ints(s.ju_start)), ju(w.ints(s.ju)), diag(w.reals(s.diag)), u(w.reals(s.u)) {}
    // Row k of U: its positions in u and the column of each.
    struct row_view {
        std::int32_t first, last;  // positions first .. last-1
        int_words ju;
        std::int64_t shift;
        std::int32_t column(std::int32_t p) const { return ju(p + shift); }
    };
    row_view row(std::int32_t k) const {
        const std::int32_t first = u_start(k), last = u_start(k + 1);
        return {first, last, ju, static_cast<std::int64_t>(static_cast<std::int32_t>(ju_start(k))) - first};
    }
};

// ---------------------------------------------------------------------------
// The context of one driver call
// ---------------------------------------------------------------------------

enum class task_end { counted, uncounted };  // uncounted: a failed check, no time added

struct task_context {
    const morvel_args& args;
    morvel_package_state& state;
    std::int32_t& ierr;
    std::int32_t& nneed;
    std::int32_t& rank;
    work_words w;
    std::int32_t n;
    std::int64_t nze;

    // The work check of a task that knows its need: a need beyond 32-bit
    // words is an overflow (task*10+1); otherwise max_needed and nneed take
    // it, and a short work vector gives task*100+1. True when the task may go on.
    bool work_check(std::int64_t need, std::int64_t extra = 0);
    // The same check without raising max_needed (the copies' own checks).
    bool room_check(std::int64_t need, std::int64_t extra = 0);
    // True when ia and ja describe n rows that can be read (row starts from
    // 1, none decreasing, columns in 1..n, none twice in a row) and, with
    // values, a holds a finite value for every entry; otherwise the line
    // naming the fault goes to iout and ierr = -3.
    bool structure_ok(bool with_values);
    void refuse_input(const kivrapak::csr_fault& fault);
    segments factor_layout() const;
    factor_view factor() const { return factor_view(w, factor_layout(), n); }
};

// Tasks, one function each (the driver has made the checks of positions).
task_end task_order(task_context& c);
task_end task_read_order(task_context& c);
task_end task_symbolic(task_context& c);
task_end task_numeric(task_context& c);
task_end task_solve(task_context& c);
task_end task_determinant(task_context& c);
task_end task_check_solution(task_context& c);
task_end task_inverse_in_place(task_context& c);
task_end task_inverse_kept(task_context& c);
task_end task_save_memory(task_context& c);
task_end task_restore_memory(task_context& c);
task_end task_write_unit(task_context& c);
task_end task_read_unit(task_context& c);
task_end task_statistics(task_context& c);
task_end task_positions(task_context& c);
task_end task_product(task_context& c);
task_end task_block_product(task_context& c);
task_end task_tree(task_context& c);
task_end task_sparse_solve(task_context& c);

// ---------------------------------------------------------------------------
// Kernels (1-based word arrays; elimination numbering unless stated)
// ---------------------------------------------------------------------------

// y(index(i)) = x(i), i = 1..n.
void morvel_permute(std::int32_t n, real_words x, real_words y, int_words index);

// True when perm holds 1..n, each once, and iperm(perm(k)) = k.
bool inverse_permutations(std::int32_t n, int_words perm, int_words iperm);

// The pivots a factor keeps: its rank.
std::int32_t morvel_kept_pivots(const factor_view& f);

// Solves U' D U x = b in place: forward, scale by 1/d, backward. A dropped
// equation comes out 0.
void morvel_solve(const factor_view& f, real_words x);

// The factor as compressed rows in elimination numbering: row k holds (k,
// d(k)) first, then (c, U(k, c)) for its elements; every value in the row or
// column of a dropped pivot is 0. ia: n+1, ja and a: n + maxu entries.
void morvel_export_factor(const factor_view& f, std::span<std::int32_t> ia, std::span<std::int32_t> ja,
                          std::span<double> a);

// ---- Factorisation with compressed row subscripts -------------------------
// (spans 1-based in meaning, positions 1-based)

// Structure of the Cholesky factor L of the permuted matrix, strictly lower
// part by columns: column k has lnz_ptr(k+1) - lnz_ptr(k) rows, stored
// ascending in row_sub from row_sub_ptr(k); columns whose rows coincide
// with the tail of a stored run share it. in: n, adjacency structure (both
// directions, no diagonal), perm, iperm. in/out: row_sub_cap (capacity of
// row_sub on entry, positions used on return). out: lnz_ptr (n+1),
// lnz_count, row_sub_ptr (n+1), row_sub, fact_flag (1 when the capacity is
// too small). work: reach_link, merge_link, col_mark (n each).
void morvel_symbolic_fact(std::int32_t n, std::span<const std::int32_t> adj_ptr,
                          std::span<const std::int32_t> adj_list, std::span<const std::int32_t> perm,
                          std::span<const std::int32_t> iperm, std::span<std::int64_t> lnz_ptr,
                          std::int64_t& lnz_count, std::span<std::int64_t> row_sub_ptr,
                          std::span<std::int32_t> row_sub, std::int64_t& row_sub_cap,
                          std::span<std::int32_t> reach_link, std::span<std::int32_t> merge_link,
                          std::span<std::int32_t> col_mark, std::int32_t& fact_flag);

// Left-looking Cholesky in single precision on that structure. in/out: lnz
// (the permuted matrix at L's positions on entry, L on return), diag.
// fact_flag = 1 at the first non-positive pivot (untouched otherwise).
// work: col_link, col_first (n each), temp (n).
void morvel_numeric_fact_r4(std::int32_t n, std::span<const std::int64_t> lnz_ptr, std::span<float> lnz,
                            std::span<const std::int64_t> row_sub_ptr, std::span<const std::int32_t> row_sub,
                            std::span<float> diag, std::span<std::int32_t> col_link,
                            std::span<std::int64_t> col_first, std::span<float> temp, std::int32_t& fact_flag);

// One unformatted record; a failed transfer stops with the unit and status.
void write_record_or_stop(int unit, std::initializer_list<std::span<const std::byte>> parts);
// Closes a unit that was written to the file `file`; a final write that fails
// there (a full disk) stops with the file and the status.
void close_written_or_stop(int unit, std::string_view file);

}  // namespace tallix::sparseop::morvel_detail

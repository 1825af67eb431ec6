// The compact sparse package: a left-looking sparse Cholesky factorisation
// P A P' = U' D U of a symmetric matrix held as its upper triangle, after a
// multiple-minimum-degree ordering (Liu 1985) and a symbolic factorisation
// with compressed row subscripts (Sherman 1975; George and Liu 1981), with
// solves, determinants, products with the Cholesky factor, the sparse
// inverse on the factor's pattern (Takahashi, Fagan and Chin 1973), sparse
// right-hand-side solves along the elimination tree, and copies of the
// factorisation to memory or to a unit.
//
// Everything a factorisation builds lives in one work vector that the caller
// owns: 4-byte words numbered from 1 over 8-byte storage, an 8-byte real
// taking two words from an odd position. Between calls the package keeps
// only `morvel_package_state`. Pivots that cannot be trusted are dropped
// (their row of U is zero, their reciprocal pivot 0) and counted out of the
// rank; nothing here prints a pivot, and only a failed write (the ordering
// file, a copy on a unit) stops the process.
//
// Error codes (`ierr`): 0 success; task*100+1 the work vector is shorter than
// `nneed` words (nothing done); task*10+1 a position or size passes 2^31-1
// words; 1 from task 20 (subscripts exceed the ordering's estimate) and from
// task 56 (inaccurate solution); -1, -2 from task 70 (ordering file of another
// order; lists unreadable or not an ordering of the n equations); -3 a
// matrix that cannot be used (a negative order, a row start or column
// outside its range, a column twice in a row, a value that is not finite:
// the line naming the fault goes to `iout`) or a row of a sparse solve
// outside its range; -5 from task 75, a unit that does not hold a factorisation of this
// order (another kind of file, a count that does not fit, a permutation or
// structure out of range, records missing or left over); -6 from task 75,
// a factorisation of another matrix of the same order (the print of the
// matrix factorised, which task 40 keeps in the package state, differs from
// that of the matrix given); -99 an unknown task. Task 75 reads the whole copy before it changes anything and answers
// 7501, with nneed, when the work vector is too short for it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sparse/sparsem.h"

namespace tallix::sparseop {

using sparsem::sparse_ija;

// The package's tolerance: relative pivot bound of the factorisation and
// tolerance of the accuracy check.
inline constexpr double pivot_tol = 1.0e-8;
// The absolute bound on a diagonal element before its pivot is taken: the
// single-precision value of 1.0e-8.
inline constexpr double pivot_floor = static_cast<double>(1.0e-8f);

// ---------------------------------------------------------------------------
// Package state: 50 eight-byte words, copied whole by the save tasks, so its
// word order is also a memory and file layout. Counts sit as int32 in the
// low half of their word; counters and times are reals.
// ---------------------------------------------------------------------------

struct morvel_package_state {
    enum word : int {
        maxju = 0,
        maxu = 1,
        max_needed = 2,
        nze_input = 3,
        calls_factor = 10,
        calls_solve = 11,
        calls_sparse_solve = 12,
        calls_det = 13,
        calls_inverse = 14,
        time_total = 19,
        time_order = 20,
        time_symbolic = 21,
        time_numeric = 23,
        time_solve = 24,
        time_inverse = 25,
        time_sparse_solve = 26,
        max_nodes = 29,
        max_path = 30,
        sum_nodes_forward = 31,
        sum_nodes_backward = 32,
        sum_path_forward = 33,
        sum_path_backward = 34,
        // The matrix of the numeric factorisation (its print, matrix_print.h):
        // the entries as a count, the two hashes as whole words.
        factored_entries = 40,
        factored_pattern = 41,
        factored_values = 42,
    };
    static constexpr int size = 50;

    std::array<std::uint64_t, size> words{};

    std::int32_t count(word w) const;
    void set_count(word w, std::int32_t value);
    double real(word w) const;
    void set_real(word w, double value);
    void add_real(word w, double value) { set_real(w, real(w) + value); }
};

const morvel_package_state& morvel_state();
// Back to the start of the process (tests).
void reset_morvel_package_state();

// ---------------------------------------------------------------------------
// The driver: one numbered task per call.
// ---------------------------------------------------------------------------

// Tasks: 10 ordering (writes the ordering file on `ioor`), 70 ordering read
// back from `ioor`, 20 symbolic factorisation, 40 numeric factorisation
// (rank out), 50 solve v := inv(A) v, 51 and 52 sparse right-hand-side solves,
// 54 determinant and 55 log-determinant into v[0], 56 accuracy check of the
// solution v against the right-hand side `vals`, 60 sparse inverse keeping
// the factor (A rewritten as a full symmetric matrix), 61 sparse inverse in
// place (A's values replaced at its own positions, the factor overwritten),
// 72/73 copy to and from `saved_words`/`saved_state`, 74/75 write to and
// read from unit `iout`, 80 statistics on `iout`, 81 sizes and positions
// into aux[0..10], 90-93 v := inv(Lc)' v, 95-98 v := inv(Lc) v, 100
// v := Lc v, 115-118 inv(Lc) on the m right-hand sides of v; Lc = U' D^(1/2),
// and in each product group the offset from its first code selects the
// permutations: 0 before and after, 1 before only, 2 after only, 3 neither.
struct morvel_args {
    std::int32_t task = 0;
    sparse_ija* A = nullptr;               // order n, ia, ja, a (tasks 60 and 61 rewrite them)
    std::span<double> v;                   // the task's vector, block or scalar result
    std::int32_t iout = 6;                 // unit of messages; the unit of tasks 74 and 75
    std::int32_t ioor = 99;                // unit of the ordering file
    std::int32_t nwork = 0;                // words available in work
    std::span<std::uint64_t> work;         // the work vector, at least nwork words
    std::span<std::int32_t> aux;           // 81: 11 words out; 52: first rows; 115-118: (m, first)
    std::span<std::int32_t> wanted_rows;   // 52: the rows of the solution wanted
    std::span<std::uint64_t> saved_words;  // 72/73: copy of the work vector, same positions
    std::span<std::uint64_t> saved_state;  // 72/73: copy of the package state (50 words)
    std::int32_t m1 = 0;                   // 52: number of first rows
    std::int32_t m2 = 0;                   // 52: number of wanted rows
    std::span<const double> vals;          // 52: values at the first rows; 56: right-hand side
    std::int32_t one_list = 0;             // 52: 1 when the wanted rows are the first rows
};

// ierr: error code (0 at the start of every call); nneed: words the task
// needs (written by the tasks that compute it); rank: pivots kept (out of
// task 40 and of the restores 73 and 75, read by task 80).
void morvel_driver(const morvel_args& args, std::int32_t& ierr, std::int32_t& nneed, std::int32_t& rank);

// Number of stored entries whose column differs from their row; writes
// "WARNING! <k> empty rows" on `unit` when some rows are empty.
std::int32_t morvel_count_offdiagonal(const sparse_ija& A, std::int32_t unit);

}  // namespace tallix::sparseop

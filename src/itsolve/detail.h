// What the iterative solvers share: element reads and products for the two
// storage kinds, vector kernels, the settings they read, the round record,
// the processor clock and the lines they print.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "itsolve/itsolve.h"

namespace tallix::itsolve::detail {

// ---------------------------------------------------------------------------
// The two storage kinds
// ---------------------------------------------------------------------------

// The order n of a densem or a sparse_hashm, as a count.
template <class Matrix>
std::size_t order(const Matrix& A) {
    return static_cast<std::size_t>(std::max(A.n, 0));
}

// A(i, j), 1-based, read as the solvers read it: get_densem or get_hashm
// (which refuses a hash matrix that is not ready).
double element(const densem& A, std::int32_t i, std::int32_t j);
double element(const sparse_hashm& A, std::int32_t i, std::int32_t j);

// What the rounds of a solve multiply with. A densem as it is. A hash
// matrix through compressed rows of the matrix its products use (the stored
// upper triangle used symmetrically for storage 'u', its elements as a
// general matrix otherwise), made once per solve and released with it; when
// their memory cannot be had, through the table in slot order, after one
// NOTE line naming the routine. The hash matrix is not changed.
struct hash_products {
    const sparse_hashm& A;
    sparsem::sparse_ija8 rows;  // not allocated: products in the table's slot order
};
inline const densem& products_of(const densem& A, std::string_view) { return A; }
hash_products products_of(const sparse_hashm& A, std::string_view routine);

// y = A v (n values).
void multiply(const densem& A, std::span<const double> v, std::span<double> y);
void multiply(const hash_products& A, std::span<const double> v, std::span<double> y);

// The order and the elements of the matrix of a hash matrix's products: read
// from its compressed rows (each row of an upper-stored matrix holds its
// diagonal first) or, without rows, from the table; the same values either way.
inline std::size_t order(const hash_products& A) { return order(A.A); }
double element(const hash_products& A, std::int32_t i, std::int32_t j);

// ---------------------------------------------------------------------------
// Vector kernels (summed left to right, so that every run repeats)
// ---------------------------------------------------------------------------

double dot(std::span<const double> a, std::span<const double> b);
// r = b - A x
template <class Products>
void exact_residual(const Products& A, std::span<const double> b, std::span<const double> x, std::span<double> r) {
    multiply(A, x, r);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = b[i] - r[i];
}

// ---------------------------------------------------------------------------
// Settings, rounds and times
// ---------------------------------------------------------------------------

// The record of a solve with its processor times.
struct round_record : solve_record {
    float t0 = 0.0f, t1 = 0.0f;

    // (t1 - t0) / rounds in single precision; 0 when no round ran.
    float time_per_round() const;
};

// Whether a measure meets the criterion, widened; an exactly zero residual
// (rr = 0) always does.
bool has_converged(const solver_options& options, double measure, double rr);
// Refuses a block size below 1, naming the routine.
void require_block_size(std::string_view routine, std::optional<std::int32_t> block_size);
// The preconditioner of a solve (build_solver_preconditioner), its elements
// read from the products the solve has made.
solver_preconditioner build_preconditioner(const densem& A, std::optional<std::int32_t> block_size);
solver_preconditioner build_preconditioner(const hash_products& A, std::optional<std::int32_t> block_size);

// The start of the rounds, with limit the maximum number of rounds, bb = b.b
// and rr = r.r of the start x: no round when the limit is below 1; round 1
// ends converged with the measure 0 when b or r is zero. Returns whether the
// solve ends before its first round.
bool ends_before_first_round(round_record& rec, std::int32_t limit, double bb, double rr);
// After the measure of round k and its line: whether the solve ends here,
// converged or with its last permitted round (rec.end says which).
bool ends_after_round(const solver_options& options, round_record& rec, double rr);

// The end report of a solve: with processor times (PCG on a densem), without
// (PCG on a hash matrix), or in free format (CGS and BiCGSTAB).
enum class report_layout { timed, untimed, free };
// Takes the second processor time where the layout shows times, releases the
// preconditioner, prints the end report when asked and, after rounds that
// ran out, the warning.
void end_solve(std::string_view routine, round_record& rec, solver_preconditioner& M, report_layout layout,
               bool report);

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

// "round = " I5 "  convergence = " G11.4
void print_round_line(std::int32_t k, double measure);
// Free format: "round ", k, "   convergence=", measure.
void print_free_round_line(std::int32_t k, double measure);

}  // namespace tallix::itsolve::detail

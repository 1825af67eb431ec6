// Iterative solvers: preconditioned conjugate gradients, conjugate gradient
// squared (Sonneveld 1989) and BiCGSTAB (van der Vorst 1992) for a square
// system A x = b held as a dense `densem` or a hash-stored `sparse_hashm`,
// with a diagonal or block-diagonal preconditioner.
//
// The solvers take their settings as an argument, a `solver_options` of the
// sparse module (criterion, maximum number of rounds, zero start and
// residual recomputation period; see sparsem.h), and return a record of the
// rounds, the last measure and how the solve ended. The named routines
// (SOLVE_DENSEM_PCG ...) read the sparse module's settings once and call
// them; they return nothing. A solve has converged when criterion >
// (r.r)/(b.b), the squared relative residual norm. A solve that uses up its
// rounds without converging prints a "WARNING:" line whatever the
// verbosity; a breakdown of a method prints one line.
//
// A solve on a hash matrix makes compressed rows of the matrix its products
// use once, reads its preconditioner from them (an upper-stored matrix's
// rows hold their diagonal first) and runs every product of its rounds from
// them (on several OpenMP threads for large matrices, with the same result
// on any number); the hash matrix is not changed. When the memory for the
// rows cannot be had it prints "NOTE: <routine>: no memory for the matrix
// in compressed rows; products from the hash table" whatever the verbosity,
// reads the preconditioner from the table and multiplies through the table
// in slot order.
//
// Vectors hold n elements, element i (1-based) at [i - 1].
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sparse/sparsem.h"

namespace tallix::itsolve {

using sparsem::densem;
using sparsem::solver_options;
using sparsem::sparse_hashm;
using sparsem::sparse_ija;

// How a solve ended.
enum class solve_ending {
    no_round,   // the maximum number of rounds is below 1
    converged,  // criterion > measure, or an exactly zero residual
    breakdown,  // a method's division by zero
    exhausted,  // the last permitted round did not converge
};

// The rounds performed, the measure (r.r)/(b.b) of the last one and the end.
struct solve_record {
    std::int32_t rounds = 0;
    double measure = 0.0;
    solve_ending end = solve_ending::no_round;
};

// ---------------------------------------------------------------------------
// Preconditioners
// ---------------------------------------------------------------------------

// Block size absent or 1: the inverted diagonal of A (1/A(i,i), 0 where
// A(i,i) is exactly 0). Any other block size s: the inverse of the symmetric
// matrix formed by the upper triangles of the diagonal blocks of order s
// (the last block cut at n), held as the upper triangle of that inverse in
// compressed rows.
struct solver_preconditioner {
    enum class kind { diagonal, block_diagonal };
    kind type = kind::diagonal;
    std::vector<double> inverse_diagonal;  // diagonal kind, n values
    sparse_ija blocks;                     // block-diagonal kind
};

// Builds the preconditioner of A. The block-diagonal kind factorises and
// inverts its blocks through the sparse factorisation interface, which it
// resets before and after, so that no factorisation of another caller is
// reused and none is left behind. A block size below 1 stops with
// "ERROR: build_solver_preconditioner: block size must be at least 1: "
// and the size (the solvers refuse it first, under their own names).
solver_preconditioner build_solver_preconditioner(const densem& A, std::optional<std::int32_t> block_size = {});
solver_preconditioner build_solver_preconditioner(const sparse_hashm& A,
                                                  std::optional<std::int32_t> block_size = {});
// y = M^-1 v (n values); y may be v itself.
void apply_solver_preconditioner(const solver_preconditioner& M, std::span<const double> v, std::span<double> y);
void release_solver_preconditioner(solver_preconditioner& M);

// ---------------------------------------------------------------------------
// Preconditioned conjugate gradients (A symmetric positive definite)
// ---------------------------------------------------------------------------

// Starts from x = 0, or from the x passed in when the zero start is off.
// Verbosity (default 2): 0 or below prints nothing but warnings, 1 the end
// report, 2 and above also one line per round. The dense solve reports the
// processor time per round; the hash solve takes no times. A right-hand side
// of zeros gives x = 0 and an exact start ends at once, both as converged
// with the measure 0. On a hash matrix, storage 'u' solves the symmetric
// system of the stored upper triangle; storage 'f' prints a warning and
// iterates with the general matrix.
solve_record solve_pcg(const densem& A, std::span<const double> b, std::span<double> x, const solver_options& options,
                       std::optional<std::int32_t> block_size = {}, std::optional<std::int32_t> verbosity = {});
solve_record solve_pcg(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                       const solver_options& options, std::optional<std::int32_t> block_size = {},
                       std::optional<std::int32_t> verbosity = {});
void SOLVE_DENSEM_PCG(const densem& A, std::span<const double> b, std::span<double> x,
                      std::optional<std::int32_t> block_size = {}, std::optional<std::int32_t> verbosity = {});
void SOLVE_SPARSE_HASHM_PCG(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                            std::optional<std::int32_t> block_size = {},
                            std::optional<std::int32_t> verbosity = {});

// ---------------------------------------------------------------------------
// Conjugate gradient squared and BiCGSTAB (any nonsingular A)
// ---------------------------------------------------------------------------

// Always start from x = 0; b is the shadow residual. They print
// "Solving by <routine>", one line per round and the end report. A
// breakdown ("CGS Fail ", "BiCGSAB Fail ") leaves x = 0. A hash matrix with
// storage 'u' stands for the symmetric matrix of its upper triangle, with
// storage 'f' for the general matrix of its elements. They use the
// criterion and the maximum number of rounds of the options.
solve_record solve_cgs(const densem& A, std::span<const double> b, std::span<double> x, const solver_options& options,
                       std::optional<std::int32_t> block_size = {});
solve_record solve_cgs(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                       const solver_options& options, std::optional<std::int32_t> block_size = {});
solve_record solve_bicgstab(const densem& A, std::span<const double> b, std::span<double> x,
                            const solver_options& options, std::optional<std::int32_t> block_size = {});
solve_record solve_bicgstab(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                            const solver_options& options, std::optional<std::int32_t> block_size = {});
void SOLVE_DENSEM_CGS(const densem& A, std::span<const double> b, std::span<double> x,
                      std::optional<std::int32_t> block_size = {});
void SOLVE_SPARSE_HASHM_CGS(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                            std::optional<std::int32_t> block_size = {});
void SOLVE_DENSEM_BiCGSTAB(const densem& A, std::span<const double> b, std::span<double> x,
                           std::optional<std::int32_t> block_size = {});
void SOLVE_SPARSE_HASHM_BiCGSTAB(const sparse_hashm& A, std::span<const double> b, std::span<double> x,
                                 std::optional<std::int32_t> block_size = {});

}  // namespace tallix::itsolve

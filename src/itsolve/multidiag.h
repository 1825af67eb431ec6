// Covariance transformations: the canonical transformation of the residual
// and random-effect (co)variance matrices of a multiple-trait model by
// multiple diagonalization, the simultaneous diagonalization of several
// symmetric matrices by weighted plane rotations, and the cyclic Jacobi
// eigen-decomposition with its eigenvalue repair.
//
// Matrices are column-major with a leading dimension given by the caller:
// element (i, j), 1-based, of a matrix with leading dimension ld lies at
// [(j - 1) ld + i - 1], and matrix m of a stack at offset (m - 1) ld ld.
// Nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tallix::multidiag {

// Largest order and number of random effects of the canonical
// transformation; also the leading dimension of the matrices it hands to
// the rotation.
inline constexpr std::int32_t max_traits = 20;
inline constexpr std::int32_t max_random_effects = 5;
inline constexpr std::int32_t scratch_ld = max_traits;

// ---------------------------------------------------------------------------
// Canonical transformation
// ---------------------------------------------------------------------------

// T with T R T' = I and every T G_k T' (nearly) diagonal, its inverse, and
// the canonical ratios ratio(i, k) = 1 / (T G_k T')(i, i).
//   input:  ld, ntrait, nrand; g (ld x ld x nrand: G_1..G_nrand), r (ld x ld)
//   output: trans, trans_inv (ld x ld), ratio (ld x nrand)
// The weights with which the random effects enter the common rotation are
// searched (1..1000 for every effect but a reference one); the weights that
// leave the smallest total relative off-diagonal measure are kept and, when
// asked for, returned with those measures (nrand values each).
// Stops with "nscr too low or too many random effects" beyond 20 traits or
// 5 random effects, and with "multiple diagonalization was fault" when no
// rotation succeeds.
void multiple_diagonalization_best_weights(std::int32_t ld, std::int32_t ntrait, std::int32_t nrand,
                                           std::span<const double> g, std::span<const double> r,
                                           std::span<double> trans, std::span<double> trans_inv,
                                           std::span<double> ratio,
                                           std::optional<std::span<double>> weights = std::nullopt,
                                           std::optional<std::span<double>> rel_offdiag = std::nullopt);

// The same with unit weights: a failed rotation prints "flag=" and its code
// and stops (code 4, no convergence, goes on); the relative off-diagonal
// measures left in the G_k are printed.
void multiple_diagonalization(std::int32_t ld, std::int32_t ntrait, std::int32_t nrand,
                              std::span<const double> g, std::span<const double> r, std::span<double> trans,
                              std::span<double> trans_inv, std::span<double> ratio);

// ---------------------------------------------------------------------------
// Simultaneous diagonalization by weighted plane rotations
// ---------------------------------------------------------------------------

// Codes of `flag`: 0 success; 1 k outside 1..5; 2 n outside 2..20; 3 a
// weight not positive; -m matrix m not exactly symmetric; 4 no convergence
// within 15 sweeps.
inline constexpr std::int32_t rotation_max_sweeps = 15;

// One orthogonal B such that every B' A_m B is as nearly diagonal as a
// common rotation allows (Jacobi-type sweeps; each angle minimises the
// weighted sum of the squared off-diagonal elements of its pair).
//   in/out: a, k matrices of order n with leading dimension 20 (matrix m at
//           offset (m - 1) 400); on return B' A_m B
//   input:  w, k positive weights; n, k
//   output: b (20 x 20, B in the leading n x n part), flag, nsweep (sweeps
//           of the last run)
// Starts from B = I and restarts once from a perturbed B when the first run
// stops after one sweep. Flags 1, 2, 3 and -m leave a and b untouched.
void simultaneous_diagonalization(std::span<double> a, std::span<const double> w, std::span<double> b,
                                  std::int32_t n, std::int32_t k, std::int32_t& flag, std::int32_t& nsweep);

// The sweeps alone, from the rotation given in b; no argument checks.
void simultaneous_diagonalization_sweeps(std::span<double> a, std::span<const double> w, std::span<double> b,
                                         std::int32_t n, std::int32_t k, std::int32_t& flag,
                                         std::int32_t& nsweep);

// Angle of one joint rotation: t is a 5 x 4 pair table (leading dimension 5;
// row m holds a_pp, a_qp, a_pq, a_qq of matrix m), w the k weights; q (2 x 2)
// receives [[cos, -sin], [sin, cos]] of the angle that minimises the
// weighted sum of the squared rotated off-diagonal elements.
void joint_rotation_angle(std::span<const double> t, std::span<double> q, std::span<const double> w,
                          std::int32_t k);

// Modified Gram-Schmidt factorisation of the n x n matrix a = q r (leading
// dimension ld for all three); a is overwritten, r below its diagonal is not
// written. A zero column is not guarded.
void gram_schmidt_qr(std::span<double> a, std::span<double> q, std::span<double> r, std::int32_t n,
                     std::int32_t ld);

// Upper triangle of B' A B into the leading m x m part of a, for order-20
// arrays: A is the full n x n matrix in a, B (n x m) in b; the rest of a
// keeps its values.
void congruence_upper(std::span<double> a, std::span<const double> b, std::int32_t n, std::int32_t m);

// The plane rotation q2 (2 x 2) whose first column is the unit eigenvector
// of the larger eigenvalue of the symmetric 2 x 2 matrix a2; the identity
// when that vector cannot be formed (length below 1e-10).
void eigen_rotation_2x2(std::span<const double> a2, std::span<double> q2);

// ---------------------------------------------------------------------------
// Jacobi eigen-decomposition and eigenvalue repair
// ---------------------------------------------------------------------------

// Cyclic Jacobi method with thresholds (rotations skipped below a threshold
// in the first three sweeps, negligible elements zeroed from the fifth).
//   in/out: a (n x n symmetric, leading dimension np): the strict upper
//           triangle is destroyed, the diagonal and lower triangle kept
//   output: d (n eigenvalues, unsorted), v (np x np, eigenvector of d(i) in
//           column i), nrot (rotations applied)
// After 50 sweeps prints "50 iterations should never happen" and returns.
void jacobi_eigen(std::span<double> a, std::int32_t n, std::int32_t np, std::span<double> d,
                  std::span<double> v, std::int32_t& nrot);

// Called right after jacobi_eigen with its a, d and v: restores the upper
// triangle of a from the lower one, removes the component of every negative
// eigenvalue from a (which stays exactly symmetric), replaces those
// eigenvalues in d by 1e-10 (single precision) and counts them in nneg.
void repair_negative_eigenvalues(std::span<double> a, std::int32_t n, std::int32_t np, std::span<double> d,
                                 std::span<const double> v, std::int32_t& nneg);

// a(c, i) = a(i, c) for 1 <= c < i <= n.
void symmetrize_from_lower(std::span<double> a, std::int32_t n, std::int32_t np);

// Writes the n x n matrix row by row to `unit` with the format text, then
// one empty record.
void print_square_matrix(std::span<const double> a, std::int32_t ld, std::int32_t n, std::int32_t unit,
                         std::string_view format);

}  // namespace tallix::multidiag

// SPARSEOP: the one door of the library to sparse factorisation, and the
// products of the matrix kinds of SPARSEM with vectors and blocks of vectors.
//
// MORVEL90R4 takes a symmetric matrix held as its upper triangle (every row
// with its diagonal first) and an operation name, of which the first three
// letters count (case matters): "fac" factorise, "sol" solve, "m_i"/"mti"
// product with inv(L)', "mni" with inv(L), "xni" inv(L) on a block of
// right-hand sides, "m_f" product with L, "inv" the inverse at the matrix's
// own positions, "res" reset, "det"/"lde" determinant and log-determinant,
// "sta" statistics, "per"/"inp" export or import the elimination order,
// "exp" export the factor, "sme"/"lme" save and restore the factorisation in
// memory, "sfi"/"lfi" in a file, "dum" dump the matrix. The factorisation is
// kept between calls; an operation that needs it runs the missing ordering,
// symbolic and numeric steps itself. P A P' = L L', P the fill-reducing
// permutation: PERM(k) = i when equation i stands k-th in the factor's order.
//
// Two engines: the compact sparse package (the default) and the supernodal
// solver, chosen by the engine flag. Pivots that cannot be trusted are
// dropped (their equations get 0, the rank says how many were kept). The
// interface has no status: a missing output or an unknown name prints one
// line and returns; every other failure prints and stops (tallix::stop).
//
// Vectors are 0-based arrays of the 1-based equations; blocks of vectors are
// column-major with one vector per row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "sparse/sparsem.h"

namespace tallix::sparseop {

using sparsem::densem;
using sparsem::sparse_hashm;
using sparsem::sparse_ija;
using sparsem::sparse_ija8;

// ---------------------------------------------------------------------------
// The factorisation interface
// ---------------------------------------------------------------------------

// Optional arguments 3 to 19 of the interface, by name; absent when left out.
template <class Matrix>
struct morvel90_arguments {
    std::optional<std::span<const float>> RS{};               // right-hand side, single precision
    std::optional<std::span<float>> SOL{};                    // result, single precision
    double* DET = nullptr;                                    // determinant or log-determinant out
    std::optional<std::int32_t> VERBOSE{};                    // print level, 0
    std::optional<std::int32_t> MAXMEM{};                     // largest work size of the compact engine
    std::int32_t* RANK = nullptr;                             // rank after the operation
    std::optional<std::span<const double>> RS8{};             // right-hand side (at least n values)
    std::optional<std::span<double>> SOL8{};                  // result (its first min(size, n) values)
    std::optional<std::int32_t> UNIT{};                       // unit of "sfi"/"lfi"; 0: the file morvel90.fac
    std::optional<bool> PREPERM{};                            // permute into the factor's order first, true
    std::optional<bool> POSTPERM{};                           // permute back afterwards, true
    std::optional<std::span<std::int32_t>> PERM{};            // elimination order ("per" out, "inp" in)
    Matrix* factija = nullptr;                                // receives the factor ("exp")
    std::optional<std::int32_t> nrhs{};                       // right-hand sides of "xni"
    std::optional<dense::matrix_ref<const double>> MRS8{};    // nrhs x n, one right-hand side a row
    std::optional<dense::matrix_ref<double>> MSOL8{};         // results of "xni"
    std::optional<std::int32_t> ISTART{};                     // first equation of "xni" on the compact engine, 1
};
using morvel90_args = morvel90_arguments<sparse_ija>;
using morvel90_args8 = morvel90_arguments<sparse_ija8>;

void MORVEL90R4(std::string_view OPERATION, sparse_ija& MATRIX, const morvel90_args& args = {});
// Short form for double-precision vectors; PREPERM and POSTPERM are passed
// as true where left out.
void MORVEL90R4_R8(std::string_view OPERATION, sparse_ija& MATRIX, std::span<const double> RS8,
                   std::span<double> SOL8, std::optional<std::int32_t> UNIT = std::nullopt,
                   std::optional<std::int32_t> VERBOSE = std::nullopt, std::optional<bool> PREPERM = std::nullopt,
                   std::optional<bool> POSTPERM = std::nullopt);

// The twin for 8-byte row starts; supernodal engine only.
void MORVEL90R4_IA8(std::string_view OPERATION, sparse_ija8& MATRIX, const morvel90_args8& args = {});
void MORVEL90R4_IA8_R8(std::string_view OPERATION, sparse_ija8& MATRIX, std::span<const double> RS8,
                       std::span<double> SOL8, std::optional<std::int32_t> UNIT = std::nullopt,
                       std::optional<std::int32_t> VERBOSE = std::nullopt,
                       std::optional<bool> PREPERM = std::nullopt, std::optional<bool> POSTPERM = std::nullopt);

// Thread count of the supernodal engine: max(1, n).
void kivra_set_threads(std::int32_t n);
// The engine flag: true runs the supernodal solver. Set by the reader of the
// genomic options (and by tests); read by the callers that depend on it.
void set_use_kivra(bool on);
bool use_kivra();

// The interface back to the start of the process: both trackers, the work
// vector, the held copies and the compact package's state (tests).
void reset_morvel90_state();

// ---------------------------------------------------------------------------
// Products with vectors and blocks of vectors, and scalings
// ---------------------------------------------------------------------------
// Symmetric use (the compressed-row products and a hash matrix stored 'u'):
// a stored (i, j, v) with j > i stands for (i, j) and (j, i), j = i counts
// once, j < i adds nothing. General use: (i, j, v) at (i, j) only. Blocks
// are m x n column-major, one vector a row. Nothing is checked; the caller
// provides x of at least n values (the largest column index for the sparse
// forms). No state: several threads may call them on different outputs.
// mult_densem_vector, and gemv_ija and gemv_ija8 without trans, run blocks
// of rows on OpenMP threads when A holds many elements; each row is summed
// by one thread in a fixed order (the dense form by columns from the first),
// so the result does not depend on the number of threads.

std::vector<double> mult_densem_vector(const densem& A, std::span<const double> x);   // A x
std::vector<double> mult_vector_densem(std::span<const double> x, const densem& A);   // A' x
std::vector<double> mult_hashm_vector(const sparse_hashm& A, std::span<const double> x);
std::vector<double> mult_vector_hashm(std::span<const double> x, const sparse_hashm& A);  // A x as well
std::vector<double> mult_ija_vector(const sparse_ija& A, std::span<const double> x);
std::vector<double> mult_ija8_vector(const sparse_ija8& A, std::span<const double> x);
std::vector<double> mult_vector_ija(std::span<const double> x, const sparse_ija& A);
std::vector<double> mult_vector_ija8(std::span<const double> x, const sparse_ija8& A);
// Row r of the result = A times row r of X (X: m x n, at least n columns).
dense::matrix<double> mult_ija_matrix(const sparse_ija& A, dense::matrix_ref<const double> X);
dense::matrix<double> mult_ija8_matrix(const sparse_ija8& A, dense::matrix_ref<const double> X);
// y += alpha A x, or alpha A' x when trans (general use).
void gemv_ija(bool trans, double alpha, const sparse_ija& A, std::span<const double> x, std::span<double> y);
void gemv_ija8(bool trans, double alpha, const sparse_ija8& A, std::span<const double> x, std::span<double> y);
// Every row r of Y += alpha op(A) (row r of X), op(A) = A or A' (general use).
void gemm_ija(bool trans, double alpha, const sparse_ija& A, dense::matrix_ref<const double> X,
              dense::matrix_ref<double> Y);
void gemm_ija8(bool trans, double alpha, const sparse_ija8& A, dense::matrix_ref<const double> X,
               dense::matrix_ref<double> Y);
void scale_densem(densem& A, double alpha);
void scale_hashm(sparse_hashm& A, double alpha);  // every slot's value, empty slots included
void scale_ija(sparse_ija& A, double alpha);
void scale_ija8(sparse_ija8& A, double alpha);

}  // namespace tallix::sparseop

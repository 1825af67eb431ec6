// LAPACK90-style drivers over LAPACK and their error reporter.
//
// The drivers read every dimension from their arrays, check the arguments
// before LAPACK sees them and take the status INFO as an optional output: a
// caller that omits it gets a message and a stop on any error, a caller that
// passes it gets the code back and no message.
//
// Status codes (LINFO): 0 success; -1 .. -199 the k-th argument is invalid
// (-100 a failed allocation of work storage); 1 and above LAPACK's own
// failure, passed on; -200 and below a warning (-200: the workspace for the
// optimal block size could not be obtained, the minimal one was used).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dense/matrix.h"

namespace tallix::dense {

// Solves A X = B by LU factorization with partial pivoting (DGETRF, then
// DGETRS when it succeeded). On success B holds X, A the factors and `ipiv`,
// when given, the row interchanges. Checks: A not square -1, B's rows not n
// -2, ipiv's length not n -3.
void LA_GESV(matrix_ref<double> a, matrix_ref<double> b, std::optional<std::span<std::int32_t>> ipiv = std::nullopt,
             std::int32_t* info = nullptr);

// All eigenvalues (ascending, in W) and, with jobz 'V', the orthonormal
// eigenvectors (columns of A) of a symmetric matrix held in the triangle
// `uplo` of A (DSYEV). Either case is accepted. Checks: A not square -1, W's
// length not n -2, jobz not N/V -3, uplo not U/L -4. DSYEV gets its optimal
// workspace when memory allows, else the minimal one with the -200 warning.
void LA_SYEV(matrix_ref<double> a, std::span<double> w, char jobz = 'N', char uplo = 'U',
             std::int32_t* info = nullptr);

// Reports a driver's status: without `info` an error prints
//   "Program terminated in LAPACK_90 subroutine <name>"
//   "Error indicator, INFO = <linfo>"
// (and, when `istat` is given and not 0, a third line) and stops; a warning
// (linfo <= -200) prints its block of lines and returns; `info`, when given,
// receives linfo.
void lapack90_error_report(std::int32_t linfo, std::string_view name, std::int32_t* info = nullptr,
                           std::optional<std::int32_t> istat = std::nullopt);

// The same without info and istat; LAPACK's own illegal-argument reports
// (xerbla_) arrive here with the routine's six-character name.
void lapack90_error_report_basic(std::int32_t linfo, std::string_view name);

}  // namespace tallix::dense

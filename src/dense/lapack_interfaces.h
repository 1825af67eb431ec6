// One LAPACK call each, for callers that pass LAPACK's own arguments. The
// eigen and singular-value interfaces provide the workspace, print a line on
// failure and the timing line of blas_timing.h; none of them stops on a
// non-zero info, which is returned unchanged.
#pragma once

#include <cstdint>

namespace tallix::dense {

void INTERFACE_LAPACK_DSYEV(char jobz, char uplo, std::int32_t n, double* a, std::int32_t lda, double* w,
                            std::int32_t& info);
void INTERFACE_LAPACK_DGESVD(char jobu, char jobvt, std::int32_t m, std::int32_t n, double* a, std::int32_t lda,
                             double* s, double* u, std::int32_t ldu, double* vt, std::int32_t ldvt,
                             std::int32_t& info);
void INTERFACE_BLAS_DPOTRF(char uplo, std::int32_t n, double* a, std::int32_t lda, std::int32_t& info);
void INTERFACE_BLAS_DTRTRI(char uplo, char diag, std::int32_t n, double* a, std::int32_t lda, std::int32_t& info);

}  // namespace tallix::dense

// LAPACK90 drivers LA_GESV and LA_SYEV, the error reporter, and the
// library's illegal-argument handler xerbla_, which forwards to the reporter.
//
// xerbla_ lives in this file so that linking any user of the reporter brings
// it in; the library target also forces it in (-u xerbla_), and an executable
// that links the shared BLAS/LAPACK exports it, so the library's own calls
// resolve to this definition.
#include "dense/lapack90.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/detail.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::dense {

void lapack90_error_report(std::int32_t linfo, std::string_view name, std::int32_t* info,
                           std::optional<std::int32_t> istat) {
    const bool error = (linfo >= -199 && linfo <= -1) || linfo >= 1;
    if (!info && error) {
        const std::string routine = free_line_of("Program terminated in LAPACK_90 subroutine ", name);
        const std::string indicator = free_line_of("Error indicator, INFO = ", linfo);
        if (!istat || *istat == 0) stop({routine, indicator});
        if (linfo == -100) stop({routine, indicator, free_line_of("The statement ALLOCATE causes STATUS = ", *istat)});
        stop({routine, indicator, free_line_of("LINFO = ", linfo, " not expected")});
    }
    if (linfo <= -200) {
        const std::string rule(48, '+');
        print(rule);
        print("*** WARNING, INFO = ", linfo, " WARNING ***");
        if (linfo == -200) {
            print("Could not allocate sufficient workspace for the optimum");
            print("blocksize, hence the routine may not have performed as");
            print("efficiently as possible");
        } else {
            print("Unexpected warning");
        }
        print(rule);
    }
    if (info) *info = linfo;
}

void lapack90_error_report_basic(std::int32_t linfo, std::string_view name) {
    lapack90_error_report(linfo, name);
}

void LA_GESV(matrix_ref<double> a, matrix_ref<double> b, std::optional<std::span<std::int32_t>> ipiv,
             std::int32_t* info) {
    const std::int64_t n = a.rows();
    std::int32_t linfo = 0;
    if (a.cols() != n) linfo = -1;
    else if (b.rows() != n) linfo = -2;
    else if (ipiv && static_cast<std::int64_t>(ipiv->size()) != n) linfo = -3;
    else if (n > 0) {
        std::vector<std::int32_t> local;
        std::int32_t* piv = nullptr;
        if (ipiv) {
            piv = ipiv->data();
        } else {
            local.resize(static_cast<std::size_t>(n));
            piv = local.data();
        }
        linfo = blas::getrf(n, n, a.data(), a.ld(), piv);
        if (linfo == 0) linfo = blas::getrs('N', n, b.cols(), a.data(), a.ld(), piv, b.data(), b.ld());
    }
    lapack90_error_report(linfo, "LA_GESV", info);
}

void LA_SYEV(matrix_ref<double> a, std::span<double> w, char jobz, char uplo, std::int32_t* info) {
    const std::int64_t n = a.rows();
    std::int32_t linfo = 0;
    const char job = upper_char(jobz), tri = upper_char(uplo);
    if (a.cols() != n) linfo = -1;
    else if (static_cast<std::int64_t>(w.size()) != n) linfo = -2;
    else if (job != 'N' && job != 'V') linfo = -3;
    else if (tri != 'U' && tri != 'L') linfo = -4;
    else if (n > 0) {
        double optimal = 0.0;
        blas::syev(job, tri, n, a.data(), a.ld(), w.data(), &optimal, -1);
        const std::int64_t minimal = std::max<std::int64_t>(1, 3 * n - 1);
        detail::workspace<double> work;
        const bool got_optimal = work.reserve(static_cast<std::int64_t>(optimal), minimal);
        linfo = blas::syev(job, tri, n, a.data(), a.ld(), w.data(), work.data(), work.size());
        if (linfo == 0 && !got_optimal) linfo = -200;
    }
    lapack90_error_report(linfo, "LA_SYEV", info);
}

}  // namespace tallix::dense

// LAPACK's handler for an illegal argument value: the routine's name (up to
// six characters, blank-padded) and the argument's position go to the dense
// module's reporter, which prints its two lines and stops.
extern "C" void xerbla_(const char* srname, const int* info, fortran_charlen srname_len) {
    std::string name(srname, srname_len);
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    tallix::dense::lapack90_error_report_basic(*info, tallix::fit(tallix::trim_right(name), 6));
}

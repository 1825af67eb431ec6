// Spectra: the eigenvalues of the marker cross-product and the singular
// values of Z ("snp_eigen", "snp_svd"), and the eigenvalues of a dense
// relationship matrix ("<name>_eigenvalues").
#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <string>
#include <vector>

#include "dense/lapack_interfaces.h"
#include "dense/print_matrix.h"
#include "dense/symmetric_products.h"
#include "genomic/grm/diagnostics.h"
#include "genomic/snps/report_files.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Bytes of n doubles in gigabytes (2^30 bytes).
double gigabytes_of_doubles(double n) { return n * std::ldexp(1.0, -27); }

// One value of a spectrum, largest first: its singular value, its eigenvalue
// and whether it counts as positive.
struct spectrum_value {
    // In the eigenvalue path this is the square root of the eigenvalue, or 0 when the eigenvalue
    // is negative.
    double singular;
    // In the singular value path this is the squared singular value.
    double eigen;
    // Strictly greater than zero, so an eigenvalue of exactly 0 is not counted as positive.
    bool positive;
};

// Every element of a matrix held without gaps between its columns.
std::span<double> svd_whole_z(dense::matrix_ref<double> Z) {
    // Only when ld equals rows do rows * cols consecutive doubles hold exactly the matrix, with no
    // padding between its columns.
    if (Z.ld() != Z.rows()) stop("ERROR: Z must be held without gaps between its columns");
    return {Z.data(), static_cast<std::size_t>(Z.rows() * Z.cols())};
}

void write_spectrum(std::string_view file, const std::vector<spectrum_value>& values) {
    // S sums every eigenvalue, including negative ones, while P sums only the positive ones.
    double S = 0.0, P = 0.0;
    for (const spectrum_value& v : values) {
        S += v.eigen;
        if (v.positive) P += v.eigen;
    }
    open_report(spectrum_unit, file);
    write_formatted(spectrum_unit, "(A7,A14,A10,A12,2A)",
                    {"Number", "singular_val", "eigZ'Z", "eigZ'Z%", "cum_eigZ'Z%", " excluding_zero_eigenvalues"});
    // On a row that is not positive, share_positive keeps the value of the last positive row and
    // cumulative_positive does not change.
    double cumulative = 0.0, share_positive = 0.0, cumulative_positive = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const spectrum_value& v = values[k];
        // For eigenvalues 6, 3 and 1, S = 10, so the shares are 60, 30 and 10 and the cumulative
        // column reads 60, 90 and 100.
        const double share = 100.0 * v.eigen / S;
        cumulative += share;
        if (v.positive) {
            share_positive = 100.0 * v.eigen / P;
            cumulative_positive += share_positive;
        }
        write_formatted(spectrum_unit, "(I7,2ES14.5,2(ES10.2,F12.5))",
                        {static_cast<std::int64_t>(k + 1), v.singular, v.eigen, share, cumulative, share_positive,
                         cumulative_positive});
    }
    close_report(spectrum_unit);
}

// How many of the largest values reach 90, 95, 98 and 99 % of the sum of all
// values, counted over all values and at positive values only.
void print_spectrum_summary(const std::vector<spectrum_value>& values, bool from_singular_values) {
    double S = 0.0;
    for (const spectrum_value& v : values) S += v.eigen;
    constexpr std::array<double, 4> thresholds = {90.0, 95.0, 98.0, 99.0};
    std::array<std::int64_t, 4> all{}, positive{};
    double cumulative = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        cumulative += 100.0 * values[k].eigen / S;
        for (std::size_t t = 0; t < thresholds.size(); ++t) {
            // all[t] is set at the first value where the cumulative share reaches the threshold,
            // and positive[t] at the first positive value from that point on; a count left at 0
            // means it was never set. For 6, 3, 1, the 90% level is reached at 2 and the other
            // levels at 3.
            if (cumulative < thresholds[t]) continue;
            if (all[t] == 0) all[t] = static_cast<std::int64_t>(k + 1);
            if (positive[t] == 0 && values[k].positive) positive[t] = static_cast<std::int64_t>(k + 1);
        }
    }
    print_formatted("(A)", {"    Number of the largest eigenvalues [EVs] of Z'Z explaining xx% of variation:"});
    if (from_singular_values)
        print_formatted("(A)", {"    NOTE: The eigenvalues are calculated as the squared singlar values."});
    write_line(stdout_unit, "");
    print_formatted("(A,A22,TR1,A22)", {"             ", "All EVs incl.zero", "Positive EVs excl.zero"});
    constexpr std::array<std::string_view, 4> labels = {"    EIG 90%  ", "    EIG 95%  ", "    EIG 98%  ",
                                                       "    EIG 99%  "};
    for (std::size_t t = 0; t < thresholds.size(); ++t)
        print_formatted("(A,I22,TR1,I22)", {labels[t], all[t], positive[t]});
}

void save_spectrum(std::string_view saving, std::string_view file, const std::vector<spectrum_value>& values,
                   bool from_singular_values) {
    print_formatted("(A)", {std::string(saving) + "\"" + std::string(file) + "\""});
    write_spectrum(file, values);
    print_spectrum_summary(values, from_singular_values);
}

}  // namespace

void snp_eigen_zz(dense::matrix_ref<const double> Z, bool snp_major) {
    const std::int64_t m = snp_major ? Z.rows() : Z.cols();
    const std::int64_t animals = snp_major ? Z.cols() : Z.rows();
    // C needs m * m doubles; for m = 50000 that is 2.5e9 doubles, times 2^-27, about 18.6 GB.
    print_formatted("(/,A,F6.1,A)",
                    {" Calculating Z'Z; extra memory requiment=", gigabytes_of_doubles(static_cast<double>(m) * m), " GB"});
    std::vector<double> C(static_cast<std::size_t>(m * m));
    std::vector<double> w(static_cast<std::size_t>(m));
    const auto n32 = static_cast<std::int32_t>(m);
    // Only the lower triangle of C is filled, holding the m x m cross-product, with the transpose
    // flag chosen by the orientation of Z; that triangle is the one DSYEV reads with 'L'. A beta
    // of 0 ignores C's prior content.
    dense::INTERFACE_BLAS_DSYRK('L', snp_major ? 'N' : 'T', n32, static_cast<std::int32_t>(animals), 1.0, Z.data(),
                                static_cast<std::int32_t>(Z.ld()), 0.0, C.data(), n32);
    print_formatted("(A)", {" Calculating eigenvalues for Z'Z"});
    std::int32_t info = 0;
    dense::INTERFACE_LAPACK_DSYEV('N', 'L', n32, C.data(), n32, w.data(), info);
    // When the eigenvalue routine fails, the function returns without a file or a report.
    if (info != 0) return;
    C = {};
    std::vector<spectrum_value> values;
    values.reserve(w.size());
    // DSYEV returns the eigenvalues in ascending order, so they are read backwards to put the
    // largest first; a negative eigenvalue keeps its value for the sums.
    for (auto it = w.rbegin(); it != w.rend(); ++it)
        values.push_back({*it < 0.0 ? 0.0 : std::sqrt(*it), *it, *it > 0.0});
    const auto positive = std::count_if(values.begin(), values.end(), [](const spectrum_value& v) { return v.positive; });
    print_formatted("(A,I0,A,I0)", {"    Number of positive eigenvalues: ", static_cast<std::int64_t>(positive),
                                    " out of ", m});
    save_spectrum(" Saving eigenvalues to ", "snp_eigen", values, false);
}

void snp_svd_z(dense::matrix_ref<double> Z) {
    const std::int64_t r = Z.rows(), c = Z.cols();
    const std::int32_t mode = genomic_opts().snp_svd_mode;
    print_formatted("(/,A)", {" Computing singular values of Z"});
    std::vector<double> s(static_cast<std::size_t>(std::max(r, c)), 0.0);
    const double size = gigabytes_of_doubles(static_cast<double>(r) * c);
    dense::matrix<double> kept;
    // DGESVD overwrites Z, so mode 1 keeps a copy in memory, mode 2 keeps one in a scratch file,
    // and any other mode keeps none.
    if (mode == 1) {
        print_formatted("(A,F6.1,A)", {"    Evacuating Z to temporary memory; extra memory requiment =", size, " GB"});
        kept = dense::matrix<double>(r, c);
        // The copy goes column by column because Z's columns may be separated by a leading
        // dimension larger than r.
        for (std::int64_t j = 0; j < c; ++j) std::copy_n(Z.column(j).data(), r, &kept(0, j));
    } else if (mode == 2) {
        print_formatted("(A,F6.1,A)", {"    Evacuating Z to a temporary file; extra disk requiment =", size, " GB"});
        if (open_unit(svd_scratch_unit, {.file = unique_file_name("svdZ.tmp"), .form = file_form::unformatted,
                                     .status = file_status::replace}) != iostat_ok)
            stop("ERROR: cannot open a scratch file for Z");
        if (write_record(svd_scratch_unit, {as_bytes_of(std::span<const double>(svd_whole_z(Z)))}) != iostat_ok)
            stop("ERROR: cannot write Z to its scratch file");
    }
    std::int32_t info = 0;
    // Passing 'N' for both vector jobs computes no singular vectors, so no U or VT arrays are
    // passed.
    dense::INTERFACE_LAPACK_DGESVD('N', 'N', static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), Z.data(),
                                   static_cast<std::int32_t>(Z.ld()), s.data(), nullptr, static_cast<std::int32_t>(r),
                                   nullptr, static_cast<std::int32_t>(c), info);
    // By the time this stop can happen, Z has already been overwritten.
    if (info != 0) stop();
    const std::int64_t k = std::min(r, c);
    // Only when there are at most 10 singular values are they all printed, on a single line.
    if (k < 11) {
        std::string line;  // the format (100ES12.3)
        for (std::int64_t i = 0; i < k; ++i) line += fmt("(ES12.3)", s[static_cast<std::size_t>(i)]);
        write_line(stdout_unit, line);
    }
    std::vector<spectrum_value> values;
    for (std::int64_t i = 0; i < k; ++i) {
        const double v = s[static_cast<std::size_t>(i)];
        // A singular value of 3.0 becomes an eigenvalue of 9.0.
        values.push_back({v, v * v, v > 0.0});
    }
    const auto positive = std::count_if(values.begin(), values.end(), [](const spectrum_value& v) { return v.positive; });
    print_formatted("(A,I0,A,I0)", {"    Number of positive singular values: ", static_cast<std::int64_t>(positive),
                                    " out of ", k});
    save_spectrum(" Saving singular values to ", "snp_svd", values, true);
    if (mode == 1) {
        print_formatted("(/,A)", {" Recovering the original Z from memory."});
        for (std::int64_t j = 0; j < c; ++j) std::copy_n(&kept(0, j), r, Z.column(j).data());
    } else if (mode == 2) {
        print_formatted("(/,A)", {" Recovering the original Z from a file; the file will be removed."});
        rewind_unit(svd_scratch_unit);
        // The read status is checked only after the unit is closed, so the unit is closed whether
        // or not the read succeeds.
        const int status = read_record(svd_scratch_unit, {as_writable_bytes_of(svd_whole_z(Z))});
        close_unit(svd_scratch_unit, false);
        if (status != iostat_ok) stop("ERROR: cannot read Z back from its scratch file");
    } else {
        // Without a saved copy, Z cannot be restored, so the run ends here.
        stop({"", "Program stops; The Z matrix was destroyed with the svd computations.", "This is the intended stop."});
    }
}

void matrix_eigenvalues(const sparsem::densem& A, const matrix_spec& spec) {
    const std::string name(trim_right(spec.name));
    print_formatted("(/,A)", {" Calculating eigenvalues for " + std::string(trim_right(spec.description))});
    print_formatted("(A)", {" NOTE: the matrix " + name + " is duplicated; this would consume a lot of memory."});
    const std::int32_t n = A.n;
    // DSYEV overwrites its matrix, so it works on a copy and A stays unchanged.
    std::vector<double> copy(A.a.begin(), A.a.end());
    std::vector<double> w(static_cast<std::size_t>(n));
    if (genomic_opts().msg > 0 && n < 15) dense::print_matrix_r8(dense::matrix_ref<const double>(copy.data(), n, n), "G:");
    std::int32_t info = 0;
    // The leading dimension is at least 1, so an order of 0 still passes a valid value to LAPACK.
    dense::INTERFACE_LAPACK_DSYEV('N', 'U', n, copy.data(), std::max(1, n), w.data(), info);
    if (info != 0) return;
    copy = {};
    // E sums only the nonnegative eigenvalues, so the running fraction ends at 1 even when some
    // eigenvalues are negative.
    double E = 0.0;
    for (double v : w)
        if (v >= 0.0) E += v;
    const std::string file = name + "_eigenvalues";
    print_formatted("(A)", {" Eigenvalues stored in \"" + file + "\""});
    open_report(spectrum_unit, file);
    double running = 0.0;
    std::int64_t nonnegative = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        // k = 1 reads w[n - 1], the largest eigenvalue. For w = -0.1, 1, 3, E = 4 and the rows
        // read (1, 3, 0.75), (2, 1, 1.0), (3, -0.1, 1.0).
        const double v = w[static_cast<std::size_t>(n - k)];
        if (v >= 0.0) {
            running += v / E;
            ++nonnegative;
        }
        write_formatted(spectrum_unit, "(I8,ES12.4,F10.4)", {k, v, running});
    }
    close_report(spectrum_unit);
    print_formatted("(A,I10)", {"   Total number of eigenvalues       =", n});
    print_formatted("(A,I10)", {"   Number of negative eigenvalues    =", n - nonnegative});
    print_formatted("(A,I10)", {"   Nonnegative number of eigenvalues =", nonnegative});
    if (n > 0) {
        // Because w is ascending, its last element is the largest eigenvalue and its first the
        // smallest.
        print_formatted("(A,ES12.4)", {"   the maximum eigenvalue            =", w.back()});
        print_formatted("(A,ES12.4)", {"   the minimum eigenvalue            =", w.front()});
    }
    write_line(stdout_unit, "");
    print_formatted("(A)", {"   Statistics based on the nonnegative eigenvalues:"});
    constexpr std::array<std::pair<double, std::string_view>, 3> levels = {
        {{0.9, " eigenvalues accounted for 90% of variation in "},
         {0.95, " eigenvalues accounted for 95% of variation in "},
         {0.99, " eigenvalues accounted for 99% of variation in "}}};
    std::size_t next = 0;
    running = 0.0;
    for (std::int32_t k = 1; k <= n && next < levels.size(); ++k) {
        const double v = w[static_cast<std::size_t>(n - k)];
        if (v >= 0.0) running += v / E;
        // A single eigenvalue can pass several levels at once; with the example above, all three
        // levels are printed at k = 2. The outer loop ends once every level has been printed.
        for (; next < levels.size() && running >= levels[next].first; ++next)
            print_formatted("(A,I10,A)", {"   The first", k, std::string(levels[next].second) + name});
    }
    write_line(stdout_unit, "");
}

}  // namespace tallix::genomic

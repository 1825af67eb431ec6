// The small routines of the metafounder set-up: the free-unit search, the
// reader of Gamma and Sigma files, the scale factor k, the Mendelian-sampling
// variances and the reader of an inbreeding file.
#include <algorithm>
#include <array>
#include <string>

#include "pedigree/detail.h"
#include "pedigree/metafounders.h"
#include "platform/format.h"
#include "platform/listread.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::metafounders {

// Callers treat the 0 returned when no unit is free as a failure before they open anything.
std::int32_t ped_free_unit() { return first_free_unit(10, 9999).value_or(0); }

namespace {

// The code indexes the table directly, so only 0 to 4 are valid.
void print_read_gamma_code(std::int32_t code) {
    static constexpr std::array<std::string_view, 5> texts = {
        "success", "out of range in subscripts", "abnormal value of gamma", "redundant element", "incomplete matrix"};
    print_formatted("(a,a)", {" * info in read_gamma: ", fit(texts[static_cast<std::size_t>(code)], 26)});
}

}  // namespace

std::int32_t check_gamma_file_order(int unit, std::string_view format, std::int32_t nmf) {
    // The rewind here and the one before each return leave the file at its start, so read_gamma
    // can read it again from the top.
    rewind_unit(unit);
    std::int32_t code = 0;
    if (starts_with_padded(format, "matrix")) {
        // Every row read starts on a line of its own, and blank lines hold none.
        std::int64_t rows = 0;
        // Counting stops at nmf non-blank lines, so extra lines are ignored. With nmf 3, the lines
        // "1 0 0", "", "0 1 0" count 2 rows and give code 4.
        for (std::string line; rows < nmf && read_line(unit, line) == iostat_ok;)
            if (!trim(line).empty()) ++rows;
        if (rows < nmf) code = 4;
    } else {
        std::int32_t i = 0, j = 0, largest = 0;
        double value = 0.0;
        while (read_list(unit, {&i, &j, &value}) == 0) {
            if (i < 1 || i > nmf || j < 1 || j > nmf) {
                rewind_unit(unit);
                return 1;
            }
            largest = std::max({largest, i, j});
        }
        if (largest < nmf) code = 4;
    }
    rewind_unit(unit);
    if (code != 0) print_read_gamma_code(code);
    return code;
}

void read_gamma(int unit, std::string_view format, dense::matrix_ref<double> gamma, std::int32_t& code) {
    const auto nmf = static_cast<std::int32_t>(gamma.rows());
    // Columns beyond nmf are zeroed too, but they are never filled.
    if (gamma.cols() < nmf)
        pedigreesub::detail::require_entries("read_gamma", "the matrix's columns", gamma.cols(), nmf);
    for (std::int64_t j = 0; j < gamma.cols(); ++j)
        for (std::int64_t i = 0; i < nmf; ++i) gamma(i, j) = 0.0;
    // Setting code before the nmf test makes an empty matrix return -1 without printing.
    code = -1;
    rewind_unit(unit);
    if (nmf <= 0) return;
    code = 0;
    if (starts_with_padded(format, "matrix")) {
        std::vector<double> row(static_cast<std::size_t>(nmf));
        std::int32_t rows = 0;
        for (; rows < nmf; ++rows) {
            if (read_list(unit, {std::span<double>(row)}) != 0) break;
            for (std::int32_t c = 0; c < nmf; ++c) gamma(rows, c) = row[c];
        }
        if (rows < nmf) code = 4;
    } else {
        std::int32_t i = 0, j = 0;
        double value = 0.0;
        while (read_list(unit, {&i, &j, &value}) == 0) {
            if (i < 1 || i > nmf || j < 1 || j > nmf) {
                code = 1;
                return;
            }
            // Codes 2 and 3 are never reset, so the last one set is the one reported.
            if (value > 2.0 || value < -2.0) code = 2;
            const double held = gamma(i - 1, j - 1);
            // Both (i,j) and (j,i) are written, so a pair given in both orders with one value is
            // no conflict. A pair first given 0 is never flagged.
            if (held != 0.0 && held != value) code = 3;
            gamma(i - 1, j - 1) = value;
            gamma(j - 1, i - 1) = value;
        }
    }
    // The code is printed even on success.
    print_read_gamma_code(code);
}

// The order n is taken in single precision for the mean diagonal and as an
// integer product for the mean element, as the published factor is formed.
double scale_k_from_gamma(dense::matrix_ref<const double> gamma) {
    const std::int64_t n = gamma.rows();
    double trace = 0.0;
    double total = 0.0;
    // The loop walks by column and adds the diagonal once per column. For Gamma [[1,0.5],[0.5,1]],
    // trace is 2 and total is 3, so k = 1 + 2/2*0.5 - 3/4 = 0.75.
    for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t i = 0; i < n; ++i) total += gamma(i, j);
        trace += gamma(j, j);
    }
    return 1.0 + trace / static_cast<float>(n) * 0.5 - total / static_cast<double>(n * n);
}

void mendelian_variances(pedigreesub::pedigree_ref ped, std::int32_t n, std::span<const double> F,
                         std::span<double> D) {
    constexpr std::string_view routine = "mendelian_variances";
    pedigreesub::detail::require_entries(routine, "D", std::ssize(D), std::int64_t{n} + 1);
    // F's highest index is passed, so parent codes can be checked against the entries F holds.
    pedigreesub::detail::require_codes(routine, n, ped, static_cast<std::int32_t>(std::ssize(F) - 1));
    // An unknown parent reads F[0]. With sire F 0.2 and dam F 0, D = 0.5 - 0.25*0.2 = 0.45.
    for (std::int32_t i = 1; i <= n; ++i) D[i] = 0.5 - 0.25 * (F[ped[i].sire] + F[ped[i].dam]);
}

void read_inbreeding_file(std::string_view file, std::int32_t nreal, std::int32_t ncodes,
                          dense::matrix_ref<const double> sigma, std::span<double> F, std::int32_t& status) {
    constexpr std::string_view routine = "read_inbreeding_file";
    const std::int32_t nmf = ncodes - nreal;
    pedigreesub::detail::require_entries(routine, "F", std::ssize(F), std::int64_t{ncodes} + 1);
    if (nmf > 0) pedigreesub::detail::require_entries(routine, "Sigma", sigma.rows(), nmf);
    // Status stays -1 until the file is open, so a failed open returns -1 with group entries still
    // at the marker.
    status = -1;
    std::fill(F.begin(), F.end(), 0.0);
    constexpr double not_given = -2.0;
    for (std::int32_t g = 1; g <= nmf; ++g) F[nreal + g] = not_given;
    const int unit = ped_free_unit();
    open_spec spec;
    spec.file = std::string(trim_right(file));
    spec.status = file_status::old;
    spec.action = file_action::read;
    if (unit == 0 || open_unit(unit, spec) != 0) return;
    status = 0;
    std::int32_t code = 0;
    double value = 0.0;
    // A later line for the same code overwrites the earlier one.
    while (read_list(unit, {&code, &value}) == 0) {
        if (code < 1 || code > ncodes) {
            status = -2;
            break;
        }
        if (value < 0.0 || value > 1.0) {
            status = 3;
            break;
        }
        F[code] = value;
    }
    close_unit(unit);
    if (status != 0) return;
    // A group that was not listed gets Sigma(g,g) - 1, so Sigma(1,1) = 1.2 gives F = 0.2.
    for (std::int32_t g = 1; g <= nmf; ++g)
        if (F[nreal + g] < -1.0) F[nreal + g] = sigma(g - 1, g - 1) - 1.0;
}

}  // namespace tallix::metafounders

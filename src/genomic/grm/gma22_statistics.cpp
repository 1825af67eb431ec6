// Two small comparisons of G with A22: the correlation of genomic and
// pedigree inbreeding, and the mean squared difference of their off-diagonal
// elements with its one-number file.
#include <cstdint>
#include <string>
#include <vector>

#include "dense/thread_rule.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/grm/g_matrix_detail.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

void cor_inbreeding(std::span<const double> x, std::span<const double> y) {
    print_formatted("(/,A)", {" Correlation of Genomic Inbreeding and Pedigree Inbreeding"});
    const double r = print_correlation(x, y);
    print_formatted("(A,F10.4)", {"     Correlation: ", r});
}

void gma22_stat(std::string_view file_name, const sparsem::densem& G, const sparsem::densem& A22) {
    if (!grm_detail::orders_match("gma22_stat", G, A22)) return;
    const std::int64_t n = G.n;
    // Twice the squared differences of the strict lower triangle, per column,
    // added in column order.
    std::vector<double> columns(static_cast<std::size_t>(n), 0.0);
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(n) * n))
    for (std::int64_t j = 0; j < n; ++j) {
        const double* g = G.a.data() + j * n;
        const double* a = A22.a.data() + j * n;
        double s = 0.0;
        for (std::int64_t i = j + 1; i < n; ++i) s += 2.0 * (g[i] - a[i]) * (g[i] - a[i]);
        columns[static_cast<std::size_t>(j)] = s;
    }
    double c = 0.0;
    for (const double s : columns) c += s;
    const double value = c / (2.0 * static_cast<double>(n) * 0.5 * static_cast<double>(n - 1));
    print("Average of [offdiag(G)-offdiag(A22)]**2:", value);

    constexpr int unit = gma22_stat_unit;
    const std::string name(trim_right(file_name));
    if (open_unit(unit, {.file = name, .status = file_status::replace, .action = file_action::write}) != iostat_ok) {
        print_formatted("(A,A)", {"ERROR: write error; file=", name});
        return;
    }
    write_free(unit, value);
    close_unit(unit);
}

}  // namespace tallix::genomic

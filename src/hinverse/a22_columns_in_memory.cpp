// Dense A22 and the APY blocks of A22 in memory, column by column
// (COMPUTE_DENSE_A22_EX, COMPUTE_APYBLOCK_A22_EX).
#include <algorithm>

#include "hinverse/a22_column_team.h"

namespace tallix::hinverse {

// Status stays 1 unless the build finishes. All columns of A22 are zeroed, including any beyond
// ngen. Each thread fills its own contiguous run of columns, so no two threads write the same
// column.
void COMPUTE_DENSE_A22_EX(const a22_column_input& in, dense::matrix_ref<double> A22, std::int32_t& status,
                          const a22_column_options& opt) {
    status = 1;
    // This check comes before any write, so a rejected call leaves A22 untouched.
    if (!detail::column_input_sound(in) || A22.rows() < in.ngen || A22.cols() < in.ngen) return;
    const detail::column_source source(in);
    for (std::int64_t k = 0; k < A22.cols(); ++k) std::ranges::fill(A22.column(k), 0.0);
    detail::print_configuration(in, opt.verbosity);
    detail::column_team team(source, opt.threads, opt.verbosity);
    team.run([&](detail::column_thread& th) {
        team.print_threads(th);
        // share gives 0-based [first, last), so column k holds genotype index k + 1.
        const auto run = detail::column_team::share(th, in.ngen);
        for (auto k = static_cast<std::int32_t>(run.first); k < run.last; ++k) {
            source.genotype_column(k + 1, th.y, th.w);
            const std::span<double> column = A22.column(k).first(static_cast<std::size_t>(in.ngen));
            std::copy_n(th.w.begin(), in.ngen, column.begin());
            // The sums read the ngen values just stored in A22.
            th.add_to_sums(column, k + 1);
            team.finished(th);
        }
    });
    team.report_means(in.ngen, opt);
    status = 0;
}

void COMPUTE_APYBLOCK_A22_EX(const a22_column_input& in, std::int32_t ncore, std::span<const std::int32_t> order,
                             dense::matrix_ref<double> App, std::span<double> Ayy_diagonal,
                             dense::matrix_ref<double> Apy, std::int32_t& status, const a22_column_options& opt) {
    status = 1;
    if (!detail::column_input_sound(in) || !detail::core_order_sound(in.ngen, ncore, order)) return;
    // The young animals are core-first positions ncore+1..ngen.
    const std::int32_t nyoung = in.ngen - ncore;
    if (App.rows() < ncore || App.cols() < ncore || Apy.rows() < ncore || Apy.cols() < nyoung ||
        static_cast<std::int64_t>(Ayy_diagonal.size()) < nyoung)
        return;
    const detail::column_source source(in);
    const bool statistics = opt.mean_diagonal || opt.mean_off_diagonal;
    for (std::int64_t k = 0; k < App.cols(); ++k) std::ranges::fill(App.column(k), 0.0);
    for (std::int64_t k = 0; k < Apy.cols(); ++k) std::ranges::fill(Apy.column(k), 0.0);
    std::ranges::fill(Ayy_diagonal, 0.0);
    detail::print_configuration(in, opt.verbosity);
    // The Ayy diagonal needs only F. The calling thread fills it before the team starts.
    for (std::int32_t k = 1; k <= nyoung; ++k) Ayy_diagonal[static_cast<std::size_t>(k - 1)] = source.diagonal_at(order, ncore + k);
    detail::column_team team(source, opt.threads, opt.verbosity);
    team.run([&](detail::column_thread& th) {
        team.print_threads(th, " Building App and Apy");
        // The first ncore values go to App column u-1, and the rest to Apy row u-1. Example: ncore
        // 2 and ngen 5 send entries 0..1 to App and entries 2..4 to Apy(u-1, 0..2).
        team.core_columns(th, ncore, order, [&](std::int32_t u, std::span<const double> column) {
            std::copy_n(column.begin(), ncore, App.column(u - 1).begin());
            for (std::int32_t k = 0; k < nyoung; ++k) Apy(u - 1, k) = column[static_cast<std::size_t>(ncore + k)];
        });
        // Without a requested mean, the young columns are never computed.
        if (statistics) team.young_columns_for_statistics(th, ncore, order);
    });
    if (statistics) team.report_means(in.ngen, opt);
    status = 0;
}

}  // namespace tallix::hinverse

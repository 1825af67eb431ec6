// Pearson correlations of genotype vectors, and the quality-control step
// that removes the second marker of every pair whose genotypes agree, or
// mirror each other, in nearly every animal typed for both.
#include <cmath>
#include <string>

#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Four partial sums, added at the end: the same result on every call and
// every thread, and no chain of dependent additions as long as the vector.
constexpr std::size_t lanes = 4;

double sum_of(std::span<const double> v) {
    double part[lanes] = {};
    std::size_t k = 0;
    for (; k + lanes <= v.size(); k += lanes)
        for (std::size_t l = 0; l < lanes; ++l) part[l] += v[k + l];
    for (; k < v.size(); ++k) part[k % lanes] += v[k];
    return (part[0] + part[1]) + (part[2] + part[3]);
}

}  // namespace

void corr(std::span<const double> x, std::span<const double> y, double& r) {
    const std::size_t n = x.size();
    if (y.size() != n) print("lengths of x and y differ, corr");
    // A shorter y has no partner for the last elements of x.
    if (y.size() < n) {
        r = 0.0;
        return;
    }
    const double mean_x = sum_of(x) / static_cast<double>(n), mean_y = sum_of(y) / static_cast<double>(n);
    double sxx[lanes] = {}, syy[lanes] = {}, sxy[lanes] = {};
    const auto add = [&](std::size_t k, std::size_t l) {
        const double d = x[k] - mean_x, e = y[k] - mean_y;
        sxx[l] += d * d;
        syy[l] += e * e;
        sxy[l] += d * e;
    };
    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes)
        for (std::size_t l = 0; l < lanes; ++l) add(k + l, l);
    for (; k < n; ++k) add(k, k % lanes);
    const auto total = [](const double (&s)[lanes]) { return (s[0] + s[1]) + (s[2] + s[3]); };
    // The constant keeps a vector without spread at r = 0.
    r = total(sxy) / (std::sqrt(total(sxx) * total(syy)) + 1e-20);
}

double print_correlation(std::span<const double> x, std::span<const double> y, std::optional<double> var_x,
                         std::optional<double> var_y) {
    // -9999999 stands for a mean that was not computed because the variance was given.
    const auto mean_and_variance = [](std::span<const double> v, std::optional<double> given) {
        if (given) return std::pair{-9999999.0, *given};
        return std::pair{sum_of(v) / static_cast<double>(v.size()),
                         vector_variance(v)};
    };
    const auto [mean_x, vx] = mean_and_variance(x, var_x);
    const auto [mean_y, vy] = mean_and_variance(y, var_y);
    double r = 0.0;
    if (vx != 0.0 && vy != 0.0) corr(x, y, r);
    if (genomic_opts().msg <= 0) return r;
    // One write, so that lines of pairs evaluated on other threads do not interleave.
    std::string lines = free_line_of("Correlation ") + '\n' + free_line_of("    Mean, Var x", mean_x, vx) + '\n' +
                        free_line_of("    Mean, Var y", mean_y, vy) + '\n';
    if (vx == 0.0) lines += free_line_of("    Variance of X is Zero !!") + '\n';
    if (vy == 0.0) lines += free_line_of("    Variance of Y is Zero !!") + '\n';
    lines += free_line_of("    corr(x,y)", r);
#pragma omp critical(tallix_genomic_correlation_lines)
    write_line(stdout_unit, lines);
    return r;
}

namespace {

// Integer parts of marker j's genotypes.
void marker_codes(genotypes_ref<const double> Z, std::int64_t j, std::vector<std::int8_t>& codes) {
    for (std::int64_t i = 0; i < Z.ngen(); ++i) codes[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(Z(i, j));
}

}  // namespace

void qc_high_correlated_snps(std::span<const double> frequencies, std::span<std::int8_t> snp_exclusion) {
    genomic_options& options = genomic_opts();
    print();
    print(" Quality Control - High Correlations SNPs");
    const bool check = options.msg >= 11;
    if (check) options.output_high_correlation = true;
    const bool output = options.output_high_correlation;
    if (output) open_report(high_correlated_snps_unit, "high_correlated_snps");

    const genotypes_ref<double> Z = Z_view();
    const auto ngen = static_cast<std::size_t>(Z.ngen());
    std::vector<std::int8_t> gi(ngen), gj(ngen);
    const format line("(A,3I10,5F10.5)");
    std::int32_t removed = 0;
    for (std::int64_t i = 0; i < Z.nsnp(); ++i) {
        marker_codes(Z, i, gi);
        for (std::int64_t j = i + 1; j < Z.nsnp(); ++j) {
            if (snp_exclusion[static_cast<std::size_t>(i)] != 0 || snp_exclusion[static_cast<std::size_t>(j)] != 0)
                continue;
            const double fi = frequencies[static_cast<std::size_t>(i)], fj = frequencies[static_cast<std::size_t>(j)];
            if (!(std::abs(fi - fj) <= options.high_correlation_freq_diff)) continue;
            marker_codes(Z, j, gj);
            // A code outside 0, 1, 2 has no cell in the table and counts as missing.
            std::int32_t table[3][3] = {};
            std::int32_t n = 0;
            for (std::size_t a = 0; a < ngen; ++a) {
                const std::int8_t x = gi[a], y = gj[a];
                if (x < 0 || x > 2 || y < 0 || y > 2) continue;
                ++table[x][y];
                ++n;
            }
            const double same = static_cast<double>(table[0][0] + table[1][1] + table[2][2]) / n;
            const double opposite = static_cast<double>(table[0][2] + table[1][1] + table[2][0]) / n;
            const double threshold = options.high_correlation_identical;
            const bool correlated = same >= threshold || opposite >= threshold;
            if (correlated && output)
                write_formatted(high_correlated_snps_unit, line,
                                {"SNPs HIGH Correlation i,j,n allele freqs", static_cast<std::int32_t>(i + 1),
                                 static_cast<std::int32_t>(j + 1), n, fi, fj, same, opposite});
            if (!correlated && check)
                write_formatted(high_correlated_snps_unit, line,
                                {"SNPs HIGH Correlation i,j,n allele freqs - CHECK", static_cast<std::int32_t>(i + 1),
                                 static_cast<std::int32_t>(j + 1), n, fi, fj, same, opposite});
            if (check)
                for (const auto& row : table) write_free(high_correlated_snps_unit, row[0], row[1], row[2]);
            if (correlated) {
                snp_exclusion[static_cast<std::size_t>(j)] = 7;
                snps_detail::set_marker_missing(Z, j);
                ++removed;
            }
        }
    }
    print("Quality Control - High Correlations SNPs - deleted: ", removed);
    if (output) close_report(high_correlated_snps_unit);
}

}  // namespace tallix::genomic

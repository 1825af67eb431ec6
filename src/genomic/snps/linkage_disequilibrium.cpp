// Linkage disequilibrium between markers: r² of every pair of markers in map
// order (within a chromosome and a position window when asked), the pairs
// above a printing threshold in "ld_results", and with the LD filter the
// earlier marker of every pair above the filter threshold excluded (code 9).
//
// The result does not depend on the thread count. The pairs of a run of
// later markers b are listed with the codes as they stand, their
// correlations computed in parallel (a correlation does not depend on the
// codes), and the pairs then taken in order (b ascending, a ascending) on
// the calling thread: a pair whose earlier marker got code 9 at an earlier
// pair is skipped there, exactly as in a sequential run. The later marker's
// own code cannot change before its pairs are taken (only earlier markers
// get code 9).
#include <string>
#include <vector>

#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

constexpr std::string_view ld_file = "ld_results";

// The markers in map order: order[r-1] is the marker (0-based) of rank r.
// Without a map every marker sits on chromosome 1 at position 1, in file order.
std::vector<std::int32_t> map_order(genomic_genotypes& geno, bool map_given) {
    const std::int32_t nsnp = geno.nsnp;
    std::vector<std::int32_t> order(static_cast<std::size_t>(nsnp));
    if (!map_given) {
        geno.snp_map.assign(static_cast<std::size_t>(3) * static_cast<std::size_t>(nsnp), 1);
        for (std::int32_t k = 1; k <= nsnp; ++k) {
            geno.map(k, 1) = k;
            order[static_cast<std::size_t>(k - 1)] = k - 1;
        }
        return order;
    }
    for (std::int32_t k = 1; k <= nsnp; ++k) order[static_cast<std::size_t>(geno.map(k, 1) - 1)] = k - 1;
    return order;
}

// First rank (0-based) that a pair with the marker of rank b can use: the
// window and the chromosome bound it only on a map whose positions ascend
// within each chromosome along the ranks; otherwise every earlier rank.
std::vector<std::int32_t> first_candidates(const genomic_genotypes& geno, std::span<const std::int32_t> order,
                                           const genomic_options& options) {
    const auto nsnp = static_cast<std::int32_t>(order.size());
    std::vector<std::int32_t> first(order.size(), 0);
    if (!options.LD_by_chr) return first;
    const auto chr = [&](std::int32_t r) { return geno.map(order[static_cast<std::size_t>(r)] + 1, 2); };
    const auto pos = [&](std::int32_t r) { return geno.map(order[static_cast<std::size_t>(r)] + 1, 3); };
    for (std::int32_t r = 1; r < nsnp; ++r)
        if (chr(r) < chr(r - 1) || (chr(r) == chr(r - 1) && pos(r) < pos(r - 1))) return first;
    std::int32_t a = 0;
    for (std::int32_t b = 0; b < nsnp; ++b) {
        const auto beyond = [&](std::int32_t r) {
            return chr(r) != chr(b) ||
                   (options.LD_by_pos && static_cast<std::int64_t>(pos(b)) - pos(r) > options.LD_window);
        };
        while (a < b && beyond(a)) ++a;
        first[static_cast<std::size_t>(b)] = a;
    }
    return first;
}

// The genotypes of markers A and B at the animals typed for both, in
// animal order: B's in x, A's in y (both of nGen elements), their number
// returned.
std::size_t complete_cases(genotypes_ref<const double> Z, std::int32_t A, std::int32_t B, std::span<double> x,
                           std::span<double> y) {
    std::size_t n = 0;
    for (std::int64_t i = 0; i < Z.ngen(); ++i) {
        const double zb = Z(i, B), za = Z(i, A);
        x[n] = zb;
        y[n] = za;
        n += zb != snps_detail::missing_value && za != snps_detail::missing_value;
    }
    return n;
}

// Pairs listed for one run of later markers: pair k joins the marker of rank
// a[k] with the marker of rank b[k]; r[k] is their correlation.
struct pair_run {
    std::vector<std::int32_t> a, b;
    std::vector<double> r;
};
constexpr std::size_t pairs_per_run = std::size_t{1} << 20;

}  // namespace

void CALCULATELD(std::span<std::int8_t> snp_exclusion) {
    const genomic_options& options = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    const std::vector<std::int32_t> order = map_order(geno, options.map_given);
    const genotypes_ref<const double> Z = Z_view();
    const std::int64_t ngen = Z.ngen(), nsnp = Z.nsnp();

    print("Calculating LD");
    print("    Getting variances");
    std::vector<double> variance(static_cast<std::size_t>(nsnp), 0.0);
    snps_detail::parallel_ranges(nsnp, ngen, [&](std::int64_t j0, std::int64_t j1) {
        std::vector<double> called;
        for (std::int64_t j = j0; j < j1; ++j) {
            called.clear();
            for (std::int64_t i = 0; i < ngen; ++i)
                if (Z(i, j) != snps_detail::missing_value) called.push_back(Z(i, j));
            variance[static_cast<std::size_t>(j)] = vector_variance(called);
        }
    });

    print("     Getting R2");
    const std::vector<std::int32_t> first = first_candidates(geno, order, options);
    const auto marker = [&](std::int64_t rank) { return order[static_cast<std::size_t>(rank)]; };
    const auto in_use = [&](std::int32_t k) {
        return snp_exclusion[static_cast<std::size_t>(k)] == 0 && variance[static_cast<std::size_t>(k)] != 0.0;
    };
    const auto in_reach = [&](std::int32_t A, std::int32_t B) {
        if (!options.LD_by_chr) return true;
        if (geno.map(A + 1, 2) != geno.map(B + 1, 2)) return false;
        return !options.LD_by_pos ||
               static_cast<std::int64_t>(geno.map(B + 1, 3)) - geno.map(A + 1, 3) <= options.LD_window;
    };
    const format line("(2(3I12,F5.2),1X,I12,F5.2)");
    std::string results;
    bool evaluated = false;
    pair_run run;
    std::vector<double> x(static_cast<std::size_t>(ngen)), y(x.size());
    for (std::int64_t b0 = 1; b0 < nsnp;) {
        run.a.clear();
        run.b.clear();
        std::int64_t b1 = b0;
        for (; b1 < nsnp && (b1 == b0 || run.a.size() < pairs_per_run); ++b1) {
            const std::int32_t B = marker(b1);
            if (!in_use(B)) continue;
            for (std::int64_t a = first[static_cast<std::size_t>(b1)]; a < b1; ++a)
                if (in_use(marker(a)) && in_reach(marker(a), B)) {
                    run.a.push_back(static_cast<std::int32_t>(a));
                    run.b.push_back(static_cast<std::int32_t>(b1));
                }
        }
        run.r.resize(run.a.size());
        const auto npairs = static_cast<std::int64_t>(run.a.size());
        snps_detail::parallel_ranges(npairs, ngen, [&](std::int64_t k0, std::int64_t k1) {
            std::vector<double> xb(static_cast<std::size_t>(ngen)), ya(xb.size());
            for (std::int64_t k = k0; k < k1; ++k) {
                const auto at = static_cast<std::size_t>(k);
                const std::size_t n = complete_cases(Z, marker(run.a[at]), marker(run.b[at]), xb, ya);
                corr(std::span(xb).first(n), std::span(ya).first(n), run.r[at]);
            }
        });
        for (std::size_t k = 0; k < run.a.size(); ++k) {
            const std::int32_t A = marker(run.a[k]), B = marker(run.b[k]);
            if (snp_exclusion[static_cast<std::size_t>(A)] != 0) continue;
            double r = run.r[k];
            if (options.msg > 0) {
                const std::size_t n = complete_cases(Z, A, B, x, y);
                r = print_correlation(std::span(x).first(n), std::span(y).first(n), variance[static_cast<std::size_t>(B)],
                                      variance[static_cast<std::size_t>(A)]);
            }
            const double r2 = r * r;
            evaluated = true;
            if (options.filter_by_LD && r2 > options.filter_LD_threshold) snp_exclusion[static_cast<std::size_t>(A)] = 9;
            if (!(r2 > options.thr_output_LD)) continue;
            if (!results.empty()) results += '\n';
            const std::int32_t pos_a = geno.map(A + 1, 3), pos_b = geno.map(B + 1, 3);
            line.write_text({geno.map(A + 1, 1), geno.map(A + 1, 2), pos_a, geno.freq[static_cast<std::size_t>(A)],
                             geno.map(B + 1, 1), geno.map(B + 1, 2), pos_b, geno.freq[static_cast<std::size_t>(B)],
                             pos_b - pos_a, r2},
                            results);
        }
        b0 = b1;
    }

    print("LD done");
    remove_file(ld_file);
    print("LD information stored in file: ", ld_file);
    if (!evaluated) return;
    const int unit = open_new_unit({.file = std::string(ld_file), .status = file_status::replace,
                                    .action = file_action::write});
    if (unit == 0) stop("ERROR: cannot open file \"" + std::string(ld_file) + "\"");
    if (!results.empty()) write_line(unit, results);
    close_report(unit);
}

}  // namespace tallix::genomic

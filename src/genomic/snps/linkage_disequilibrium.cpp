// Linkage disequilibrium between markers: r² of every pair of markers in map
// order (within a chromosome and a position window when asked), the pairs
// above a printing threshold in "ld_results", and with the LD filter the
// earlier marker of every pair above the filter threshold excluded (code 9).
//
// The result does not depend on the thread count: the later marker b of a
// pair is taken in rank order and the earlier markers a are shared among the
// threads, so a code 9 set at (a, b) only acts on later b, as in one thread.
// Each thread collects its lines of one b in memory and the lines are
// appended in thread order, that is in ascending a.
#include <string>
#include <vector>

#include <omp.h>

#include "genomic/snps/detail.h"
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
    const format line("(2(3I12,F5.2),1X,I12,F5.2)");
    const auto in_use = [&](std::int32_t k) {
        return snp_exclusion[static_cast<std::size_t>(k)] == 0 && variance[static_cast<std::size_t>(k)] != 0.0;
    };
    std::vector<double> genotypes_b(static_cast<std::size_t>(ngen));
    std::vector<std::string> lines(static_cast<std::size_t>(omp_get_max_threads()));
    std::string results;
    bool evaluated = false;
#pragma omp parallel
    {
        const auto t = static_cast<std::size_t>(omp_get_thread_num());
        std::vector<double> x, y;
        for (std::int64_t b = 1; b < nsnp; ++b) {
            const std::int32_t B = order[static_cast<std::size_t>(b)];
            if (!in_use(B)) continue;  // the same for every thread: B's code changes only at later b
#pragma omp single
            for (std::int64_t i = 0; i < ngen; ++i) genotypes_b[static_cast<std::size_t>(i)] = Z(i, B);
            const std::int32_t chr_b = geno.map(B + 1, 2), pos_b = geno.map(B + 1, 3);
            bool pair_here = false;
#pragma omp for schedule(static) nowait
            for (std::int64_t a = first[static_cast<std::size_t>(b)]; a < b; ++a) {
                const std::int32_t A = order[static_cast<std::size_t>(a)];
                if (!in_use(A)) continue;
                const std::int32_t chr_a = geno.map(A + 1, 2), pos_a = geno.map(A + 1, 3);
                if (options.LD_by_chr && chr_a != chr_b) continue;
                if (options.LD_by_chr && options.LD_by_pos &&
                    static_cast<std::int64_t>(pos_b) - pos_a > options.LD_window)
                    continue;
                x.clear();
                y.clear();
                for (std::int64_t i = 0; i < ngen; ++i) {
                    const double zb = genotypes_b[static_cast<std::size_t>(i)], za = Z(i, A);
                    if (zb == snps_detail::missing_value || za == snps_detail::missing_value) continue;
                    x.push_back(zb);
                    y.push_back(za);
                }
                const double r = print_correlation(x, y, variance[static_cast<std::size_t>(B)],
                                                   variance[static_cast<std::size_t>(A)]);
                const double r2 = r * r;
                pair_here = true;
                if (options.filter_by_LD && r2 > options.filter_LD_threshold)
                    snp_exclusion[static_cast<std::size_t>(A)] = 9;
                if (r2 > options.thr_output_LD) {
                    if (!lines[t].empty()) lines[t] += '\n';
                    line.write_text({geno.map(A + 1, 1), chr_a, pos_a, geno.freq[static_cast<std::size_t>(A)],
                                     geno.map(B + 1, 1), chr_b, pos_b, geno.freq[static_cast<std::size_t>(B)],
                                     pos_b - pos_a, r2},
                                    lines[t]);
                }
            }
            if (pair_here) {
#pragma omp atomic write
                evaluated = true;
            }
#pragma omp barrier
#pragma omp single
            for (std::string& text : lines) {
                if (text.empty()) continue;
                if (!results.empty()) results += '\n';
                results += text;
                text.clear();
            }
        }
    }

    print("LD done");
    remove_file(ld_file);
    print("LD information stored in file: ", ld_file);
    if (!evaluated) return;
    const int unit = open_new_unit({.file = std::string(ld_file), .status = file_status::replace,
                                    .action = file_action::write});
    if (unit == 0) stop("ERROR: cannot open file \"" + std::string(ld_file) + "\"");
    if (!results.empty()) write_line(unit, results);
    snps_detail::close_report(unit);
}

}  // namespace tallix::genomic

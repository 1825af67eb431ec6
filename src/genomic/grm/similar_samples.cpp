// Pairs of genotyped samples whose genomic correlation is so high that they
// may be one animal genotyped twice.
#include <cmath>
#include <string>
#include <vector>

#include "dense/thread_rule.h"
#include "genomic/grm/diagnostics.h"
#include "platform/format.h"
#include "platform/units.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

// Genomic correlation of samples j and k (0-based); NaN for a diagonal that
// is not positive, so such a pair never passes the threshold.
double genomic_correlation(const sparsem::densem& G, std::int64_t j, std::int64_t k) {
    const std::int64_t n = G.n;
    // G.a is held column by column with n rows per column, so element (r, c) sits at c * n + r.
    const auto at = [&](std::int64_t r, std::int64_t c) { return G.a[static_cast<std::size_t>(c * n + r)]; };
    return at(k, j) / std::sqrt(at(j, j) * at(k, k));
}

// Each caller starts the stopwatch just before the pass it times, so the printed time covers only
// that pass.
void print_similar_samples_time() {
    double seconds = 0.0;
    utilities::stopwatch("stop", &seconds);
    print_formatted("(a,f8.1)", {"    elapsed time=", seconds});
}

}  // namespace

void detect_similar_samples(const sparsem::densem& G) {
    const genomic_options& opts = genomic_opts();
    const genomic_genotypes& geno = genomic_geno();
    const std::int64_t n = G.n;
    const double threshold = opts.threshold_duplicate_samples;
    // A sample whose index lies past the end of animal_exclusion counts as kept, so an empty
    // exclusion list keeps every sample; only a nonzero entry drops one.
    const auto kept = [&](std::int64_t i) {
        return static_cast<std::size_t>(i) >= geno.animal_exclusion.size() ||
               geno.animal_exclusion[static_cast<std::size_t>(i)] == 0;
    };
    print_formatted("(/,a)", {" Detecting samples with similar genotypes"});
    utilities::stopwatch_start("start");
    // The first pass only counts samples that have at least one kept partner above the threshold;
    // with a count of zero the listing below is skipped entirely.
    std::int64_t with_duplicate = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : with_duplicate) num_threads(dense::loop_threads(double(n) * n))
    for (std::int64_t j = 0; j < n; ++j) {
        if (!kept(j)) continue;
        for (std::int64_t k = 0; k < n; ++k)
            if (k != j && kept(k) && genomic_correlation(G, j, k) > threshold) {
                ++with_duplicate;
                // Stopping at the first partner found means each sample adds at most 1 to the
                // count, and rows end at different points, which is why the schedule is dynamic.
                break;
            }
    }
    print_similar_samples_time();
    if (with_duplicate == 0) return;
    const std::string stars = " " + std::string(41, '*');
    for (std::string_view line : {std::string_view(), std::string_view(stars),
                                  std::string_view(" *  Possible genotype duplicates samples *"),
                                  std::string_view(stars), std::string_view()})
        write_line(stdout_unit, line);
    // The stopwatch is restarted so that the second elapsed time covers only the listing.
    utilities::stopwatch_start("start");
    print_formatted("(a)", {opts.readOrigId ? "    i-j number of sample , i-j renumber Id, i-j original Id,  G(i,j), "
                                              "G(i,i),G(j,j), r(i,j) "
                                            : "    i-j number of sample , i-j renumber Id, G(i,j), G(i,i), G(j,j), "
                                              "r(i,j) "});
    // The lines of each sample j, made in parallel and printed in (j, k) order.
    std::vector<std::string> lines(static_cast<std::size_t>(n));
    const auto Gat = [&](std::int64_t r, std::int64_t c) { return G.a[static_cast<std::size_t>(c * n + r)]; };
#pragma omp parallel for schedule(dynamic, 16) num_threads(dense::loop_threads(double(n) * n))
    // Only pairs with k > j are visited, so each pair is listed once, under its smaller index; the
    // last sample has no later partner, so j stops at n - 2.
    for (std::int64_t j = 0; j < n - 1; ++j) {
        if (!kept(j)) continue;
        // Each thread writes only the string of its own j, so no locking is needed, and joining
        // the strings in j order gives the same output for any thread count.
        std::string& text = lines[static_cast<std::size_t>(j)];
        for (std::int64_t k = j + 1; k < n; ++k) {
            if (!kept(k)) continue;
            const double r = genomic_correlation(G, j, k);
            // The negated test also skips a NaN correlation, which never compares greater than the
            // threshold.
            if (!(r > threshold)) continue;
            // The printed sample numbers k + 1 and j + 1 are 1-based, and genId gives the
            // renumbered id of each sample.
            const std::int32_t idk = geno.genId[static_cast<std::size_t>(k)];
            const std::int32_t idj = geno.genId[static_cast<std::size_t>(j)];
            if (opts.readOrigId)
                text += fmt("(a,4i8,1x,a,1x,a,1x,4f8.4)", "", k + 1, j + 1, idk, idj,
                            genomic_ped().OrigID(idk), genomic_ped().OrigID(idj), Gat(k, j), Gat(k, k), Gat(j, j), r);
            else
                text += fmt("(a,4i8,4f8.4)", "    ", k + 1, j + 1, idk, idj, Gat(k, j), Gat(k, k), Gat(j, j), r);
            text += '\n';
        }
    }
    for (const std::string& text : lines)
        if (!text.empty()) write_line(stdout_unit, text.substr(0, text.size() - 1));
    print_similar_samples_time();
}

}  // namespace tallix::genomic

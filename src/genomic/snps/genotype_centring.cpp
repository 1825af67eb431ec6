// Centring and scaling of the genotype matrix for G (VanRaden 2008): the
// per-marker variances 2p(1-p), the per-animal denominators, the missing-
// genotype report, Z - 2p with missing genotypes set to 0, the
// standardisation of G methods 2 and 3, and the SNP weights of "weightedG".
// Z is changed in place; the loops over markers run in parallel, each
// marker on one thread, so Z does not depend on the thread count.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "genomic/snps/detail.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

namespace {

// Floors of a zero marker variance and of a zero animal denominator, single-
// precision constants widened.
constexpr double variance_floor = sp(1.0e-5);
// Replaces an animal denominator that is still exactly 0 after the sums below, as for an animal
// with every genotype missing or, with method 1, called only at markers whose 2q(1-q) is 0.
constexpr double denominator_floor = sp(1.0e-8);

// Multiplies the genotypes of marker j by factor(j).
void scale_markers(genotypes_ref<double> Z, std::span<const double> factor) {
    // One marker's genotypes are never split between threads, and each is multiplied by a single
    // factor, so Z comes out the same on any number of threads.
    snps_detail::parallel_ranges(Z.nsnp(), Z.ngen(), [&](std::int64_t j0, std::int64_t j1) {
        snps_detail::walk_markers(Z, j0, j1, [&](std::int64_t, std::int64_t j, double& z) {
            z *= factor[static_cast<std::size_t>(j)];
        });
    });
}

// Each marker gets the variance 2p(1-p) from freq_center, so p = 0.25 gives 0.375. A marker with p
// = 0 or 1 would get 0, so it gets variance_floor instead and is counted. With verbose on, the
// first ten markers are listed with their exclusion labels.
void marker_variances(std::span<const std::int8_t> snp_exclusion, std::span<const double> freq_center,
                      std::span<double> locus_variances, bool verbose) {
    if (verbose) print_formatted("(/,5A10)", {"Locus", "Freq", "0-2p", "1-2p", "2-2p"});
    const format listing("(I10,F10.6,1X,A)");
    std::int32_t zero_variances = 0;
    // The loop runs over locus_variances, so freq_center and snp_exclusion must be at least that
    // long.
    for (std::size_t j = 0; j < locus_variances.size(); ++j) {
        const double p = freq_center[j];
        double v = (2.0 * p) * (1.0 - p);
        if (v == 0.0) {
            v = variance_floor;
            ++zero_variances;
        }
        locus_variances[j] = v;
        if (verbose && j < 10)
            write_formatted(stdout_unit, listing,
                            {static_cast<std::int32_t>(j + 1), p, snps_detail::snp_exclusion_label(snp_exclusion[j])});
    }
    if (zero_variances > 0 && verbose) print("!!! Locus with 0. variance,  total=", zero_variances);
}

// Sums of 2q(1-q) (method 1) or counts (methods 2 to 5) over each animal's
// non-missing genotypes; the missing-genotype report.
void animal_denominators_and_missing(std::int32_t whichG, std::span<const std::int8_t> snp_exclusion,
                                     std::span<const double> freq_scale, std::span<double> animal_denominators) {
    const genotypes_ref<const double> Z = Z_view();
    const genomic_genotypes& geno = genomic_geno();
    // For methods other than 1 each called genotype adds 1, so the denominator is a count. Method
    // 1 adds 2q(1-q) of the marker instead, so q = 0.1 adds 0.18.
    std::vector<double> term(freq_scale.size(), 1.0);
    if (whichG == 1)
        for (std::size_t j = 0; j < term.size(); ++j) term[j] = (2.0 * freq_scale[j]) * (1.0 - freq_scale[j]);

    // missing counts every missing genotype of an animal, and kept_missing only those at markers
    // whose code is 0.
    std::vector<std::int64_t> missing(static_cast<std::size_t>(Z.ngen()), 0), kept_missing(missing.size(), 0);
    std::fill(animal_denominators.begin(), animal_denominators.end(), 0.0);
    // The ranges are ranges of animals, so each animal's counters and denominator are written by
    // one thread only. Its markers come in increasing order, so the sums are the same on any
    // thread count.
    snps_detail::parallel_ranges(Z.ngen(), Z.nsnp(), [&](std::int64_t i0, std::int64_t i1) {
        snps_detail::walk_animals(Z, i0, i1, [&](std::int64_t i, std::int64_t j, double z) {
            const auto a = static_cast<std::size_t>(i), m = static_cast<std::size_t>(j);
            if (z == snps_detail::missing_value) {
                ++missing[a];
                if (snp_exclusion[m] == 0) ++kept_missing[a];
            } else {
                animal_denominators[a] += term[m];
            }
        });
    });

    const bool orig_ids = genomic_opts().readOrigId;
    std::int64_t all_missing = 0, missing_at_kept = 0;
    std::int32_t kept_animals = 0;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        all_missing += missing[i];
        missing_at_kept += kept_missing[i];
        if (geno.animal_exclusion[i] == 0) ++kept_animals;
        // An animal is reported by its 1-based genotyped number and its pedigree number, plus its
        // original identifier with "readOrigId".
        if (animal_denominators[i] != 0.0) continue;
        animal_denominators[i] = denominator_floor;
        const auto animal = static_cast<std::int32_t>(i + 1);
        if (orig_ids)
            print_formatted("(A,2(I0,1X),A)",
                            {" All missing SNP for genotyped animal (#gen, renumber Id, Original Id) ", animal,
                             geno.genId[i], trim_right(genomic_ped().OrigID(geno.genId[i]))});
        else
            print_formatted("(A,2(I0,1X))",
                            {" All missing SNP for genotyped animal (#gen, renumber Id) ", animal, geno.genId[i]});
    }

    const auto kept_markers = static_cast<std::int32_t>(std::count(snp_exclusion.begin(), snp_exclusion.end(), 0));
    // Percentage over all animals times all markers: 50 missing among 10 animals and 100 markers
    // prints 5.000.
    const float all_share = static_cast<float>(all_missing) * 100.0f / static_cast<float>(Z.ngen()) /
                            static_cast<float>(Z.nsnp());
    print_formatted("(/,A,F6.3)", {" Genotypes missings (%): ", all_share});
    // Printed only when at least one marker has a nonzero exclusion code.
    if (kept_markers != Z.nsnp()) {
        const float kept_share = static_cast<float>(missing_at_kept) * 100.0f / static_cast<float>(kept_animals) /
                                 static_cast<float>(kept_markers);
        print_formatted("(/,A,F6.3)", {" Genotypes missings after cleannig (%): ", kept_share});
    }
}

void center_genotypes(std::span<const double> freq_center, std::int32_t msg) {
    const genotypes_ref<double> Z = Z_view();
    const float t0 = a22matrix::get_cpu_time();
    // A called genotype becomes z - 2p, so z = 2 at p = 0.3 gives 1.4. A missing one becomes 0,
    // the value of the marker's expected genotype after centring.
    snps_detail::parallel_ranges(Z.nsnp(), Z.ngen(), [&](std::int64_t j0, std::int64_t j1) {
        snps_detail::walk_markers(Z, j0, j1, [&](std::int64_t, std::int64_t j, double& z) {
            z = z != snps_detail::missing_value ? z - 2.0 * freq_center[static_cast<std::size_t>(j)] : 0.0;
        });
    });
    // Above 150, every centred row is printed in full, whatever the layout of Z.
    if (msg > 150) {
        const format dump("(100F7.2)");
        std::vector<double> row(static_cast<std::size_t>(Z.nsnp()));
        for (std::int64_t i = 0; i < Z.ngen(); ++i) {
            for (std::int64_t j = 0; j < Z.nsnp(); ++j) row[static_cast<std::size_t>(j)] = Z(i, j);
            write_formatted(stdout_unit, dump, {row});
        }
    }
    if (msg > 0) print("Center Matrix elapsed: ", a22matrix::get_cpu_time() - t0);
}

}  // namespace

// Reads one weight per list read into geno.snp_weights. The program stops when the file has more
// or fewer values than markers. Square roots are kept, so scaling the columns of Z gives ZDZ'.
void read_snp_weights(std::int64_t markers) {
    genomic_genotypes& geno = genomic_geno();
    const std::string file(trim_right(genomic_opts().weights_file));
    print("Weighting Z*= Z sqrt(D) => G = Z*Z*' = ZDZ'");
    a22matrix::check_file_exist(file);
    if (open_unit(snp_weights_file_unit, {.file = file, .status = file_status::old, .action = file_action::read}) !=
        iostat_ok)
        stop("ERROR: cannot open file \"" + file + "\"");
    const auto nsnp = static_cast<std::int32_t>(markers);
    geno.snp_weights.assign(static_cast<std::size_t>(nsnp), 0.0);
    std::int32_t k = 0;
    // Reading ends at the first status that is not ok, such as the end of the file.
    for (double w = 0.0; read_list(snp_weights_file_unit, {&w}) == iostat_ok;) {
        // k is raised before the value is stored, so an extra value stops the program before
        // anything is written past the vector.
        if (++k > nsnp) {
            close_unit(snp_weights_file_unit);
            print("More rows in weigth file than the number of SNP");
            print(" multiple trait analysis with weights not yet implemented");
            stop();
        }
        geno.snp_weights[static_cast<std::size_t>(k - 1)] = w;
    }
    close_unit(snp_weights_file_unit);
    print("Read", k, "weights (D) from file: ", file);
    if (k != nsnp) {
        print_formatted("(/,A,2(I0,1X))", {" Number of rows in the weight file not match the number of SNP: ", k, nsnp});
        stop();
    }
    // Scaling by sqrt(d) makes Z Z' equal to Z D Z'; a weight of 4 becomes the factor 2.
    for (double& w : geno.snp_weights) w = std::sqrt(w);
}

// The steps run in a fixed order. Variances come first, then the denominators and the missing
// report on the raw codes, then centring, then scaling.
void center_and_scale_genotypes(std::int32_t whichG, std::span<const std::int8_t> snp_exclusion,
                                std::span<const double> freq_center, std::span<const double> freq_scale,
                                std::span<double> locus_variances, std::span<double> animal_denominators) {
    const genomic_options& options = genomic_opts();
    marker_variances(snp_exclusion, freq_center, locus_variances, options.msg > 0);
    // This must come before center_genotypes, because centring turns missing genotypes into 0 and
    // they can no longer be found.
    animal_denominators_and_missing(whichG, snp_exclusion, freq_scale, animal_denominators);
    if (options.msg > 0)
        print_formatted("(/,A,F0.5)", {"Average denom. (scale): ", a22matrix::vector_mean(animal_denominators)});
    center_genotypes(freq_center, options.msg);
    // On return locus_variances holds 1/(2p(1-p)) for every method. For methods 2 and 3 it holds
    // the square root instead, and the columns are scaled by it: p = 0.5 gives 0.5, then 2, then
    // about 1.414.
    for (double& v : locus_variances) v = 1.0 / v;
    const genotypes_ref<double> Z = Z_view();
    if (whichG == 2 || whichG == 3) {
        for (double& v : locus_variances) v = std::sqrt(v);
        scale_markers(Z, locus_variances);
    }
    // The weights multiply the already centred and possibly standardised genotypes, so the two
    // scalings combine.
    if (options.weightedG) {
        read_snp_weights(Z.nsnp());
        scale_markers(Z, genomic_geno().snp_weights);
    }
}

}  // namespace tallix::genomic

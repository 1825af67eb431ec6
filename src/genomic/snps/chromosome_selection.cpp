// Chromosome and sample selection of the quality control before G, the
// masking of the sex-chromosome markers around the checks that hold only on
// autosomes, and the Hardy-Weinberg test, which is one of them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "genomic/snps/detail.h"
#include "genomic/snps/snps.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Adding this to an exclusion code masks a sex-chromosome marker, and subtracting it unmasks the
// marker. A masked marker holds 100 or more, so checks that skip nonzero codes pass it over. An
// exactly 100 code means it was unflagged before masking.
constexpr std::int8_t mask_offset = 100;

[[noreturn]] void no_map_to_exclude() {
    print("Map file not given, no information to exclude SNPs");
    stop();
}

void print_chromosome_list(std::string_view title, std::span<const std::int32_t> list) {
    print();
    print_formatted("(a,50(i0,1x))", {title, list});
}

bool listed(std::span<const std::int32_t> list, std::int32_t c) { return std::find(list.begin(), list.end(), c) != list.end(); }

// Chromosome of marker j (1-based); 0 without a map.
std::int32_t chromosome_of(const genomic_genotypes& geno, std::int64_t j) {
    // Reads map column 2 for marker j; without a map every marker reads as chromosome 0.
    return geno.snp_map.empty() ? 0 : geno.map(j, 2);
}

void print_mask_counts(std::span<const std::int8_t> snp_exclusion, std::string_view action) {
    // Counts are taken while the offset is applied: all codes of 100 or more are masked, and codes
    // of exactly 100 carried no flag.
    const auto masked = std::count_if(snp_exclusion.begin(), snp_exclusion.end(), [](std::int8_t c) { return c >= mask_offset; });
    const auto unflagged = std::count(snp_exclusion.begin(), snp_exclusion.end(), mask_offset);
    print();
    print("    SNPs from sex chr were " + std::string(action) + " for checks on Parentage conflicts or HWE: ",
          static_cast<std::int32_t>(masked));
    print("    SNPs from sex chr with no flags: ", static_cast<std::int32_t>(unflagged));
}

}  // namespace

// The list is printed before the map check, and the run stops without a map. Every chromosome from
// 1 to the highest mapped one that is not included is appended once; for example, include 1,2 with
// highest 4 and exclude {4} gives {4,3}.
void include_chromosomes() {
    genomic_options& options = genomic_opts();
    const genomic_genotypes& geno = genomic_geno();
    if (options.msg >= 1) print_chromosome_list(" Include Chromosomes from analysis: ", options.includeCHR_list);
    if (!options.map_given) no_map_to_exclude();
    std::int32_t max = 0;
    for (std::int64_t j = 1; j <= geno.nsnp; ++j) max = std::max(max, chromosome_of(geno, j));
    // The chromosomes not kept join what "excludeCHR" lists, each once.
    std::vector<std::int32_t>& exclusion = options.excludeCHR_list;
    for (std::int32_t c = 1; c <= max; ++c)
        if (!listed(options.includeCHR_list, c) && !listed(exclusion, c)) exclusion.push_back(c);
}

void exclude_chromosomes(std::span<std::int8_t> snp_exclusion) {
    const genomic_options& options = genomic_opts();
    const genomic_genotypes& geno = genomic_geno();
    const std::span<const std::int32_t> list = options.excludeCHR_list;
    if (options.msg >= 1) print_chromosome_list(" Exclude Chromosomes from analysis: ", list);
    if (!options.map_given) no_map_to_exclude();
    std::vector<std::int32_t> reported;
    const genotypes_ref<double> Z = Z_view();
    std::int32_t count = 0, previous = 0;
    bool excluded = false;
    // The list is consulted only when the chromosome changes from the previous marker. Markers of
    // a listed chromosome get code 4, overwriting any earlier code. The reported list prints a
    // chromosome once even when its markers come in separate runs.
    for (std::int64_t j = 0; j < geno.nsnp; ++j) {
        const std::int32_t c = chromosome_of(geno, j + 1);
        if (j == 0 || c != previous) {
            excluded = listed(list, c);
            if (excluded && !listed(reported, c)) {
                if (options.msg >= 1) print("   Exclude chr: ", c);
                reported.push_back(c);
            }
        }
        previous = c;
        if (!excluded) continue;
        ++count;
        snps_detail::set_marker_missing(Z, j);
        snp_exclusion[static_cast<std::size_t>(j)] = 4;
    }
    print();
    // The printed chromosome count is the length of the list, whether or not any marker lies on
    // each listed chromosome.
    print(" Excluded ", count, " SNPs from ", static_cast<std::int32_t>(list.size()), " chromosomes: ", list);
}

void exclude_samples() {
    const genomic_options& options = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    const std::vector<std::int32_t>& list = options.excludeSample_list;
    print();
    print(" Excluded samples from analysis: ", static_cast<std::int32_t>(list.size()));
    // All entries are checked before any flag is set, so a bad entry stops the run with no animal
    // flagged. A repeated entry sets the same code 4 again.
    for (std::int32_t k : list)
        if (k < 1 || k > geno.nGen) stop("ERROR: excludeSample entry outside 1..ngen: " + i0(k));
    for (std::int32_t k : list) geno.animal_exclusion[static_cast<std::size_t>(k - 1)] = 4;
}

// Mode 's' masks and 'u' unmasks; any other mode does nothing. Markers on chromosomes numbered
// sex_chr or higher are shifted, so each 's' must be matched by one 'u' to restore the codes.
// Without sex_chr, 's' only prints a warning.
void mask_sex_chr_snps(std::span<std::int8_t> snp_exclusion, char mode) {
    const std::int32_t sex_chr = genomic_opts().sex_chr;
    const genomic_genotypes& geno = genomic_geno();
    if (sex_chr == 0) {
        if (mode != 's') return;
        print();
        print("    No sex Chromosome information is available !!");
        print("    QC for parent-progeny conflicts, HWE or heritability of gene content, could eliminate SNPs in sex Chr");
        print("    Provide map information and sex Chr to perform QC using autosomes");
        return;
    }
    if (mode != 's' && mode != 'u') return;
    // Counts are printed before unmasking, while the codes still carry the offset.
    if (mode == 'u') print_mask_counts(snp_exclusion, "UNMASKED");
    const std::int8_t shift = mode == 's' ? mask_offset : static_cast<std::int8_t>(-mask_offset);
    for (std::size_t j = 0; j < snp_exclusion.size(); ++j)
        if (chromosome_of(geno, static_cast<std::int64_t>(j + 1)) >= sex_chr)
            snp_exclusion[j] = static_cast<std::int8_t>(snp_exclusion[j] + shift);
    if (mode == 's') print_mask_counts(snp_exclusion, "MASKED");
}

// Expected heterozygosity is 2p(1 - p), and observed is the heterozygote count over all genotyped
// animals. For example, p 0.3 expects 0.42, and an observed 0.30 differs by 0.12.
void qc_hwe(std::span<const double> freq, std::span<std::int8_t> snp_exclusion) {
    const genomic_options& options = genomic_opts();
    const genotypes_ref<double> Z = Z_view();
    mask_sex_chr_snps(snp_exclusion, 's');
    const snps_detail::marker_tally t = snps_detail::tally_markers(Z);
    const double ngen = static_cast<double>(Z.ngen());
    const format report("(a,i0,a,2f10.5,i10,f10.5)");
    std::int32_t removed = 0, reported = 0;
    for (std::size_t j = 0; j < snp_exclusion.size(); ++j) {
        const double p = freq[j];
        const double expected = 2.0 * p * (1.0 - p);
        const double observed = static_cast<double>(t.het[j]) / ngen;
        // A marker is acted on only when the difference exceeds hwe_max_diff and its code is 0, so
        // masked sex-chromosome and already removed markers are skipped. The negated form also
        // skips a NaN difference.
        if (!(std::abs(observed - expected) > options.hwe_max_diff) || snp_exclusion[j] != 0) continue;
        // With hwe on, the marker gets code 6 and is passed to set_marker_missing; otherwise it is
        // only reported.
        if (options.hwe) {
            ++removed;
            snp_exclusion[j] = 6;
            snps_detail::set_marker_missing(Z, static_cast<std::int64_t>(j));
        } else {
            ++reported;
            write_formatted(stdout_unit, report,
                            {"SNP ", static_cast<std::int32_t>(j + 1), " not in HWE ", p, expected, t.het[j], observed});
        }
    }
    // Unmasking restores the sex-chromosome codes unchanged, since the test skipped those markers.
    mask_sex_chr_snps(snp_exclusion, 'u');
    if (options.hwe) {
        print();
        print(" Quality control - HWE SNPs removed: ", removed);
    }
    if (reported > 0) {
        print();
        print(" Quality control - HWE SNPs should be REMOVED: ", reported);
    }
}

}  // namespace tallix::genomic

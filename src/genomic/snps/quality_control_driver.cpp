// The quality control before G: the fixed sequence of steps from the counted
// allele frequencies through the marker and animal checks, the files after
// cleaning and the exports, to the centring and scaling of Z that the
// construction of G reads. Each step marks what it rejects with its reason
// code; the marker codes live only for the length of the call.
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

void settle_frequencies(std::int32_t whichfreq, std::span<const double> computed, std::span<double> from_file,
                        std::span<double> freq_qc, precreateg_context& context) {
    // The single heading line passed to the frequency statistics.
    const std::string_view heading[] = {" Statistics of alleles frequencies in the current population"};
    print_frequency_statistics(computed, heading);
    // Fills the centring, QC and scaling frequencies from whichfreq, the counted frequencies and
    // the frequencies read from file.
    choose_frequencies(whichfreq, computed, from_file, context.freq_center, freq_qc, context.freq_scale);
    const genomic_options& o = genomic_opts();
    if (!o.map_given) return;
    // A map with a header goes to read_map_file; any other map goes to read_chrinfo.
    if (o.map_with_header)
        read_map_file();
    else
        read_chrinfo();
}

void PRECREATEG(std::int32_t whichG, std::int32_t whichfreq, precreateg_context& context) {
    // Any G method outside 1..5 stops the run before anything is allocated.
    if (whichG < 1 || whichG > 5) {
        print("G method not implemented", whichG);
        stop();
    }
    const genomic_options& o = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    const genotypes_ref<double> Z = Z_view();
    const auto ngen = static_cast<std::size_t>(Z.ngen()), nsnp = static_cast<std::size_t>(Z.nsnp());
    if (o.msg > 0) print("dimension of M:", static_cast<std::int32_t>(ngen), static_cast<std::int32_t>(nsnp));

    context.freq_center.assign(nsnp, 0.0);
    context.freq_scale.assign(nsnp, 0.0);
    geno.snp_weights.assign(nsnp, 0.0);
    std::vector<double> freq_counted(nsnp, 0.0), freq_from_file(nsnp, 0.0), freq_qc(nsnp, 0.0);
    // 0 marks a kept marker. Each QC step below writes its reason code into this array, and later
    // steps see the exclusions made before them.
    std::vector<std::int8_t> snp_exclusion(nsnp, 0);

    write_counted_frequencies(freq_counted);
    // Holds the frequencies counted before any marker or animal is removed.
    geno.freq = freq_counted;
    if (o.hete) write_heterozygosity_counts();
    settle_frequencies(whichfreq, freq_counted, freq_from_file, freq_qc, context);

    // This export passes false and runs before any cleaning. The same export runs again after
    // cleaning.
    if (o.savePLINK) export_plink(o.savePLINK_value, snp_exclusion, false);
    if (o.includeCHR) include_chromosomes();
    // Runs when either option is set, after the chromosome inclusion has been applied.
    if (o.includeCHR || o.excludeCHR) exclude_chromosomes(snp_exclusion);
    qc_marker_call_rate(snp_exclusion);
    qc_minor_allele_frequency(freq_qc, snp_exclusion);
    qc_monomorphic_markers(freq_qc, snp_exclusion);
    if (o.hwe) qc_hwe(freq_qc, snp_exclusion);
    if (o.excludeSample) exclude_samples();
    // Takes the marker exclusions made so far and records the animals dropped for low call rate in
    // the context.
    qc_animal_call_rate(snp_exclusion, context.low_callrate_animals);
    if (o.verify_parentage > 0) qc_parent_progeny_conflicts(o.verify_parentage, snp_exclusion);
    if (o.high_correlation) {
        // Frequencies are recounted over the kept animals before the correlation check uses them.
        count_kept_animal_frequencies(freq_qc);
        qc_high_correlated_snps(freq_qc, snp_exclusion);
    }
    if (o.calculate_LD) CALCULATELD(snp_exclusion);
    if (o.check_same_position) remove_same_position_snps(snp_exclusion);

    const bool cleaned = o.simpleImputation || o.hwe || o.monomorphic || o.minfreq != 0.0 || o.check_callrate ||
                         o.check_callrateAnim || o.verify_parentage > 0;
    if (cleaned) {
        write_frequencies_after_cleaning(snp_exclusion, freq_counted);
        if (o.simpleImputation) simple_imputation(snp_exclusion, freq_counted);
        if (o.h2_gene_content) {
            // The gene-content test needs both A22 and its inverse, so a missing pointer stops the
            // run.
            if (context.A22 == nullptr || context.A22i == nullptr)
                stop("A22 of the genotyped animals is needed for the test of heritability of gene content");
            H2GC(snp_exclusion, *context.A22, *context.A22i);
        }
        if (o.saveCleanSNPs)
            write_clean_files(snp_exclusion, context.genotype_unit, context.xref_unit, context.first_column,
                              context.real_width);
    }

    if (o.savePLINK) export_plink(o.savePLINK_value, snp_exclusion);
    if (o.saveCERVUS) export_cervus(snp_exclusion);
    if (o.save_genotype_space) export_space_delimited();
    if (o.saveGENSEL) export_gensel(snp_exclusion);
    if (o.save_hsphase) export_hsphase(snp_exclusion);

    // Sized and zeroed for center_and_scale_genotypes, which fills them using the final marker
    // exclusions.
    context.locus_variances.assign(nsnp, 0.0);
    context.animal_denominators.assign(ngen, 0.0);
    center_and_scale_genotypes(whichG, snp_exclusion, context.freq_center, context.freq_scale,
                               context.locus_variances, context.animal_denominators);
}

}  // namespace tallix::genomic

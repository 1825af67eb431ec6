// The short preparation of packed genotypes for APY, in place of the quality
// control before G: allele frequencies from the packed columns, the centring
// and scale frequencies, sum 2pq, the denominators and missing-genotype
// factors of the animals and the SNP weights, with no marker or animal
// removed and no unpacked copy of the genotypes.
#include <cmath>
#include <string>
#include <vector>

#include "apy/apysub.h"
#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

void precreateg_apy(apysub::apy& a, std::int32_t whichG, std::int32_t whichfreq, precreateg_context& context) {
    print("This routine supports minimal options and no quality control.");
    if (whichG != 1) {
        print("G method not implemented", whichG);
        stop();
    }
    const genomic_options& o = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    const auto nsnp = static_cast<std::size_t>(a.nSNP), ngen = static_cast<std::size_t>(a.nGen);
    context.freq_center.assign(nsnp, 0.0);
    context.freq_scale.assign(nsnp, 0.0);
    context.locus_variances.assign(nsnp, 0.0);
    context.animal_denominators.assign(ngen, 0.0);
    geno.snp_weights.assign(nsnp, 1.0);
    std::vector<double> computed(nsnp, 0.0), from_file(nsnp, 0.0), qc(nsnp, 0.0);
    for (auto* v : {&a.freq, &a.denomY, &a.wjj}) v->release();
    a.freq.allocate({a.nSNP});
    a.denomY.allocate({a.nGen});
    a.wjj.allocate({a.nGen});

    const dense::matrix_ref<const std::uint32_t> Mp(a.Mp.data().data(), a.nWords, a.nGen, a.nWords);
    apysub::COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(a.nGen, a.nSNP, a.nWords, Mp, computed);
    open_report(count_file_unit, "freqdata.count_apy");
    const format line("(I10,F10.6)");
    for (std::size_t j = 0; j < nsnp; ++j)
        write_formatted(count_file_unit, line, {static_cast<std::int32_t>(j + 1), computed[j]});
    close_report(count_file_unit);
    geno.freq = computed;
    settle_frequencies(whichfreq, computed, from_file, qc, context);

    if (o.msg >= 1) print_formatted("(/,5A10)", {"Locus", "Freq", "0-2p", "1-2p", "2-2p"});
    // 2pq of the centring frequencies; a variance of exactly 0 is held at the
    // floor, which does not enter sum 2pq.
    const std::span<const double> c = context.freq_center;
    std::int32_t zero_variances = 0;
    double sum2pq = 0.0;
    for (std::size_t j = 0; j < nsnp; ++j) {
        const double v = 2.0 * c[j] * (1.0 - c[j]);
        sum2pq += v;
        context.locus_variances[j] = v == 0.0 ? static_cast<double>(1.0e-5f) : v;
        zero_variances += v == 0.0;
    }
    if (zero_variances > 0 && o.msg >= 1) print("!!! Locus with 0. variance,  total=", zero_variances);
    std::copy(c.begin(), c.end(), a.freq.data().begin());
    a.sum2pq = sum2pq;

    std::int64_t missing = 0;
    apysub::COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(a.nGen, a.nSNP, a.nWords, missing_code, Mp, c,
                                                   a.denomY.data(), sum2pq, missing);
    for (std::size_t i = 0; i < ngen; ++i) a.wjj.data()[i] = std::sqrt(sum2pq / a.denomY.data()[i]);
    const float share = 100.0f * static_cast<float>(missing) / static_cast<float>(a.nGen) / static_cast<float>(a.nSNP);
    print_formatted("(/,A,F7.3)", {" Genotypes missings (%): ", share});

    if (o.weightedG) {
        read_snp_weights(a.nSNP);
        a.wsnp.release();
        a.wsnp.allocate({a.nSNP});
        std::copy(geno.snp_weights.begin(), geno.snp_weights.end(), a.wsnp.data().begin());
    }
}

}  // namespace tallix::genomic

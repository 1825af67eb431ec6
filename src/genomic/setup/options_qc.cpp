// Genomic options: the quality control of the genotypes before G is built
// (call rates, allele frequencies, monomorphic markers, parent-progeny
// checks, exclusions, recoding, highly correlated markers) and what follows
// it (stop, restart on the clean files, clean files).
#include <string>
#include <vector>

#include "genomic/setup/options_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic::options_detail {

namespace {

// A switch that acts whenever present.
void switch_on(std::string_view keyword, bool& field, std::string_view echo) {
    if (!lookup(keyword).present()) return;
    field = true;
    print(echo);
}

// A switch that acts standing alone only.
void switch_on_alone(std::string_view keyword, bool& field, std::string_view echo) {
    if (lookup(keyword).n != 0) return;
    field = true;
    print(echo);
}

// A call-rate filter: on when present; exactly one value is the rate.
void read_call_rate(std::string_view keyword, bool& check, double& rate, std::string_view echo) {
    const option_words o = lookup(keyword);
    if (!o.present()) return;
    if (o.n == 1) rate = word_real(o, 1);
    check = true;
    print_formatted("(a,f6.2)", {echo, rate});
}

// Printouts switched on when present; a single word "0" switches them off
// again (the echo is written all the same).
void read_printout(std::string_view keyword, bool& field, std::string_view echo) {
    const option_words o = lookup(keyword);
    if (!o.present()) return;
    field = !(o.n == 1 && o.word(1) == "0");
    print_formatted("(a)", {echo});
}

// Switches on when present; a first word "1" or "0" sets them; the echo
// shows the result.
void read_flag(std::string_view keyword, bool& field, std::string_view echo) {
    const option_words o = lookup(keyword);
    if (!o.present()) return;
    field = true;
    if (o.n > 0 && o.word(1) == "0") field = false;
    print(echo, field);
}

// A list of integers, replaced when the keyword is given with values.
void read_int_list(std::string_view keyword, bool& flag, std::vector<std::int32_t>& list, std::string_view echo) {
    const option_words o = lookup(keyword);
    if (o.n <= 0) return;
    flag = true;
    list.resize(static_cast<std::size_t>(o.n));
    std::string line(echo);
    for (std::int32_t k = 1; k <= o.n; ++k) {
        list[static_cast<std::size_t>(k - 1)] = word_truncated(o, k);
        line += i0(list[static_cast<std::size_t>(k - 1)]) + " ";
    }
    write_line(stdout_unit, line);
}

}  // namespace

void read_qc_options(genomic_options& opts) {
    if (const option_words o = lookup("minfreq"); o.n > 0) {
        opts.minfreq = word_real(o, 1);
        print_formatted("(a,f6.2)", {" * Use only SNP with allele freq > minfreq (default minfreq = 0.05): ", opts.minfreq});
    }
    read_call_rate("callrate", opts.check_callrate, opts.callrate,
                   " * Use only SNP with call rate > callrate (default call rate = 0.9): ");
    read_printout("outcallrate", opts.outcallrate, " * print call rate information for Locus and Individuals");
    read_printout("outparent_progeny", opts.outparent_progeny, " * print parent_progeny information");
    if (const option_words o = lookup("whichsnpdiv"); o.n > 0) {
        opts.whichsnpdiv = word_truncated(o, 1);
        print_formatted("(a,i0)", {" * which #snp divisor for parent progeny 1-effective, 2-total: ", opts.whichsnpdiv});
    }
    read_flag("monomorphic", opts.monomorphic, "* Clean monomorphic SNPs (default .true.): ");
    read_flag("no_quality_control", opts.no_quality_control, "* No Quality Control Checks !!!!! (default .false.): ");
    read_flag("restart_after_quality_control", opts.restart_after_quality_control,
              "* Restart after Quality Control !!!!! (default .false.): ");
    read_flag("stop_after_quality_control", opts.stop_after_quality_control,
              "* Stop after Quality Control !!!!! (default .false.): ");
    read_call_rate("callrateAnim", opts.check_callrateAnim, opts.callrateAnim,
                   " * Use Animals with  call rate > call rate (default call rate = 0.9): ");
    switch_on("simpleImputation", opts.simpleImputation, "* Performs a simple imputation based on allele frequency");
    switch_on_alone("saveCleanSNPs", opts.saveCleanSNPs, "* Save Clean SNP data to (SNP_file)_clean file (default .false.)");
    switch_on_alone("h2_gene_content", opts.h2_gene_content, "* Test Heretability of gene content (default .false.)");
    read_int_list("excludeCHR", opts.excludeCHR, opts.excludeCHR_list, " * Exclude Chromosomes (default .false.): ");
    read_int_list("includeCHR", opts.includeCHR, opts.includeCHR_list, " * Include Chromosomes (default .false.): ");
    read_int_list("excludeSample", opts.excludeSample, opts.excludeSample_list, " * Exclude Samples (default .false.): ");
    if (const option_words o = lookup("verify_parentage"); o.n > 0) {
        opts.verify_parentage = word_integer(o, 1);
        print_formatted("(a,i0)", {" * Verify parent-progeny (default 3): ", opts.verify_parentage});
    }
    switch_on("trio", opts.trio, " * Verify parent-progeny using trio information: ");
    switch_on("missingAIPL", opts.missingAIPL, " * Recode genotype file '3' and '4' codes treat as missing '5' ");
    switch_on("QMSim", opts.QMSim, " * Read Input from QMSim codes '0' '2' '5' , '3' | '4'  -> '1' ");
    if (const option_words o = lookup("sex_chr"); o.n > 0) {
        opts.sex_chr = word_truncated(o, 1);
        print_formatted("(a,i3)", {" * Sex Chromosome(s) (default 0) >=", opts.sex_chr});
    }
    // One value is the allele-frequency range, two are the range and the
    // share of identical genotypes.
    if (const option_words o = lookup("high_correlation"); o.present()) {
        opts.high_correlation = true;
        if (o.n == 1 || o.n == 2) opts.high_correlation_freq_diff = word_real(o, 1);
        if (o.n == 2) opts.high_correlation_identical = word_real(o, 2);
        print(" * Verify high correlated SNPs (default .false.). ");
        print_formatted("(a,2f6.3)", {"   Allele freq range, % animals with other genotypes combinations:",
                                      opts.high_correlation_freq_diff, opts.high_correlation_identical});
    }
    switch_on("output_high_correlation", opts.output_high_correlation,
              " * Output high correlation resultsMethod to do highcorr (default .false.) ");
}

}  // namespace tallix::genomic::options_detail

// Allele frequencies of the quality control before G: the frequency file,
// the centring and scale rules ("whichfreq", "whichfreqScale"), the
// statistics blocks, the recounts over the kept animals with the file
// "freqdata.count.after.clean", and the simple imputation.
//
// The counted frequency of a marker is half the mean of its non-missing
// genotypes (0 when it has none).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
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

// Stops the run on a frequency rule it cannot apply.
[[noreturn]] void wrong_rule(std::int32_t value) {
    print("Wrong value estfreq", value);
    stop();
}

// Fills f from one frequency rule: 0 the file, 1 one half, 2 the counted
// frequencies, 3 their mean, 4 the custom value; 5 zero when allowed.
void apply_rule(std::int32_t rule, bool zero_allowed, double custom, std::span<const double> freq_counted,
                std::span<const double> freq_from_file, std::span<double> f) {
    // Every accepted case returns; only an unknown rule, or rule 5 when zero is not allowed, falls
    // through to the stop below. The copying cases write as many entries as the source span holds,
    // so f must be at least that long.
    switch (rule) {
        case 0: std::copy(freq_from_file.begin(), freq_from_file.end(), f.begin()); return;
        case 1: std::fill(f.begin(), f.end(), 0.5); return;
        case 2: std::copy(freq_counted.begin(), freq_counted.end(), f.begin()); return;
        // Every entry gets the same value; for example, counted frequencies 0.2 and 0.4 give 0.3
        // at every marker.
        case 3: std::fill(f.begin(), f.end(), a22matrix::vector_mean(freq_counted)); return;
        case 4: std::fill(f.begin(), f.end(), custom); return;
        case 5:
            if (!zero_allowed) break;
            std::fill(f.begin(), f.end(), 0.0);
            return;
        default: break;
    }
    wrong_rule(rule);
}

}  // namespace

// Sample variance with divisor n - 1; the subtracted term is the squared sum of deviations over n,
// which corrects rounding in the mean. For example, 1, 2, 3 give squares 2 over divisor 2, so 1.
// Empty input gives 0.
double vector_variance(std::span<const double> x) {
    if (x.empty()) return 0.0;
    const auto n = static_cast<double>(x.size());
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / n;
    double sum = 0.0, squares = 0.0;
    for (double v : x) {
        sum += v - mean;
        squares += (v - mean) * (v - mean);
    }
    return (squares - sum * sum / n) / (n - 1.0);
}

void print_frequency_statistics(std::span<const double> f, std::span<const std::string_view> heading) {
    print();
    for (std::string_view line : heading) write_line(stdout_unit, line);
    // On an empty span the extreme doubles are printed instead of dereferencing an empty range.
    const double low = f.empty() ? std::numeric_limits<double>::max() : *std::min_element(f.begin(), f.end());
    const double high = f.empty() ? -std::numeric_limits<double>::max() : *std::max_element(f.begin(), f.end());
    print_formatted("(A,1X,I10,1X,4(/,A,1X,F10.3,1X))",
                    {"    N:    ", static_cast<std::int32_t>(f.size()), "    Mean: ", a22matrix::vector_mean(f),
                     "    Min:  ", low, "    Max:  ", high, "    Var:  ", vector_variance(f)});
}

// List-directed pairs of marker number and frequency are read until a read fails. The numbers must
// run 1, 2, 3 in order or the run stops. Only the first 10 records are echoed. Records beyond nsnp
// are counted but not stored, so a long or short file ends in the count check below.
void read_frequency_file(std::span<double> freq_from_file) {
    const std::string file(trim_right(genomic_opts().FreqFile));
    const auto nsnp = static_cast<std::int32_t>(freq_from_file.size());
    print();
    print("Reading alleles frequencies from file:", file);
    a22matrix::check_file_exist(file);
    if (open_unit(frequency_file_unit, {.file = file, .status = file_status::old, .action = file_action::read}) !=
        iostat_ok)
        stop("ERROR: cannot open file \"" + file + "\"");
    const format echo("(I10,F10.6)");
    std::int32_t n = 0;
    for (;;) {
        std::int32_t marker = 0;
        double frequency = 0.0;
        if (read_list(frequency_file_unit, {&marker, &frequency}) != iostat_ok) break;
        ++n;
        if (marker != n) {
            print("frequency file not in order");
            stop();
        }
        if (n <= 10) write_formatted(stdout_unit, echo, {marker, frequency});
        if (n <= nsnp) freq_from_file[static_cast<std::size_t>(n - 1)] = frequency;
    }
    close_unit(frequency_file_unit);
    if (n != nsnp) {
        print("Error reading alle frequencies", n, nsnp);
        stop();
    }
    print(n, " records of allele frequencies read");
}

void choose_frequencies(std::int32_t whichfreq, std::span<const double> freq_counted,
                        std::span<double> freq_from_file, std::span<double> freq_center, std::span<double> freq_qc,
                        std::span<double> freq_scale) {
    const genomic_options& options = genomic_opts();
    // The file is read only when the centring rule or the scale rule is 0, the only rules that use
    // it.
    if (whichfreq == 0 || options.whichfreqScale == 0) read_frequency_file(freq_from_file);
    // Rule 5, zero centring, is accepted here; the scale call below passes false, so a scale rule
    // of 5 stops the run.
    apply_rule(whichfreq, true, options.freq_center_value, freq_counted, freq_from_file, freq_center);
    // The quality-control frequencies follow the file only when centring does; any other centring
    // rule uses the counted ones.
    if (whichfreq == 0)
        std::copy(freq_from_file.begin(), freq_from_file.end(), freq_qc.begin());
    else
        std::copy(freq_counted.begin(), freq_counted.end(), freq_qc.begin());
    apply_rule(options.whichfreqScale, false, options.freq_scale_value, freq_counted, freq_from_file, freq_scale);
}

// Every entry of f is overwritten from one tally of Z that is given the animals' exclusion codes.
void count_kept_animal_frequencies(std::span<double> f) {
    const snps_detail::marker_tally t = snps_detail::tally_markers(Z_view(), genomic_geno().animal_exclusion);
    for (std::size_t j = 0; j < f.size(); ++j) f[j] = snps_detail::counted_frequency(t, static_cast<std::int64_t>(j));
}

// The recount overwrites freq_counted in place, so the caller sees the post-cleaning frequencies.
// Every marker gets a line with its label, but only markers with code 0 enter the statistics.
void write_frequencies_after_cleaning(std::span<const std::int8_t> snp_exclusion, std::span<double> freq_counted) {
    count_kept_animal_frequencies(freq_counted);
    open_report(count_file_unit, "freqdata.count.after.clean");
    const format line("(I10,F10.6,1X,A)");
    std::vector<double> kept;
    for (std::size_t j = 0; j < freq_counted.size(); ++j) {
        const std::int8_t code = snp_exclusion[j];
        write_formatted(count_file_unit, line,
                        {static_cast<std::int32_t>(j + 1), freq_counted[j], snps_detail::snp_exclusion_label(code)});
        if (code == 0) kept.push_back(freq_counted[j]);
    }
    close_report(count_file_unit);

    const std::vector<std::int32_t>& animals = genomic_geno().animal_exclusion;
    // Animals with exclusion code 0 are the ones counted as kept.
    const auto kept_animals = static_cast<std::int32_t>(std::count(animals.begin(), animals.end(), 0));
    print_formatted("(/,A,I0)", {" Number of effective SNPs (after QC): ", static_cast<std::int32_t>(kept.size())});
    print_formatted("(/,A,I0)", {" Number of effective Individuals (after QC): ", kept_animals});
    const std::string_view heading[] = {" Statistics of alleles frequencies in the current population after",
                                        " Quality Control (MAF, monomorphic, call rate, HWE, Mendelian conflicts)"};
    print_frequency_statistics(kept, heading);
}

// A missing genotype is filled only where both its marker and its animal are kept, with 2p
// truncated: p 0.3 gives 0, p 0.5 gives 1, p 0.7 gives 1. The markers are split into ranges handed
// to parallel_ranges.
void simple_imputation(std::span<const std::int8_t> snp_exclusion, std::span<const double> freq_counted) {
    const genotypes_ref<double> Z = Z_view();
    const std::vector<std::int32_t>& animals = genomic_geno().animal_exclusion;
    snps_detail::parallel_ranges(Z.nsnp(), Z.ngen(), [&](std::int64_t j0, std::int64_t j1) {
        snps_detail::walk_markers(Z, j0, j1, [&](std::int64_t i, std::int64_t j, double& z) {
            const auto m = static_cast<std::size_t>(j);
            if (z == missing_code && snp_exclusion[m] == 0 && animals[static_cast<std::size_t>(i)] == 0)
                z = std::trunc(2.0 * freq_counted[m]);
        });
    });
}

}  // namespace tallix::genomic

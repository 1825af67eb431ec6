// The count files of the genotype codes and the simple tests of the quality
// control before G: marker call rate, minor-allele frequency, monomorphic
// markers and animal call rate. A test that removes a marker sets all its
// genotypes missing and gives it its code when the marker has none yet; the
// tests count the markers that fail them whether or not they remove them.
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


// Sets marker j missing and records the code only when no earlier test has excluded it, so a
// marker keeps the code of the first test that removed it. The caller still counts the marker as
// failing. The codes used here are 1 for call rate, 2 for minor-allele frequency and 3 for
// monomorphic markers.
void remove_marker(std::int64_t j, std::int8_t code, std::span<std::int8_t> snp_exclusion) {
    snps_detail::set_marker_missing(Z_view(), j);
    std::int8_t& c = snp_exclusion[static_cast<std::size_t>(j)];
    if (c == 0) c = code;
}

// The quotient of two counts in single precision, widened (0 for b = 0).
double single_ratio(std::int32_t a, std::int32_t b) {
    // The division is done in float before widening. For example, a = 1 and b = 3 gives
    // 0.3333333432674408, not the double 1/3, so the printed ratios match single precision.
    return b == 0 ? 0.0 : static_cast<double>(static_cast<float>(a) / static_cast<float>(b));
}

}  // namespace

// Fills every entry of freq_counted and writes one line per marker, numbered from 1. The length of
// the span sets the number of markers, so it must not be longer than the tally's per-marker
// vectors.
void write_counted_frequencies(std::span<double> freq_counted) {
    const snps_detail::marker_tally t = snps_detail::tally_markers(Z_view());
    // At message level 500 or more, each marker's missing count and frequency are also echoed to
    // standard output.
    const bool trace = genomic_opts().msg >= 500;
    const format line("(I10,F10.6)"), trace_line("(a,i0,a,i6,a,f10.4)");
    open_report(count_file_unit, "freqdata.count");
    for (std::size_t j = 0; j < freq_counted.size(); ++j) {
        freq_counted[j] = snps_detail::counted_frequency(t, static_cast<std::int64_t>(j));
        const auto marker = static_cast<std::int32_t>(j + 1);
        write_formatted(count_file_unit, line, {marker, freq_counted[j]});
        if (trace)
            write_formatted(stdout_unit, trace_line,
                            {"@ snp ", marker, " errors in file (5): ", t.missing[j], " mu: ", freq_counted[j]});
    }
    close_report(count_file_unit);
}

// Writes two reports from one pass of each tally. "hete.count" has missing, heterozygous and
// called counts per marker; "hete.count.anim" has the same counts per animal. Both give the
// heterozygous share of called genotypes, which is 0 where nothing was called.
void write_heterozygosity_counts() {
    const genotypes_ref<const double> Z = Z_view();
    const snps_detail::marker_tally markers = snps_detail::tally_markers(Z);
    const format count_line("(4I10,F10.6)");
    open_report(count_file_unit, "hete.count");
    for (std::size_t j = 0; j < markers.missing.size(); ++j)
        write_formatted(count_file_unit, count_line,
                        {static_cast<std::int32_t>(j + 1), markers.missing[j], markers.het[j], markers.called[j],
                         single_ratio(markers.het[j], markers.called[j])});
    close_report(count_file_unit);

    const snps_detail::animal_tally animals = snps_detail::tally_animals(Z);
    const bool orig_ids = genomic_opts().readOrigId;
    const format id_line("(A,3I10,F10.6)");
    const genomic_genotypes& geno = genomic_geno();
    open_report(count_file_unit, "hete.count.anim");
    for (std::size_t i = 0; i < animals.missing.size(); ++i) {
        // An animal's called count is the marker count minus its missing count. For example, 50000
        // markers with 120 missing gives 49880.
        const std::int32_t called = static_cast<std::int32_t>(Z.nsnp()) - animals.missing[i];
        const double h = single_ratio(animals.het[i], called);
        // With original IDs, a row starts with the original ID of the animal's pedigree number
        // instead of its 1-based genotype row.
        if (orig_ids)
            write_formatted(count_file_unit, id_line,
                            {genomic_ped().OrigID(geno.genId[i]), animals.missing[i], animals.het[i], called, h});
        else
            write_formatted(count_file_unit, count_line,
                            {static_cast<std::int32_t>(i + 1), animals.missing[i], animals.het[i], called, h});
    }
    close_report(count_file_unit);
}

// A threshold of exactly 0 turns the test off: no report and no message. The rate is called
// genotypes over all genotyped animals. For example, 950 of 1000 gives 0.95, which fails a
// threshold of 0.97. Failing markers are removed only with check_callrate; otherwise they are only
// counted and reported as not removed.
void qc_marker_call_rate(std::span<std::int8_t> snp_exclusion) {
    const genomic_options& options = genomic_opts();
    const double threshold = options.callrate;
    if (threshold == 0.0) return;
    const snps_detail::marker_tally t = snps_detail::tally_markers(Z_view());
    const std::int32_t ngen = genomic_geno().nGen;
    if (options.outcallrate) open_report(callrate_unit, "callrate");
    std::int32_t count = 0;
    for (std::size_t j = 0; j < snp_exclusion.size(); ++j) {
        const double rate = static_cast<double>(t.called[j]) / static_cast<double>(ngen);
        if (options.outcallrate)
            write_free(callrate_unit, static_cast<std::int32_t>(j + 1), rate, t.missing[j], ngen);
        if (rate < threshold) {
            if (options.check_callrate) remove_marker(static_cast<std::int64_t>(j), 1, snp_exclusion);
            ++count;
        }
    }
    if (options.outcallrate) close_report(callrate_unit);
    print();
    // With removal on, the message is printed even for a count of 0. Without removal, it is
    // printed only when some marker failed.
    if (options.check_callrate)
        print_formatted("(A,F5.2,A,I0)",
                        {" Quality Control - SNPs with Call Rate < callrate (", threshold, ") will removed: ", count});
    else if (count > 0)
        print_formatted("(A,F5.2,A,I0)", {" Quality Control - SNPs with Call Rate < callrate (", threshold,
                                          ") Exist - NOT REMOVED: ", count});
}

// Runs unless minfreq is exactly 0, and always removes failing markers with code 2. A marker fails
// when either allele is rarer than minfreq. For example, minfreq 0.05 and frequency 0.97 gives 1 −
// 0.97 = 0.03, which fails. freq_qc must be at least as long as snp_exclusion.
void qc_minor_allele_frequency(std::span<const double> freq_qc, std::span<std::int8_t> snp_exclusion) {
    const double m = genomic_opts().minfreq;
    if (m == 0.0) return;
    std::int32_t count = 0;
    for (std::size_t j = 0; j < snp_exclusion.size(); ++j) {
        const double f = freq_qc[j];
        if (f < m || 1.0 - f < m) {
            remove_marker(static_cast<std::int64_t>(j), 2, snp_exclusion);
            ++count;
        }
    }
    print();
    print_formatted("(A,F5.2,A,I0)", {" Quality Control - SNPs with MAF < minfreq (", m, ") will removed: ", count});
}

// Has no threshold and so always runs. It counts markers whose frequency is exactly 0 or 1 and
// removes them with code 3 only when the monomorphic option is set. A frequency of 0.9999 is not
// counted.
void qc_monomorphic_markers(std::span<const double> freq_qc, std::span<std::int8_t> snp_exclusion) {
    const bool remove = genomic_opts().monomorphic;
    std::int32_t count = 0;
    for (std::size_t j = 0; j < snp_exclusion.size(); ++j) {
        if (freq_qc[j] != 0.0 && freq_qc[j] != 1.0) continue;
        ++count;
        if (remove) remove_marker(static_cast<std::int64_t>(j), 3, snp_exclusion);
    }
    print();
    if (remove)
        print_formatted("(A,I0)", {" Quality Control - Monomorphic SNPs will be removed: ", count});
    else if (count > 0)
        print_formatted("(A,I0)", {" Quality Control - Monomorphic SNPs Exist - NOT REMOVED: ", count});
}

// The rate uses only markers still kept (code 0), so exclusions made by the earlier marker tests
// change it. A zero threshold returns before low_callrate_animals is reset. Low-rate animals are
// flagged only with check_callrateAnim but are always counted.
void qc_animal_call_rate(std::span<const std::int8_t> snp_exclusion, std::int32_t& low_callrate_animals) {
    const genomic_options& options = genomic_opts();
    const double threshold = options.callrateAnim;
    if (threshold == 0.0) return;
    genomic_genotypes& geno = genomic_geno();
    const genotypes_ref<const double> Z = Z_view();

    // Called genotypes of each animal at the kept markers; a genotype is
    // truncated toward zero before it is compared with the missing code.
    std::vector<std::int32_t> called(static_cast<std::size_t>(Z.ngen()), 0);
    snps_detail::parallel_ranges(Z.ngen(), Z.nsnp(), [&](std::int64_t i0, std::int64_t i1) {
        snps_detail::walk_animals(Z, i0, i1, [&](std::int64_t i, std::int64_t j, double z) {
            if (snp_exclusion[static_cast<std::size_t>(j)] == 0 && std::trunc(z) != missing_code)
                ++called[static_cast<std::size_t>(i)];
        });
    });
    std::int32_t kept = 0;
    // The shared denominator for every animal. For example, 50000 markers with 1200 excluded gives
    // 48800.
    for (std::int8_t c : snp_exclusion) kept += c == 0 ? 1 : 0;

    // "Gen_call_rate" is opened and closed even when no animal is flagged, so it can be left
    // empty.
    open_report(gen_call_rate_unit, "Gen_call_rate");
    if (options.outcallrate) open_report(callrate_a_unit, "callrate_a");
    const format removed_line("(A,I10,F5.2)"), removed_id_line("(A,I10,1X,A,1X,F5.2)");
    low_callrate_animals = 0;
    for (std::size_t i = 0; i < called.size(); ++i) {
        const double rate = static_cast<double>(called[i]) / static_cast<double>(kept);
        if (options.outcallrate) write_free(callrate_a_unit, static_cast<std::int32_t>(i + 1), rate);
        // Animals at or above the threshold are neither counted nor written.
        if (!(rate < threshold)) continue;
        if (options.check_callrateAnim) {
            const std::int32_t id = geno.genId[i];
            if (options.readOrigId)
                write_formatted(gen_call_rate_unit, removed_id_line,
                                {" Genotyped Animal with low call rate  ", id, genomic_ped().OrigID(id), rate});
            else
                write_formatted(gen_call_rate_unit, removed_line,
                                {" Genotyped Animal with low call rate REMOVED", id, rate});
            // Exclusion code 1 marks low call rate; the parent-progeny check uses code 2 for its
            // own marks.
            geno.animal_exclusion[i] = 1;
        }
        ++low_callrate_animals;
    }
    close_report(gen_call_rate_unit);
    if (options.outcallrate) close_report(callrate_a_unit);
    if (options.check_callrateAnim)
        print_formatted("(/,A,F5.2,A,I0)", {" Quality Control - Removed Animals with Call rate < callrate (",
                                            threshold, "): ", low_callrate_animals});
    else if (low_callrate_animals > 0)
        print_formatted("(/,A,F5.2,A,I0)",
                        {" Quality Control - Animals that should be REMOVED for Call rate < callrate (", threshold,
                         "): ", low_callrate_animals});
}

}  // namespace tallix::genomic

// Step 1 of a run, the markers: call rate and frequency of the counted
// allele, the Hardy-Weinberg test, the marker codes of the skip and
// exclusion lists and of the four criteria, and the removal of coded
// markers from the genotype store.
#include <cmath>
#include <utility>

#include "markers/bitwise_markers_core.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc/qc_toolbox.h"
#include "qc/unpacked_kernels.h"
#include "random/cdf.h"

namespace tallix::qc_args {

namespace {

using detail::limit_line;
using detail::skipped_code;

// Holds the per-marker counts and statistics of step 1 for one run. Every array has n_ entries,
// and the codes and frequencies it produces are written into the record.
class marker_pass {
public:
    // n_ clamps a negative marker count to 0, so no vector is sized from a negative value.
    explicit marker_pass(qc_state& state)
        : s_(state), log_(detail::step_log(state)), n_(static_cast<std::size_t>(std::max(state.n_markers, 0))),
          called_(n_), allele_sum_(n_), call_rate_(n_), freq_(n_), het_(n_), hwe_p_(n_), hwe_stat_(n_) {}

    // Order matters: frequencies fill called_ and freq_, which the Hardy-Weinberg test reads. The
    // skip codes go first, while every flag is still 0, and removal follows the last rule so that
    // every code is in place.
    void run() {
        message("Compute statistics for quality-control step1: markers", 1);
        prepare();
        frequencies();
        // Passed over for real-valued genotypes; the HWE rule below is passed over with it, so
        // hwe_stat_ stays at 0.
        if (!s_.real_genotypes) hardy_weinberg();
        if (!s_.dry_run) {
            message("* Summary of unqualified markers:", 1);
            message("   Total number of markers     = " + i0(s_.n_markers));
        }
        skip_list();
        exclusion_list();
        call_rate_rule();
        frequency_rule();
        monomorphic_rule();
        if (s_.qc_hwe && !s_.real_genotypes) hardy_weinberg_rule();
        totals_and_removal();
        if (s_.out_callrate) call_rate_file();
        // This run's frequencies, computed or user-supplied, replace the record's maf for later
        // steps; prepare made sure the array exists.
        std::copy(freq_.begin(), freq_.end(), s_.maf->begin());
    }

private:
    void message(std::string_view text, std::int32_t before = 0) {
        qc::qc_message(text, s_.screen_level, log_, before);
    }

    // Each count is shown against the total number of markers.
    void count_line(std::string_view label, std::int32_t count) {
        message(detail::count_text(label, count, s_.n_markers, "markers"));
    }

    template <class Hit>
    std::int32_t count_markers(Hit hit) const {
        return detail::count_entries(n_, hit);
    }

    std::int32_t count_code(std::int32_t code) const {
        // Counts the markers whose code in marker_flags equals code.
        return count_markers([&](std::size_t k) { return (*s_.marker_flags)[k] == code; });
    }

    template <class Hit>
    void code_markers(std::int32_t code, Hit hit) {
        detail::code_entries(*s_.marker_flags, *s_.marker_unqualified, code, hit);
    }

    void prepare() {
        // An existing maf, such as one from the user's file, is kept; flags and unqualified marks
        // start at 0 on every run.
        if (!s_.maf) s_.maf.emplace(n_, 0.0);
        s_.marker_flags.emplace(n_, 0);
        s_.marker_unqualified.emplace(n_, 0);
        // The packed mask is dropped, then made again only for pack32 storage, with pack_words
        // zero words.
        s_.marker_mask_pack32.reset();
        if (s_.marker_storage == "pack32")
            s_.marker_mask_pack32.emplace(static_cast<std::size_t>(std::max(s_.pack_words, 0)), 0u);
    }

    void frequencies() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Compute allele frequency.");
            detail::dry_run_line(s_.maf_given
                                     ? "            Allele frequency are actually from the user-supplied file."
                                     : "            Calculated allele frequency will be seved to a file " +
                                           quoted(s_.freq_count_file) + ".");
            return;
        }
        qc::qc_timer("start");
        message("* Allele frequency and call rate for markers:", 1);
        std::int32_t status = 0;
        // Storage is chosen by name, and any name other than real64 and int8 goes to the packed
        // store; a missing store leaves the counts at 0.
        if (s_.marker_storage == "real64") {
            if (s_.genotypes_real64)
                qc::ALLELE_COUNTS_REAL64(s_.genotypes_real64->ref(), 'N', called_, allele_sum_, status);
        } else if (s_.marker_storage == "int8") {
            if (s_.genotypes_int8) qc::ALLELE_COUNTS_INT8(s_.genotypes_int8->ref(), 'T', called_, allele_sum_, status);
        } else if (s_.genotypes_pack32) {
            markers::ALLELE_COUNTS_32(std::as_const(*s_.genotypes_pack32).ref(), 'T', called_, allele_sum_, status);
        }
        for (std::size_t k = 0; k < n_; ++k) {
            // The share of animals with a call: 90 called out of 100 animals gives 0.9.
            call_rate_[k] = static_cast<double>(called_[k]) / static_cast<double>(s_.n_animals);
            // User-supplied frequencies are taken as given. Otherwise the frequency is half the
            // allele sum per called animal: 60 over 40 called animals gives 0.75. A marker with no
            // call keeps 0 and so counts as monomorphic.
            if (s_.maf_given)
                freq_[k] = (*s_.maf)[k];
            else if (called_[k] >= 1)
                freq_[k] = 0.5 * allele_sum_[k] / called_[k];
        }
        message("   number of markers           = " + i0(s_.n_markers));
        message("   number of genotyped animals = " + i0(s_.n_animals));
        // These count lines compare with double limits; the codes below use
        // the thresholds of the record.
        for (const limit_line& line : detail::call_rate_lines(false))
            count_line(line.label, count_markers([&](std::size_t k) { return call_rate_[k] < line.limit; }));
        struct frequency_line {
            std::string_view label;
            double low;
            double high;
        };
        // Each line counts both tails, so a frequency of 0.97 falls under the 0.05 line.
        static constexpr frequency_line frequency_lines[] = {{"   allele frequency < 0.05     = ", 0.05, 0.95},
                                                             {"   allele frequency < 0.01     = ", 0.01, 0.99}};
        for (const frequency_line& line : frequency_lines)
            count_line(line.label,
                       count_markers([&](std::size_t k) { return freq_[k] < line.low || freq_[k] > line.high; }));
        count_line("   monomorphic markers         = ", count_markers([&](std::size_t k) { return monomorphic(k); }));
        // The file is written only when the frequencies were computed here.
        if (!s_.maf_given) {
            message("   Calculated allele frequency is seved to a file " + quoted(s_.freq_count_file) + ".");
            qc_write_freq_count(s_, freq_);
        }
        qc::report_elapsed(s_.screen_level, log_);
    }

    // An exact comparison: only frequencies of exactly 0 or 1 count.
    bool monomorphic(std::size_t k) const { return freq_[k] == 0.0 || freq_[k] == 1.0; }
    // Chromosome codes below 1 are not autosomal, so those markers are left out of the HWE counts
    // and the HWE rule.
    bool autosomal(std::size_t k) const { return (*s_.marker_chromosome)[k] >= 1; }

    void hardy_weinberg() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Compute Hardy-Weinberg statistics.");
            detail::dry_run_line("            This test will use all available marker data.");
            return;
        }
        qc::qc_timer("start");
        message("* Hardy-Weinberg test:", 1);
        message("  This test will use all available marker data.");
        std::int32_t status = 0;
        if (s_.marker_storage == "real64") {
            if (s_.genotypes_real64) qc::HETEROZYGOSITY_COUNTS_REAL64(s_.genotypes_real64->ref(), 'N', het_, status);
        } else if (s_.marker_storage == "int8") {
            if (s_.genotypes_int8) qc::HETEROZYGOSITY_COUNTS_INT8(s_.genotypes_int8->ref(), 'T', het_, status);
        } else if (s_.genotypes_pack32) {
            markers::HETEROZYGOSITY_COUNTS_32(std::as_const(*s_.genotypes_pack32).ref(), 'T', het_, status);
        }
        // Reads called_, freq_ and het_, so frequencies must already have run.
        for (std::size_t k = 0; k < n_; ++k) hardy_weinberg_test(k);
        message("  p-value statistics of the deviation. This is actually not used for qc");
        message("  as for large data sets small deviations are highly significant. ");
        static constexpr limit_line p_lines[] = {
            {"   HWE p < 0.05                = ", sp(0.05)},    {"   HWE p < 0.01                = ", sp(0.01)},
            {"   HWE p < 0.001               = ", sp(0.001)},   {"   HWE p < 0.0001              = ", sp(0.0001)},
            {"   HWE p < 0.00001             = ", sp(0.00001)}, {"   HWE p < 0.000001            = ", sp(0.000001)}};
        for (const limit_line& line : p_lines)
            count_line(line.label,
                       count_markers([&](std::size_t k) { return autosomal(k) && hwe_p_[k] < line.limit; }));
        // The user's own p-value threshold, counted the same way as the fixed lines.
        count_line("   HWE p < " + detail::edited(s_.hwe_pvalue, "g10.5") + "          = ",
                   count_markers([&](std::size_t k) { return autosomal(k) && hwe_p_[k] < s_.hwe_pvalue; }));
        message("  Statistics of abs(observed - expected heterozygotes)");
        message("  This *is* actually used for qc");
        message("  The threshold used is " + fmt("(f10.6)", s_.hwe_threshold));
        static constexpr limit_line statistic_lines[] = {
            {"   >  0.01  = ", sp(0.01)}, {"   >  0.05  = ", sp(0.05)}, {"   >  0.15  = ", sp(0.15)},
            {"   >  0.20  = ", sp(0.20)}, {"   >  0.30  = ", sp(0.30)}, {"   >  0.40  = ", sp(0.40)},
            {"   >  0.50  = ", 0.50}};
        for (const limit_line& line : statistic_lines)
            count_line(line.label,
                       count_markers([&](std::size_t k) { return autosomal(k) && hwe_stat_[k] > line.limit; }));
        if (s_.n_sex_chromosomes >= 1) message("   Note: sex chromosomes excluded ");
        // A marker that got no test keeps p-value 0 in the file.
        qc_write_hwe_count(s_, hwe_p_, hwe_stat_);
        qc::report_elapsed(s_.screen_level, log_);
    }

    // Observed genotype counts from the called animals, the heterozygotes and
    // the frequency; a chi-square test on 2 degrees of freedom where every
    // expected count is positive, and |observed - expected heterozygotes| / N.
    void hardy_weinberg_test(std::size_t k) {
        const double n = called_[k];
        const double m = het_[k];
        const double p = freq_[k];
        const double o1 = m;
        // The counted-allele total is 2·n·p, and each heterozygote carries one counted allele, so
        // the homozygotes of that allele number half the rest. With n = 100, p = 0.3 and m = 40:
        // o2 = 10 and o0 = 50, against expected counts 49, 42 and 9.
        const double o2 = 0.5 * (2.0 * n * p - m);
        const double o0 = n - m - o2;
        const double e0 = n * (1.0 - p) * (1.0 - p);
        const double e1 = n * 2.0 * p * (1.0 - p);
        const double e2 = n * p * p;
        // A p of exactly 0 or 1, or no called animal, makes an expected count zero; the test is
        // then passed over and the p-value keeps its initial 0.
        if (e0 != 0.0 && e1 != 0.0 && e2 != 0.0) {
            // In the example: 4/42 + 1/49 + 1/9, about 0.227.
            double chi2 = (o1 - e1) * (o1 - e1) / e1 + (o0 - e0) * (o0 - e0) / e0 + (o2 - e2) * (o2 - e2) / e2;
            double lower = 0.0;
            double upper = 0.0;
            double df = 2.0;
            double bound = 0.0;
            std::int32_t status = 0;
            random::cdf_chisquare(1, lower, upper, chi2, df, status, bound);
            // The upper tail is the p-value; a nonzero status records 0.
            hwe_p_[k] = status == 0 ? upper : 0.0;
        }
        // In the example, |40 - 42| / 100 = 0.02; this share, not the p-value, is what the HWE
        // rule compares.
        hwe_stat_[k] = std::abs(m - e1) / n;
    }

    void skip_list() {
        // Runs for a marker list or for any skip chromosomes, both of which fill
        // skip_marker_entries.
        if (!s_.skip_marker_list && s_.n_skip_chromosomes < 1) return;
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Put flags to markers due to the individual/chromosome skip list.");
            detail::dry_run_line("            The markers will be temporarily excluded from the subsequent QC.");
            return;
        }
        // The first rule: every flag is still 0.
        code_markers(skipped_code, [&](std::size_t k) { return listed(s_.skip_marker_entries, k); });
        message("     QC for user-supplied list");
        count_line("        skipped                = ", count_code(skipped_code));
    }

    // Only the low bit of an entry marks it; an absent array, or an index past its end, counts as
    // not listed.
    static bool listed(const std::optional<std::vector<std::int32_t>>& entries, std::size_t k) {
        return entries && k < entries->size() && ((*entries)[k] & 1) != 0;
    }

    void exclusion_list() {
        if (!s_.exclude_marker_list && s_.n_exclude_chromosomes < 1) return;
        // Set before the dry-run return, so a dry run still records the criterion as checked.
        s_.marker_flag_checked[4] = true;
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Put flags to markers due to the individual/chromosome exclusion list.");
            detail::dry_run_line("            Criterion: user-supplied");
            return;
        }
        // Code 4 marks user exclusions; the rules below use 1 for call rate, 2 for frequency, 3
        // for monomorphic and 6 for Hardy-Weinberg.
        code_markers(4, [&](std::size_t k) { return listed(s_.exclude_marker_entries, k); });
        message("     QC for user-supplied list");
        count_line("        excluded               = ", count_code(4));
    }

    void call_rate_rule() {
        if (!s_.qc_crm) return;
        s_.marker_flag_checked[1] = true;
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Put flags to unqualified markers due to call rate.");
            detail::dry_run_line("            Criterion: marker call rate < " + fmt("(F7.4)", s_.crm_threshold));
            return;
        }
        // Compares with the record's threshold: at 0.9, a call rate of 0.85 is coded 1.
        code_markers(1, [&](std::size_t k) { return call_rate_[k] < s_.crm_threshold; });
        message("     QC for call rate: marker call rate < " + detail::edited(s_.crm_threshold, "F7.4"));
        count_line("        unqualified            = ", count_code(1));
    }

    void frequency_rule() {
        if (!s_.qc_maf) return;
        s_.marker_flag_checked[2] = true;
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Put flags to unqualified markers due to low MAF.");
            detail::dry_run_line("            Criterion: MAF or (1-MAF) < " + fmt("(F7.4)", s_.maf_threshold));
            return;
        }
        // Both tails: with a threshold of 0.05, a frequency of 0.97 gives 1 - 0.97 = 0.03 and is
        // coded 2.
        code_markers(2, [&](std::size_t k) {
            return freq_[k] < s_.maf_threshold || 1.0 - freq_[k] < s_.maf_threshold;
        });
        message("     QC for minor allele frequency: MAF or (1-MAF) < " + detail::edited(s_.maf_threshold, "F7.4"));
        count_line("        unqualified            = ", count_code(2));
    }

    void monomorphic_rule() {
        if (!s_.qc_mono) return;
        s_.marker_flag_checked[3] = true;
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Put flags to unqualified markers due to monomorphic.");
            detail::dry_run_line("            Criterion: MAF=1 or MAF=0 ");
            return;
        }
        // A monomorphic marker also meets the frequency test for any positive threshold, hence the
        // note below.
        code_markers(3, [&](std::size_t k) { return monomorphic(k); });
        message("     QC for monomorphic markers: MAF=1 or MAF=0 ");
        count_line("        unqualified            = ", count_code(3));
        message("   Some monomorphic markers may be categozied as \"low MAF\".");
    }

    void hardy_weinberg_rule() {
        s_.marker_flag_checked[6] = true;
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Put flags to unqualified markers due to HWE.");
            detail::dry_run_line("            Criterion: HW statistic > " + fmt("(F0.2)", s_.hwe_threshold) +
                                 " or p-value < " + fmt("(F0.9)", s_.hwe_pvalue));
            return;
        }
        // Only the heterozygote statistic decides, and only on autosomal markers; run() calls this
        // only when qc_hwe is set and genotypes are not real-valued.
        code_markers(6, [&](std::size_t k) { return hwe_stat_[k] > s_.hwe_threshold && autosomal(k); });
        count_line("     QC for HW test            = ", count_code(6));
    }

    void totals_and_removal() {
        if (s_.dry_run) {
            if (s_.remove_markers) {
                detail::dry_run_line("  (Dry run) Check and remove unqualified markers.");
                detail::dry_run_line(
                    "            The unqualified markers will be excluded from the subsequent quality control.");
            } else {
                detail::dry_run_line("  (Dry run) Check unqualified markers. Not removed even if unqualified.");
            }
            return;
        }
        // Counts every marker that any rule marked in marker_unqualified.
        const std::int32_t unqualified =
            count_markers([&](std::size_t k) { return (*s_.marker_unqualified)[k] != 0; });
        count_line("   Total unqualified markers   = ", unqualified);
        // The qualified count is the rest of n_markers.
        count_line("   Total qualified markers     = ", s_.n_markers - unqualified);
        if (!s_.remove_markers) {
            message("   The unqualified markers are NOT REMOVED in this run. Just checking.");
            return;
        }
        qc::qc_timer("start");
        // Acts on the codes in marker_flags, not on marker_unqualified.
        detail::remove_coded_markers(s_);
        message("   The unqualified markers will be excluded from the subsequent quality control.");
        qc::report_elapsed(s_.screen_level, log_);
    }

    void call_rate_file() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Save call rate for markers to a file " + quoted(s_.marker_callrate_file));
            return;
        }
        qc::qc_timer("start");
        message("* Saving statistics of markers to files:", 1);
        message("   Marker call rate            = " + quoted(s_.marker_callrate_file));
        // A free unit is opened as a new text file; guard.close below closes it before the elapsed
        // time is reported.
        const std::int32_t unit = qc::qc_free_unit();
        detail::open_new_text_file(unit, trim_right(s_.marker_callrate_file));
        unit_closer guard(unit);
        // One free-format line per marker: its 1-based number, the call rate in single precision,
        // the missing calls and the animal count.
        for (std::size_t k = 0; k < n_; ++k)
            write_free(unit, static_cast<std::int32_t>(k + 1), static_cast<float>(call_rate_[k]),
                       s_.n_animals - called_[k], s_.n_animals);
        guard.close();
        qc::report_elapsed(s_.screen_level, log_);
    }

    qc_state& s_;
    std::int32_t log_;
    std::size_t n_;
    std::vector<std::int32_t> called_;
    std::vector<std::int32_t> allele_sum_;
    std::vector<double> call_rate_;
    std::vector<double> freq_;
    std::vector<std::int32_t> het_;
    std::vector<double> hwe_p_;
    std::vector<double> hwe_stat_;
};

}  // namespace

void detail::remove_coded_markers(qc_state& state) {
    // Clamped as in the pass, so a negative count removes nothing.
    const std::size_t n = static_cast<std::size_t>(std::max(state.n_markers, 0));
    std::vector<std::int32_t> removed(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t code = (*state.marker_flags)[k];
        // Every coded marker except a skipped one gets -1, so skipped markers stay in the store; 0
        // leaves a marker as it is.
        if (code != 0 && code != skipped_code) removed[k] = -1;
    }
    std::int32_t status = 0;
    // Chooses the store by the same storage names as the counts.
    if (state.marker_storage == "real64") {
        if (state.genotypes_real64) qc::mask_genotypes_real64(state.genotypes_real64->ref(), 'N', removed, status);
    } else if (state.marker_storage == "int8") {
        if (state.genotypes_int8) qc::mask_genotypes_int8(state.genotypes_int8->ref(), 'T', removed, status);
    } else {
        // Created here when absent, sized by pack_words.
        if (!state.marker_mask_pack32)
            state.marker_mask_pack32.emplace(static_cast<std::size_t>(std::max(state.pack_words, 0)), 0u);
        // The removal list is packed into the mask, which is then applied to the packed store.
        markers::pack_false_mask_32(state.n_markers, removed, *state.marker_mask_pack32);
        if (state.genotypes_pack32)
            markers::mask_genotypes_32(state.genotypes_pack32->ref(), 'T', *state.marker_mask_pack32, status);
    }
}

void qc_marker_step(qc_state& state) {
    // Without a marker file, the whole step is passed over.
    if (!state.marker_file_given) return;
    marker_pass(state).run();
}

}  // namespace tallix::qc_args

// Step 3 of a run: the heritability of gene content. A correctly genotyped
// marker's gene content is almost wholly heritable; a marker whose animal
// model fits a lower heritability significantly better is suspect.
#include <cmath>
#include <utility>

#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc/qc_relationship.h"
#include "qc/qc_toolbox.h"
#include "random/cdf.h"

namespace tallix::qc_args {

namespace {

// The estimates of one fit per marker.
struct gene_content_fit {
    // Per-marker results of `qc_h2gc`, each vector `n_` long. `log_likelihood` stays 0 where the
    // variances give no fit.
    std::vector<double> mean, residual, genetic, log_likelihood;
};

// A heritability in F6.3, e.g. 0.9 prints as " 0.900".
std::string h2_text(double h2) { return fmt("(F6.3)", h2); }

// -2 log-likelihood; 0 for a marker without a fit (never -0).
double minus_twice(double log_likelihood) { return log_likelihood == 0.0 ? 0.0 : -2.0 * log_likelihood; }

// Runs the gene-content check for one state. It fits the null heritability, and then either writes
// the single-model file or fits the alternative heritability and tests it against the null,
// flagging markers.
class gene_content_pass {
public:
    // A negative marker count gives `n_` = 0, so no marker loops run.
    explicit gene_content_pass(qc_state& state)
        : s_(state), log_(detail::step_log(state)), n_(static_cast<std::size_t>(std::max(state.n_markers, 0))) {}

    void run(double h0, std::optional<double> h1) {
        message("Compute statistics for quality-control step3: heritability of for gene content", 1);
        message("* Solving mixed model equations for gene content", 1);
        qc::qc_timer("start");
        message((h1 ? "   Null hypothesis with h2 =" : "   Estimate variance components and likelihood with h2 =") +
                h2_text(h0));
        const gene_content_fit null_fit = fit(h0, true);
        if (!h1) {
            message("   Estimates of heritability of gene content and related information");
            one_model_file(h0, null_fit);
        } else {
            message("   Alternative hypothesis with h2 =" + h2_text(*h1));
            const gene_content_fit alternative = fit(*h1, false);
            message("   Likelihood ratio test (LRT); degree of freedom = 1");
            message("   The result is seved to a file " + quoted(s_.h2gc_file) + ".");
            test_and_flag(h0, *h1, null_fit, alternative);
        }
        // Flag 10 is marked as checked in both branches, even when only one model is fitted and no
        // marker can be flagged.
        s_.marker_flag_checked[10] = true;
        qc::report_elapsed(s_.screen_level, log_);
    }

private:
    void message(std::string_view text, std::int32_t before = 0) {
        qc::qc_message(text, s_.screen_level, log_, before);
    }

    // One fit at heritability h2 (variance ratio (1 - h2) / h2) and its
    // restricted log-likelihoods without constant terms.
    gene_content_fit fit(double h2, bool report_sizes) {
        gene_content_fit f{std::vector<double>(n_), std::vector<double>(n_), std::vector<double>(n_),
                           std::vector<double>(n_)};
        // Without animal marks, every animal takes part (all marks 0).
        const std::vector<std::int32_t> animals =
            s_.animal_unqualified ? *s_.animal_unqualified
                                  : std::vector<std::int32_t>(static_cast<std::size_t>(s_.n_animals), 0);
        // Genotyped animals outside the pedigree take no part.
        std::vector<std::int32_t> ids(*s_.xrefid);
        // The pedigree table holds one more entry than the number of pedigree animals. For
        // example, a table of size 101 keeps ids 1..100, and any other id becomes 0.
        const std::int32_t n_pedigree = static_cast<std::int32_t>(s_.pedigree_table->size()) - 1;
        for (std::int32_t& id : ids)
            if (id < 1 || id > n_pedigree) id = 0;
        qc_relationship::h2gc_genotypes genotypes;
        // The store in use goes into its own slot of `h2gc_genotypes` with its transpose letter,
        // as in the frequency kernels; a store that was never loaded leaves `genotypes` empty.
        if (s_.marker_storage == "real64") {
            if (s_.genotypes_real64) genotypes = {std::as_const(*s_.genotypes_real64).ref(), {}, {}, 'N'};
        } else if (s_.marker_storage == "int8") {
            if (s_.genotypes_int8) genotypes = {{}, std::as_const(*s_.genotypes_int8).ref(), {}, 'T'};
        } else if (s_.genotypes_pack32) {
            genotypes = {{}, {}, std::as_const(*s_.genotypes_pack32).ref(), 'T'};
        }
        double log_det = 0.0;
        std::int32_t status = 0;
        std::int32_t nsub = 0;
        // The variance ratio (1 - h2) / h2: h2 0.5 gives 1, and h2 0.9 gives about 0.111. `nsub`
        // returns the count of genotyped animals plus ancestors that the fit used.
        qc_relationship::qc_h2gc(*s_.pedigree_table, *s_.marker_unqualified, animals, ids, (1.0 - h2) / h2, log_det,
                                 f.mean, f.residual, f.genetic, status, nsub, genotypes, s_.num_threads);
        if (report_sizes) {
            message("Number of genotyped animals =" + fmt("(I15)", s_.n_animals));
            message("Number of genotyped animals +ancestors =" + fmt("(I15)", nsub));
        }
        // logL = -0.5 × ((n - 1) + log_det + (n - q - 1) × ln(residual) + q × ln(genetic)). It is
        // computed only where both variances are positive, so other markers keep 0.
        const double n = s_.n_animals;
        const double q = nsub;
        for (std::size_t m = 0; m < n_; ++m)
            if (f.residual[m] > 0.0 && f.genetic[m] > 0.0)
                f.log_likelihood[m] = -0.5 * ((n - 1.0) + log_det + (n - q - 1.0) * std::log(f.residual[m]) +
                                              q * std::log(f.genetic[m]));
        return f;
    }

    std::int32_t open_result_file() {
        // `open_new_text_file` stops the program when the file cannot be opened, so the returned
        // unit is always open.
        const std::int32_t unit = qc::qc_free_unit();
        detail::open_new_text_file(unit, trim_right(s_.h2gc_file));
        return unit;
    }

    // With a single model, each marker's number, half its mean, its h2 estimate (genetic /
    // (residual + genetic)) and its log-likelihood are written. The header tags each column with
    // h0 in F4.2.
    void one_model_file(double h0, const gene_content_fit& f) {
        const std::int32_t unit = open_result_file();
        unit_closer guard(unit);
        const std::string h = fmt("(F4.2)", h0);
        write_line(unit, "snp 0.5mu_" + h + " h2_" + h + " logL_h2_" + h);
        for (std::size_t m = 0; m < n_; ++m)
            write_formatted(unit, "(I10,F8.5,F6.3,ES12.4)",
                            {static_cast<std::int32_t>(m + 1), 0.5 * f.mean[m],
                             f.genetic[m] / (f.residual[m] + f.genetic[m]), f.log_likelihood[m]});
    }

    void test_and_flag(double h0, double h1, const gene_content_fit& null_fit, const gene_content_fit& alternative) {
        const std::int32_t unit = open_result_file();
        unit_closer guard(unit);
        const std::string a = fmt("(F4.2)", h1);
        const std::string b = fmt("(F4.2)", h0);
        write_line(unit, "snp 0.5mu_" + a + " 0.5mu_" + b + " h2_" + a + " h2_" + b + " -2logL_h2_" + a +
                             " -2logL_h2_" + b + " LR pval status");
        std::int32_t flagged = 0;
        for (std::size_t m = 0; m < n_; ++m) {
            // LR = 2 × (logL_alt - logL_null), clamped at 0. For example, logL values -100 and
            // -104 give LR 8.
            const double ratio = std::max(2.0 * (alternative.log_likelihood[m] - null_fit.log_likelihood[m]), 0.0);
            double lower = 0.0;
            double p_value = 0.0;
            double x = ratio;
            double df = 1.0;
            double bound = 0.0;
            std::int32_t status = 0;
            // The first argument 1 selects the chi-square calculation from x and df; `p_value` is
            // then the p-value of the ratio with one degree of freedom.
            random::cdf_chisquare(1, lower, p_value, x, df, status, bound);
            // A failing calculation gives p = 0, which is below the limit, so that marker is
            // flagged unless it is already unqualified.
            if (status != 0) p_value = 0.0;
            std::string verdict = "ok ";
            // A marker already unqualified is written as "na" and is neither flagged nor counted.
            if ((*s_.marker_unqualified)[m] & 1) {
                verdict = "na ";
            } else if (p_value < sp(0.01)) {
                verdict = "***";
                (*s_.marker_flags)[m] = 10;
                (*s_.marker_unqualified)[m] = -1;
                ++flagged;
            }
            // When the null fit has no positive variances, both h2 columns print 0, even if the
            // alternative fit has positive variances.
            const bool null_estimable = null_fit.residual[m] > 0.0 && null_fit.genetic[m] > 0.0;
            const auto h2 = [&](const gene_content_fit& f) {
                return null_estimable ? f.genetic[m] / (f.residual[m] + f.genetic[m]) : 0.0;
            };
            write_formatted(unit, "(I10,2F10.5,2F7.3,2ES12.4,F10.6,F8.5,1X,A)",
                            {static_cast<std::int32_t>(m + 1), 0.5 * alternative.mean[m], 0.5 * null_fit.mean[m],
                             h2(alternative), h2(null_fit), minus_twice(alternative.log_likelihood[m]),
                             minus_twice(null_fit.log_likelihood[m]), ratio, p_value, verdict});
        }
        // Closed before the removal step, so the result file is complete before markers are
        // changed.
        guard.close();
        // With `remove_markers` set, coded markers lose their genotypes in the store, and the
        // effective count includes only markers whose flag is still 0.
        if (flagged > 0) {
            if (s_.remove_markers) {
                detail::remove_coded_markers(s_);
                message("   The unqualified markers will be excluded from the subsequent quality control.");
                message("   Number of effective markers = " +
                        i0(detail::count_entries(n_, [&](std::size_t k) { return (*s_.marker_flags)[k] == 0; })));
            } else {
                message("   The unqualified markers are NOT REMOVED in this run. Just checking.");
            }
        }
        message("     QC based on h2 of gene content: p < 0.01");
        message(detail::count_text("        unqualified            = ", flagged, s_.n_markers, "markers"));
    }

    qc_state& s_;
    std::int32_t log_;
    std::size_t n_;
};

}  // namespace

void qc_gene_content_h2_step(qc_state& state) {
    if (!state.marker_file_given || !state.pedigree_given || !state.qc_h2gc) return;
    // The order of the two bounds does not matter. For example, {0.3, 0.9} gives h0 = 0.9 and h1 =
    // 0.3.
    const double low = std::min(state.h2gc_bounds[0], state.h2gc_bounds[1]);
    const double high = std::max(state.h2gc_bounds[0], state.h2gc_bounds[1]);
    // A bound of 0 counts as absent. For example, {0.0, 0.8} gives one bound, so only h0 = 0.8 is
    // fitted, with no test.
    const std::int32_t bounds = (state.h2gc_bounds[0] != 0.0) + (state.h2gc_bounds[1] != 0.0);
    // With both bounds 0, the step does nothing, not even a dry-run line.
    if (bounds == 0) return;
    // The larger bound is the null hypothesis (the only model with one bound).
    const double h0 = high;
    const std::optional<double> h1 = bounds == 2 ? std::optional<double>(low) : std::nullopt;
    // A dry run only lists the models it would fit.
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) Check heritability of gene content and compute likelihood");
        if (h1) {
            detail::dry_run_line("            Null hypothesis with h2 =" + h2_text(h0));
            detail::dry_run_line("            Alternative hypothesis with h2 =" + h2_text(*h1));
            detail::dry_run_line("            Likelihood ratio test (LRT); degree of freedom =" + fmt("(I6)", 1));
        } else {
            detail::dry_run_line("            Simply estimate variance components and likelihood with h2 =" +
                                 h2_text(h0));
        }
        return;
    }
    gene_content_pass(state).run(h0, h1);
}

}  // namespace tallix::qc_args

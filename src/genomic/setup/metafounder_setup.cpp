// The groups of each random effect: metafounders with their Gamma matrix
// and unknown parent groups with a Sigma matrix (A22star).
#include "genomic/setup/metafounder_setup.h"

#include <algorithm>
#include <string>

#include "dense/print_matrix.h"
#include "dense/thread_rule.h"
#include "genomic_state/genomic.h"
#include "model/model_desc.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// The single state record behind genomic_mf(). DEFAULTS_AND_CHECKS_MF resizes its vectors on each
// call, and reset_genomic_metafounders replaces it whole.
genomic_metafounders g_mf;

// The random-effect type code that DEFAULTS_AND_CHECKS_MF routes to the metafounder set-up.
constexpr std::int32_t metafounders_code = 14;

// Codes 4 and 5 take the Sigma set-up only when the option A22star is also on; the caller checks
// that option.
bool takes_a22star(std::int32_t code) { return code == 4 || code == 5; }

// The Gamma or Sigma file a blank entry stands for.
std::string default_group_file(std::string_view ped_file, std::string_view suffix) {
    // Plain concatenation of the trimmed pedigree name and the suffix, e.g. "ped.txt" + "_gamma"
    // gives "ped.txt_gamma".
    return std::string(ped_file) + std::string(suffix);
}

// Maps each status from setup_metafounders to its own message and stops. Any status not listed
// gets the generic message.
[[noreturn]] void metafounders_failed(std::int32_t status) {
    switch (status) {
    case metafounders::setup_no_groups: stop(" No metafounders in pedigree.");
    case metafounders::setup_matrix_error: stop(" Error in reading the gamma file.");
    case metafounders::setup_inbreeding_error: stop(" Failed in computing inbreeding coefficients.");
    case metafounders::setup_file_missing: stop(" Gamma file is not found.");
    default: stop(" Failed to setup metafounders.");
    }
}

// Metafounders relate G to A22 only with allele frequencies 0.5 and an
// untuned G.
void metafounder_option_changes() {
    // Writes into the shared option record, overriding what the OPTION lines set. This is why the
    // header asks for read_genomic_options to run before this set-up, since that reader restores
    // these defaults.
    genomic_options& opts = genomic_opts();
    opts.tunedG = 0;
    opts.tuning_on = false;
    opts.whichfreq = opts.whichfreqScale = 1;
    for (const std::string_view line :
         {"", " Option changes for metafounders:", " * whichfreq      = 1 (allele frequency set to 0.5 for centering)",
          " * whichfreqScale = 1 (allele frequency set to 0.5 for scaling)", " * tunedG         = 0 (no tuning on G)"})
        write_line(stdout_unit, line);
}

// Divides the d x d covariance block by k, whole columns to a thread.
void scale_covariances(dense::matrix_ref<double> block, double k, std::int32_t verbose) {
    // The original and scaled matrices are printed only when verbose is above 0.
    if (verbose > 0) {
        print_formatted("(a,g12.4)", {" * Matrix G (genetic covariances) is scaled with k=", k});
        dense::print_matrix_r8(block, " Original G", "(100G12.4)");
    }
    // The caller builds a square d x d view whose leading dimension is the full dims of the array.
    const std::int64_t d = block.cols();
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(d) * block.rows()))
    for (std::int64_t j = 0; j < d; ++j) {
        for (double& v : block.column(j)) v /= k;
    }
    if (verbose > 0) dense::print_matrix_r8(block, " Scaled G", "(100G12.4)");
}

// Metafounders of effect i: the Gamma file, the option changes, the
// set-up; a failure stops.
void setup_effect_metafounders(std::int32_t i, std::string_view ped_file, std::string& mf_file,
                               std::string_view file_format, const mf_setup_options& options) {
    // Set before the set-up runs; a failed set-up stops the run anyway.
    g_mf.metafounders_on = true;
    // Writes the default name back into the caller's span, so the caller sees the file that was
    // used.
    if (trim(mf_file).empty()) mf_file = default_group_file(ped_file, "_gamma");
    // An absent verbose prints this line (default 1), while the set-up below receives verbosity 0
    // (default 0).
    if (options.verbose.value_or(1) > 0) {
        write_line(stdout_unit, "");
        write_line(stdout_unit, " Metafounders: effect=" + i0(i) + " gamma_file=" + std::string(trim_right(mf_file)) +
                                    " format=" + std::string(trim_right(file_format)));
    }
    metafounder_option_changes();
    std::int32_t status = 0;
    // Fills the record of effect i (index i - 1). Whether k is computed follows g_mf.mf_flag, and
    // the caller later reads k as scale_k from the same record.
    metafounders::setup_metafounders(
        ped_file, mf_file, g_mf.mfinfo[static_cast<std::size_t>(i - 1)], status,
        {.format = file_format, .verbosity = options.verbose.value_or(0), .compute_k = g_mf.mf_flag}, options.mf_text);
    if (status != metafounders::setup_done) metafounders_failed(status);
}

// Unknown parent groups of effect i with their Sigma matrix: the identity
// when the default Sigma file does not exist; a failure stops.
void setup_effect_a22star(std::int32_t i, std::string_view ped_file, std::string& mf_file,
                          std::string_view file_format, const mf_setup_options& options) {
    // Only a defaulted name is checked on disk. An explicit name keeps exists true and is passed
    // with read = true.
    bool exists = true;
    if (trim(mf_file).empty()) {
        mf_file = default_group_file(ped_file, "_sigma");
        exists = inquire_file(mf_file).exists;
    }
    if (options.verbose.value_or(1) > 0) {
        write_line(stdout_unit, " A22star: effect=" + i0(i) +
                                    (exists ? " sigma_file=" + std::string(trim_right(mf_file)) + " format=" +
                                                  std::string(trim_right(file_format))
                                            : std::string(" no sigma_file - using the identity matrix for Sigma")));
    }
    const genomic_options& opts = genomic_opts();
    std::int32_t status = 0;
    // The external inbreeding file is passed only under ReadExternalInbreeding. compute_k is
    // false, so no scale factor is produced for these groups.
    metafounders::setup_a22star(
        ped_file, mf_file, g_mf.mfinfo[static_cast<std::size_t>(i - 1)], status,
        opts.ReadExternalInbreeding ? std::optional<std::string_view>(opts.external_inbreeding_file) : std::nullopt,
        {.format = file_format, .verbosity = options.verbose.value_or(0), .read = exists, .compute_k = false});
    // Every status other than setup_done stops with the same message.
    if (status != metafounders::setup_done) stop(" Failed to setup a22star.");
}

}  // namespace

genomic_metafounders& genomic_mf() { return g_mf; }

// Also restores mf_flag to true, undoing any value set through the options.
void reset_genomic_metafounders() { g_mf = genomic_metafounders{}; }

void DEFAULTS_AND_CHECKS_MF(std::int32_t neff, std::span<const std::int32_t> type_code,
                            std::span<const std::int32_t> ncorr, std::span<const std::string> ped_file,
                            std::span<std::string> mf_file, std::span<const std::string> file_format,
                            const mf_setup_options& options) {
    // A negative neff counts as zero: the vectors become empty and the loop below does not run.
    const auto n = static_cast<std::size_t>(std::max(neff, 0));
    // assign drops the records of any earlier call, so each call starts from default records.
    g_mf.mfinfo.assign(n, {});
    g_mf.effect_subp.assign(n, {});
    // The new mf_flag stays in g_mf for later calls until reset_genomic_metafounders.
    if (options.mf_flag) g_mf.mf_flag = *options.mf_flag;
    const std::int32_t ntrait = model::current_model().ntrait;
    // Effects are 1-based and every span is read at i - 1, so each span must hold at least neff
    // entries.
    for (std::int32_t i = 1; i <= neff; ++i) {
        const auto e = static_cast<std::size_t>(i - 1);
        // The pedigree file as the parameter file names it, without the
        // blanks around the name.
        const std::string_view ped = trim(ped_file[e]);
        if (type_code[e] == metafounders_code) {
            setup_effect_metafounders(i, ped, mf_file[e], file_format[e], options);
            // Without a covariance array the metafounders are set up but nothing is scaled.
            if (options.covariances.empty()) continue;
            // For example, 2 traits with ncorr 3 give d = 6. The block must fit in the dims x dims
            // slice of its effect.
            const std::int64_t d = std::int64_t{ntrait} * ncorr[e];
            if (d > options.dims)
                stop("DEFAULTS_AND_CHECKS_MF: the covariances of effect " + i0(i) + " exceed their array");
            // The slice of effect e starts at e * dims * dims, with column stride dims. For
            // example, with dims 6, effect 2 (e = 1) starts at offset 36 and its column j at 36 +
            // 6j.
            const dense::matrix_ref<double> block(
                options.covariances.data() + static_cast<std::int64_t>(e) * options.dims * options.dims, d, d,
                options.dims);
            scale_covariances(block, g_mf.mfinfo[e].scale_k, options.verbose.value_or(1));
        } else if (takes_a22star(type_code[e]) && genomic_opts().A22star) {
            setup_effect_a22star(i, ped, mf_file[e], file_format[e], options);
        }
    }
}

}  // namespace tallix::genomic

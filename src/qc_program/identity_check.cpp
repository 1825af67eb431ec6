// The identity check: pairs of genotyped animals (within the marker file or
// against a second one) whose genotypes agree at more than a share of the
// markers called in both, on all markers or a subset.
#include <algorithm>
#include <tuple>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_input_steps.h"
#include "qc_program/qc_output_steps.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// Finds pairs of genotyped animals that the comparison kernel reports against the identity
// threshold, within one marker file or against a second one, and writes them with their original
// IDs to the identical-genotypes file. identity_pass either describes the check in a dry run or
// runs it: it optionally reads the second file into its own record, opens a scratch file that the
// kernel is given, optionally copies a subset of markers into temporary records, and calls the
// kernel matching the primary record's storage kind. When pairs were found, report reads the
// scratch file back, sorts the pairs and writes the output file. The marker numbers of a subset
// can be saved to the file named here.
const std::string subset_markers_file = "Subset_markers_used_in_identity_checks";

// One pair found: positions, markers matching and compared, their ratio.
struct identical_pair {
    // The fields are filled in this order when a record is read back from the scratch file.
    std::int32_t first = 0, second = 0, matching = 0, compared = 0;
    double ratio = 0.0;
};

class identity_pass {
public:
    explicit identity_pass(qc_state& state) : s_(state), log_(detail::step_log(state)) {}

    // Prints only; the random-subset line appears when the selection is not "file" and the random
    // count is above 0.
    void describe() const {
        using detail::dry_run_line;
        dry_run_line("  (Dry run) Check identical genotypes.");
        dry_run_line("            Identical genotypes will be seved to a file " +
                     quoted(s_.identical_genotypes_file) + ".");
        if (s_.identity_marker_selection == "file")
            dry_run_line("            A subset of markers, defined with the file " + quoted(s_.identity_subset_file) +
                         " will be used for the check.");
        else if (s_.identity_random_markers > 0)
            dry_run_line("            A subset of markers (" + i0(s_.identity_random_markers) +
                         " will be used for the check.");
        // The threshold is shown with the F9.7 edit descriptor.
        dry_run_line("            Threshold = \"" + detail::edited(s_.identity_threshold, "F9.7") + "\".");
    }

    // The second file, when named, is read first, because the comparison and the report both use
    // its record.
    void run() {
        const bool two_files = !s_.identity_marker_file.empty();
        if (two_files) read_second_file();
        // Without a second file the primary record is compared with itself.
        const qc_state& other = two_files ? second_ : s_;
        open_spec scratch;
        scratch.status = file_status::scratch;
        scratch.action = file_action::readwrite;
        const std::int32_t unit = qc::qc_free_unit();
        // A negative free unit or a failed open stops the program; the guard below closes the
        // scratch unit on every exit from run.
        if (unit < 0 || open_unit(unit, scratch) != iostat_ok) stop_unopened("a scratch file");
        unit_closer scratch_guard(unit);
        qc::qc_timer("start");
        message("* Genomic identity checks:", 1);
        // The mode letter given to the kernel: 'D' for two files, 'S' for one.
        const char mode = two_files ? 'D' : 'S';
        if (two_files) {
            message("   comparison between two files");
            message("   number of genotyped animals = " + i0(s_.n_animals) + " vs " + i0(other.n_animals));
        } else {
            message("   comparison among animals within the same genomic data");
            message("   number of genotyped animals = " + i0(s_.n_animals));
        }
        message("   number of threads           = " + i0(s_.num_threads));
        message("   threshold of idenity        = " + qc::qc_real_to_str(s_.identity_threshold, "(F9.7)"));
        std::int64_t pairs = 0;
        std::int32_t status = 0;
        // On a subset, temporary records hold the copied markers; within one file the subset is
        // compared with itself.
        if (subset_wanted()) {
            std::vector<std::int32_t> flags = subset_flags();
            qc_state first;
            qc_state second;
            qc_subset_genotypes(s_, first, flags);
            // The reference to second is taken before second is filled; it stays valid because
            // second lives to the end of this block.
            const qc_state& other_subset = two_files ? second : first;
            if (two_files) qc_subset_genotypes(other, second, flags);
            message("   additional memory usage     = " +
                    qc::qc_real_to_str(store_megabytes(first) + (two_files ? store_megabytes(second) : 0.0)) + " MB");
            compare(first, other_subset, mode, unit, pairs, status);
        } else {
            compare(s_, other, mode, unit, pairs, status);
        }
        // When compare found neither record holding the needed store, no kernel ran and status and
        // pairs stay 0.
        qc_diagnosis(s_, "qc_check_genomic_identity", status);
        message("   number of identical pairs   = " + qc::qc_int_to_str8(pairs));
        // The output file is written only when at least one pair was found.
        if (pairs > 0) report(unit, other);
        qc::report_elapsed(s_.screen_level, log_);
    }

private:
    void message(std::string_view text, std::int32_t before = 0) const {
        qc::qc_message(text, s_.screen_level, log_, before);
    }

    [[noreturn]] static void stop_unopened(const std::string& what) {
        qc::qc_error_stop("cannot open " + what);
    }

    // Reads the second file into second_ and diagnoses its status only after the closing rule is
    // printed.
    void read_second_file() {
        const std::string rule(76, '-');
        qc::qc_timer("start");
        message(rule, 1);
        message("* Reading secondary marker file " + quoted(s_.identity_marker_file) + ":");
        std::int32_t status = 0;
        qc_read_secondary_genomic_data(s_, second_, status);
        message(rule);
        qc_diagnosis(s_, "qc_read_secondary_genomic_data", status);
    }

    // Whether a subset of the markers is compared; the "file" selection
    // sets `identity_random_markers` to the lines of its file.
    bool subset_wanted() {
        // Without the file selection a subset is used only for a random count strictly between 0
        // and n_markers; otherwise all markers are compared with no diagnosis.
        if (s_.identity_marker_selection != "file")
            return s_.identity_random_markers > 0 && s_.identity_random_markers < s_.n_markers;
        std::int32_t lines = 0;
        std::int32_t status = 0;
        qc_genomic::qc_count_lines(s_.identity_subset_file, lines, s_.screen_level, status);
        // A failure to count the subset file's lines is diagnosed with status 254.
        if (status != 0) qc_diagnosis(s_, "qc_check_genomic_identity", 254);
        // The file must list fewer lines than markers: with 50000 markers, 50000 lines are
        // diagnosed with status 252.
        if (lines > 0 && lines < s_.n_markers) {
            s_.identity_random_markers = lines;
            return true;
        }
        qc_diagnosis(s_, "qc_check_genomic_identity", 252);
        return false;
    }

    // Returns one entry per marker with the lowest bit set for each marker compared; the user's
    // file is read with the map's chromosome data when a map was given, or by marker positions
    // otherwise.
    std::vector<std::int32_t> subset_flags() const {
        const std::int32_t k = s_.identity_random_markers;
        std::vector<std::int32_t> flags(static_cast<std::size_t>(s_.n_markers), 0);
        if (s_.identity_marker_selection == "file") {
            message("   using only user-supplied samples (" + i0(k) + " markers)");
            std::int32_t count = 0;
            std::int32_t status = 0;
            if (s_.map_given) {
                message("   Check the map file");
                qc_genomic::qc_read_marker_list_chrinfo(s_.identity_subset_file, s_.map_file, s_.map_has_header,
                                                        s_.n_markers, flags, count, s_.screen_level, status, log_);
            } else {
                qc_genomic::qc_read_marker_list_position(s_.identity_subset_file, s_.n_markers, flags, count, 0,
                                                         status, log_);
            }
            if (status != 0) qc_diagnosis(s_, "qc_check_genomic_identity", 254);
        } else {
            message("   using only random samples (" + i0(k) + " markers)");
            // The random path flags k markers, where k is identity_random_markers.
            qc::qc_random_subset(flags, k);
        }
        // The flagged markers must number exactly k; otherwise both counts are printed and status
        // 253 is diagnosed.
        const std::int32_t flagged = detail::count_entries(flags.size(), [&](std::size_t m) { return (flags[m] & 1) != 0; });
        if (flagged != k) {
            write_line(stdout_unit, free_line_of(flagged, k));
            qc_diagnosis(s_, "qc_check_genomic_identity", 253);
        }
        if (s_.save_markers_identity) {
            message("   saving marker IDs used in the identity checks");
            const std::int32_t unit = qc::qc_free_unit();
            detail::open_new_text_file(unit, subset_markers_file);
            unit_closer guard(unit);
            for (std::size_t m = 0; m < flags.size(); ++m)
                if (flags[m] & 1) write_line(unit, i0(static_cast<std::int64_t>(m + 1)));
        }
        return flags;
    }

    // Sums rows times columns times element size over every store the record holds.
    static double store_megabytes(const qc_state& s) {
        double mb = 0.0;
        if (s.genotypes_real64) mb += detail::megabytes(s.genotypes_real64->rows * s.genotypes_real64->cols, 8);
        if (s.genotypes_int8) mb += detail::megabytes(s.genotypes_int8->rows * s.genotypes_int8->cols, 1);
        if (s.genotypes_pack32) mb += detail::megabytes(s.genotypes_pack32->rows * s.genotypes_pack32->cols, 4);
        return mb;
    }

    // The kernel of the primary record's store.
    void compare(const qc_state& a, const qc_state& b, char mode, std::int32_t unit, std::int64_t& pairs,
                 std::int32_t& status) const {
        // The kernel is chosen by the primary record's storage, and nothing is compared unless
        // both records hold that store.
        const double threshold = s_.identity_threshold;
        if (s_.marker_storage == "real64") {
            if (a.genotypes_real64 && b.genotypes_real64)
                qc_genomic::QC_CHECK_GENOMIC_IDENTITY_KERNEL_REAL64(a.genotypes_real64->ref(), b.genotypes_real64->ref(),
                                                                    'N', mode, threshold, pairs, unit, status);
        } else if (s_.marker_storage == "int8") {
            if (a.genotypes_int8 && b.genotypes_int8)
                qc_genomic::QC_CHECK_GENOMIC_IDENTITY_KERNEL_INT8(a.genotypes_int8->ref(), b.genotypes_int8->ref(), 'T',
                                                                  mode, threshold, pairs, unit, status);
        } else if (a.genotypes_pack32 && b.genotypes_pack32) {
            // Any storage keyword other than real64 and int8 reaches the pack32 kernel, the only
            // one given the thread count.
            qc_genomic::QC_CHECK_GENOMIC_IDENTITY_KERNEL_32(a.genotypes_pack32->ref(), b.genotypes_pack32->ref(), 'T',
                                                            mode, threshold, pairs, unit, status, s_.num_threads);
        }
    }

    // The pairs of the scratch file in the order of their positions, with
    // the identifiers of both records.
    void report(std::int32_t scratch, const qc_state& other) const {
        message("   [Warning] animals with the identical genotypes found.");
        message("   [Warning] See the file " + quoted(s_.identical_genotypes_file) + " for details.");
        // The scratch file is read from its start, one five-value record per pair, until a read
        // fails.
        rewind_unit(scratch);
        std::vector<identical_pair> found;
        for (identical_pair p; read_list(scratch, {&p.first, &p.second, &p.matching, &p.compared, &p.ratio}) == iostat_ok;)
            found.push_back(p);
        // Pairs are ordered by first position, then second; std::sort keeps no order among equal
        // pairs.
        std::sort(found.begin(), found.end(), [](const identical_pair& x, const identical_pair& y) {
            return std::tie(x.first, x.second) < std::tie(y.first, y.second);
        });
        const std::int32_t unit = qc::qc_free_unit();
        detail::open_new_text_file(unit, s_.identical_genotypes_file);
        unit_closer guard(unit);
        write_line(unit, "GenID1 GenID2 OrigID1 OrigID2 #match #compared ratio ");
        for (const identical_pair& p : found)
            write_line(unit, i0(p.first) + " " + i0(p.second) + " " +
                                 std::string(trim_right(qc_animal_id_text(s_, p.first))) + " " +
                                 std::string(trim_right(qc_animal_id_text(other, p.second))) + " " + i0(p.matching) +
                                 " " + i0(p.compared) + fmt("(F8.5)", p.ratio));
    }

    qc_state& s_;
    std::int32_t log_;
    // Stays default-constructed unless a second marker file is named.
    qc_state second_;  // the second marker file
};

}  // namespace

// Returns unless a marker file was given and the identity check was requested.
void qc_check_genomic_identity(qc_state& state) {
    if (!state.marker_file_given || !state.check_identity) return;
    qc::qc_message("Check identical genotypes among genotyped animals", state.screen_level, detail::step_log(state), 1);
    identity_pass pass(state);
    if (state.dry_run)
        pass.describe();
    else
        pass.run();
}

}  // namespace tallix::qc_args

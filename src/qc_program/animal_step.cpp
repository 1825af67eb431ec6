// Step 2 of a run, the animals: the codes of the skip and exclusion lists,
// the call rate of every animal over the markers still qualified, the
// call-rate code, the call-rate file and the log of low-call-rate animals.
#include <algorithm>
#include <array>
#include <utility>

#include "markers/bitwise_markers_core.h"
#include "markers/packed_genotypes.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/input_files.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_toolbox.h"
#include "qc/unpacked_kernels.h"

namespace tallix::qc_args {

namespace {

// True only when the list is present, reaches index i and entry i has its lowest bit set; a
// missing list or a short one marks nobody.
bool listed_animal(const std::optional<std::vector<std::int32_t>>& entries, std::size_t i) {
    return entries && i < entries->size() && ((*entries)[i] & 1) != 0;
}

// One pass over the animals of a run, sharing qc_state; rates_ is filled by measure() and read
// afterwards by call_rate_file() and low_call_rate_log().
class animal_pass {
public:
    // A negative animal count is clamped to 0 so that every per-animal loop and vector is simply
    // empty.
    explicit animal_pass(qc_state& state)
        : s_(state), log_(detail::step_log(state)), n_(static_cast<std::size_t>(std::max(state.n_animals, 0))) {}

    // Must run before call_rates(), because code_animals() and count_code() dereference
    // animal_flags, which only this method (re)creates as n zeros.
    void lists() {
        s_.animal_flags.emplace(n_, 0);
        s_.animal_unqualified.emplace(n_, 0);
        if (s_.skip_animal_list) {
            if (s_.dry_run) {
                detail::dry_run_line("  (Dry run) Put flags to skipped animals due to list.");
                detail::dry_run_line("            The animals will be temporarily excluded from the subsequent QC.");
            } else {
                code_animals(detail::skipped_animal_code,
                             [&](std::size_t i) { return listed_animal(s_.skip_animal_entries, i); });
                message("     QC for user-supplied list");
                count_line("        skipped                = ", count_code(detail::skipped_animal_code));
            }
        }
        if (s_.exclude_animal_list) {
            // The exclusion criterion is marked as checked even in a dry run, whereas the skip
            // list sets no checked flag.
            s_.animal_flag_checked[4] = true;
            if (s_.dry_run) {
                detail::dry_run_line("  (Dry run) Put flags to animals due to list.");
                detail::dry_run_line("            Criterion: user-supplied");
            } else {
                code_animals(4, [&](std::size_t i) { return listed_animal(s_.exclude_animal_entries, i); });
                message("     QC for user-supplied list");
                count_line("        excluded               = ", count_code(4));
            }
        }
    }

    void call_rates() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Compute call rate for animals.");
            detail::dry_run_line("            Criterion: call rate < " + fmt("(F7.4)", s_.cra_threshold));
            if (s_.qc_cra) s_.animal_flag_checked[1] = true;
        } else {
            // A dry run leaves rates_ empty; the two writers below return before they read it.
            measure();
        }
        if (s_.out_callrate) call_rate_file();
        if (!trim_right(s_.gen_call_rate_file).empty()) low_call_rate_log();
    }

private:
    void message(std::string_view text, std::int32_t before = 0) {
        qc::qc_message(text, s_.screen_level, log_, before);
    }

    void count_line(std::string_view label, std::int32_t count) {
        message(detail::count_text(label, count, s_.n_animals, "animals"));
    }

    template <class Hit>
    std::int32_t count_animals(Hit hit) const {
        return detail::count_entries(n_, hit);
    }

    std::int32_t count_code(std::int32_t code) const {
        return count_animals([&](std::size_t i) { return (*s_.animal_flags)[i] == code; });
    }

    template <class Hit>
    void code_animals(std::int32_t code, Hit hit) {
        detail::code_entries(*s_.animal_flags, *s_.animal_unqualified, code, hit);
    }

    // Called genotypes of every animal at the qualified markers only, so
    // that skipped markers (never removed) and the markers of a run without
    // removal count neither above nor below the line.
    std::vector<std::int32_t> called_at_qualified_markers() const {
        const std::size_t n_markers = static_cast<std::size_t>(std::max(s_.n_markers, 0));
        std::vector<std::int32_t> unqualified(n_markers, 0);
        if (s_.marker_unqualified)
            std::copy(s_.marker_unqualified->begin(), s_.marker_unqualified->end(), unqualified.begin());
        std::vector<std::int32_t> called(n_, 0);
        std::int32_t status = 0;
        // For the unpacked storages the count is a weighted call sum with weight 1 for a qualified
        // marker and 0 for one whose unqualified entry has bit 0 set, so the double sums are whole
        // numbers and the int32 conversion is exact.
        if (s_.marker_storage == "real64" || s_.marker_storage == "int8") {
            std::vector<double> weights(n_markers);
            for (std::size_t k = 0; k < n_markers; ++k) weights[k] = (unqualified[k] & 1) ? 0.0 : 1.0;
            std::vector<double> sums(n_, 0.0);
            // The real64 matrix is passed as animals x markers ('N') and the int8 matrix as
            // markers x animals ('T'); the storage layouts differ. If neither matrix is held,
            // called stays all zero and status is not examined.
            if (s_.marker_storage == "real64" && s_.genotypes_real64)
                qc::weighted_call_sums_real64(s_.genotypes_real64->ref(), 'N', weights, sums, status);
            else if (s_.marker_storage == "int8" && s_.genotypes_int8)
                qc::weighted_call_sums_int8(s_.genotypes_int8->ref(), 'T', weights, sums, status);
            for (std::size_t i = 0; i < n_; ++i) called[i] = static_cast<std::int32_t>(sums[i]);
        } else if (s_.genotypes_pack32) {
            const auto store = std::as_const(*s_.genotypes_pack32).ref();
            std::vector<std::uint32_t> qualified(static_cast<std::size_t>(store.rows()), 0u);
            markers::pack_false_mask_32(s_.n_markers, unqualified, qualified);
            for (std::size_t i = 0; i < n_; ++i)
                for (std::int64_t w = 0; w < store.rows(); ++w)
                    called[i] += markers::count_present_pairs_32(store(w, static_cast<std::int64_t>(i)),
                                                                 qualified[static_cast<std::size_t>(w)]);
        }
        return called;
    }

    void measure() {
        qc::qc_timer("start");
        message("* Call rate for animals:", 1);
        const std::vector<std::int32_t> called = called_at_qualified_markers();
        // The denominator counts the markers with bit 0 of marker_unqualified clear, or all
        // markers when no such vector exists. Example: 1000 markers with 50 unqualified give 950;
        // an animal called at 931 of them gets 931 / 950 = 0.98.
        const std::int32_t effective =
            s_.marker_unqualified
                ? static_cast<std::int32_t>(std::count_if(s_.marker_unqualified->begin(), s_.marker_unqualified->end(),
                                                          [](std::int32_t u) { return (u & 1) == 0; }))
                : s_.n_markers;
        rates_.assign(n_, 0.0);
        for (std::size_t i = 0; i < n_; ++i) rates_[i] = static_cast<double>(called[i]) / effective;
        message("   number of effective markers = " + i0(effective));
        message("   number of genotyped animals = " + i0(s_.n_animals));
        // Each summary line counts the animals whose rate is strictly below that line's limit.
        for (const detail::limit_line& line : detail::call_rate_lines(true))
            count_line(line.label, count_animals([&](std::size_t i) { return rates_[i] < line.limit; }));
        qc::report_elapsed(s_.screen_level, log_);
        if (s_.qc_cra) {
            // Animals below cra_threshold receive code 1 through code_animals, which also updates
            // animal_unqualified.
            code_animals(1, [&](std::size_t i) { return rates_[i] < s_.cra_threshold; });
            message("     QC for animal call rate: < " + detail::edited(s_.cra_threshold, "F7.4"));
            count_line("        unqualified            = ", count_code(1));
            s_.animal_flag_checked[1] = true;
        }
        if (s_.remove_animals) {
            message("   The unqualified animals will be excluded from the subsequent quality control.");
            // With a pedigree, parents removed here are masked before the Mendelian check that
            // qc_animal_step runs next.
            if (s_.pedigree_given) qc_mask_removed_parents(s_);
        } else {
            message("   The unqualified animals are NOT REMOVED in this run. Just checking.");
        }
    }

    void call_rate_file() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Save call rate for animals to a file " +
                                 quoted(s_.animal_callrate_file));
            return;
        }
        message("   Animal call rate file       = " + quoted(s_.animal_callrate_file));
        // The unit_closer closes the unit on every exit from this scope, including an early return
        // or an exception from a write.
        const std::int32_t unit = qc::qc_free_unit();
        detail::open_new_text_file(unit, trim_right(s_.animal_callrate_file));
        unit_closer guard(unit);
        // Each record is the 1-based animal number and its rate narrowed to single precision.
        for (std::size_t i = 0; i < n_; ++i)
            write_free(unit, static_cast<std::int32_t>(i + 1), static_cast<float>(rates_[i]));
    }

    void low_call_rate_log() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Logging removed animals due to low call rate in " +
                                 quoted(s_.gen_call_rate_file));
            return;
        }
        message("   Log for low call-rate       = " + quoted(s_.gen_call_rate_file));
        const std::int32_t unit = qc::qc_free_unit();
        detail::open_new_text_file(unit, trim_right(s_.gen_call_rate_file));
        unit_closer guard(unit);
        // Same width as the blank text of qc_animal_id_text, so a cross-reference id lines up with
        // the animal id.
        const std::size_t id_length = 4 * static_cast<std::size_t>(std::max(s_.id_table.keylen, 0));
        for (std::size_t i = 0; i < n_; ++i) {
            // Written as a negation so that a NaN rate is never logged.
            if (!(rates_[i] < s_.cra_threshold)) continue;
            const std::string id(trim_right(qc_animal_id_text(s_, static_cast<std::int32_t>(i + 1))));
            const std::string rate = fmt("(F5.2)", rates_[i]);
            // With a cross-reference file the line carries the second id and omits the word
            // REMOVED; without it the line says REMOVED whether or not removal is on.
            if (s_.xrefid_given) {
                const std::string xref(
                    trim_right(qc_xrefid_id_text(s_, static_cast<std::int32_t>(i + 1), id_length)));
                write_line(unit, " Genotyped Animal with low call rate  " + id + " " + xref + " " + rate);
            } else {
                write_line(unit, " Genotyped Animal with low call rate REMOVED " + id + " " + rate);
            }
        }
    }

    qc_state& s_;
    std::int32_t log_;
    std::size_t n_;
    std::vector<double> rates_;
};

}  // namespace

// Runs the lists, then call rates, then the Mendelian check. This order matters because the lists
// create the flag vectors that the call-rate coding writes into, and the Mendelian check sees the
// codes set by both.
void qc_animal_step(qc_state& state) {
    if (!state.marker_file_given) return;
    qc::qc_message("Compute statistics for quality-control step2: animals", state.screen_level,
                   detail::step_log(state), 1);
    animal_pass pass(state);
    pass.lists();
    pass.call_rates();
    qc_mendelian_conflicts(state);
}

// Runs only the call-rate part on a fresh pass. When qc_cra is on, animal_flags and
// animal_unqualified must already exist from an earlier lists(), since measure() codes into them.
void qc_animal_callrate(qc_state& state) {
    if (!state.marker_file_given) return;
    animal_pass(state).call_rates();
}

// Returns the first word of line i (1-based) of the cross-reference file, blank-padded or cut to
// length. The result is blanks when there is no such file, it cannot be opened, it has fewer than
// i lines, or the line has fewer than two words.
std::string qc_xrefid_id_text(const qc_state& state, std::int32_t i, std::size_t length) {
    std::string text(length, ' ');
    if (!state.xrefid_given) return text;
    std::int32_t iostat = 0;
    // Each call reopens the file and reads from its first line, so the animals are looked up
    // independently of one another.
    const std::int32_t unit = qc::open_old_file(state.xrefid_file, iostat);
    if (unit < 0) return text;
    unit_closer guard(unit);
    std::string line;
    // For i below 1 no line is read, line stays empty and the split below finds no words.
    for (std::int32_t k = 1; k <= i; ++k)
        if (read_line(unit, line) != iostat_ok) return text;
    std::array<std::string, 2> words{std::string(64, ' '), std::string(64, ' ')};
    std::int32_t count = 0;
    // Only the first 64 characters of the line are split, into at most the two word slots
    // provided.
    qc::qc_split(std::string_view(line).substr(0, 64), count, words);
    if (count <= 1) return text;
    std::string first(trim_right(words[0]));
    first.resize(length, ' ');
    return first;
}

}  // namespace tallix::qc_args

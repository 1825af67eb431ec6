// The parent-progeny check of step 2: Mendelian conflicts between every
// genotyped animal and its genotyped parents, first by marker (code 5 above
// the marker rate, the comparison made again without removed markers), then
// by parent-progeny pair (code 2 for the progeny of a pair above the pair
// rate), with the per-marker rates, the conflict report and the report of
// every pair judged.
#include <algorithm>
#include <utility>

#include "markers/bitwise_markers_core.h"
#include "markers/packed_genotypes.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_toolbox.h"
#include "qc/unpacked_kernels.h"

namespace tallix::qc_args {

namespace {

// Code written to marker_flags for a marker whose conflict rate exceeds the marker threshold; it
// is also the index set in marker_flag_checked.
constexpr std::int32_t mendelian_marker_code = 5;
// Code written to animal_flags for a progeny whose parent pair exceeds the animal threshold. It is
// also the index set in animal_flag_checked and the code counted as unqualified.
constexpr std::int32_t conflict_animal_code = 2;

// The conflict or comparison line of one judged pair.
void write_pair_line(std::int32_t unit, std::string_view label, const qc_state& state, std::int32_t progeny,
                     std::int32_t parent, std::int32_t conflicts, double rate, std::string_view verdict) {
    // Fixed-width layout: the label, then progeny and parent ids in 20-character fields, then the
    // conflict count in 10 columns, the rate with 4 decimals and the verdict.
    write_formatted(unit, "(A,2(A20,1X),I10,F10.4,1X,A)",
                    {label, trim_right(qc_animal_id_text(state, progeny)), trim_right(qc_animal_id_text(state, parent)),
                     conflicts, rate, verdict});
}

// Holds the state shared by the two passes: the marker selection, per-animal conflict counts in
// two rows (sire, dam), per-marker conflict counts and the pair tallies. markers() must run before
// animals(), which reads removed_, effective_ and the counts left by compare().
class mendel_pass {
public:
    // Negative counts are clamped to zero sizes. parent_conflicts_ is 2 by animals, with row 0 for
    // sires and row 1 for dams. mode_ passes 'T' for trio or 'D' for duo to every kernel.
    explicit mendel_pass(qc_state& state)
        : s_(state), log_(detail::step_log(state)), markers_(static_cast<std::size_t>(std::max(state.n_markers, 0))),
          animals_(static_cast<std::size_t>(std::max(state.n_animals, 0))), selection_(markers_, 0),
          parent_conflicts_(2, static_cast<std::int64_t>(animals_), 0), marker_conflicts_(markers_, 0),
          tallies_(animals_), mode_(state.trio ? 'T' : 'D') {}

    // Prints only what a dry run would do; it reads no genotypes and computes nothing.
    void describe() const {
        using detail::dry_run_line;
        dry_run_line(s_.trio ? "  (Dry run) Check Mendelian inconsistency between parents and progeny with trio."
                             : "  (Dry run) Check Mendelian inconsistency between parents and progeny with duo.");
        dry_run_line("            Markers will be labeled as \"conflict\" if error ratio >" +
                     fmt("(F6.3)", s_.exclusion_threshold_snp) + " by marker.");
        dry_run_line("            Skip this labeling if the number of parent-offspring combinations < " +
                     i0(s_.number_parent_progeny_evaluations) + ".");
        if (s_.remove_markers)
            dry_run_line("            The unqualified markers will be removed from the subsequent quality control.");
        // This line is printed whether or not removal is on.
        dry_run_line("            If the markers are removed, the inconsistency will be checked again.");
        if (s_.out_snp_exclusion_error_rate)
            dry_run_line("            Detailed information for marker inconsistency will be saved to " +
                         quoted(s_.snp_mendelian_file));
        dry_run_line("            A progeny has labeled as \"conflict\" if error ratio >" +
                     fmt("(F6.3)", s_.exclusion_threshold) + " by animal.");
        if (s_.remove_animals)
            dry_run_line("            The unqualified animals will be removed from the subsequent quality control.");
        dry_run_line("            Parent-offspring conflicts will be saved to " + quoted(s_.gen_conflicts_file));
        if (s_.out_parent_progeny)
            dry_run_line("            All parent-offspring checks will be saved to " +
                         quoted(s_.gen_conflicts_all_file));
    }

    void markers() {
        qc::qc_timer("start");
        message("* Mendelian conflicts for markers:", 1);
        select_markers();
        // Counts the markers that are still unflagged and also selected. This is the denominator
        // reported for the marker rule.
        compared_ = count_markers([&](std::size_t k) { return (*s_.marker_flags)[k] == 0 && selection_[k] != 0; });
        effective_ = compared_;
        message("   Number of compared markers  = " + i0(compared_));
        message(s_.trio ? "   Comparison mode             = Trio" : "   Comparison mode             = Duo");
        compare();
        // Markers are judged only when the number of comparisons reaches the minimum. Otherwise
        // nothing is coded and marker_flag_checked stays unset for code 5.
        if (comparisons_ >= s_.number_parent_progeny_evaluations) {
            for (std::size_t k = 0; k < markers_; ++k) {
                // The rate is conflicts over comparisons. For example, 12 conflicts in 400
                // comparisons gives 0.03, which is coded when the threshold is 0.02. A marker that
                // already carries a code keeps it.
                const double rate = static_cast<double>(marker_conflicts_[k]) / comparisons_;
                if (rate > s_.exclusion_threshold_snp && (*s_.marker_flags)[k] == 0) {
                    (*s_.marker_flags)[k] = mendelian_marker_code;
                    (*s_.marker_unqualified)[k] = -1;
                    // flagged_ counts only the markers newly coded in this pass, so markers coded
                    // by earlier rules never trigger removal here.
                    ++flagged_;
                }
            }
            message("     QC for marker Mendelian conflicts: > " + detail::edited(s_.exclusion_threshold_snp, "F7.4"));
            message(detail::count_text("        unqualified            = ", flagged_, s_.n_markers, "all markers"));
            s_.marker_flag_checked[mendelian_marker_code] = true;
        } else {
            message("   Marker conflicts are not checked because of few comparisons.");
        }
        if (s_.out_snp_exclusion_error_rate) marker_rate_file();
        if (flagged_ >= 1) {
            if (s_.remove_markers) {
                // After removal the effective markers are counted again. selection_ is left as it
                // is, so the new flags alone decide the new count.
                detail::remove_coded_markers(s_);
                removed_ = true;
                message("   The unqualified markers will be excluded from the subsequent quality control.");
                effective_ =
                    count_markers([&](std::size_t k) { return (*s_.marker_flags)[k] == 0 && selection_[k] != 0; });
                message("   Number of effective markers = " + i0(effective_));
            } else {
                message("   The unqualified markers are NOT REMOVED in this run. Just checking.");
            }
        }
        qc::report_elapsed(s_.screen_level, log_);
    }

    void animals() {
        message("* Mendelian conflicts for animals:", 1);
        qc::qc_timer("start");
        // When markers were removed, the counts are recomputed so the pair rates leave those
        // markers out. Otherwise the counts from the marker pass are reused as they are.
        if (removed_) {
            message("   Recalculate conflicts after removing unqualified markers.");
            compare();
        }
        message("   Animal Mendelian conflicts  = " + quoted(s_.gen_conflicts_file));
        // An all_unit of -1 means no file for every judged pair; it is replaced only when
        // out_parent_progeny opens one.
        parent_pair_report report{qc::qc_free_unit(), -1, s_.n_markers, parent_conflicts_.ref()};
        detail::open_new_text_file(report.conflicts_unit, trim_right(s_.gen_conflicts_file));
        unit_closer conflicts_guard(report.conflicts_unit);
        if (s_.out_parent_progeny) {
            message("   Detailed animal conflicts   = " + quoted(s_.gen_conflicts_all_file));
            report.all_unit = qc::qc_free_unit();
            detail::open_new_text_file(report.all_unit, trim_right(s_.gen_conflicts_all_file));
        }
        // The guard is built even when all_unit stays -1.
        unit_closer all_guard(report.all_unit);
        std::int32_t effective = 0, sires = 0, dams = 0, trios = 0;
        // The pair counts are taken before the loop below writes any code 2, so effective counts
        // the animals that were unflagged when this step began.
        qc_count_parent_pairs(s_, effective, sires, dams, trios);
        report_head(report.conflicts_unit, effective, sires, dams, trios);
        message("   Number of genotyped animals = " + i0(s_.n_animals));
        message("   Number of effective animals = " + i0(effective));
        message("   Number of compared sires    = " + i0(sires));
        message("   Number of compared dams     = " + i0(dams));
        message("   Number of compared trios    = " + i0(trios));
        message("   Number of effective markers = " + i0(effective_));
        const dense::matrix<std::int32_t>& parents = *s_.genotyped_parents;
        // Animals are 1-based. Row 0 of the parents matrix holds the sire and row 1 the dam, and a
        // value below 1 means no genotyped parent. The sire is checked before the dam, so a code
        // set by the sire check does not skip the dam check of the same animal.
        for (std::int32_t i = 1; i <= s_.n_animals; ++i) {
            if ((*s_.animal_flags)[static_cast<std::size_t>(i - 1)] != 0) continue;
            const std::int32_t sire = parents(0, i - 1);
            const std::int32_t dam = parents(1, i - 1);
            if (sire >= 1) qc_check_parent_pair(s_, i, 1, sire, tallies_, report);
            if (dam >= 1) qc_check_parent_pair(s_, i, 2, dam, tallies_, report);
        }
        report_tail(report.conflicts_unit);
        // Code 2 is written in this step only when remove_animals is on. In a check-only run,
        // conflicts are reported but this count holds only codes that were already present.
        const std::int32_t unqualified =
            detail::count_entries(animals_, [&](std::size_t i) { return (*s_.animal_flags)[i] == conflict_animal_code; });
        message("   Number of conflict pairs    = " + i0(tallies_.n_conflict_pairs));
        message("     QC for animal Mendelian conflicts: > " + detail::edited(s_.exclusion_threshold, "F7.4"));
        message(detail::count_text("        unqualified            = ", unqualified, s_.n_animals, "all animals"));
        conflicts_guard.close();
        all_guard.close();
        // The rule counts as checked whether or not animals were removed.
        s_.animal_flag_checked[conflict_animal_code] = true;
        if (s_.remove_animals) {
            message("   The animals will be removed from the subsequent quality control.");
            // With a pedigree, qc_mask_removed_parents is called so that the removed animals are
            // dealt with as parents too.
            if (s_.pedigree_given) qc_mask_removed_parents(s_);
        } else {
            message("   The animals are NOT REMOVED in this run. Just checking.");
        }
        // Subtracts the coded animals from the effective count taken before the loop.
        message("   Number of effective animals = " + i0(effective - unqualified));
        qc::report_elapsed(s_.screen_level, log_);
    }

private:
    void message(std::string_view text, std::int32_t before = 0) const {
        qc::qc_message(text, s_.screen_level, log_, before);
    }

    template <class Hit>
    std::int32_t count_markers(Hit hit) const {
        return detail::count_entries(markers_, hit);
    }

    // Markers on the autosomes (every marker without a chromosome array)
    // that no earlier rule left out.
    void select_markers() {
        const auto autosomal = [&](std::size_t k) {
            // Without a chromosome array every marker counts as autosomal; with one, a chromosome
            // number of 0 or below counts as a sex chromosome.
            return !s_.marker_chromosome || (*s_.marker_chromosome)[k] > 0;
        };
        for (std::size_t k = 0; k < markers_; ++k)
            selection_[k] = autosomal(k) && ((*s_.marker_unqualified)[k] & 1) == 0 ? -1 : 0;
        const std::int32_t sex = count_markers([&](std::size_t k) { return !autosomal(k); });
        message(sex >= 1 ? "   The sex chromosomes will be excluded; markers = " + i0(sex)
                         : std::string("   The sex chromosomes will not be excluded."));
    }

    // Conflicts of every comparison by the kernel of the store in use; the
    // per-animal counts start from 0 in every pass.
    void compare() {
        std::fill(parent_conflicts_.data(), parent_conflicts_.data() + 2 * animals_, 0);
        const dense::matrix_ref<const std::int32_t> parents = std::as_const(*s_.genotyped_parents).ref();
        std::int32_t status = 0;
        comparisons_ = 0;
        // The kernel is chosen by the storage name. The real64 kernel gets 'N' as its second
        // argument while int8 and pack32 get 'T'. When the named store is absent, no kernel runs
        // and comparisons_ stays 0.
        if (s_.marker_storage == "real64") {
            if (s_.genotypes_real64)
                qc::CHECK_MENDEL_REAL64(std::as_const(*s_.genotypes_real64).ref(), 'N', mode_, parents, selection_,
                                        parent_conflicts_.ref(), marker_conflicts_, comparisons_, status);
        } else if (s_.marker_storage == "int8") {
            if (s_.genotypes_int8)
                qc::CHECK_MENDEL_INT8(std::as_const(*s_.genotypes_int8).ref(), 'T', mode_, parents, selection_,
                                      parent_conflicts_.ref(), marker_conflicts_, comparisons_, status);
        } else if (s_.genotypes_pack32) {
            // The pack32 kernel takes the selection as a bit mask of pack_words 32-bit words
            // rather than as the integer vector.
            std::vector<std::uint32_t> packed(static_cast<std::size_t>(std::max(s_.pack_words, 0)), 0u);
            markers::pack_true_mask_32(s_.n_markers, selection_, packed);
            markers::CHECK_MENDEL_32(std::as_const(*s_.genotypes_pack32).ref(), 'T', mode_, parents, packed,
                                     parent_conflicts_.ref(), marker_conflicts_, comparisons_, status);
        }
    }

    // Writes one line per marker, selected or not: its 1-based index, its conflicts, the
    // comparisons and the rate.
    void marker_rate_file() const {
        message("     Detailed marker-error log = " + quoted(s_.snp_mendelian_file));
        const std::int32_t unit = qc::qc_free_unit();
        detail::open_new_text_file(unit, trim_right(s_.snp_mendelian_file));
        unit_closer guard(unit);
        for (std::size_t k = 0; k < markers_; ++k)
            write_formatted(unit, "(A,3I10,F10.4)",
                            {" Snp ", static_cast<std::int32_t>(k + 1), marker_conflicts_[k], comparisons_,
                             static_cast<double>(marker_conflicts_[k]) / comparisons_});
    }

    void report_head(std::int32_t unit, std::int32_t effective, std::int32_t sires, std::int32_t dams,
                     std::int32_t trios) const {
        write_line(unit, " Quality Control - Check Parent-Progeny Mendelian  conflicts");
        write_line(unit, "");
        write_formatted(unit, "(A,I0,A,I0,A,I0)",
                        {"    Total animals: ", s_.n_pedigree_animals, " - Genotyped animals: ", s_.n_animals,
                         " - Effective: ", effective});
        write_line(unit, "");
        write_formatted(unit, "(A,I0)", {"    Number of pairs Individual - Sire: ", sires});
        write_formatted(unit, "(A,I0)", {"    Number of pairs Individual - Dam: ", dams});
        write_formatted(unit, "(A,I0)", {"    Number of trios Individual - Sire - Dam: ", trios});
        // The marker counts appear in the header only when the marker rule actually ran, which
        // uses the same test as markers().
        if (comparisons_ >= s_.number_parent_progeny_evaluations) {
            write_formatted(unit, "(A,I0)", {"    Total number of effective SNP: ", compared_});
            write_formatted(unit, "(A,I0)", {"    Number of SNPs with Mendelian conflicts: ", flagged_});
        }
        // This is the marker count after any removal, or the compared count when nothing was
        // removed.
        write_formatted(unit, "(A,I0)", {"    Total number of effective SNP for checks on Animals: ", effective_});
        write_line(unit, "");
    }

    void report_tail(std::int32_t unit) const {
        write_line(unit, "");
        write_formatted(unit, "(A,I0)", {"   Number of Parent-Progeny Mendelian Conflicts: ", tallies_.n_conflict_pairs});
        write_line(unit, " ");
        write_formatted(unit, "(A12,A20,20A12)",
                        {"#_Gen", "Orig_Id", "#_sire", "tot_#_sire", "#_dam", "tot_#_dam", "#_ind", "tot_#_ind"});
        for (std::size_t i = 0; i < animals_; ++i) {
            // Only animals with at least one conflict, in any role, get a line.
            if (tallies_.sire_conflicts[i] + tallies_.dam_conflicts[i] + tallies_.progeny_conflicts[i] < 1) continue;
            const auto entry = static_cast<std::int32_t>(i + 1);
            write_formatted(unit, "(I12,A20,6I12)",
                            {entry, trim_right(qc_animal_id_text(s_, entry)), tallies_.sire_conflicts[i],
                             tallies_.sire_compared[i], tallies_.dam_conflicts[i], tallies_.dam_compared[i],
                             tallies_.progeny_conflicts[i], tallies_.progeny_compared[i]});
        }
    }

    qc_state& s_;
    std::int32_t log_;
    std::size_t markers_;
    std::size_t animals_;
    // Selection mask, one entry per marker: -1 selected, 0 skipped.
    std::vector<std::int32_t> selection_;
    // Conflict counts by parent role and progeny; the kernel fills it and qc_check_parent_pair
    // reads it.
    dense::matrix<std::int32_t> parent_conflicts_;
    std::vector<std::int32_t> marker_conflicts_;
    // Accumulated over the whole pair loop of animals(); it is never reset.
    parent_pair_tallies tallies_;
    char mode_;
    // The number of parent-progeny comparisons reported by the last kernel call; it is the
    // denominator of the per-marker rates.
    std::int32_t comparisons_ = 0;
    std::int32_t compared_ = 0;   // markers compared in the marker pass
    std::int32_t effective_ = 0;  // markers of the animal pass
    std::int32_t flagged_ = 0;    // markers coded in the marker pass
    bool removed_ = false;        // the coded markers left the store
};

}  // namespace

// Six per-animal counters, all starting at zero: conflicts and comparisons by role as sire, as dam
// and as progeny.
parent_pair_tallies::parent_pair_tallies(std::size_t animals)
    : sire_conflicts(animals, 0), sire_compared(animals, 0), dam_conflicts(animals, 0), dam_compared(animals, 0),
      progeny_conflicts(animals, 0), progeny_compared(animals, 0) {}

void qc_count_parent_pairs(const qc_state& state, std::int32_t& effective, std::int32_t& sires, std::int32_t& dams,
                           std::int32_t& trios) {
    // The outputs are reset first, so missing flags or parent arrays leave all four at zero.
    effective = sires = dams = trios = 0;
    if (!state.animal_flags || !state.genotyped_parents) return;
    const std::vector<std::int32_t>& flags = *state.animal_flags;
    // A parent counts only when it is present (index 1 or above) and unflagged. A progeny with
    // sire 3 unflagged and dam 0 adds 1 to sires and nothing to dams or trios.
    const auto ok = [&](std::int32_t parent) {
        return parent >= 1 && flags[static_cast<std::size_t>(parent - 1)] == 0;
    };
    for (std::int32_t i = 1; i <= state.n_animals; ++i) {
        if (flags[static_cast<std::size_t>(i - 1)] != 0) continue;
        ++effective;
        const bool sire = ok((*state.genotyped_parents)(0, i - 1));
        const bool dam = ok((*state.genotyped_parents)(1, i - 1));
        sires += sire;
        dams += dam;
        trios += sire && dam;
    }
}

// kind 1 means sire and kind 2 means dam; i and p are 1-based animal indexes. The conflict count n
// is read from row kind-1 of the report's matrix.
void qc_check_parent_pair(qc_state& state, std::int32_t i, std::int32_t kind, std::int32_t p,
                          parent_pair_tallies& tallies, const parent_pair_report& report) {
    const auto progeny = static_cast<std::size_t>(i - 1);
    const auto parent = static_cast<std::size_t>(p - 1);
    const bool sire = kind == 1;
    const std::int32_t n = report.parent_conflicts(kind - 1, i - 1);
    // The rate is computed in single precision and then widened, with n_markers as the
    // denominator; 30 conflicts over 1000 markers gives 0.03.
    const double rate = static_cast<double>(static_cast<float>(n) / static_cast<float>(report.n_markers));
    // The comparison is strict, so a rate equal to the threshold counts as a match.
    const bool conflict = rate > state.exclusion_threshold;
    if (conflict) {
        ++tallies.n_conflict_pairs;
        ++tallies.progeny_conflicts[progeny];
        ++(sire ? tallies.sire_conflicts : tallies.dam_conflicts)[parent];
        // Conflicts are counted and written in every run, but the progeny is flagged only when
        // animals are to be removed.
        if (state.remove_animals) {
            (*state.animal_flags)[progeny] = conflict_animal_code;
            (*state.animal_unqualified)[progeny] = -1;
        }
        write_pair_line(report.conflicts_unit, sire ? "   Animal - Sire Conflict" : "   Animal - Dam Conflict ", state,
                        i, p, n, rate, "No_Match  ");
    }
    // The every-pair file gets a line for matches and conflicts alike, but only when it was
    // opened.
    if (report.all_unit >= 0)
        write_pair_line(report.all_unit, sire ? "Animal - Sire " : "Animal - Dam  ", state, i, p, n, rate,
                        conflict ? "No_Match  " : "Match     ");
    // The compared counts rise for every judged pair, conflict or not, so conflicts over compared
    // gives a per-animal share.
    ++(sire ? tallies.sire_compared : tallies.dam_compared)[parent];
    ++tallies.progeny_compared[progeny];
}

void qc_mendelian_conflicts(qc_state& state) {
    // The check needs a marker file, a pedigree and the "par" item; without them it returns with
    // no output.
    if (!state.marker_file_given || !state.pedigree_given || !state.qc_par) return;
    // If any needed array is missing, the step is skipped silently.
    if (!state.genotyped_parents || !state.marker_flags || !state.marker_unqualified || !state.animal_flags) return;
    mendel_pass pass(state);
    if (state.dry_run) {
        pass.describe();
        // A dry run marks both codes as checked without computing anything.
        state.marker_flag_checked[mendelian_marker_code] = true;
        state.animal_flag_checked[conflict_animal_code] = true;
        return;
    }
    // The order is required: animals() depends on the results of markers().
    pass.markers();
    pass.animals();
}

}  // namespace tallix::qc_args

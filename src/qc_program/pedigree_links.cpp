// The links between genotyped animals and their genotyped parents: for
// every animal the marker-file positions of its sire and dam, from a
// renumbered pedigree through the XrefID numbers or from a pedigree of
// character IDs through the ID table; links hidden after removals.
#include "platform/text.h"
#include "qc/id_table_slots.h"
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// "<count> (<percent><gap>% of genotyped animals)".
std::string share_of_genotyped(std::int32_t count, std::int32_t animals, std::string_view gap) {
    // The zero guard keeps an empty genotype set from dividing by zero. For example, 3 of 12
    // animals gives 25 before decimal_text formats it.
    const double percent = animals > 0 ? 100.0 * count / animals : 0.0;
    return i0(count) + " (" + detail::decimal_text(percent) + std::string(gap) + "% of genotyped animals)";
}

// Fills state.genotyped_parents, with row 0 for the sire and row 1 for the dam of each genotyped
// animal. Each entry is the parent's 1-based marker-file position, or 0 when the parent is unknown
// or not genotyped. The constructor dereferences genotyped_parents, so the matrix must be emplaced
// first, as qc_marker_pedigree_consistency does.
class links_pass {
public:
    explicit links_pass(qc_state& state)
        : s_(state), log_(detail::step_log(state)), n_(state.n_animals), parents_(*state.genotyped_parents) {}

    void renumbered() {
        // xrefid[i] is the pedigree number of the i-th genotyped animal. pedigree_table is indexed
        // directly by that number from 1 upward.
        const std::span<const std::int32_t> xrefid = *s_.xrefid;
        const std::span<const pedigreesub::parents> ped = *s_.pedigree_table;
        const auto in_pedigree = [&](std::int32_t p) { return p >= 1 && p <= s_.n_pedigree_animals; };
        message("   format                      = sequential (renumbered) integer IDs");
        message("   number of genotypes         = " + i0(n_));
        std::int32_t unknown = 0;
        for (std::int32_t i = 0; i < n_; ++i) {
            const std::int32_t p = xrefid[static_cast<std::size_t>(i)];
            // The first out-of-range number ends the counting loop, so the unknown-parent count
            // covers only the animals before it. The linking loops below still skip just that
            // animal.
            if (!in_pedigree(p)) {
                message("   [Error]   Invalid genotyped ID in XrefID");
                break;
            }
            const pedigreesub::parents& pp = ped[static_cast<std::size_t>(p)];
            // A parent code of zero or below on either side counts the animal once as having an
            // unknown parent.
            if (pp.sire <= 0 || pp.dam <= 0) ++unknown;
        }
        message("   genotyped w/unknwon parent  = " + share_of_genotyped(unknown, n_, ""));
        // Pedigree number -> marker-file position; an animal whose number
        // lies outside the pedigree is left out and has no parents.
        std::vector<std::int32_t> position(static_cast<std::size_t>(s_.n_pedigree_animals) + 1, 0);
        // For example, with xrefid = {5, 2}, position[5] becomes 1 and position[2] becomes 2. An
        // animal whose sire is 2 then links to marker position 2. If two animals share a number,
        // the later one wins.
        for (std::int32_t i = 0; i < n_; ++i)
            if (const std::int32_t p = xrefid[static_cast<std::size_t>(i)]; in_pedigree(p))
                position[static_cast<std::size_t>(p)] = i + 1;
        for (std::int32_t i = 0; i < n_; ++i) {
            const std::int32_t p = xrefid[static_cast<std::size_t>(i)];
            if (!in_pedigree(p)) continue;
            link(i, ped[static_cast<std::size_t>(p)], position);
        }
    }

    void character_ids() {
        const utilities::Hashtable& table = s_.id_table;
        const std::span<const std::int64_t> index = *s_.id_table_index;
        message("   format                      = general character IDs");
        message("   number of genotypes         = " + i0(n_));
        std::int32_t absent = 0;
        std::int32_t unknown = 0;
        std::vector<pedigreesub::parents> words(static_cast<std::size_t>(n_));
        for (std::int32_t i = 0; i < n_; ++i) {
            // index is 1-based, so index[i+1] is the slot of the i-th genotyped animal. Data words
            // 2 and 3 of that slot hold its sire and dam codes.
            const std::int64_t slot = index[static_cast<std::size_t>(i) + 1];
            pedigreesub::parents& w = words[static_cast<std::size_t>(i)];
            w = {qc::data_word(table, slot, 2), qc::data_word(table, slot, 3)};
            // A code of -2 or below on either side counts the animal as absent from the pedigree
            // and logs its identifier at level 0.
            if (w.sire <= -2 || w.dam <= -2) {
                ++absent;
                qc::qc_message("   [Warning] genotyped animal " + qc::slot_identifier(table, slot) +
                                   " not found in pedigree.",
                               0, log_);
            }
            if (w.sire < 1 || w.dam < 1) ++unknown;
        }
        if (absent >= 1) message("   [Warning] see the log file for details.");
        message("   genotyped not in pedigree   = " + share_of_genotyped(absent, n_, " "));
        message("   genotyped w/unknwon parent  = " + share_of_genotyped(unknown, n_, " "));
        // The test is strictly above one half: 6 of 10 triggers the note, 5 of 10 does not. The n_
        // > 0 check keeps the division defined.
        if (n_ > 0 && (static_cast<double>(absent) / n_ > 0.5 || static_cast<double>(unknown) / n_ > 0.5)) {
            message("   NOTE: More than 50% of genotyped animals have missing pedigree.");
            message("         Please make sure the pedigree file is correct especially when using a XrefID file.");
        }
        std::vector<std::int32_t>& xrefid = *s_.xrefid;
        // xrefid is rewritten as the identity 1..n, so later steps can read it the same way as in
        // the renumbered case.
        xrefid.resize(static_cast<std::size_t>(n_));
        for (std::int32_t i = 0; i < n_; ++i) xrefid[static_cast<std::size_t>(i)] = i + 1;
        // Entries 1..n are the genotyped animals in marker-file order; a
        // parent of a higher entry is not genotyped.
        std::vector<std::int32_t> position(static_cast<std::size_t>(std::max(s_.n_pedigree_animals, n_)) + 1, 0);
        for (std::int32_t i = 1; i <= n_; ++i) position[static_cast<std::size_t>(i)] = i;
        for (std::int32_t i = 0; i < n_; ++i) link(i, words[static_cast<std::size_t>(i)], position);
    }

private:
    void message(std::string_view text) { qc::qc_message(text, s_.screen_level, log_); }

    // The genotyped parents of animal i (from 0) by the position map; a
    // parent outside the map is none.
    void link(std::int32_t i, const pedigreesub::parents& p, std::span<const std::int32_t> position) {
        // Codes below 1 or past the end of the map give 0, so unknown or missing parents never
        // index outside the map.
        const auto at = [&](std::int32_t x) {
            return x >= 1 && x < std::ssize(position) ? position[static_cast<std::size_t>(x)] : 0;
        };
        parents_(0, i) = at(p.sire);
        parents_(1, i) = at(p.dam);
    }

    qc_state& s_;
    std::int32_t log_;
    std::int32_t n_;
    dense::matrix<std::int32_t>& parents_;
};

}  // namespace

void qc_marker_pedigree_consistency(qc_state& state) {
    if (!state.marker_file_given || !state.pedigree_given) return;
    qc::qc_message("Genotypes-pedigree consistency:", state.screen_level, detail::step_log(state), 1);
    // The matrix is created full of zeros before the dry-run return, so later steps find it even
    // in a dry run. max clamps a negative animal count to zero columns.
    state.genotyped_parents.emplace(2, std::max(state.n_animals, 0), 0);
    if (state.dry_run) {
        detail::dry_run_line("  (Dry run) Check consistency between marker and pedigree files.");
        return;
    }
    links_pass pass(state);
    // A XrefID file selects the numeric path. Without it, the parents come from the ID table
    // slots.
    if (state.xrefid_given)
        pass.renumbered();
    else
        pass.character_ids();
}

// Negates a link to hide it while keeping its position. A link is hidden when the animal itself or
// that parent has bit 0 set in animal_unqualified, read at index position-1. Because std::abs is
// taken first, hiding twice changes nothing. For example, sire 7 with flag 1 becomes -7.
void qc_mask_removed_parents(qc_state& state) {
    if (!state.genotyped_parents || !state.animal_unqualified) return;
    dense::matrix<std::int32_t>& links = *state.genotyped_parents;
    const std::vector<std::int32_t>& removed = *state.animal_unqualified;
    const auto is_removed = [&](std::int32_t position) { return (removed[static_cast<std::size_t>(position - 1)] & 1) != 0; };
    const auto hide = [](std::int32_t& link) { link = -std::abs(link); };
    for (std::int32_t i = 1; i <= state.n_animals; ++i) {
        std::int32_t& sire = links(0, i - 1);
        std::int32_t& dam = links(1, i - 1);
        if (is_removed(i)) {
            hide(sire);
            hide(dam);
        }
        // Links already hidden are negative and skip this test, so the flag of a hidden parent is
        // never looked up.
        if (sire > 0 && is_removed(sire)) hide(sire);
        if (dam > 0 && is_removed(dam)) hide(dam);
    }
}

}  // namespace tallix::qc_args

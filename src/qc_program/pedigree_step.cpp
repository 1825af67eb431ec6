// The pedigree step: the pedigree loaded into an integer table (renumbered
// IDs) or through the ID table after the genotyped animals (character IDs),
// then checked for parents without a line, animals used as sire and as dam,
// and loops, whose animals go to the DOT file.
#include <array>

#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_genomic.h"
#include "qc/qc_pedigree.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// Loads the pedigree and runs the checks on the shared state. columns_ holds the animal, sire and
// dam column positions in that order. load_integer or load_hashed must run before check, which
// dereferences pedigree_table and, for character IDs, id_table_index.
class pedigree_pass {
public:
    explicit pedigree_pass(qc_state& state)
        : s_(state),
          log_(detail::step_log(state)),
          columns_{state.ped_position_animal, state.ped_position_sire, state.ped_position_dam} {}

    void load_integer() {
        if (s_.dry_run) return detail::dry_run_line("  (Dry run) Load pedigree data to an integer table in memory.");
        std::int32_t lines = 0;
        std::int32_t status = 0;
        // The lines are counted first to size the table. With lines + 1 entries, pedigree numbers
        // 1..lines index it directly, and max keeps a negative count from wrapping.
        qc_genomic::qc_count_lines(s_.pedigree_file, lines, 0, status, -1);
        qc_diagnosis(s_, "qc_count_lines", status);
        s_.n_pedigree_animals = lines;
        s_.pedigree_table.emplace(static_cast<std::size_t>(std::max(lines, 0) + 1));
        qc::qc_pedigree_load_integer(s_.pedigree_file, *s_.pedigree_table, columns_, s_.screen_level, status, log_);
        qc_diagnosis(s_, "qc_pedigree_load_integer", status);
    }

    void load_hashed() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Load pedigree data to a hash table in memory.");
            detail::dry_run_line("  (Dry run) Check parents not found in the \"animal\" colum.");
            return;
        }
        std::int32_t status = 0;
        qc::qc_pedigree_load(s_.pedigree_file, s_.id_table, columns_, s_.id_width, s_.screen_level, status, log_,
                             s_.unknown_parent_test);
        qc_diagnosis(s_, "qc_pedigree_load", status);
        // The pedigree size is taken from the filled slots of the ID table, so it includes every
        // ID loaded into that table.
        s_.n_pedigree_animals = static_cast<std::int32_t>(s_.id_table.nfilled);
        const auto entries = static_cast<std::size_t>(s_.n_pedigree_animals) + 1;
        s_.id_table_index.emplace(entries, 0);
        s_.pedigree_table.emplace(entries);
        // The index maps entry numbers to table slots. It is built before the table copy, and both
        // use the same entries size.
        qc::qc_pedigree_hash_index(s_.id_table, *s_.id_table_index);
        qc::qc_pedigree_hash_to_table(s_.id_table, *s_.pedigree_table);
        std::int32_t missing = 0;
        qc::qc_pedigree_check_missing(s_.id_table, s_.screen_level, missing, log_);
        qc_diagnosis(s_, "qc_pedigree_check_missing", missing);
    }

    // The two checks on the table. The animals of a renumbered pedigree are
    // named by their numbers: the ID table holds the genotyped animals only
    // and its index reaches no further than them.
    void check() {
        if (s_.dry_run) {
            detail::dry_run_line("  (Dry run) Check if sires/dams apper in the both columns.");
            detail::dry_run_line("  (Dry run) Check pedigree loops (cyclic references).");
            return;
        }
        // For a renumbered pedigree, an empty table and an empty index are passed, so the checks
        // report animals by number.
        const utilities::Hashtable numbers_only;
        const utilities::Hashtable& names = s_.pedigree_renumbered ? numbers_only : s_.id_table;
        std::span<const std::int64_t> index;
        if (!s_.pedigree_renumbered) index = *s_.id_table_index;
        std::int32_t count = 0;
        qc::qc_pedigree_check_siredam(names, *s_.pedigree_table, index, s_.screen_level, count, log_);
        qc_diagnosis(s_, "qc_pedigree_check_siredam", count, true);
        // The DOT file is opened just for the loop check and closed right after it, before the
        // diagnosis can stop the run.
        const std::int32_t dot = qc::qc_free_unit();
        detail::open_new_text_file(dot, s_.dot_file);
        std::int32_t status = 0;
        qc::qc_pedigree_check_loops(names, *s_.pedigree_table, index, s_.screen_level, status, log_, dot);
        close_unit(dot);
        qc_diagnosis(s_, "qc_pedigree_check_loops", status);
    }

private:
    qc_state& s_;
    std::int32_t log_;
    std::array<std::int32_t, 3> columns_;
};

}  // namespace

void qc_select_unknown_parent_test(qc_state& state) {
    // Any value other than the two names listed falls back to the zero test.
    if (state.upg_definition == "zero+negat")
        state.unknown_parent_test = qc::qc_unknown_parent_zero_negative;
    else if (state.upg_definition == "negative")
        state.unknown_parent_test = qc::qc_unknown_parent_negative;
    else
        state.unknown_parent_test = qc::qc_unknown_parent_zero;
}

void qc_pedigree_step(qc_state& state) {
    if (!state.pedigree_given) return;
    qc::qc_message("Pedigree reads and checks:", state.screen_level, detail::step_log(state), 1);
    // The ID table receives a key length of 3 only when none was set before.
    if (state.pedigree_renumbered && state.id_table.keylen == 0) state.id_table.keylen = 3;
    // The test must be chosen before loading, because load_hashed passes it to qc_pedigree_load.
    qc_select_unknown_parent_test(state);
    pedigree_pass pass(state);
    if (state.pedigree_renumbered)
        pass.load_integer();
    else
        pass.load_hashed();
    pass.check();
}

}  // namespace tallix::qc_args

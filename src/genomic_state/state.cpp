// Module state of the genomic library: its settings, the dense matrices of
// genotyped order, the pedigree arrays, the genotype list and the APY
// structure.
#include <algorithm>
#include <cassert>

#include "genomic_state/genomic.h"
#include "platform/text.h"

namespace tallix::genomic {

namespace {
// Each object below is the only instance of its kind of state. Every accessor returns a reference
// to it, so a change made through one accessor is seen by all callers.
genomic_options g_options;
genomic_matrices g_matrices;
genomic_pedigree g_pedigree;
genomic_genotypes g_genotypes;
apysub::apy g_apy;
std::int32_t g_animal_effect = 0;
}  // namespace

genomic_options& genomic_opts() { return g_options; }
genomic_matrices& genomic_mats() { return g_matrices; }
genomic_pedigree& genomic_ped() { return g_pedigree; }
genomic_genotypes& genomic_geno() { return g_genotypes; }
// Builds a new view over the stored Z on each call, reading transpose_markers at the time of the
// call.
genotypes_ref<double> Z_view() { return genotypes_ref<double>(g_genotypes.Z.ref(), g_options.transpose_markers); }
apysub::apy& genomic_apy() { return g_apy; }
std::int32_t animal_effect() { return g_animal_effect; }
void set_animal_effect(std::int32_t effect) { g_animal_effect = effect; }

// Sets each piece back to its default-constructed value. The APY structure is cleared through
// apysub::reset_apy instead of by assignment.
void reset_genomic_module_state() {
    g_options = genomic_options{};
    g_matrices = genomic_matrices{};
    g_pedigree = genomic_pedigree{};
    g_genotypes = genomic_genotypes{};
    apysub::reset_apy(g_apy);
    g_animal_effect = 0;
}

// The table gets a fixed-width OrigID text field of orig_id_length characters and an integer ren
// field, and is indexed on OrigID.
void init_origid_db() {
    utilities::db_hash& table = g_pedigree.origid_table;
    utilities::init_db(table);
    utilities::add_fields(table, "OrigID", "char", static_cast<std::int32_t>(orig_id_length));
    utilities::add_fields(table, "ren", "int");
    utilities::set_index(table, "OrigID");
}

// fit pads or cuts id to exactly orig_id_length characters. The text is copied into the flat
// orig_ids buffer at row times orig_id_length; for example, length 20 and row 3 start at offset
// 60.
void genomic_pedigree::set_OrigID(std::int64_t g, std::string_view id) {
    const std::string text = fit(id, orig_id_length);
    std::copy(text.begin(), text.end(), orig_ids.begin() + orig_id_row(g) * static_cast<std::int64_t>(orig_id_length));
}

// Codes up to nanim map to their own row. Larger codes must be present in group_codes, which must
// be sorted ascending; they follow the animals. Example: nanim 100 and group_codes {150, 170} give
// code 170 index 1, so row 100 + 1 + 1 = 102.
std::int64_t genomic_pedigree::orig_id_row(std::int64_t g) const {
    if (g <= nanim) return g;
    const auto at = std::lower_bound(group_codes.begin(), group_codes.end(), g);
    assert(at != group_codes.end() && *at == g);
    return nanim + 1 + (at - group_codes.begin());
}

}  // namespace tallix::genomic

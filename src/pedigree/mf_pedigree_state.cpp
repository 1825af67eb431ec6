// The metafounder pedigree module's state: one record for the process.
#include "pedigree/mf_pedigree_detail.h"
#include "platform/text.h"

namespace tallix::mf_pedigree {

namespace {

// The Gamma file name is fitted to this length and trimmed on the right before it is opened.
constexpr std::size_t gamma_file_length = 250;

// The single record for the process. Module files write it through detail::state; others read it
// through mf_state.
mf_pedigree_state g_mf_pedigree;

}  // namespace

mf_pedigree_state& detail::state() { return g_mf_pedigree; }

const mf_pedigree_state& mf_state() { return g_mf_pedigree; }

void set_mf_inputs(std::int32_t ped_unit, std::string_view gamma_file, bool gamma_matrix_form, bool use_metafounders) {
    g_mf_pedigree.mf_ped_unit = ped_unit;
    g_mf_pedigree.mf_gamma_file = fit(gamma_file, gamma_file_length);
    g_mf_pedigree.mf_gamma_matrix_form = gamma_matrix_form;
    g_mf_pedigree.mf_use_metafounders = use_metafounders;
}

// Returns every field, inputs included, to its default.
void reset_mf_pedigree_state() { g_mf_pedigree = mf_pedigree_state{}; }

}  // namespace tallix::mf_pedigree

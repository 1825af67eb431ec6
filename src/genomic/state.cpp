// Module state of the genomic library: its settings and the pedigree arrays.
#include <algorithm>

#include "genomic/genomic.h"
#include "platform/text.h"

namespace tallix::genomic {

namespace {
genomic_options g_options;
genomic_pedigree g_pedigree;
}  // namespace

genomic_options& genomic_opts() { return g_options; }
genomic_pedigree& genomic_ped() { return g_pedigree; }

void reset_genomic_state() {
    g_options = genomic_options{};
    g_pedigree = genomic_pedigree{};
}

void genomic_pedigree::set_OrigID(std::int64_t g, std::string_view id) {
    const std::string text = fit(id, orig_id_length);
    std::copy(text.begin(), text.end(), orig_ids.begin() + g * static_cast<std::int64_t>(orig_id_length));
}

}  // namespace tallix::genomic

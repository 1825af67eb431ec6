// What the metafounder pedigree module's own files share: write access to
// its state.
#pragma once

#include "pedigree/mf_pedigree.h"

namespace tallix::mf_pedigree::detail {

mf_pedigree_state& state();

}  // namespace tallix::mf_pedigree::detail

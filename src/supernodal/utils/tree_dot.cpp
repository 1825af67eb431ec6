// Trees as GraphViz DOT files.
#include <algorithm>
#include <string>

#include "platform/format.h"
#include "platform/units.h"
#include "supernodal/solver_state.h"
#include "supernodal/utils/matrix_files.h"
#include "supernodal/utils/trees.h"

namespace tallix::kivrapak {

// Edges run from child to parent, one for each node whose parent is ≥ 1. A root with no children
// gets no line, so it does not appear in the drawing. parent must hold n entries.
void write_tree_dot(std::string_view file, std::int32_t n, std::span<const std::int32_t> parent) {
    const std::int32_t unit = kivra_free_unit();
    if (unit < 0) return;
    open_spec spec;
    spec.file = std::string(file);
    spec.action = file_action::write;
    if (open_unit(unit, spec) != iostat_ok) return;
    write_formatted_or_stop(unit, "(A)", {"digraph tree {"});
    write_formatted_or_stop(unit, "(A)", {"  graph [rankdir = BT]"});
    for (std::int32_t j = 1; j <= n; ++j)
        if (parent[j - 1] > 0) write_formatted_or_stop(unit, "(I10,A,I10,A)", {j, "->", parent[j - 1], ";"});
    write_formatted_or_stop(unit, "(A)", {"}"});
    close_unit(unit);
}

void kivra_write_etree_dot(std::string_view file) {
    const kivra_module_state& st = solver_state();
    // snode_parent is read only from STAT_SYMFAC on; earlier calls write nothing.
    if (is_set(st.first_call) || st.status() < STAT_SYMFAC) return;
    // The count is clamped to the array's size, so the write never reads past snode_parent even
    // when the stored supernode count is larger.
    const std::int64_t ns = std::min<std::int64_t>(low32(st.IPAR(ipar::ns)), st.snode_parent.size());
    write_tree_dot(file, static_cast<std::int32_t>(ns), st.snode_parent.span());
}

}  // namespace tallix::kivrapak

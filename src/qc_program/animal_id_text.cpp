// The identifier text of a genotyped animal, as the reports and the status
// file write it.
#include "qc/id_table_slots.h"
#include "qc_program/qc_checking_steps.h"

namespace tallix::qc_args {

std::string qc_animal_id_text(const qc_state& state, std::int32_t i) {
    const utilities::Hashtable& table = state.id_table;
    std::string text(4 * static_cast<std::size_t>(std::max(table.keylen, 0)), ' ');
    if (table.table.empty() || !state.id_table_index || i < 1 || i >= std::ssize(*state.id_table_index)) return text;
    const std::int64_t slot = (*state.id_table_index)[static_cast<std::size_t>(i)];
    if (slot < 1 || slot > table.nentry) return text;
    std::string id = qc::slot_identifier(table, slot);
    id.resize(text.size(), ' ');
    return id;
}

}  // namespace tallix::qc_args

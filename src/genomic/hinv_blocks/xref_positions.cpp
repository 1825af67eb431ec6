// The map from an animal to its record in the XrefID file, kept by the
// genomic library while a calling program adds its genomic blocks.
#include <optional>
#include <string>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_additions.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Diagonal (id, id) holds the record number of animal id.
sparsem::sparse_hashm g_xref_hash;

// The unit of the XrefID file: the one it is connected to (rewound), else
// the first free of 25..100 (101 when all are taken), opened "old".
struct xref_unit {
    int unit = 0;
    bool was_open = false;
};

xref_unit open_xref(const std::string& name) {
    const file_info file = inquire_file(name);
    if (file.opened) {
        rewind_unit(file.unit);
        return {file.unit, true};
    }
    const int unit = first_free_unit(25, 100).value_or(101);
    if (open_unit(unit, {.file = name, .status = file_status::old, .action = file_action::read}) != 0)
        stop("set_xref_hash: cannot open the XrefID file " + name);
    return {unit, false};
}

}  // namespace

void set_xref_hash(std::string_view on_off) {
    sparsem::reset_hashm(g_xref_hash);
    if (on_off.substr(0, 2) != "ON") return;
    const std::string& name = genomic_opts().xref_file;
    const xref_unit xref = open_xref(name);
    const genomic_genotypes& geno = genomic_geno();
    sparsem::init_hashm(g_xref_hash, geno.nGen + geno.nNonGen);
    std::int32_t id = 0;
    for (std::int32_t record = 1; read_list(xref.unit, {&id}) == iostat_ok; ++record)
        sparsem::add_hashm(static_cast<double>(record), id, id, g_xref_hash);
    if (xref.was_open)
        rewind_unit(xref.unit);
    else
        close_unit(xref.unit);
}

std::int32_t get_xref_position(std::int32_t id) {
    return static_cast<std::int32_t>(sparsem::get_hashm(id, id, g_xref_hash));
}

}  // namespace tallix::genomic

// The state file: the whole solver state as unformatted sequential records
// (tag, ten length records each followed by its data when positive, IPAR,
// RPAR, first_call), written and read on a numbered unit.
#include <limits>
#include <span>
#include <string>
#include <type_traits>

#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "supernodal/driver/state_copies.h"
#include "supernodal/info_codes.h"
#include "supernodal/output_detail.h"

namespace tallix::kivrapak {
namespace {

constexpr std::int64_t largest_length_record = std::numeric_limits<std::int32_t>::max();

// The unit of one save or load: connected by the caller (used as it is)
// or by this routine on "fort.<unit>" (closed again at the end).
class state_file_unit {
public:
    // Connects and rewinds; false when the unit cannot serve (below 1, not
    // openable, connected for formatted transfer, not rewound).
    bool connect(std::int32_t unit, file_status status) {
        unit_ = unit;
        if (unit < 1) return false;
        const unit_info u = inquire_unit(unit);
        if (!u.opened) {
            open_spec spec;
            spec.file = "fort." + i0(unit);
            spec.form = file_form::unformatted;
            spec.status = status;
            if (open_unit(unit, spec) != iostat_ok) return false;
            opened_here_ = true;
        } else if (u.form == file_form::formatted) {
            return false;
        }
        return rewind_unit(unit) == iostat_ok;
    }
    // Closes the unit when this routine opened it; the iostat of the close.
    int release() {
        if (!opened_here_) return iostat_ok;
        opened_here_ = false;
        return close_unit(unit_);
    }
    ~state_file_unit() { release(); }
    std::int32_t number() const { return unit_; }

private:
    std::int32_t unit_ = 0;
    bool opened_here_ = false;
};

// Reads one record that must hold exactly the bytes of `data`.
bool read_exact(std::int32_t unit, mut_bytes data) {
    std::int64_t length = -1;
    return read_record(unit, {data}, &length) == iostat_ok && length == static_cast<std::int64_t>(data.size());
}

// Reads the records after the tag into `copy`; `loaded` tells which arrays
// came with a positive length. False at the first record that is missing,
// of the wrong length or announces more data than the file holds.
bool read_state_records(std::int32_t unit, std::int64_t file_bytes, kivra_state& copy, bool loaded[10]) {
    std::int64_t consumed = 16 + 8;  // the tag record
    int k = 0;
    bool sound = true;
    for_each_saved_array(
        [&](auto& array) {
            using element = std::remove_reference_t<decltype(array[0])>;
            const int index = k++;
            loaded[index] = false;
            if (!sound) return;
            std::int32_t m = 0;
            sound = read_exact(unit, as_writable_bytes_of(m));
            consumed += 4 + 8;
            if (!sound || m <= 0) return;
            const std::int64_t bytes = static_cast<std::int64_t>(m) * static_cast<std::int64_t>(sizeof(element));
            if (file_bytes >= 0 && consumed + bytes + 8 > file_bytes) {
                sound = false;
                return;
            }
            array.allocate_or_stop(m);
            sound = read_exact(unit, std::as_writable_bytes(array.span()));
            consumed += bytes + 8;
            loaded[index] = sound;
        },
        copy);
    return sound && read_exact(unit, std::as_writable_bytes(std::span(copy.IPAR.entry))) &&
           read_exact(unit, std::as_writable_bytes(std::span(copy.RPAR.entry))) &&
           read_exact(unit, as_writable_bytes_of(copy.first_call));
}

}  // namespace

void kivra_save_file(std::int32_t unit, std::int32_t& info) {
    info = info_save_trouble;
    if (unit < 1) return;
    const kivra_module_state& st = solver_state();
    bool fits = true;
    for_each_saved_array([&](const auto& array) { fits = fits && array.size() <= largest_length_record; }, st);
    if (!fits) return;

    state_file_unit file;
    if (!file.connect(unit, file_status::replace)) return;
    if (write_record(unit, {std::as_bytes(std::span(kivra_version_text, 16))}) != iostat_ok) return;
    for_each_saved_array(
        [&](const auto& array) {
            const std::int32_t m = array.present() ? static_cast<std::int32_t>(array.size()) : 0;
            detail::write_record_or_stop(unit, {as_bytes_of(m)});
            if (m > 0) detail::write_record_or_stop(unit, {std::as_bytes(array.span())});
        },
        st);
    detail::write_record_or_stop(unit, {std::as_bytes(std::span(st.IPAR.entry))});
    detail::write_record_or_stop(unit, {std::as_bytes(std::span(st.RPAR.entry))});
    detail::write_record_or_stop(unit, {as_bytes_of(st.first_call)});
    if (const int r = file.release()) stop("ERROR: write to unit " + i0(unit) + " failed with status " + i0(r));
    info = info_ok;
}

void kivra_load_file(std::int32_t unit, std::int32_t& info) {
    info = info_load_trouble;
    state_file_unit file;
    if (!file.connect(unit, file_status::old)) return;
    char tag[16];
    if (!read_exact(unit, std::as_writable_bytes(std::span(tag))) ||
        std::string_view(tag, 16) != std::string_view(kivra_version_text, 16))
        return;
    const unit_info u = inquire_unit(unit);
    const std::int64_t file_bytes = inquire_file(u.name).size;

    kivra_state copy;
    bool loaded[10];
    if (!read_state_records(unit, file_bytes, copy, loaded)) return;
    file.release();
    const std::int32_t type = low32(copy.IPAR(ipar::factor_type));
    if (type != type_LL && type != type_LDL) {
        info = info_factor_type;
        return;
    }

    // Commit: arrays that came with data replace the solver's, the others
    // stay as the solver holds them; first the whole is checked.
    kivra_module_state& st = solver_state();
    const auto pick = [&loaded](int index, const auto& solvers, const auto& read) -> decltype(read) {
        return loaded[index] ? read : solvers;
    };
    const saved_arrays_view merged{pick(0, st.perm, copy.perm),
                                   pick(1, st.iperm, copy.iperm),
                                   pick(2, st.snode, copy.snode),
                                   pick(3, st.sol2snode, copy.sol2snode),
                                   pick(4, st.snode_parent, copy.snode_parent),
                                   pick(5, st.EXTLNZ, copy.EXTLNZ),
                                   pick(6, st.XBSUB, copy.XBSUB),
                                   pick(7, st.BSUB, copy.BSUB),
                                   pick(8, st.ELNZ, copy.ELNZ),
                                   pick(9, st.iszero, copy.iszero)};
    if (!state_is_sound(copy.IPAR, merged)) return;  // info 15
    int k = 0;
    for_each_saved_array(
        [&](auto& solvers, auto& read) {
            if (loaded[k++]) solvers.swap(read);
        },
        st, copy);
    st.IPAR = copy.IPAR;
    st.RPAR = copy.RPAR;
    st.first_call = copy.first_call;
    rebuild_diagonal_indices(st);
    info = info_ok;
}

}  // namespace tallix::kivrapak

// Stream access: bytes at 1-based positions, no records, no truncation.
#include "platform/unit_detail.h"

namespace tallix {

using detail::unit_state;

namespace {

// Runs `transfer` on the unit locked for a stream transfer at `pos` (0:
// where it stands).
template <class Transfer>
int on_stream_unit(int unit, bool writing, std::int64_t pos, Transfer&& transfer) {
    int iostat = iostat_ok;
    // find_unit reports its own failure code through iostat.
    const auto u = detail::find_unit(unit, false, iostat);
    if (!u) return iostat;
    // The lock covers both positioning and the transfer, so no other thread can move the unit
    // between them.
    std::lock_guard lock(u->mutex);
    if (u->kind != detail::unit_kind::file || u->access != file_access::stream) return iostat_io_error;
    if (const int r = detail::check_action(*u, writing)) return r;
    if (const int r = detail::end_pending_output(*u)) return r;
    // Pending input and end-of-file state are dropped before any transfer starts.
    u->input_pending = false;
    u->at_eof = false;
    if (pos < 0) return iostat_io_error;
    // Positions are 1-based: pos 1 seeks to byte offset 0, pos 0 keeps the current position,
    // negative positions are rejected.
    if (pos > 0) {
        if (const int r = u->channel.seek(pos - 1)) return detail::iostat_of_errno(r);
    }
    return transfer(*u);
}

}  // namespace

int stream_write(int unit, const_bytes data, std::int64_t pos) {
    return on_stream_unit(unit, true, pos, [&](unit_state& u) {
        return detail::iostat_of_errno(u.channel.write(data.data(), data.size()));
    });
}

int stream_read(int unit, mut_bytes data, std::int64_t pos) {
    return on_stream_unit(unit, false, pos, [&](unit_state& u) {
        std::size_t got = 0;
        if (const int r = u.channel.read(data.data(), data.size(), got)) return detail::iostat_of_errno(r);
        // A short read means end of file: the unit is marked at_eof and iostat_end is returned,
        // while the bytes already read stay in data.
        if (got == data.size()) return iostat_ok;
        u.at_eof = true;
        return iostat_end;
    });
}

}  // namespace tallix

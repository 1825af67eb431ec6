// Stream access: bytes at 1-based positions, no records, no truncation.
#include "platform/unit_detail.h"

namespace tallix {

using detail::unit_state;

namespace {

// The unit locked for a stream transfer at `pos` (0: where it stands).
int prepare(unit_state& u, bool writing, std::int64_t pos) {
    if (u.kind != detail::unit_kind::file || u.access != file_access::stream) return iostat_io_error;
    if (const int r = detail::check_action(u, writing)) return r;
    if (const int r = detail::end_pending_output(u)) return r;
    u.input_pending = false;
    u.at_eof = false;
    if (pos < 0) return iostat_io_error;
    return pos > 0 ? detail::iostat_of_errno(u.channel.seek(pos - 1)) : iostat_ok;
}

}  // namespace

int stream_write(int unit, const_bytes data, std::int64_t pos) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, false, iostat);
    if (!u) return iostat;
    std::lock_guard lock(u->mutex);
    if (const int r = prepare(*u, true, pos)) return r;
    return detail::iostat_of_errno(u->channel.write(data.data(), data.size()));
}

int stream_read(int unit, mut_bytes data, std::int64_t pos) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, false, iostat);
    if (!u) return iostat;
    std::lock_guard lock(u->mutex);
    if (const int r = prepare(*u, false, pos)) return r;
    std::size_t got = 0;
    if (const int r = u->channel.read(data.data(), data.size(), got)) return detail::iostat_of_errno(r);
    if (got == data.size()) return iostat_ok;
    u->at_eof = true;
    return iostat_end;
}

}  // namespace tallix

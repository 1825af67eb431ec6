// Unformatted sequential records: each subrecord framed by its 4-byte
// little-endian length before and after it. A record longer than the
// subrecord limit is split; a leading length is negative when another
// subrecord follows, a trailing length negative when its subrecord continues
// a previous one. An empty record is eight zero bytes.
#include <algorithm>
#include <atomic>

#include "platform/unit_detail.h"

namespace tallix {

using detail::unit_state;

namespace {

constexpr std::int64_t default_subrecord_limit = 2147483639;
std::atomic<std::int64_t> limit_bytes{default_subrecord_limit};

// Subrecords larger than this are checked against the file size before a
// whole-record read allocates for them.
constexpr std::int64_t checked_length = std::int64_t{1} << 16;

void encode_le32(std::int32_t v, unsigned char out[4]) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(u >> (8 * i));
}

std::int32_t decode_le32(const unsigned char in[4]) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

int write_marker(unit_state& u, std::int64_t v) {
    unsigned char bytes[4];
    encode_le32(static_cast<std::int32_t>(v), bytes);
    return detail::iostat_of_errno(u.channel.write(bytes, 4));
}

// Reads a 4-byte length; iostat_end only when no byte is left at all.
int read_marker(unit_state& u, std::int32_t& v, bool end_allowed) {
    unsigned char bytes[4];
    std::size_t got = 0;
    if (const int r = u.channel.read(bytes, 4, got)) return detail::iostat_of_errno(r);
    if (got == 0 && end_allowed) return iostat_end;
    if (got != 4) return iostat_io_error;
    v = decode_le32(bytes);
    return iostat_ok;
}

int check_unformatted(const unit_state& u, bool writing) {
    if (u.kind != detail::unit_kind::file || u.form != file_form::unformatted ||
        u.access != file_access::sequential)
        return iostat_io_error;
    return detail::check_action(u, writing);
}

// Walks the subrecords of one record being read.
class record_walker {
public:
    explicit record_walker(unit_state& u) : u_(u) {}

    // Reads the first leading length; iostat_end at end of file.
    int begin() {
        const int r = open_subrecord(true);
        if (r == iostat_end) u_.at_eof = true;
        return r;
    }
    std::int64_t left() const { return left_; }
    bool last() const { return !more_; }
    // Bytes of the subrecords opened so far.
    std::int64_t total() const { return total_; }

    // Reads up to n bytes of the current subrecord.
    int read(void* dst, std::int64_t n) {
        std::size_t got = 0;
        if (const int r = u_.channel.read(dst, static_cast<std::size_t>(n), got)) return detail::iostat_of_errno(r);
        if (static_cast<std::int64_t>(got) != n) return iostat_io_error;
        left_ -= n;
        return iostat_ok;
    }
    int skip_rest() {
        if (const int r = u_.channel.skip(left_)) return detail::iostat_of_errno(r);
        left_ = 0;
        return iostat_ok;
    }
    // At the end of the current subrecord: checks its trailing length and
    // opens the next one when the record goes on.
    int next_subrecord() {
        std::int32_t trail = 0;
        if (const int r = read_marker(u_, trail, false)) return r;
        const std::int64_t expected = first_ ? length_ : -length_;
        if (trail != expected) return iostat_io_error;
        first_ = false;
        return more_ ? open_subrecord(false) : iostat_ok;
    }
    // Whether the current subrecord may be allocated for: it fits in the file.
    int check_fits() {
        if (left_ <= checked_length || !u_.channel.seekable()) return iostat_ok;
        const std::int64_t size = u_.channel.size();
        return u_.channel.tell() + left_ + 4 <= size ? iostat_ok : iostat_io_error;
    }

private:
    int open_subrecord(bool end_allowed) {
        std::int32_t lead = 0;
        if (const int r = read_marker(u_, lead, end_allowed)) return r;
        more_ = lead < 0;
        length_ = lead < 0 ? -static_cast<std::int64_t>(lead) : lead;
        left_ = length_;
        total_ += length_;
        return iostat_ok;
    }

    unit_state& u_;
    std::int64_t length_ = 0;
    std::int64_t left_ = 0;
    std::int64_t total_ = 0;
    bool more_ = false;
    bool first_ = true;
};

// Skips what is left of the record.
int finish_record(record_walker& walk) {
    for (;;) {
        if (const int r = walk.skip_rest()) return r;
        const bool last = walk.last();
        if (const int r = walk.next_subrecord()) return r;
        if (last) return iostat_ok;
    }
}

// Runs `transfer` on the unit, locked and checked for unformatted
// sequential transfers in this direction (connected implicitly when new).
template <class Transfer>
int on_unformatted_unit(int unit, bool writing, Transfer&& transfer) {
    int iostat = iostat_ok;
    const auto u = detail::find_unit(unit, true, iostat, file_form::unformatted);
    if (!u) return iostat;
    std::lock_guard lock(u->mutex);
    if (const int r = check_unformatted(*u, writing)) return r;
    return transfer(*u);
}

// Runs `read` over the next record once its first length is read.
template <class Read>
int on_next_record(int unit, Read&& read) {
    return on_unformatted_unit(unit, false, [&](unit_state& u) {
        u.input_pending = false;
        record_walker walk(u);
        if (const int r = walk.begin()) return r;
        return read(walk);
    });
}

}  // namespace

std::int64_t subrecord_limit() { return limit_bytes.load(); }

void set_subrecord_limit(std::int64_t bytes) {
    limit_bytes.store(std::clamp<std::int64_t>(bytes, 1, default_subrecord_limit));
}

int write_record(int unit, std::initializer_list<const_bytes> parts) {
    return on_unformatted_unit(unit, true, [&](unit_state& u) {
        if (const int r = detail::begin_write(u)) return r;
        std::int64_t total = 0;
        for (const auto& p : parts) total += static_cast<std::int64_t>(p.size());
        const std::int64_t limit = subrecord_limit();
        auto part = parts.begin();
        std::size_t part_used = 0;
        bool first = true;
        do {
            const std::int64_t n = std::min(total, limit);
            total -= n;
            if (const int r = write_marker(u, total > 0 ? -n : n)) return r;
            for (std::int64_t left = n; left > 0;) {
                while (part_used == part->size()) {
                    ++part;
                    part_used = 0;
                }
                const std::size_t take =
                    std::min<std::size_t>(static_cast<std::size_t>(left), part->size() - part_used);
                if (const int r = u.channel.write(part->data() + part_used, take)) return detail::iostat_of_errno(r);
                part_used += take;
                left -= static_cast<std::int64_t>(take);
            }
            if (const int r = write_marker(u, first ? n : -n)) return r;
            first = false;
        } while (total > 0);
        return iostat_ok;
    });
}

int read_record(int unit, std::initializer_list<mut_bytes> parts, std::int64_t* length) {
    return on_next_record(unit, [&](record_walker& walk) {
        for (const mut_bytes& part : parts) {
            std::int64_t done = 0;
            const auto want = static_cast<std::int64_t>(part.size());
            while (done < want) {
                if (walk.left() == 0) {
                    const bool last = walk.last();
                    if (const int r = walk.next_subrecord()) return r;
                    if (last) return iostat_short_record;
                    continue;
                }
                const std::int64_t take = std::min(want - done, walk.left());
                if (const int r = walk.read(part.data() + done, take)) return r;
                done += take;
            }
        }
        const int r = finish_record(walk);
        if (r == iostat_ok && length) *length = walk.total();
        return r;
    });
}

int read_record(int unit, std::vector<std::byte>& record) {
    record.clear();
    return on_next_record(unit, [&](record_walker& walk) {
        for (;;) {
            if (const int r = walk.check_fits()) return r;
            const std::size_t at = record.size();
            record.resize(at + static_cast<std::size_t>(walk.left()));
            if (const int r = walk.read(record.data() + at, walk.left())) return r;
            const bool last = walk.last();
            if (const int r = walk.next_subrecord()) return r;
            if (last) return iostat_ok;
        }
    });
}

int skip_record(int unit) { return on_next_record(unit, finish_record); }

namespace detail {

int backspace_unformatted(unit_state& u) {
    std::int64_t pos = u.channel.tell();
    while (pos > 0) {
        unsigned char bytes[4];
        std::size_t got = 0;
        if (pos < 8) return iostat_io_error;
        if (const int r = u.channel.read_at(pos - 4, bytes, 4, got)) return iostat_of_errno(r);
        if (got != 4) return iostat_io_error;
        const std::int32_t trail = decode_le32(bytes);
        const std::int64_t length = trail < 0 ? -static_cast<std::int64_t>(trail) : trail;
        pos -= length + 8;
        if (pos < 0) return iostat_io_error;
        if (trail >= 0) break;  // the first subrecord of the record
    }
    return iostat_of_errno(u.channel.seek(pos));
}

}  // namespace detail

}  // namespace tallix

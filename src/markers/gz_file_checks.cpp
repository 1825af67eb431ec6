// Checks of possibly compressed files: the gzip member-header check
// (RFC 1952) and the line counter.
#include <algorithm>
#include <array>
#include <vector>

#include "markers/compressed_files.h"
#include "markers/marker_files_detail.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// A file opened for byte reads on a unit of its own, closed when it goes.
class stream_unit {
public:
    explicit stream_unit(std::string_view file) : unit_(open_new_unit(detail::byte_stream_spec(file))) {}
    ~stream_unit() {
        if (unit_ != 0) close_unit(unit_);
    }
    stream_unit(const stream_unit&) = delete;
    stream_unit& operator=(const stream_unit&) = delete;
    bool opened() const { return unit_ != 0; }
    // Reads exactly bytes.size() bytes.
    bool read(mut_bytes bytes) { return stream_read(unit_, bytes) == iostat_ok; }

private:
    int unit_ = 0;
};

// RFC 1952 member header: ID1 ID2 CM FLG MTIME(4) XFL OS, then the optional
// parts that FLG announces.
constexpr std::uint8_t gzip_id1 = 31;
constexpr std::uint8_t gzip_id2 = 139;
constexpr std::uint8_t gzip_deflate = 8;
constexpr std::uint8_t flag_hcrc = 2;
constexpr std::uint8_t flag_extra = 4;
constexpr std::uint8_t flag_name = 8;
constexpr std::uint8_t flag_comment = 16;

std::int32_t gzip_header_status(stream_unit& in) {
    std::array<std::uint8_t, 10> fixed{};
    const auto read_fixed = [&](std::size_t from, std::size_t n) {
        return in.read(std::as_writable_bytes(std::span(fixed).subspan(from, n)));
    };
    if (!read_fixed(0, 2)) return -2;
    if (fixed[0] != gzip_id1 || fixed[1] != gzip_id2) return 1;
    if (!read_fixed(2, 1)) return -2;
    if (fixed[2] != gzip_deflate) return 1;
    if (!read_fixed(3, 7)) return -2;
    const std::uint8_t flags = fixed[3];
    if (flags & flag_extra) return 2;
    for (const std::uint8_t zero_terminated : {flag_name, flag_comment}) {
        if (!(flags & zero_terminated)) continue;
        do {
            if (!read_fixed(0, 1)) return -2;
        } while (fixed[0] != 0);
    }
    if ((flags & flag_hcrc) && !read_fixed(0, 2)) return -2;
    return 0;
}

// LF bytes of the blocks `read_block` delivers, plus 1 when bytes follow the
// last LF. read_block fills a buffer and returns the bytes delivered, 0 at
// the end.
template <class ReadBlock>
std::int32_t count_lines_of_blocks(std::span<char> buffer, ReadBlock&& read_block) {
    std::int64_t lines = 0;
    bool open_line = false;
    for (std::size_t got; (got = read_block(buffer)) > 0;) {
        const auto block = buffer.first(got);
        lines += std::count(block.begin(), block.end(), '\n');
        open_line = block.back() != '\n';
    }
    return static_cast<std::int32_t>(lines + (open_line ? 1 : 0));
}

}  // namespace

void check_gzip_header(std::string_view file, std::int32_t& status) {
    status = -1;
    stream_unit in(file);
    if (!in.opened()) return;
    status = gzip_header_status(in);
}

bool is_gzip_file(std::string_view file) {
    std::int32_t status = -1;
    check_gzip_header(file, status);
    return status == 0;
}

std::int32_t count_stream_lines(std::string_view file) {
    std::vector<char> buffer(static_cast<std::size_t>(default_gzip_buffer_size()));
    if constexpr (detail::zlib_built_in) {
        const detail::gzip_stream_guard in(gzip_open(file, "r"));
        if (in.get() == 0) return 0;
        return count_lines_of_blocks(buffer, [&](std::span<char> block) {
            return static_cast<std::size_t>(std::max(gzip_read(in.get(), block), 0));
        });
    } else {
        // Without zlib the file is counted as stored.
        std::int64_t left = inquire_file(file).size;
        stream_unit in(file);
        if (!in.opened()) return 0;
        return count_lines_of_blocks(buffer, [&](std::span<char> block) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(block)));
            if (n == 0 || !in.read(std::as_writable_bytes(block.first(n)))) return std::size_t{0};
            left -= static_cast<std::int64_t>(n);
            return n;
        });
    }
}

}  // namespace tallix::markers

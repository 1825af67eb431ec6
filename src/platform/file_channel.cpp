/*
 * Buffers one file descriptor through a single heap buffer that is idle, holding read-ahead, or
 * collecting writes. buf_pos_ is the file offset of buffer byte 0, so the logical position is
 * buf_pos_ plus cur_ when reading and plus end_ when writing. Every mode change passes through
 * to_idle, which flushes pending writes or seeks the descriptor back over unread read-ahead, so
 * the position survives the switch. read_line, read and skip consume through fill, while large
 * reads and writes bypass the buffer.
 */
#include "platform/file_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tallix::detail {

namespace {

// 256 KiB to start; fill doubles it when a single line outgrows it.
constexpr std::size_t buffer_bytes = std::size_t{1} << 18;

// Loops because write may accept only part of the bytes; retries on EINTR and returns 0 or the
// errno.
int write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::write(fd, p, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return 0;
}

// Reads until n bytes or end of file, from the descriptor's position or,
// when `offset` is not negative, from there without moving; got holds the count.
int read_full(int fd, char* p, std::size_t n, std::size_t& got, std::int64_t offset = -1) {
    got = 0;
    while (got < n) {
        const ssize_t r = offset < 0 ? ::read(fd, p + got, n - got)
                                     : ::pread(fd, p + got, n - got, offset + static_cast<std::int64_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // End of file stops the loop with got below n and the call still returns 0.
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return 0;
}

}  // namespace

file_channel::~file_channel() { close(); }

void file_channel::attach(int fd, bool owned) {
    fd_ = fd;
    owned_ = owned;
    struct stat st {};
    // Only regular files count as seekable; pipes and terminals get ESPIPE wherever a reposition
    // is needed.
    seekable_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t at = seekable_ ? ::lseek(fd, 0, SEEK_CUR) : 0;
    mode_ = mode::idle;
    // The buffer starts at the descriptor's current offset so tell() agrees with it; a failed
    // lseek (-1) becomes 0.
    buf_pos_ = at > 0 ? at : 0;
    cur_ = end_ = scanned_ = 0;
}

int file_channel::close() {
    if (fd_ < 0) return 0;
    // Flushes before closing and reports the flush error ahead of the close error; a descriptor
    // that is not owned stays open.
    const int flushed = flush();
    int closed = 0;
    if (owned_ && ::close(fd_) != 0) closed = errno;
    fd_ = -1;
    mode_ = mode::idle;
    cur_ = end_ = scanned_ = 0;
    buf_.reset();
    capacity_ = 0;
    return flushed ? flushed : closed;
}

void file_channel::ensure_buffer() {
    if (buf_) return;
    buf_ = std::make_unique_for_overwrite<char[]>(buffer_bytes);
    capacity_ = buffer_bytes;
}

int file_channel::flush() {
    // Only a writing buffer holds bytes due at the file; after the attempt buf_pos_ moves past
    // them and the buffer is empty.
    if (mode_ != mode::writing || end_ == 0) return 0;
    const int r = write_all(fd_, buf_.get(), end_);
    buf_pos_ += static_cast<std::int64_t>(end_);
    end_ = 0;
    return r;
}

int file_channel::to_idle() {
    if (mode_ == mode::writing) {
        const int r = flush();
        mode_ = mode::idle;
        return r;
    }
    if (mode_ == mode::reading) {
        // After read-ahead the descriptor stands at buf_pos_ + end_; e.g. buf_pos_ 100, cur_ 20,
        // end_ 50 puts it back at 120, which fails with ESPIPE on an unseekable file.
        const std::int64_t at = buf_pos_ + static_cast<std::int64_t>(cur_);
        if (cur_ != end_) {
            if (!seekable_) return ESPIPE;
            if (::lseek(fd_, at, SEEK_SET) < 0) return errno;
        }
        buf_pos_ = at;
        cur_ = end_ = scanned_ = 0;
        mode_ = mode::idle;
    }
    return 0;
}

int file_channel::to_reading() {
    if (mode_ == mode::reading) return 0;
    if (const int r = to_idle()) return r;
    ensure_buffer();
    mode_ = mode::reading;
    cur_ = end_ = scanned_ = 0;
    return 0;
}

int file_channel::to_writing() {
    if (mode_ == mode::writing) return 0;
    if (const int r = to_idle()) return r;
    ensure_buffer();
    mode_ = mode::writing;
    end_ = 0;
    return 0;
}

std::int64_t file_channel::tell() const {
    switch (mode_) {
        case mode::reading: return buf_pos_ + static_cast<std::int64_t>(cur_);
        case mode::writing: return buf_pos_ + static_cast<std::int64_t>(end_);
        case mode::idle: break;
    }
    return buf_pos_;
}

int file_channel::seek(std::int64_t offset) {
    // A target inside the buffered read bytes, end included, only moves the cursor, with no system
    // call.
    if (mode_ == mode::reading && offset >= buf_pos_ &&
        offset <= buf_pos_ + static_cast<std::int64_t>(end_)) {
        cur_ = static_cast<std::size_t>(offset - buf_pos_);
        scanned_ = 0;
        return 0;
    }
    if (offset == tell() && mode_ != mode::reading) return 0;
    if (const int r = to_idle()) return r;
    // After to_idle the descriptor offset equals buf_pos_, so lseek is needed only for a different
    // target.
    if (offset != buf_pos_) {
        if (!seekable_) return ESPIPE;
        if (::lseek(fd_, offset, SEEK_SET) < 0) return errno;
        buf_pos_ = offset;
    }
    return 0;
}

std::int64_t file_channel::size() {
    // Flushing first lets st_size include bytes still in the buffer.
    if (flush() != 0) return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

int file_channel::truncate_here() {
    if (const int r = flush()) return r;
    // An unseekable file is left as it is and the call reports success.
    if (!seekable_) return 0;
    return ::ftruncate(fd_, tell()) == 0 ? 0 : errno;
}

int file_channel::fill() {
    // Everything consumed: the buffer restarts at the file offset just after its old bytes.
    if (cur_ == end_) {
        buf_pos_ += static_cast<std::int64_t>(end_);
        cur_ = end_ = 0;
    } else if (end_ == capacity_) {
        // Full with a consumed prefix: the unread tail slides to the front, keeping buf_pos_ +
        // cur_ unchanged.
        if (cur_ > 0) {
            std::memmove(buf_.get(), buf_.get() + cur_, end_ - cur_);
            buf_pos_ += static_cast<std::int64_t>(cur_);
            end_ -= cur_;
            cur_ = 0;
        } else {
            // Full with nothing consumed, as for a line longer than the buffer: the capacity
            // doubles.
            auto wider = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
            std::memcpy(wider.get(), buf_.get(), end_);
            buf_ = std::move(wider);
            capacity_ *= 2;
        }
    }
    for (;;) {
        // One read per call; zero bytes means end of file and returns -1, while a short read is
        // accepted.
        const ssize_t r = ::read(fd_, buf_.get() + end_, capacity_ - end_);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) return -1;
        end_ += static_cast<std::size_t>(r);
        return 0;
    }
}

int file_channel::read_line(std::string_view& line, bool& ended) {
    if (const int r = to_reading()) return r;
    for (;;) {
        // Searching from cur_ + scanned_ skips bytes already found free of '\n' before a fill;
        // fill keeps offsets relative to cur_, so scanned_ stays valid.
        const char* from = buf_.get() + cur_ + scanned_;
        const auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - cur_ - scanned_));
        if (nl) {
            const std::size_t at = static_cast<std::size_t>(nl - buf_.get());
            line = std::string_view(buf_.get() + cur_, at - cur_);
            cur_ = at + 1;
            scanned_ = 0;
            ended = true;
            return 0;
        }
        scanned_ = end_ - cur_;
        const int r = fill();
        // At end of file the leftover bytes form a last line without '\n'; e.g. a file ending in
        // "ab" yields "ab" with ended false, and the next call gets -1.
        if (r == -1 && end_ > cur_) {
            line = std::string_view(buf_.get() + cur_, end_ - cur_);
            cur_ = end_;
            scanned_ = 0;
            ended = false;
            return 0;
        }
        if (r != 0) {
            scanned_ = 0;
            return r;
        }
    }
}

int file_channel::read(void* dst, std::size_t n, std::size_t& got) {
    got = 0;
    if (const int r = to_reading()) return r;
    if (n == 0) return 0;  // an empty transfer may come without a buffer (dst null)
    char* out = static_cast<char*>(dst);
    scanned_ = 0;
    while (got < n) {
        const std::size_t take = std::min(n - got, end_ - cur_);
        std::memcpy(out + got, buf_.get() + cur_, take);
        cur_ += take;
        got += take;
        if (got == n) break;
        // Once the remainder is at least half the buffer (128 KiB at first), the buffered bytes
        // are dropped and the rest comes straight from the descriptor, whose offset is buf_pos_ +
        // end_, so buf_pos_ advances by end_ and then by the bytes read directly.
        if (n - got >= capacity_ / 2) {
            // Large transfers go straight into the caller's memory.
            buf_pos_ += static_cast<std::int64_t>(end_);
            cur_ = end_ = 0;
            std::size_t direct = 0;
            const int r = read_full(fd_, out + got, n - got, direct);
            got += direct;
            buf_pos_ += static_cast<std::int64_t>(direct);
            return r;
        }
        const int r = fill();
        // End of file: got stays below n and the call still returns 0.
        if (r == -1) break;
        if (r != 0) return r;
    }
    return 0;
}

int file_channel::skip(std::int64_t n) {
    // Bytes already buffered are skipped by moving the cursor alone.
    if (mode_ == mode::reading && n <= static_cast<std::int64_t>(end_ - cur_)) {
        cur_ += static_cast<std::size_t>(n);
        scanned_ = 0;
        return 0;
    }
    if (seekable_) return seek(tell() + n);
    // Unseekable input is read and discarded in 4 KiB pieces; running out early returns -1.
    char sink[4096];
    while (n > 0) {
        std::size_t got = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(n, sizeof sink));
        if (const int r = read(sink, want, got)) return r;
        if (got < want) return -1;
        n -= static_cast<std::int64_t>(got);
    }
    return 0;
}

int file_channel::read_at(std::int64_t offset, void* dst, std::size_t n, std::size_t& got) {
    got = 0;
    // pread leaves the descriptor offset and any read buffer untouched; the flush makes pending
    // writes visible to it.
    if (const int r = flush()) return r;
    return read_full(fd_, static_cast<char*>(dst), n, got, offset);
}

int file_channel::write(const void* src, std::size_t n) {
    if (n == 0) return 0;  // an empty span may carry no address at all
    if (const int r = to_writing()) return r;
    if (n == 0) return 0;  // an empty transfer may come without a buffer (src null)
    const char* in = static_cast<const char*>(src);
    // Bytes that fit simply join the buffer.
    if (end_ + n <= capacity_) {
        if (n > 0) std::memcpy(buf_.get() + end_, in, n);  // an empty view may have no data pointer
        end_ += n;
        return 0;
    }
    if (const int r = flush()) return r;
    // After the flush, a transfer of at least a full buffer is written directly, and a smaller one
    // starts a fresh buffer; e.g. end_ 200000 plus n 100000 overflows 262144, so the 200000 go out
    // and the 100000 are kept.
    if (n >= capacity_) {
        const int r = write_all(fd_, in, n);
        buf_pos_ += static_cast<std::int64_t>(n);
        return r;
    }
    std::memcpy(buf_.get(), in, n);
    end_ = n;
    return 0;
}

}  // namespace tallix::detail

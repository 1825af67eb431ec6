// A buffered file descriptor: the byte layer under every numbered unit.
//
// One buffer serves reading and writing; switching between them keeps the
// logical position. Positions are 0-based byte offsets. Only the unit
// registry uses this class, under the unit's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tallix::detail {

class file_channel {
public:
    file_channel() = default;
    ~file_channel();
    file_channel(const file_channel&) = delete;
    file_channel& operator=(const file_channel&) = delete;

    // Takes a descriptor (owned: closed by close()).
    void attach(int fd, bool owned);
    bool seekable() const { return seekable_; }
    bool writing() const { return mode_ == mode::writing; }

    // 0 or an errno value.
    int close();
    int flush();
    int seek(std::int64_t offset);
    std::int64_t tell() const;
    // Size of the file in bytes (pending writes flushed); -1 on failure.
    std::int64_t size();
    // Cuts the file at the current position.
    int truncate_here();

    // The next line without its '\n' (a view valid until the next call on
    // the channel); `ended` tells whether a '\n' ended it. Returns 0, -1 at
    // end of file, or an errno value.
    int read_line(std::string_view& line, bool& ended);
    // Reads up to n bytes; `got` < n only at end of file. 0 or an errno value.
    int read(void* dst, std::size_t n, std::size_t& got);
    // Moves forward n bytes without reading them into the caller.
    int skip(std::int64_t n);
    // Reads at an absolute offset without moving (backspace scans).
    int read_at(std::int64_t offset, void* dst, std::size_t n, std::size_t& got);

    int write(const void* src, std::size_t n);

private:
    enum class mode { idle, reading, writing };
    int to_idle();
    int to_reading();
    int to_writing();
    int fill();  // reads more bytes after end_; 0, -1 at end of file, or errno
    void ensure_buffer();

    int fd_ = -1;
    bool owned_ = false;
    bool seekable_ = false;
    mode mode_ = mode::idle;
    std::unique_ptr<char[]> buf_;  // allocated on first use, not zero-filled
    std::size_t capacity_ = 0;
    // reading: buf_[0, end_) holds the file from buf_pos_, the cursor is cur_;
    // writing: buf_[0, end_) is due at buf_pos_; idle: the position is buf_pos_.
    std::int64_t buf_pos_ = 0;
    std::size_t cur_ = 0;
    std::size_t end_ = 0;
    std::size_t scanned_ = 0;  // read_line: bytes after cur_ known to hold no '\n'
};

}  // namespace tallix::detail

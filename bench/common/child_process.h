#pragma once
// Benchmark work run in a forked child process, so that the peak resident
// memory reported is the work's own and one run's allocations do not linger
// into the next. The child sends its result, a trivially copyable record,
// and when asked a vector of values back to the parent through a pipe.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

namespace tallix::bench {

// Peak resident memory of this process so far, in MB.
inline double peak_resident_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

namespace child_detail {

inline bool write_all(int fd, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t done = write(fd, p, bytes);
        if (done <= 0) return false;
        p += done;
        bytes -= static_cast<std::size_t>(done);
    }
    return true;
}

inline bool read_all(int fd, void* data, std::size_t bytes) {
    auto* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t done = read(fd, p, bytes);
        if (done <= 0) return false;
        p += done;
        bytes -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace child_detail

// Runs fn(items) in a child process: fn returns a trivially copyable record
// and may fill items, which come back in `back`. Returns the record, or
// nothing when the child failed (it threw, died or exited non-zero).
template <class Item, class Fn>
auto in_child(Fn&& fn, std::vector<Item>& back) -> std::optional<decltype(fn(back))> {
    using Result = decltype(fn(back));
    static_assert(std::is_trivially_copyable_v<Result> && std::is_trivially_copyable_v<Item>);
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        bool sent = false;
        try {
            std::vector<Item> items;
            const Result result = fn(items);
            const std::size_t count = items.size();
            sent = child_detail::write_all(fds[1], &result, sizeof result) &&
                   child_detail::write_all(fds[1], &count, sizeof count) &&
                   child_detail::write_all(fds[1], items.data(), count * sizeof(Item));
        } catch (...) {
        }
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    Result result{};
    std::size_t count = 0;
    bool received = child_detail::read_all(fds[0], &result, sizeof result) &&
                    child_detail::read_all(fds[0], &count, sizeof count);
    if (received) {
        back.resize(count);
        received = child_detail::read_all(fds[0], back.data(), count * sizeof(Item));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

// Runs fn() in a child process and returns its record, or nothing when the
// child failed.
template <class Fn>
auto in_child(Fn&& fn) -> std::optional<decltype(fn())> {
    std::vector<char> none;
    return in_child([&](std::vector<char>&) { return fn(); }, none);
}

}  // namespace tallix::bench

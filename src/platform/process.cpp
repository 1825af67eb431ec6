/*
 * Handles process start-up and shutdown and answers queries about the process. run_program
 * prepares the thread's floating-point mode, the allocation-failure handler and the stored command
 * line, then runs the body. On every way out, it closes the units and flushes the console. The
 * command-line accessors read the file-local vector that run_program fills. idle_processors
 * estimates the free processors from /proc/loadavg and subtracts this process's own running
 * threads, which it counts from /proc/self/task.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/console.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix {

namespace {
std::vector<std::string> command_line;
}  // namespace

void set_flush_to_zero() {
    // These are the MXCSR bits; they affect SSE arithmetic only, not x87.
    constexpr unsigned flush_to_zero = 0x8000;
    constexpr unsigned denormals_are_zero = 0x0040;
    _mm_setcsr(_mm_getcsr() | flush_to_zero | denormals_are_zero);
}

void stop_out_of_memory() { stop("ERROR: out of memory"); }

// A failed operator new then calls stop_out_of_memory, which becomes a stop with status 1.
void install_out_of_memory_handler() { std::set_new_handler(stop_out_of_memory); }

int run_program(int argc, char** argv, const std::function<int()>& body) {
    set_flush_to_zero();
    install_out_of_memory_handler();
    // The command line is stored before body runs, so the argument queries work inside it.
    set_command_line(std::vector<std::string>(argv, argv + argc));
    const auto finish = [] {
        close_all_units();
        console_flush();
    };
    int status = 1;
    try {
        status = body();
    } catch (const stop_error& e) {
        // The stop's message was already printed by stop(); only its status is kept.
        status = e.exit_status();
    } catch (...) {
        finish();  // an exception that is not a stop still ends with every file complete
        throw;
    }
    finish();
    return status;
}

void set_command_line(std::vector<std::string> args) { command_line = std::move(args); }

// The program name is not counted, and a command line never set gives 0.
int command_argument_count() { return command_line.empty() ? 0 : static_cast<int>(command_line.size()) - 1; }

std::string command_argument(int i) {
    return i >= 0 && static_cast<std::size_t>(i) < command_line.size() ? command_line[static_cast<std::size_t>(i)]
                                                                         : std::string();
}

std::string command_line_joined() {
    std::string joined;
    for (const std::string& arg : command_line) {
        if (!joined.empty()) joined.push_back(' ');
        joined.append(arg);
    }
    return joined;
}

env_value get_environment(std::string_view name, std::size_t width) {
    env_value result;
    // std::getenv needs a NUL-terminated name, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    result.exists = value != nullptr;
    const std::string_view text = value ? std::string_view(value) : std::string_view();
    result.fits = text.size() <= width;
    // A missing variable gives all blanks with fits still true.
    result.value = fit(text, width);
    return result;
}

namespace {

// The first bytes of a small /proc file, or nothing.
std::optional<std::string> proc_text(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[512];
    // One read of at most 511 bytes; anything past that is dropped.
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(got));
}

// Threads of this process in the running state (the caller among them).
int own_running_threads() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 1;
    int running = 0;
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and "..".
        if (entry->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/stat";
        const std::optional<std::string> stat = proc_text(path.c_str());
        if (!stat) continue;
        // "tid (name) state ...": the state follows the last ')'.
        const std::size_t close_paren = stat->rfind(')');
        // The name may itself contain ')', hence rfind. In "12 (a) b) R 5", the state 'R' lies two
        // places after the last ')'.
        if (close_paren != std::string::npos && close_paren + 2 < stat->size() && (*stat)[close_paren + 2] == 'R')
            ++running;
    }
    closedir(dir);
    // The caller is running while it scans, so the count is at least 1, and an unreadable
    // directory also gives 1.
    return std::max(running, 1);
}

}  // namespace

std::optional<int> idle_processors() {
    // Static, so the processor count is queried only once per process.
    static const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const std::optional<std::string> text = online >= 1 ? proc_text("/proc/loadavg") : std::nullopt;
    if (!text) return std::nullopt;
    // "avg1 avg5 avg15 running/total last_pid": the fourth field counts the
    // caller among the running tasks.
    int running = 0, total = 0;
    double a1 = 0, a5 = 0, a15 = 0;
    if (std::sscanf(text->c_str(), "%lf %lf %lf %d/%d", &a1, &a5, &a15, &running, &total) != 5 || running < 1)
        return std::nullopt;
    // Others run when the count passes the caller; then this process's own
    // running threads are not theirs.
    const int others = running > 1 ? std::max(0, running - own_running_threads()) : 0;
    return static_cast<int>(std::max<long>(0, online - others));
}

std::optional<std::string> prompt_line(std::string_view prompt) {
    console_write(prompt);
    console_flush();
    std::string line;
    // Any status other than iostat_ok gives nothing.
    if (read_line(stdin_unit, line) != iostat_ok) return std::nullopt;
    return line;
}

}  // namespace tallix

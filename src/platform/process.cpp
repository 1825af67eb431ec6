#include "platform/process.h"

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
    constexpr unsigned flush_to_zero = 0x8000;
    constexpr unsigned denormals_are_zero = 0x0040;
    _mm_setcsr(_mm_getcsr() | flush_to_zero | denormals_are_zero);
}

void stop_out_of_memory() { stop("ERROR: out of memory"); }

void install_out_of_memory_handler() { std::set_new_handler(stop_out_of_memory); }

int run_program(int argc, char** argv, const std::function<int()>& body) {
    set_flush_to_zero();
    install_out_of_memory_handler();
    set_command_line(std::vector<std::string>(argv, argv + argc));
    const auto finish = [] {
        close_all_units();
        console_flush();
    };
    int status = 1;
    try {
        status = body();
    } catch (const stop_error& e) {
        status = e.exit_status();
    } catch (...) {
        finish();  // an exception that is not a stop still ends with every file complete
        throw;
    }
    finish();
    return status;
}

void set_command_line(std::vector<std::string> args) { command_line = std::move(args); }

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
    const char* value = std::getenv(std::string(name).c_str());
    result.exists = value != nullptr;
    const std::string_view text = value ? std::string_view(value) : std::string_view();
    result.fits = text.size() <= width;
    result.value = fit(text, width);
    return result;
}

std::optional<int> idle_processors() {
    static const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || online < 1) {
        if (fd >= 0) close(fd);
        return std::nullopt;
    }
    char text[128];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // "avg1 avg5 avg15 running/total last_pid": the fourth field counts the
    // caller among the running tasks.
    int running = 0, total = 0;
    double a1 = 0, a5 = 0, a15 = 0;
    if (std::sscanf(text, "%lf %lf %lf %d/%d", &a1, &a5, &a15, &running, &total) != 5 || running < 1)
        return std::nullopt;
    return static_cast<int>(std::max<long>(0, online - (running - 1)));
}

std::optional<std::string> prompt_line(std::string_view prompt) {
    console_write(prompt);
    console_flush();
    std::string line;
    if (read_line(stdin_unit, line) != iostat_ok) return std::nullopt;
    return line;
}

}  // namespace tallix

/*
 * Every stop form prints its lines, each ending in a line feed, flushes the console and throws a
 * stop_error that carries the printed text and the exit status.
 */
#include "platform/stop.h"

#include <string>

#include "platform/console.h"

namespace tallix {

void stop() {
    console_flush();
    throw stop_error("stop");
}

void stop(std::string_view line) { stop({line}); }

namespace {

[[noreturn]] void stop_with(std::initializer_list<std::string_view> lines, int exit_status) {
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.push_back('\n');
    }
    console_write(text);
    console_flush();
    // With no lines nothing is printed, and the message becomes "stop".
    throw stop_error(text.empty() ? std::string("stop") : text, exit_status);
}

}  // namespace

void stop(std::initializer_list<std::string_view> lines) { stop_with(lines, 1); }

void stop_on_request(std::initializer_list<std::string_view> lines) { stop_with(lines, 0); }

}  // namespace tallix

// The fatal stop: every unrecoverable failure of the system ends here.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tallix {

// Thrown by stop() after the message lines have been printed on standard
// output. main() catches it and ends the process with status 1.
class stop_error : public std::runtime_error {
public:
    explicit stop_error(const std::string& message) : std::runtime_error(message) {}
};

// Prints each line as it stands (no leading blank is added) on standard
// output, flushes it and throws stop_error. With no lines nothing is printed.
[[noreturn]] void stop();
[[noreturn]] void stop(std::string_view line);
[[noreturn]] void stop(std::initializer_list<std::string_view> lines);

}  // namespace tallix

// The fatal stop: every unrecoverable failure of the system ends here.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tallix {

// Thrown by stop() after the message lines have been printed on standard
// output. run_program catches it and ends the process with its exit status:
// 1 after a failure, 0 after an end the user asked for (stop_on_request).
class stop_error : public std::runtime_error {
public:
    explicit stop_error(const std::string& message, int exit_status = 1)
        : std::runtime_error(message), exit_status_(exit_status) {}
    int exit_status() const { return exit_status_; }

private:
    int exit_status_;
};

// Prints each line as it stands (no leading blank is added) on standard
// output, flushes it and throws stop_error. With no lines nothing is printed.
[[noreturn]] void stop();
[[noreturn]] void stop(std::string_view line);
[[noreturn]] void stop(std::initializer_list<std::string_view> lines);

// The end the user asked for (a help text or the version shown): prints
// the lines as stop() does and ends the process with status 0.
[[noreturn]] void stop_on_request(std::initializer_list<std::string_view> lines = {});

}  // namespace tallix

// Process services: start-up and end of the program, command line,
// environment, standard-input prompt.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallix {

// Runs a program body the way every executable of the system starts:
// flush-to-zero and denormals-are-zero on, the out-of-memory handler
// installed, the command line stored; then body(). A stop_error ends with
// its exit status (1, or 0 for stop_on_request), a normal return with the
// body's status; any other exception is passed on. At every end all open
// units are flushed and closed and scratch files removed.
int run_program(int argc, char** argv, const std::function<int()>& body);

// Sets flush-to-zero and denormals-are-zero for the calling thread (and the
// threads it starts afterwards).
void set_flush_to_zero();

// Prints "ERROR: out of memory" and stops: the one answer to a failed
// allocation, installed as the new-handler and called by code that
// allocates outside operator new.
[[noreturn]] void stop_out_of_memory();
void install_out_of_memory_handler();

// The command line as stored by run_program (or by set_command_line in tests).
// command_argument(0) is the program name; arguments past the count are "".
void set_command_line(std::vector<std::string> args);
int command_argument_count();  // number of arguments after the program name
std::string command_argument(int i);
std::string command_line_joined();  // program name and arguments joined by single blanks

// An environment variable fetched into a text of `width` characters.
struct env_value {
    std::string value;   // blank-padded or cut to width (all blanks when missing)
    bool exists = false;
    bool fits = true;    // false when the value was longer than width
};
env_value get_environment(std::string_view name, std::size_t width);

// Processors that no runnable task of another process holds at this moment:
// the online processors less the tasks the kernel counts as running
// (/proc/loadavg, "running/total") that are not this process's own threads
// (/proc/self/task: an OpenMP thread that spins between regions counts as
// running), at least 0; nothing when the count cannot be read.
std::optional<int> idle_processors();

// Writes the prompt on standard output without a line end, flushes, then reads
// one line of standard input (line end removed, CR before LF included).
// Returns nothing at end of input.
std::optional<std::string> prompt_line(std::string_view prompt);

}  // namespace tallix

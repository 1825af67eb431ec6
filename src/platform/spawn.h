// Running an outside program by its argument vector; never through a shell.
#pragma once

#include <string>
#include <vector>

namespace tallix {

// Starts argv[0] (searched on PATH) after flushing every unit and standard
// output. In the foreground it waits and returns
// the exit status; in the background it returns 0 at once and the child is
// reaped when it ends. Returns -1 when the program cannot be started.
int run_program_argv(const std::vector<std::string>& argv, bool background = false);

// Escapes a text for a single-quoted gnuplot string: doubles every ', drops
// control characters.
std::string gnuplot_quote(std::string_view text);

}  // namespace tallix

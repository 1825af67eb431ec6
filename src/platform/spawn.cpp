#include "platform/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/units.h"

extern char** environ;

namespace tallix {

namespace {
// A background child is waited for by a detached thread, so it never stays a
// zombie and foreground waits keep their own statuses.
void reap_in_background(pid_t child) {
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}
}  // namespace

int run_program_argv(const std::vector<std::string>& argv, bool background) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    flush_all_units();  // the program sees every line written so far, in order
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    if (background) {
        reap_in_background(child);
        return 0;
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return -1;
    if (WIFEXITED(status)) {
        // posix_spawnp reports a missing program as exit status 127 of the child.
        return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    }
    return -1;
}

std::string gnuplot_quote(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
    }
    return out;
}

}  // namespace tallix

/*
 * Implements the shared test helpers: capturing standard output around a callable, expecting a
 * stop_error, running inside a throwaway working directory, finding fixtures, and reading or
 * writing whole files. Capture works through a console_capture kept alive for exactly the call,
 * and the text is read before it goes out of scope. scoped_work_dir changes the process's current
 * directory, so it must be destroyed before anything relying on the old directory runs.
 */
#include "support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/console.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::testing {

std::string capture_stdout(const std::function<void()>& fn) {
    console_capture capture;
    fn();
    return capture.text();
}

// A caught stop returns what was printed up to it. A normal return records a failure but still
// returns the text, so callers can compare messages either way.
std::string expect_stop(const std::function<void()>& fn) {
    console_capture capture;
    try {
        fn();
    } catch (const stop_error&) {
        return capture.text();
    }
    ADD_FAILURE() << "expected a stop; printed:\n" << capture.text();
    return capture.text();
}

scoped_work_dir::scoped_work_dir() : previous_(std::filesystem::current_path()) {
    // The process id and a shared counter make every directory name distinct, both across objects
    // in one process and across suites run at once.
    static std::atomic<int> counter{0};
    // Under the system's temporary folder, so a test that dies before its cleanup leaves nothing in
    // the source tree or the build folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("tallix_work_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears a leftover directory of the same name before creating it, so each test starts empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
}

scoped_work_dir::~scoped_work_dir() {
    // Closes every open unit before leaving the directory, so files written through units are
    // closed before the folder is removed.
    close_all_units();
    std::filesystem::current_path(previous_);
    // The error_code form keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::filesystem::path data_file(const std::string& name) {
    // Without TALLIX_TEST_DATA, fixtures are looked up under a relative "data" folder.
    const char* root = std::getenv("TALLIX_TEST_DATA");
    return std::filesystem::path(root ? root : "data") / name;
}

void write_text_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tallix::testing

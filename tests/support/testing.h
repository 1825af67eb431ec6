// Helpers every test suite uses: capture standard output, expect a stop,
// work in a fresh directory, find fixtures, run on a thread setting.
#pragma once

#include <omp.h>

#include <filesystem>
#include <functional>
#include <string>

namespace tallix::testing {

// Runs fn and returns what it printed on standard output.
std::string capture_stdout(const std::function<void()>& fn);

// Runs fn, which must stop; returns what it printed before stopping.
// Fails the current test when fn returns normally.
std::string expect_stop(const std::function<void()>& fn);

// Changes into a new empty directory under the temporary folder for the lifetime of the object and
// removes it afterwards.
class scoped_work_dir {
public:
    scoped_work_dir();
    ~scoped_work_dir();
    scoped_work_dir(const scoped_work_dir&) = delete;
    scoped_work_dir& operator=(const scoped_work_dir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// Path of a fixture in the suite's data/ folder.
std::filesystem::path data_file(const std::string& name);

// Writes a text file (bytes as given) and reads one back.
void write_text_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_text_file(const std::filesystem::path& path);

// Runs f with the calling thread's OpenMP setting (which the BLAS follows)
// at `threads` and returns what f returns.
template <class F>
auto on_threads(int threads, F&& f) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    auto result = f();
    omp_set_num_threads(saved);
    return result;
}

}  // namespace tallix::testing

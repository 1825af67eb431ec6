// PATH set to an empty directory for the lifetime of the object, so that
// gnuplot cannot be started.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tallix::genomic::grm_testing {

class without_gnuplot {
public:
    without_gnuplot() : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        std::filesystem::create_directory("no_programs");
        setenv("PATH", (std::filesystem::current_path() / "no_programs").c_str(), 1);
    }
    ~without_gnuplot() { setenv("PATH", path_.c_str(), 1); }
    without_gnuplot(const without_gnuplot&) = delete;
    without_gnuplot& operator=(const without_gnuplot&) = delete;

private:
    std::string path_;
};

}  // namespace tallix::genomic::grm_testing

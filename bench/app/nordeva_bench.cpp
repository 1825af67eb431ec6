// The deregression program on generated pedigrees of 1 and 10 million
// animals with one-trait solutions, next to a minimal pass that parses the
// same input numbers once with std::from_chars and writes the same number of
// output lines with std::to_chars. Each runs in a child process, so that its
// wall time and peak resident memory are its own.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "app/nordeva.h"
#include "platform/process.h"
#include "platform/units.h"

namespace {

namespace fs = std::filesystem;

// Number of herd levels in effect 1 of the generated solutions. minimal_pass stores the herds
// first, so animal a lands at index herds + a - 1.
constexpr std::int64_t herds = 1000;
// Two unknown-parent groups, coded n+1 (sire side) and n+2 (dam side), follow the animal levels of
// effect 2.
constexpr std::int64_t groups = 2;

// Buffered text output with std::to_chars.
class text_writer {
public:
    // Bytes reach the file only through flush. The last buffered part is written when the writer
    // is destroyed, so a reader must wait for that, as the scoped blocks in dataset do.
    explicit text_writer(const fs::path& path) : file_(std::fopen(path.c_str(), "wb")) {}
    ~text_writer() {
        flush();
        std::fclose(file_);
    }
    // reserve flushes first when this append would take the buffer past chunk; a string longer
    // than chunk still goes whole into the emptied buffer.
    void put(std::string_view s) {
        reserve(s.size());
        buffer_.append(s);
    }
    // Right-aligns v in width characters; width 0, or a number already as wide, adds no padding.
    // 24 characters hold any int64 with its sign.
    void put(std::int64_t v, int width) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        pad(width - (end - digits));
        put(std::string_view(digits, end));
    }
    // Fixed notation with decimals digits after the point, right-aligned like the integer form:
    // 1.5 with width 20 and 8 decimals is "1.50000000", 10 characters, so 10 spaces come first.
    void put(double v, int width, int decimals) {
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals).ptr;
        pad(width - (end - digits));
        put(std::string_view(digits, end));
    }

private:
    void pad(std::ptrdiff_t n) {
        if (n > 0) buffer_.append(static_cast<std::size_t>(n), ' ');
    }
    void reserve(std::size_t n) {
        if (buffer_.size() + n > chunk) flush();
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        buffer_.clear();
    }
    static constexpr std::size_t chunk = 1 << 20;
    std::FILE* file_;
    std::string buffer_;
};

// Lines of a text file read in large blocks.
class line_source {
public:
    explicit line_source(const fs::path& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~line_source() { std::fclose(file_); }
    // Sets line to the next line without its newline. The view points into block_ and is invalid
    // after the following call, which may erase or move those bytes.
    bool next(std::string_view& line) {
        for (;;) {
            const std::size_t end = block_.find('\n', pos_);
            if (end != std::string::npos) {
                line = std::string_view(block_).substr(pos_, end - pos_);
                pos_ = end + 1;
                return true;
            }
            // No newline is left in the buffer: drop the consumed bytes, keep the partial line at
            // the front and append up to chunk more bytes after it.
            block_.erase(0, pos_);
            pos_ = 0;
            const std::size_t kept = block_.size();
            block_.resize(kept + chunk);
            const std::size_t got = std::fread(block_.data() + kept, 1, chunk, file_);
            block_.resize(kept + got);
            if (got == 0) return false;
        }
    }

private:
    static constexpr std::size_t chunk = 1 << 20;
    std::FILE* file_;
    std::string block_;
    std::size_t pos_ = 0;
};

// A pedigree of n animals (parents drawn among earlier animals, unknown
// ones replaced by one of two groups), solutions of the herd and animal
// effects, and the parameter file, made once per size.
struct dataset {
    fs::path dir;
    std::int64_t n;

    // Everything comes from the fixed seed 2024, so a size gives the same files on every run.
    explicit dataset(std::int64_t animals) : n(animals) {
        dir = fs::temp_directory_path() / tallix::unique_file_name("nordeva_bench");
        fs::create_directories(dir);
        std::mt19937_64 gen(2024);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> normal(0.0, 1.0);
        {
            text_writer ped(dir / "ped.txt");
            for (std::int64_t a = 1; a <= n; ++a) {
                // The first 1000 animals are founders; because of &&, no random draw is made for
                // their parents.
                const bool founder = a <= 1000;
                // A non-founder gets, with probability 0.9, a sire drawn uniformly from animals
                // 1..a-1: for a = 5001 and a draw of 0.5, 1 + 2500 = 2501. Otherwise, and always
                // for a founder, it gets group code n+1.
                const std::int64_t s = !founder && unit(gen) < 0.9 ? 1 + static_cast<std::int64_t>(unit(gen) * (a - 1)) : n + 1;
                // The dam follows the same rule, with group code n+2 when unknown.
                const std::int64_t d = !founder && unit(gen) < 0.9 ? 1 + static_cast<std::int64_t>(unit(gen) * (a - 1)) : n + 2;
                // Animal id unpadded, then sire and dam right-aligned in 10 columns each.
                ped.put(a, 0);
                ped.put(s, 10);
                ped.put(d, 10);
                ped.put("\n");
            }
        }
        {
            text_writer sol(dir / "solutions");
            sol.put("trait/effect level  solution          s.e.\n");
            // One solution line: trait 1, the effect in 4 columns and the level in 10, then value
            // and s.e. in 20 columns with 8 decimals.
            const auto line = [&](std::int64_t effect, std::int64_t level, double value, double se) {
                sol.put(1, 4);
                sol.put(effect, 4);
                sol.put(level, 10);
                sol.put(value, 20, 8);
                sol.put(se, 20, 8);
                sol.put("\n");
            };
            // Herd levels 1..herds, each with s.e. 0.5.
            for (std::int64_t h = 1; h <= herds; ++h) line(1, h, normal(gen), 0.5);
            // Effect 2 levels are animals 1..n, then the two group codes, with s.e. from 0.3 up to
            // 1.0.
            for (std::int64_t a = 1; a <= n + groups; ++a) line(2, a, normal(gen), 0.3 + 0.7 * unit(gen));
        }
        {
            text_writer data(dir / "data.txt");
            data.put("1 1 1.0\n");
        }
        // par is flushed and closed by its destructor at the end of the constructor, so all four
        // files are complete once the dataset exists.
        text_writer par(dir / "model.par");
        par.put("DATAFILE\ndata.txt\nNUMBER_OF_TRAITS\n1\nNUMBER_OF_EFFECTS\n2\nOBSERVATION(S)\n3\nWEIGHT(S)\n\nEFFECTS:\n");
        par.put(std::to_string(1) + " " + std::to_string(herds) + " cross\n");
        par.put("2 " + std::to_string(n + groups) + " cross\n");
        par.put("RANDOM_RESIDUAL\n2.0\nRANDOM_GROUP\n2\nRANDOM_TYPE\nadd_an_upg\nFILE\nped.txt\n(CO)VARIANCES\n1.0\n");
    }
    ~dataset() { fs::remove_all(dir); }
};

// Builds a size's files on first request and keeps them in a function-local map until program
// exit, when the destructor removes the directory. Both benchmarks of a size share one set.
const dataset& data_for(std::int64_t n) {
    static std::map<std::int64_t, std::unique_ptr<dataset>> made;
    auto& slot = made[n];
    if (!slot) slot = std::make_unique<dataset>(n);
    return *slot;
}

struct child_run {
    double seconds;
    double peak_mb;
};

// Runs body in a child process in dir with standard output discarded; a
// failed run has seconds -1.
child_run run_in_child(const fs::path& dir, const std::function<int()>& body) {
    // This lambda runs only in the forked child. Changing directory makes the relative names
    // model.par, ped.txt and solutions resolve to the dataset, and redirecting stdout keeps the
    // program's printing out of the benchmark report.
    return tallix::bench::in_child([&] {
               fs::current_path(dir);
               if (!std::freopen("/dev/null", "w", stdout)) throw std::runtime_error("no /dev/null");
               // The clock starts after the directory change and redirection. It stops after the
               // flush, so that writing buffered standard output is counted.
               const auto start = std::chrono::steady_clock::now();
               // A non-zero status or any exception ends the child without a result. in_child then
               // returns nothing, which value_or turns into seconds -1.
               if (body() != 0) throw std::runtime_error("the run failed");
               std::fflush(stdout);
               const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
               return child_run{seconds, tallix::bench::peak_resident_mb()};
           })
        .value_or(child_run{-1.0, 0.0});
}

void report(benchmark::State& state, const child_run& run, std::int64_t n) {
    if (run.seconds < 0) state.SkipWithError("the child process failed");
    state.SetIterationTime(run.seconds);
    state.counters["peak_MB"] = run.peak_mb;
    state.counters["bytes_per_animal"] = run.peak_mb * 1024.0 * 1024.0 / static_cast<double>(n);
    state.counters["animals_per_s"] = static_cast<double>(n) / run.seconds;
}

void BM_nordeva(benchmark::State& state) {
    const dataset& data = data_for(state.range(0));
    for (auto _ : state) {
        // run_program makes a stop inside the program end the child with status 1, which in_child
        // reports as a failure.
        const child_run run = run_in_child(data.dir, [] {
            return tallix::run_program(0, nullptr, [] {
                // The program takes its arguments from set_command_line, not from argc/argv: its
                // name and the parameter file, found in the dataset directory.
                tallix::set_command_line({"nordeva", "model.par"});
                tallix::app::nordeva_main();
                return 0;
            });
        });
        report(state, run, data.n);
    }
}

// Parses every number of the pedigree and the solutions once and writes
// one output line per animal.
void minimal_pass(std::int64_t n) {
    // Three int32 values per animal (id, sire, dam); codes up to n+2 fit for both sizes.
    std::vector<std::int32_t> ped(3 * static_cast<std::size_t>(n));
    std::string_view line;
    {
        line_source source("ped.txt");
        std::size_t k = 0;
        // Stops after n lines, whatever follows in the file.
        while (source.next(line) && k < ped.size()) {
            const char* p = line.data();
            const char* end = p + line.size();
            for (int j = 0; j < 3; ++j) {
                while (p < end && *p == ' ') ++p;
                // Spaces are skipped by hand because from_chars does not skip leading blanks.
                p = std::from_chars(p, end, ped[k++]).ptr;
            }
        }
    }
    std::vector<double> sol(static_cast<std::size_t>(n + groups + herds));
    std::vector<double> se(sol.size());
    {
        line_source source("solutions");
        // Discards the header line.
        source.next(line);
        while (source.next(line)) {
            const char* p = line.data();
            const char* end = p + line.size();
            std::int32_t ints[3];
            for (std::int32_t& v : ints) {
                while (p < end && *p == ' ') ++p;
                p = std::from_chars(p, end, v).ptr;
            }
            double reals[2];
            for (double& v : reals) {
                while (p < end && *p == ' ') ++p;
                p = std::from_chars(p, end, v).ptr;
            }
            // Maps (effect, level) to one index: effect 1 level h goes to h-1, any other effect to
            // herds + level - 1, so effect 2 level 1 goes to 1000.
            const std::size_t at = static_cast<std::size_t>((ints[1] == 1 ? 0 : herds) + ints[2] - 1);
            // A level outside the vectors is skipped; level 0 wraps to a huge unsigned value and
            // is skipped too.
            if (at < sol.size()) {
                sol[at] = reals[0];
                se[at] = reals[1];
            }
        }
    }
    // Written as nordeva in the dataset directory; the final flush in its destructor falls inside
    // the timed region.
    text_writer out("nordeva");
    // One line per animal, leaving out the group levels; the last column is half the solution.
    for (std::int64_t a = 1; a <= n; ++a) {
        const double value = sol[static_cast<std::size_t>(herds + a - 1)];
        out.put(1, 4);
        out.put(2, 4);
        out.put(a, 10);
        out.put(value, 16, 8);
        out.put(se[static_cast<std::size_t>(herds + a - 1)], 16, 8);
        out.put(value * 0.5, 16, 8);
        out.put("\n");
    }
}

void BM_minimal_pass(benchmark::State& state) {
    const dataset& data = data_for(state.range(0));
    for (auto _ : state) {
        // The same child harness as BM_nordeva, so the two sides' time and memory compare
        // directly.
        const child_run run = run_in_child(data.dir, [&] {
            minimal_pass(data.n);
            return 0;
        });
        report(state, run, data.n);
    }
}

// With Iterations(1) and manual time, each size runs once and is timed by the child's own clock.
BENCHMARK(BM_minimal_pass)->Arg(1'000'000)->Arg(10'000'000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_nordeva)->Arg(1'000'000)->Arg(10'000'000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Text and record input next to their anchors: list-directed parsing of a
// numeric text file against std::from_chars over the same bytes and a raw
// fread; record-framed writes and reads against raw fwrite and fread.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/listread.h"
#include "platform/units.h"

namespace {

using namespace tallix;

// Sets both the values written per line and the span each line-by-line read_list fills.
constexpr int values_per_line = 5;

// A file of about 10 MB of doubles, five to a line, made once per run.
struct numeric_file {
    std::filesystem::path path;
    std::string bytes;
    std::size_t values = 0;

    // Writes whole lines until the text reaches 10,000,000 bytes, counting the values, then stores
    // the same bytes in a temporary file; the text stays in memory for the from_chars anchor and
    // the byte counts.
    numeric_file() {
        path = std::filesystem::temp_directory_path() / unique_file_name("read_bench_numbers");
        std::mt19937_64 gen(12345);
        std::normal_distribution<double> normal(0.0, 100.0);
        char buf[64];
        // The size is checked only between lines, so the text ends slightly past 10 MB and always
        // on a newline.
        while (bytes.size() < 10'000'000) {
            for (int k = 0; k < values_per_line; ++k) {
                const auto end = std::to_chars(buf, buf + sizeof buf, normal(gen)).ptr;
                bytes.push_back(' ');
                bytes.append(buf, end);
                ++values;
            }
            bytes.push_back('\n');
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Removes the temporary file when the static instance is destroyed at exit.
    ~numeric_file() { std::filesystem::remove(path); }
};

// Built on first call, which falls before any timed loop in the benchmarks that use it.
const numeric_file& numbers() {
    static const numeric_file file;
    return file;
}

int open_numbers() {
    return open_new_unit({.file = numbers().path.string(), .status = file_status::old, .action = file_action::read});
}

void BM_list_read_whole_file(benchmark::State& state) {
    // Sized to the exact value count so that one list read fills it from the whole file.
    std::vector<double> values(numbers().values);
    for (auto _ : state) {
        const int unit = open_numbers();
        // A failed read marks the benchmark as errored; the loop still runs on.
        if (read_list(unit, {values}) != iostat_ok) state.SkipWithError("read failed");
        close_unit(unit);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * numbers().bytes.size()));
}
BENCHMARK(BM_list_read_whole_file)->Unit(benchmark::kMillisecond);

void BM_list_read_line_by_line(benchmark::State& state) {
    double v[values_per_line];
    for (auto _ : state) {
        const int unit = open_numbers();
        while (read_list(unit, {std::span<double>(v)}) == iostat_ok) benchmark::DoNotOptimize(v);
        close_unit(unit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * numbers().bytes.size()));
}
BENCHMARK(BM_list_read_line_by_line)->Unit(benchmark::kMillisecond);

// Reads the lines without parsing them: the cost of the unit's line input alone.
void BM_read_line_only(benchmark::State& state) {
    std::string line;
    for (auto _ : state) {
        const int unit = open_numbers();
        while (read_line(unit, line) == iostat_ok) benchmark::DoNotOptimize(line.data());
        close_unit(unit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * numbers().bytes.size()));
}
BENCHMARK(BM_read_line_only)->Unit(benchmark::kMillisecond);

// The anchor: from_chars over the same bytes already in memory.
void BM_from_chars_in_memory(benchmark::State& state) {
    const std::string& bytes = numbers().bytes;
    std::vector<double> values(numbers().values);
    for (auto _ : state) {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        std::size_t n = 0;
        while (p != end) {
            // Skips the blanks and newlines written between values; from_chars then parses one
            // value and moves p past it.
            if (*p == ' ' || *p == '\n') {
                ++p;
                continue;
            }
            p = std::from_chars(p, end, values[n++]).ptr;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * numbers().bytes.size()));
}
BENCHMARK(BM_from_chars_in_memory)->Unit(benchmark::kMillisecond);

void BM_fread_raw(benchmark::State& state) {
    // Reads in blocks of 256 KiB with no parsing: the floor for a pass over the file.
    std::vector<char> buf(1 << 18);
    for (auto _ : state) {
        std::FILE* f = std::fopen(numbers().path.c_str(), "rb");
        while (std::fread(buf.data(), 1, buf.size(), f) > 0) benchmark::DoNotOptimize(buf.data());
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * numbers().bytes.size()));
}
BENCHMARK(BM_fread_raw)->Unit(benchmark::kMillisecond);

// Record-framed files: 32 records of the given size.
constexpr int record_count = 32;

// The path is made once per run and shared by the record benchmarks, each of which removes the
// file when done.
std::filesystem::path records_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / unique_file_name("read_bench_records");
    return path;
}

// Replace status starts the file anew; each write_record adds one framed record holding the whole
// vector.
void write_records_file(const std::vector<double>& record) {
    const int unit = open_new_unit({.file = records_path().string(), .form = file_form::unformatted,
                                    .status = file_status::replace});
    for (int r = 0; r < record_count; ++r) write_record(unit, {as_bytes_of(record)});
    close_unit(unit);
}

void BM_write_records(benchmark::State& state) {
    // range(0) is the record size in bytes: 4096 gives 512 doubles.
    const std::vector<double> record(static_cast<std::size_t>(state.range(0)) / sizeof(double), 1.5);
    for (auto _ : state) write_records_file(record);
    state.SetBytesProcessed(state.iterations() * record_count * state.range(0));
    std::filesystem::remove(records_path());
}
BENCHMARK(BM_write_records)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_fwrite_raw(benchmark::State& state) {
    const std::vector<double> record(static_cast<std::size_t>(state.range(0)) / sizeof(double), 1.5);
    for (auto _ : state) {
        std::FILE* f = std::fopen(records_path().c_str(), "wb");
        // Writes the same payloads with no framing: the anchor for write_records_file.
        for (int r = 0; r < record_count; ++r) std::fwrite(record.data(), sizeof(double), record.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * record_count * state.range(0));
    std::filesystem::remove(records_path());
}
BENCHMARK(BM_fwrite_raw)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_read_records(benchmark::State& state) {
    std::vector<double> record(static_cast<std::size_t>(state.range(0)) / sizeof(double), 1.5);
    // The file is written before the timed loop, so only the reads are measured.
    write_records_file(record);
    for (auto _ : state) {
        const int unit = open_new_unit({.file = records_path().string(), .form = file_form::unformatted,
                                        .status = file_status::old});
        for (int r = 0; r < record_count; ++r) {
            // Each read fills the same vector, whose size equals that of every record written.
            if (read_record(unit, {as_writable_bytes_of(record)}) != iostat_ok) state.SkipWithError("read failed");
        }
        close_unit(unit);
        benchmark::DoNotOptimize(record.data());
    }
    state.SetBytesProcessed(state.iterations() * record_count * state.range(0));
    std::filesystem::remove(records_path());
}
BENCHMARK(BM_read_records)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_fread_raw_records(benchmark::State& state) {
    std::vector<double> record(static_cast<std::size_t>(state.range(0)) / sizeof(double), 1.5);
    write_records_file(record);
    for (auto _ : state) {
        std::FILE* f = std::fopen(records_path().c_str(), "rb");
        std::int32_t length = 0;
        for (int r = 0; r < record_count; ++r) {
            // Reads each record as a 4-byte length, the payload and a second 4-byte length,
            // without checking either length.
            bool ok = std::fread(&length, 4, 1, f) == 1;
            ok = ok && std::fread(record.data(), sizeof(double), record.size(), f) == record.size();
            ok = ok && std::fread(&length, 4, 1, f) == 1;
            if (!ok) state.SkipWithError("read failed");
        }
        std::fclose(f);
        benchmark::DoNotOptimize(record.data());
    }
    // Counts payload bytes only, the same count as the other record benchmarks.
    state.SetBytesProcessed(state.iterations() * record_count * state.range(0));
    std::filesystem::remove(records_path());
}
BENCHMARK(BM_fread_raw_records)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

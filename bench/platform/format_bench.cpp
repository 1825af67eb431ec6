// Formatted output next to std::to_chars at the same precision: "(3F16.8)"
// records of doubles and free-format records of doubles. Each anchor writes
// the same columns (right-aligned to the field width) so that the byte rates
// compare directly; items/s counts the values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/freefmt.h"

namespace {

using namespace tallix;

constexpr std::size_t value_count = 30'000;  // a multiple of 3

const std::vector<double>& values() {
    static const std::vector<double> v = [] {
        std::mt19937_64 gen(2024);
        std::normal_distribution<double> normal(0.0, 1000.0);
        std::vector<double> out(value_count);
        for (double& x : out) x = normal(gen);
        return out;
    }();
    return v;
}

// std::to_chars into a field of `width` columns, right-aligned.
void put_field(std::string& out, double x, std::size_t width, std::chars_format form, int precision) {
    char buf[64];
    const std::size_t len = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, x, form, precision).ptr - buf);
    if (len < width) out.append(width - len, ' ');
    out.append(buf, len);
}

void report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * value_count));
}

void BM_to_chars_fixed8_3_per_line(benchmark::State& state) {
    const auto& v = values();
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (std::size_t i = 0; i < v.size(); i += 3) {
            for (std::size_t k = 0; k < 3; ++k) put_field(text, v[i + k], 16, std::chars_format::fixed, 8);
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    report(state, text.size());
}
BENCHMARK(BM_to_chars_fixed8_3_per_line);

// One write per record, the parsed format reused.
void BM_format_3F16_8_per_record(benchmark::State& state) {
    const auto& v = values();
    const format f("(3F16.8)");
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (std::size_t i = 0; i < v.size(); i += 3) {
            f.write_text({v[i], v[i + 1], v[i + 2]}, text);
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    report(state, text.size());
}
BENCHMARK(BM_format_3F16_8_per_record);

// One write of the whole array: reversion starts every record.
void BM_format_3F16_8_one_write(benchmark::State& state) {
    const auto& v = values();
    const format f("(3F16.8)");
    std::string text;
    for (auto _ : state) {
        text.clear();
        f.write_text({v}, text);
        benchmark::DoNotOptimize(text.data());
    }
    report(state, text.size() + 1);
}
BENCHMARK(BM_format_3F16_8_one_write);

// The records as a vector of texts (format::write).
void BM_format_3F16_8_records(benchmark::State& state) {
    const auto& v = values();
    const format f("(3F16.8)");
    std::vector<std::string> records;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::size_t i = 0; i < v.size(); i += 3) {
            f.write({v[i], v[i + 1], v[i + 2]}, records);
            bytes += records[0].size() + 1;
        }
        benchmark::DoNotOptimize(records.data());
    }
    report(state, bytes);
}
BENCHMARK(BM_format_3F16_8_records);

// 17 significant digits in 25 columns after a blank, as free-format reals.
void BM_to_chars_17_digits_3_per_line(benchmark::State& state) {
    const auto& v = values();
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (std::size_t i = 0; i < v.size(); i += 3) {
            for (std::size_t k = 0; k < 3; ++k) {
                text += ' ';
                put_field(text, v[i + k], 25, std::chars_format::scientific, 16);
            }
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    report(state, text.size());
}
BENCHMARK(BM_to_chars_17_digits_3_per_line);

void BM_free_record_3_per_line(benchmark::State& state) {
    const auto& v = values();
    std::string text;
    free_record record;
    for (auto _ : state) {
        text.clear();
        for (std::size_t i = 0; i < v.size(); i += 3) {
            record.clear();
            record.add({v[i], v[i + 1], v[i + 2]});
            text += record.text();
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    report(state, text.size());
}
BENCHMARK(BM_free_record_3_per_line);

// free_line_of: a new text per record.
void BM_free_line_3_per_line(benchmark::State& state) {
    const auto& v = values();
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (std::size_t i = 0; i < v.size(); i += 3) {
            text += free_line_of(v[i], v[i + 1], v[i + 2]);
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    report(state, text.size());
}
BENCHMARK(BM_free_line_3_per_line);

}  // namespace

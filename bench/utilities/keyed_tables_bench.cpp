// Keyed tables next to std::unordered_map: insert 10 million keys, then find
// each of them once. Text keys are identifiers of 10 to 20 characters, integer
// keys distinct non-zero 32-bit values. The tables are sized as their callers
// size them (db_hash 1.7 x keys, Hashtable 1.3 x keys; the map is reserved),
// so no growth happens, or grown from 1024 slots ("sized:0"). The finds go
// in the order of insertion or, with "shuffled:1", in a fixed random order:
// std::unordered_map allocates its nodes in insertion order, so finds in that
// order walk its nodes sequentially, while open addressing reaches a random
// slot per key either way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/console.h"
#include "utilities/db_hash.h"
#include "utilities/hashtable.h"

namespace {

using namespace tallix::utilities;

constexpr std::int32_t key_count = 10'000'000;

const std::vector<std::string>& text_keys() {
    static const std::vector<std::string> keys = [] {
        static const char* const countries[] = {"DEU", "FRA", "NLD", "USA"};
        std::vector<std::string> out(key_count);
        for (std::int32_t i = 0; i < key_count; ++i) {
            const std::size_t length = 10 + static_cast<std::size_t>(i % 11);
            std::string digits = std::to_string(i);
            out[i] = countries[i % 4] + std::string(length - 3 - digits.size(), '0') + digits;
        }
        return out;
    }();
    return keys;
}

const std::vector<std::int32_t>& int_keys() {
    static const std::vector<std::int32_t> keys = [] {
        std::vector<std::int32_t> out(key_count);
        // An odd multiplier permutes the 32-bit words, so the keys are distinct and non-zero.
        for (std::int32_t i = 0; i < key_count; ++i)
            out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(i + 1) * 2654435761u);
        return out;
    }();
    return keys;
}

// The positions of the keys in the order they are looked up.
const std::vector<std::int32_t>& find_order(bool shuffled) {
    static const std::vector<std::int32_t> in_order = [] {
        std::vector<std::int32_t> order(key_count);
        std::iota(order.begin(), order.end(), 0);
        return order;
    }();
    static const std::vector<std::int32_t> random_order = [] {
        std::vector<std::int32_t> order = in_order;
        std::shuffle(order.begin(), order.end(), std::mt19937(2024));
        return order;
    }();
    return shuffled ? random_order : in_order;
}

void report(benchmark::State& state) {
    state.counters["keys/s"] = benchmark::Counter(2.0 * key_count, benchmark::Counter::kIsRate);
}

// Selects the search of the tables aligned while it lives; its lines are kept
// off the benchmark's output.
struct search_mode {
    explicit search_mode(bool jenkins) {
        const tallix::console_capture quiet;
        select_db_hash(jenkins ? "jen" : "old");
    }
    ~search_mode() {
        const tallix::console_capture quiet;
        select_db_hash("old");
    }
};

void BM_db_hash_text(benchmark::State& state) {
    const auto& keys = text_keys();
    const std::int32_t size = state.range(1) ? static_cast<std::int32_t>(1.7f * key_count) : 1024;
    const auto& order = find_order(state.range(2) != 0);
    for (auto _ : state) {
        const search_mode mode(state.range(0) != 0);
        const tallix::console_capture quiet;  // growth lines
        db_hash db;
        init_db(db);
        add_fields(db, "orig", "char", 20);
        add_fields(db, "num", "int");
        set_index(db, "orig");
        align_db(db, size);
        for (std::int32_t i = 0; i < key_count; ++i) {
            insert_el_char(db, "orig", keys[i]);
            insert_el_int(db, "num", i + 1);
        }
        std::int64_t sum = 0;
        for (const std::int32_t i : order) {
            std::int32_t num = 0;
            if (find_el_char(db, keys[i])) get_el_int(db, "num", num);
            sum += num;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

void BM_db_hash_int(benchmark::State& state) {
    const auto& keys = int_keys();
    const std::int32_t size = state.range(1) ? static_cast<std::int32_t>(1.7f * key_count) : 1024;
    const auto& order = find_order(state.range(2) != 0);
    for (auto _ : state) {
        const search_mode mode(state.range(0) != 0);
        const tallix::console_capture quiet;
        db_hash db;
        init_db(db);
        add_fields(db, "id", "int");
        add_fields(db, "num", "int");
        set_index(db, "id");
        align_db(db, size);
        for (std::int32_t i = 0; i < key_count; ++i) {
            insert_el_int(db, "id", keys[i]);
            insert_el_int(db, "num", i + 1);
        }
        std::int64_t sum = 0;
        for (const std::int32_t i : order) {
            std::int32_t num = 0;
            if (find_el_int(db, keys[i])) get_el_int(db, "num", num);
            sum += num;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

void BM_hashtable_text(benchmark::State& state) {
    const auto& keys = text_keys();
    const std::int32_t nentry = state.range(0) ? static_cast<std::int32_t>(1.3 * key_count) : 1024;
    const auto& order = find_order(state.range(1) != 0);
    for (auto _ : state) {
        const tallix::console_capture quiet;
        Hashtable ht;
        hashtable_init(ht, 5, nentry, 4, "mem");
        std::int32_t words[5];
        std::int32_t entry = 0;
        std::int64_t slot = 0;
        for (std::int32_t i = 0; i < key_count; ++i) {
            str_to_words4(20, keys[i], words);
            hashtable_insert(words, ht, entry, slot);
        }
        std::int64_t sum = 0;
        for (const std::int32_t i : order) {
            str_to_words4(20, keys[i], words);
            hashtable_find(words, ht, entry, slot);
            sum += entry;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

void BM_hashtable_int(benchmark::State& state) {
    const auto& keys = int_keys();
    const std::int32_t nentry = state.range(0) ? static_cast<std::int32_t>(1.3 * key_count) : 1024;
    const auto& order = find_order(state.range(1) != 0);
    for (auto _ : state) {
        const tallix::console_capture quiet;
        Hashtable ht;
        hashtable_init(ht, 1, nentry, 4, "mem");
        std::int32_t entry = 0;
        std::int64_t slot = 0;
        for (std::int32_t i = 0; i < key_count; ++i) hashtable_insert(&keys[i], ht, entry, slot);
        std::int64_t sum = 0;
        for (const std::int32_t i : order) {
            hashtable_find(&keys[i], ht, entry, slot);
            sum += entry;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

template <class Key>
void run_unordered_map(benchmark::State& state, const std::vector<Key>& keys) {
    const auto& order = find_order(state.range(1) != 0);
    for (auto _ : state) {
        std::unordered_map<Key, std::int32_t> map;
        if (state.range(0)) map.reserve(key_count);
        for (std::int32_t i = 0; i < key_count; ++i) map.emplace(keys[i], i + 1);
        std::int64_t sum = 0;
        for (const std::int32_t i : order) {
            const auto it = map.find(keys[i]);
            if (it != map.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

void BM_unordered_map_text(benchmark::State& state) { run_unordered_map(state, text_keys()); }
void BM_unordered_map_int(benchmark::State& state) { run_unordered_map(state, int_keys()); }

// db_hash arguments: search (0 prime, 1 Murmur3), sized (1 as the callers
// size it, 0 grown from 1024 slots), shuffled finds; the others: sized, shuffled.
void db_hash_arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"jenkins", "sized", "shuffled"});
    for (int jenkins : {0, 1})
        for (auto [sized, shuffled] : {std::pair{1, 0}, {1, 1}, {0, 0}}) b->Args({jenkins, sized, shuffled});
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}
void table_arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"sized", "shuffled"});
    for (auto [sized, shuffled] : {std::pair{1, 0}, {1, 1}, {0, 0}}) b->Args({sized, shuffled});
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_db_hash_text)->Apply(db_hash_arguments);
BENCHMARK(BM_db_hash_int)->Apply(db_hash_arguments);
BENCHMARK(BM_hashtable_text)->Apply(table_arguments);
BENCHMARK(BM_hashtable_int)->Apply(table_arguments);
BENCHMARK(BM_unordered_map_text)->Apply(table_arguments);
BENCHMARK(BM_unordered_map_int)->Apply(table_arguments);

}  // namespace

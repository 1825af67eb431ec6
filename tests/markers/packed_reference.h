// Test helpers for packed genotypes: random genotype matrices with missing
// values, packing them in any word width, plain one-genotype-at-a-time
// references, and binary files byte by byte.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "markers/packed_genotypes.h"

namespace tallix::markers::testing {

// Genotypes of one animal per column: markers x animals, 0, 1, 2 or 5.
struct genotype_table {
    std::int32_t markers = 0;
    std::int32_t animals = 0;
    std::vector<std::int8_t> values;  // column-major
    std::int8_t at(std::int32_t marker, std::int32_t animal) const {
        return values[static_cast<std::size_t>(marker) + static_cast<std::size_t>(animal) * markers];
    }
    std::span<const std::int8_t> column(std::int32_t animal) const {
        return std::span(values).subspan(static_cast<std::size_t>(animal) * markers, static_cast<std::size_t>(markers));
    }
};

inline genotype_table random_genotypes(std::int32_t markers, std::int32_t animals, double missing, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    genotype_table t{markers, animals, std::vector<std::int8_t>(static_cast<std::size_t>(markers) * animals)};
    for (auto& g : t.values) g = u(gen) < missing ? missing_genotype : static_cast<std::int8_t>(gen() % 3);
    return t;
}

template <packed_word W>
packed_genotype_matrix<W> pack_table(const genotype_table& t) {
    packed_genotype_matrix<W> m(words_for<W>(t.markers), t.animals);
    for (std::int32_t a = 0; a < t.animals; ++a) pack_genotypes<W>(t.markers, t.column(a), m.ref().column(a));
    return m;
}

// The bytes of a binary file, and a binary file of the given bytes.
inline std::vector<std::uint8_t> read_file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void write_file_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// While it lives, files written by the process cannot grow past `bytes`
// bytes: a write past it fails (as on a full disk) instead of raising SIGXFSZ.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit low = old_;
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// Whether a trio conflicts, from the genotype rule (5 = missing).
inline bool trio_conflicts(int s, int d, int p) {
    const bool sk = s != 5, dk = d != 5;
    if (p == 5) return false;
    if (p == 0) return (sk && s == 2) || (dk && d == 2);
    if (p == 2) return (sk && s == 0) || (dk && d == 0);
    return sk && dk && ((s == 0 && d == 0) || (s == 2 && d == 2));
}
inline bool duo_conflicts(int q, int p) { return q != 5 && p != 5 && ((q == 0 && p == 2) || (q == 2 && p == 0)); }

}  // namespace tallix::markers::testing

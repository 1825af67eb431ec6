// The memory report of the genomic state: one line per dense matrix and per
// sparse component of the A22-inverse with its size in GB and its number of
// elements, one line per APY block and per group of other arrays, and the
// total. GB = bytes / 1024^3; an array that is not allocated counts 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "sparse/sparsem.h"
#include "utilities/indexed_array.h"

namespace tallix::genomic {

// Writes the report to standard output.
void print_memory_report();

// One line for a dense matrix or a sparse component under an 18-character
// label: its size in GB and its number of elements, and the size added to
// total; "not allocated" (total unchanged) when it holds nothing.
void memory_line_densem(const sparsem::densem& A, double& total, std::string_view label);
void memory_line_ija(const sparsem::sparse_ija& A, double& total, std::string_view label);

// Bytes held by one array: 4 per 32-bit integer, 8 per real, a text array
// the sum of its texts' lengths.
template <class T, class Alloc>
std::int64_t array_bytes(const std::vector<T, Alloc>& v) {
    return static_cast<std::int64_t>(sizeof(T)) * static_cast<std::int64_t>(v.size());
}
std::int64_t array_bytes(const std::vector<std::string>& texts);
template <class T, std::size_t Rank>
std::int64_t array_bytes(const utilities::indexed_array<T, Rank>& v) {
    return static_cast<std::int64_t>(sizeof(T)) * v.size();
}
template <class T>
std::int64_t array_bytes(const dense::matrix<T>& m) {
    return static_cast<std::int64_t>(sizeof(T)) * m.rows() * m.cols();
}

inline constexpr double bytes_per_gb = 1024.0 * 1024.0 * 1024.0;

// Adds the size in GB of every array passed to the accumulator.
template <class... Arrays>
void add_array_size(double& accumulator, const Arrays&... arrays) {
    accumulator += static_cast<double>((std::int64_t{0} + ... + array_bytes(arrays))) / bytes_per_gb;
}

}  // namespace tallix::genomic

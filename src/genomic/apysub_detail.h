// What the APY module's own files share: the 2-bit code arithmetic of
// packed words, the memory totals, the timing lines.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "genomic/apysub.h"
#include "utilities/indexed_array.h"

namespace tallix::apysub::detail {

template <class W>
concept packed_word = std::same_as<W, std::uint32_t> || std::same_as<W, std::uint64_t>;

// Genotypes a word holds: 16 or 32.
template <packed_word W>
inline constexpr std::int32_t genotypes_per_word = static_cast<std::int32_t>(sizeof(W) * 4);

// Every even bit: the low bit of each pair.
template <packed_word W>
inline constexpr W low_bits = static_cast<W>(0x5555555555555555ULL);

// The 2-bit code of genotype m (0-based) of a word.
template <packed_word W>
constexpr unsigned code_at(W word, std::int32_t m) {
    return static_cast<unsigned>(word >> (2 * m)) & 3U;
}

// 2-bit code to genotype: 00 missing (5), 01 two copies, 10 none, 11 one.
inline constexpr std::array<std::int32_t, 4> genotype_of_code = {5, 2, 0, 1};

// The value of each 2-bit code for the decoders: 00 0.0, 01 2.0, 10 0.0,
// 11 1.0.
inline constexpr std::array<double, 4> code_values = {0.0, 2.0, 0.0, 1.0};

// Decodes the first n genotypes of a packed row: out[m] = (V(c) - centre[m])
// x F(c), times weight[m] when Weighted; returns the square sum of the
// values, added marker by marker in order (weighted: ((d d) w) w).
template <packed_word W, bool Weighted>
double decode_row(const W* row, std::int32_t n, const std::array<double, 4>& V, const std::array<double, 4>& F,
                  const double* centre, const double* weight, double* out);

// The decoding of the animals of a G builder: the animal at position k
// (column k-1 of Mp) is decoded with the factor table F(c) = factor[k-1],
// or 0 for a dropped code.
struct row_decoder {
    dense::matrix_ref<const std::uint32_t> Mp;
    std::int32_t nSNP = 0;
    std::array<double, 4> values = code_values;
    std::array<bool, 4> dropped = {true, false, false, false};
    std::span<const double> factor;  // by position
    std::span<const double> centre;  // nSNP: 2p
    std::span<const double> weight;  // nSNP, or empty for none
};
// Positions first+1..first+count into the columns of Z (leading dimension
// nSNP) with their square sums in ssq[0..count-1], the animals shared among
// a team of threads; each column is that of one call of the decoder.
void decode_animals(const row_decoder& d, std::int64_t first, std::int32_t count, double* Z, double* ssq);
// colsum[m] += Z(m, j) for j = 0..count-1 in this order, every marker
// (markers shared among a team of threads).
void add_column_sums(const double* Z, std::int32_t nSNP, std::int32_t count, double* colsum);
// The sum of the squares of v, in order.
double square_sum(std::span<const double> v);

// Stops with "ERROR: invalid APY block size:" and the value when it is
// below 1.
void require_block_size(std::int32_t blksize);

// Stops the APY stopwatch and prints text and its seconds (A,F8.1).
void print_step_time(std::string_view text);

// The Mendelian sampling terms m of the young animals that were zero or
// negative (their count and sum) and the sum of the positive ones.
struct mendelian_terms {
    std::int32_t count = 0;
    double sum_pos = 0.0;
    double sum_neg = 0.0;
};
// Prints text, the young animal's number and m (A,I10,ES12.4), then the
// note on the maths library, and stops.
[[noreturn]] void stop_on_term(std::string_view text, std::int32_t young, double m);
// 1/m of young animal `young`, 0 for m = 0, counting m in terms. A term
// m <= 0 stops (method other than 1) or is replaced by value (method 1; a
// value below 0 stops).
double inverse_term(double m, std::int32_t young, std::int32_t method, double value, mendelian_terms& terms);
// The four summary lines when some term was zero or negative.
void print_term_summary(const mendelian_terms& terms, std::int32_t nYoung, double value);

// Sums over the blocks of a record as allocated: the diagonal of Gpp,
// twice its strict lower triangle, twice the sum of Gpy, the sum of Gyy.
struct stored_block_sums {
    double diag_pp = 0.0;
    double offd_pp = 0.0;
    double offd_py = 0.0;
    double diag_yy = 0.0;
};
stored_block_sums block_sums(const apy& a);

// A column-major view of a record's matrix (empty when not allocated).
template <class T>
dense::matrix_ref<T> view(utilities::array2<T>& m) {
    return {m.data().data(), m.extent(0), m.extent(1)};
}
template <class T>
dense::matrix_ref<const T> view(const utilities::array2<T>& m) {
    return {m.data().data(), m.extent(0), m.extent(1)};
}

// The memory bookkeeping's totals in bytes (module state).
struct memory_totals {
    double current = 0.0;
    double highest = 0.0;
};
memory_totals& apy_memory_totals();
// A count of the counting clock the APY stopwatch reads.
std::int32_t apy_clock_count();

}  // namespace tallix::apysub::detail

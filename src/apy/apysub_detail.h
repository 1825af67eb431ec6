// What the APY module's own files share: the 2-bit code arithmetic of
// packed words, the memory totals, the timing lines.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "dense/matrix.h"
#include "apy/apysub.h"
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
// The decoder of the standard factor tables (0, f, f, f).
row_decoder decoder_of(dense::matrix_ref<const std::uint32_t> Mp, std::int32_t nSNP, std::span<const double> factors,
                       std::span<const double> centre, std::span<const double> weights);
// The animals at positions first+1..first+count decoded into the columns
// of Z (nSNP rows), shared among `team` threads, each column that of one
// decoder call whatever the team; colsum[m] gains their values at marker m,
// animal by animal in order.
// decode_core returns the sum of the squares of the values as stored;
// decode_young sets diag[k] = alpha s + beta diag[k] (alpha s when beta is
// 0) for the k-th animal, s the decoder's square sum, and returns the sum
// of alpha s.
double decode_core(const row_decoder& d, std::int64_t first, std::int32_t count, dense::matrix_ref<double> Z,
                   std::span<double> colsum, std::int32_t team);
double decode_young(const row_decoder& d, std::int64_t first, std::int32_t count, dense::matrix_ref<double> Z,
                    double alpha, double beta, std::span<double> diag, std::span<double> colsum, std::int32_t team);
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
// Young animals first+1..first+width (from 0 in Gyy): the column k of
// `columns` (Gpy(:, j), nCore values) with products(:, k) = inv(Gpp)
// Gpy(:, j) gives m = Gyy(j) - Gpy(:, j)' P(:, j); Gyy(j) becomes 1/m
// (inverse_term) and the column sqrt(1/m) P(:, j).
void scale_block_columns(std::int32_t nCore, std::int32_t first, std::int32_t width, double* columns,
                         const double* products, std::span<double> Gyy, std::int32_t method, double value,
                         mendelian_terms& terms);
// Column j (of count) times -sqrt(Gyy[j]): sqrt(1/m) P becomes -P/m.
void unscale_columns(std::int32_t nCore, std::int32_t count, double* columns, std::span<const double> Gyy);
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

// Transfers of the APY block files (units the caller connected for
// stream access): the values at the 1-based byte position; a failed
// transfer stops with one line naming the routine and the file.
void read_block_values(std::string_view routine, int unit, std::span<double> values, std::int64_t position);
void write_block_values(std::string_view routine, int unit, std::span<const double> values, std::int64_t position);

// The 1-based byte position of young column `first` (from 0) in the Gpy
// block file.
constexpr std::int64_t gpy_position(std::int32_t nCore, std::int64_t first) { return 1 + 8 * first * nCore; }

// Stops with the message of the first block whose extents are not (nCore,
// nCore), (nCore, nYoung) and nYoung.
void check_block_extents(std::int32_t nCore, std::int32_t nYoung, dense::matrix_ref<const double> Gpp,
                         dense::matrix_ref<const double> Gpy, std::span<const double> Gyy);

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

// Decoding of packed genotype rows into centred, scaled rows of doubles:
// the innermost kernels of the APY G builders. Each value is
// (V(code) - centre) x F(code), times the marker's weight in the weighted
// forms, and the square sum of the row is formed in the same pass, marker
// by marker in order.
#include <algorithm>
#include <cstddef>

#include "genomic/apysub.h"
#include "genomic/apysub_detail.h"

namespace tallix::apysub {

namespace detail {

// Reads one word per P genotypes. The last word may supply fewer: with n = 20 and a P of 16, the
// second word yields 4 codes. Each code indexes the four-entry V and F, so code_at must give 0..3.
template <packed_word W, bool Weighted>
double decode_row(const W* row, std::int32_t n, const std::array<double, 4>& V, const std::array<double, 4>& F,
                  const double* centre, const double* weight, double* out) {
    constexpr std::int32_t P = genotypes_per_word<W>;
    double s = 0.0;
    for (std::int32_t first = 0; first < n; first += P) {
        const W word = row[first / P];
        const std::int32_t count = n - first < P ? n - first : P;
        for (std::int32_t i = 0; i < count; ++i) {
            const unsigned c = code_at(word, i);
            const std::int32_t m = first + i;
            const double d = (V[c] - centre[m]) * F[c];
            if constexpr (Weighted) {
                out[m] = d * weight[m];
                // The weighted square term keeps a fixed order, d·d times the weight twice. The
                // sum stays s = s + … in marker order, so results repeat exactly.
                s = s + ((d * d) * weight[m]) * weight[m];
            } else {
                out[m] = d;
                s = s + d * d;
            }
        }
    }
    return s;
}

// Only the 32-bit forms are instantiated explicitly. The 64-bit wrappers below instantiate theirs
// in this file.
template double decode_row<std::uint32_t, false>(const std::uint32_t*, std::int32_t, const std::array<double, 4>&,
                                                 const std::array<double, 4>&, const double*, const double*, double*);
template double decode_row<std::uint32_t, true>(const std::uint32_t*, std::int32_t, const std::array<double, 4>&,
                                                const std::array<double, 4>&, const double*, const double*, double*);

// Decodes animals first..first+count-1 into consecutive nSNP-long columns of Z, with each square
// sum in ssq[j]. Iterations write disjoint columns and entries, so they run in parallel when count
// exceeds 1. The weighted kernel is used only when d.weight is non-empty.
void decode_animals(const row_decoder& d, std::int64_t first, std::int32_t count, double* Z, double* ssq) {
    const double* weight = d.weight.empty() ? nullptr : d.weight.data();
#pragma omp parallel for schedule(static) if (count > 1)
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int64_t k = first + j;
        const double f = d.factor[static_cast<std::size_t>(k)];
        std::array<double, 4> F;
        // Dropped codes get factor 0, so their values are 0 whatever V and the centre hold.
        for (int c = 0; c < 4; ++c) F[c] = d.dropped[c] ? 0.0 : f;
        const std::uint32_t* row = d.Mp.column(k).data();
        double* out = Z + j * static_cast<std::int64_t>(d.nSNP);
        ssq[j] = weight ? decode_row<std::uint32_t, true>(row, d.nSNP, d.values, F, d.centre.data(), weight, out)
                        : decode_row<std::uint32_t, false>(row, d.nSNP, d.values, F, d.centre.data(), nullptr, out);
    }
}

// Adds each column of Z into colsum in tasks of 512 markers. Each thread owns a disjoint range of
// colsum, and each entry takes its columns in order j, whatever the thread count. For example,
// nSNP 1300 gives 3 tasks: 0–511, 512–1023 and 1024–1299.
void add_column_sums(const double* Z, std::int32_t nSNP, std::int32_t count, double* colsum) {
    constexpr std::int32_t rows_a_task = 512;
    const std::int32_t tasks = (nSNP + rows_a_task - 1) / rows_a_task;
#pragma omp parallel for schedule(static) if (tasks > 1)
    for (std::int32_t t = 0; t < tasks; ++t) {
        const std::int32_t lo = t * rows_a_task, hi = std::min(nSNP, lo + rows_a_task);
        for (std::int32_t j = 0; j < count; ++j) {
            const double* z = Z + j * static_cast<std::int64_t>(nSNP);
            for (std::int32_t m = lo; m < hi; ++m) colsum[m] += z[m];
        }
    }
}

// Sequential sum of squares in element order.
double square_sum(std::span<const double> v) {
    double s = 0.0;
    for (const double x : v) s = s + x * x;
    return s;
}

}  // namespace detail

// n alone bounds the words read, and nwords is unused. The given factors go straight to the kernel
// with the shared code_values table.
void decode_center_row32(std::span<const std::uint32_t> row, [[maybe_unused]] std::int32_t nwords, std::int32_t n,
                         const std::array<double, 4>& factors, std::span<const double> centre, std::span<double> out,
                         double& square_sum) {
    square_sum = detail::decode_row<std::uint32_t, false>(row.data(), n, detail::code_values, factors, centre.data(),
                                                          nullptr, out.data());
}

void decode_center_row32_weighted(std::span<const std::uint32_t> row, [[maybe_unused]] std::int32_t nwords,
                                  std::int32_t n, const std::array<double, 4>& factors, std::span<const double> centre,
                                  std::span<const double> weight, std::span<double> out, double& square_sum) {
    square_sum = detail::decode_row<std::uint32_t, true>(row.data(), n, detail::code_values, factors, centre.data(),
                                                         weight.data(), out.data());
}

void decode_center_row64(std::span<const std::uint64_t> row, [[maybe_unused]] std::int32_t nwords, std::int32_t n,
                         const std::array<double, 4>& factors, std::span<const double> centre, std::span<double> out,
                         double& square_sum) {
    square_sum = detail::decode_row<std::uint64_t, false>(row.data(), n, detail::code_values, factors, centre.data(),
                                                          nullptr, out.data());
}

void decode_center_row64_weighted(std::span<const std::uint64_t> row, [[maybe_unused]] std::int32_t nwords,
                                  std::int32_t n, const std::array<double, 4>& factors, std::span<const double> centre,
                                  std::span<const double> weight, std::span<double> out, double& square_sum) {
    square_sum = detail::decode_row<std::uint64_t, true>(row.data(), n, detail::code_values, factors, centre.data(),
                                                         weight.data(), out.data());
}

}  // namespace tallix::apysub

// Decoding of packed genotype rows into centred, scaled rows of doubles:
// the innermost kernels of the APY G builders, and the decoding of the core
// animals and of the blocks of young animals of the blocked builders. Each
// value is (V(code) - centre) x F(code), times the marker's weight in the
// weighted forms, and the square sum of the row is formed in the same pass,
// marker by marker in order. Animals are decoded in parallel; each column,
// and each column sum (added animal by animal in order), is the same for
// every number of threads.
#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "apy/apysub.h"
#include "apy/apysub_detail.h"

namespace tallix::apysub {

namespace detail {

// Decodes the first n markers of one packed row. Marker m is the code c at position m mod P of
// word m / P, and out[m] = (V[c] - centre[m]) x F[c]. The return value is the sum of squares,
// added marker by marker in order, so it does not depend on threads.
template <packed_word W, bool Weighted>
double decode_row(const W* row, std::int32_t n, const std::array<double, 4>& V, const std::array<double, 4>& F,
                  const double* centre, const double* weight, double* out) {
    constexpr std::int32_t P = genotypes_per_word<W>;
    double s = 0.0;
    for (std::int32_t first = 0; first < n; first += P) {
        const W word = row[first / P];
        // The last word may be partly used: with 16 codes a word and n = 40, words 0 and 1 give 16
        // markers each and word 2 gives only 8.
        const std::int32_t count = n - first < P ? n - first : P;
        for (std::int32_t i = 0; i < count; ++i) {
            const unsigned c = code_at(word, i);
            const std::int32_t m = first + i;
            const double d = (V[c] - centre[m]) * F[c];
            if constexpr (Weighted) {
                out[m] = d * weight[m];
                // The square is formed as ((d x d) x w) x w, which may differ in the last bits
                // from the square of the stored value d x w. decode_core recomputes it for that
                // reason.
                s = s + ((d * d) * weight[m]) * weight[m];
            } else {
                out[m] = d;
                s = s + d * d;
            }
        }
    }
    return s;
}

// Explicit instantiations of the 32-bit forms, so code that sees only the declaration can call
// them.
template double decode_row<std::uint32_t, false>(const std::uint32_t*, std::int32_t, const std::array<double, 4>&,
                                                 const std::array<double, 4>&, const double*, const double*, double*);
template double decode_row<std::uint32_t, true>(const std::uint32_t*, std::int32_t, const std::array<double, 4>&,
                                                const std::array<double, 4>&, const double*, const double*, double*);

namespace {

// Positions first+1..first+count into the columns of Z with the decoders'
// square sums in ssq; each column that of one decoder call.
void decode_animals(const row_decoder& d, std::int64_t first, std::int32_t count, dense::matrix_ref<double> Z,
                    double* ssq, std::int32_t team) {
    // An empty weight span selects the unweighted kernel, and no weight pointer is passed.
    const double* weight = d.weight.empty() ? nullptr : d.weight.data();
#pragma omp parallel for num_threads(std::max(team, 1)) schedule(static) if (count > 1 && team > 1)
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int64_t k = first + j;
        // The factor and the packed row are indexed by the absolute animal k, while the output
        // column is the local j.
        const double f = d.factor[static_cast<std::size_t>(k)];
        std::array<double, 4> F;
        // Dropped codes get the factor 0, so their decoded value is 0 for any finite centre.
        for (int c = 0; c < 4; ++c) F[c] = d.dropped[c] ? 0.0 : f;
        const std::uint32_t* row = d.Mp.column(k).data();
        double* out = Z.column(j).data();
        ssq[j] = weight ? decode_row<std::uint32_t, true>(row, d.nSNP, d.values, F, d.centre.data(), weight, out)
                        : decode_row<std::uint32_t, false>(row, d.nSNP, d.values, F, d.centre.data(), nullptr, out);
    }
}

// colsum[m] += Z(m, j) for the columns j in order, the markers shared out.
void add_column_sums(dense::matrix_ref<const double> Z, std::span<double> colsum, std::int32_t team) {
    // Each task owns 512 whole rows, so no two threads add to the same colsum entry. For example,
    // 1300 rows give 3 tasks (0-511, 512-1023, 1024-1299). Within a row, the columns are added in
    // order j = 0, 1, ..., so the sums do not depend on the team.
    constexpr std::int64_t rows_a_task = 512;
    const std::int64_t rows = Z.rows(), tasks = (rows + rows_a_task - 1) / rows_a_task;
#pragma omp parallel for num_threads(std::max(team, 1)) schedule(static) if (tasks > 1 && team > 1)
    for (std::int64_t t = 0; t < tasks; ++t) {
        const std::int64_t lo = t * rows_a_task, hi = std::min(rows, lo + rows_a_task);
        for (std::int64_t j = 0; j < Z.cols(); ++j) {
            const double* z = Z.column(j).data();
            for (std::int64_t m = lo; m < hi; ++m) colsum[m] += z[m];
        }
    }
}

}  // namespace

// Only copies the given views into a row_decoder. The spans refer to the caller's arrays, which
// must outlive the decoder.
row_decoder decoder_of(dense::matrix_ref<const std::uint32_t> Mp, std::int32_t nSNP, std::span<const double> factors,
                       std::span<const double> centre, std::span<const double> weights) {
    row_decoder d;
    d.Mp = Mp;
    d.nSNP = nSNP;
    d.factor = factors;
    d.centre = centre;
    d.weight = weights;
    return d;
}

// Decodes animals first..first+count-1 into the first count columns of Z, which needs at least
// nSNP rows. It adds their values into colsum and returns the total of their square sums.
double decode_core(const row_decoder& d, std::int64_t first, std::int32_t count, dense::matrix_ref<double> Z,
                   std::span<double> colsum, std::int32_t team) {
    const dense::matrix_ref<double> columns = Z.block(0, 0, d.nSNP, count);
    std::vector<double> ssq(static_cast<std::size_t>(count));
    decode_animals(d, first, count, columns, ssq.data(), team);
    if (!d.weight.empty()) {  // the squares of the values as stored
#pragma omp parallel for num_threads(std::max(team, 1)) schedule(static) if (team > 1)
        // Replaces decode_row's weighted square sums with the sums of the stored values, each
        // formed in marker order.
        for (std::int32_t j = 0; j < count; ++j) ssq[j] = square_sum(columns.column(j));
    }
    // Runs only after every column is complete, because it reads all of them.
    add_column_sums(columns, colsum, team);
    double s = 0.0;
    // Serial and in animal order, so the total is the same for any team.
    for (const double x : ssq) s += x;
    return s;
}

// Decodes a block of young animals like decode_core, then sets diag[k] = alpha x ssq[k] + beta x
// diag[k]. It returns only the alpha parts: with alpha 2, beta 1, ssq 3 and a diag of 5, diag
// becomes 11 and 6 is added.
double decode_young(const row_decoder& d, std::int64_t first, std::int32_t count, dense::matrix_ref<double> Z,
                    double alpha, double beta, std::span<double> diag, std::span<double> colsum, std::int32_t team) {
    const dense::matrix_ref<double> columns = Z.block(0, 0, d.nSNP, count);
    std::vector<double> ssq(static_cast<std::size_t>(count));
    decode_animals(d, first, count, columns, ssq.data(), team);
    add_column_sums(columns, colsum, team);
    double added = 0.0;
    for (std::int32_t k = 0; k < count; ++k) {
        diag[k] = beta == 0.0 ? alpha * ssq[k] : alpha * ssq[k] + beta * diag[k];  // beta 0: whatever it held
        // The beta x diag part is left out of the returned total.
        added += alpha * ssq[k];
    }
    return added;
}

// Squares added one at a time in order, which gives the same rounding as decode_row's unweighted
// sum.
double square_sum(std::span<const double> v) {
    double s = 0.0;
    for (const double x : v) s = s + x * x;
    return s;
}

}  // namespace detail

// Unweighted 32-bit row. V is detail::code_values, factors serves directly as F, and nwords is not
// read.
void decode_center_row32(std::span<const std::uint32_t> row, [[maybe_unused]] std::int32_t nwords, std::int32_t n,
                         const std::array<double, 4>& factors, std::span<const double> centre, std::span<double> out,
                         double& square_sum) {
    square_sum = detail::decode_row<std::uint32_t, false>(row.data(), n, detail::code_values, factors, centre.data(),
                                                          nullptr, out.data());
}

// Weighted 32-bit row, with the same V and F as the unweighted form.
void decode_center_row32_weighted(std::span<const std::uint32_t> row, [[maybe_unused]] std::int32_t nwords,
                                  std::int32_t n, const std::array<double, 4>& factors, std::span<const double> centre,
                                  std::span<const double> weight, std::span<double> out, double& square_sum) {
    square_sum = detail::decode_row<std::uint32_t, true>(row.data(), n, detail::code_values, factors, centre.data(),
                                                         weight.data(), out.data());
}

// As the 32-bit form, for 64-bit words.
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

// Decodes animals 0..n-1 into Z as core columns. A negative n counts as 0. The first nSNP entries
// of colsum are cleared first, but square_sum is added to, not overwritten.
void DO_DECODE_ZP(std::int32_t threads, std::int32_t n, std::int32_t nSNP, [[maybe_unused]] std::int32_t nWords,
                  dense::matrix_ref<const std::uint32_t> Mp, std::span<const double> factors,
                  std::span<const double> centre, dense::matrix_ref<double> Z, std::span<double> colsum,
                  double& square_sum, std::span<const double> weights) {
    std::fill_n(colsum.begin(), nSNP, 0.0);
    const detail::row_decoder d = detail::decoder_of(Mp, nSNP, factors, centre, weights);
    square_sum += detail::decode_core(d, 0, std::max(n, 0), Z, colsum, threads);
}

// first is 1-based within the young block, and offset is the number of animals before that block
// in Mp. With first 1 and offset 100, Mp column 100 goes to Z column 0 and diag[0]. colsum and
// diag_sum accumulate, and n < 1 leaves every output untouched.
void DO_DECODE_ZY(std::int32_t first, std::int32_t n, std::int32_t offset, std::int32_t nSNP,
                  [[maybe_unused]] std::int32_t nWords, dense::matrix_ref<const std::uint32_t> Mp, double alpha,
                  std::span<const double> factors, std::span<const double> centre, dense::matrix_ref<double> Z,
                  double beta, std::span<double> diag, std::span<double> colsum, double& diag_sum,
                  std::span<const double> weights) {
    if (n < 1) return;
    const detail::row_decoder d = detail::decoder_of(Mp, nSNP, factors, centre, weights);
    diag_sum += detail::decode_young(d, std::int64_t{offset} + first - 1, n, Z, alpha, beta,
                                     diag.subspan(static_cast<std::size_t>(first - 1), n), colsum,
                                     omp_get_max_threads());
}

}  // namespace tallix::apysub

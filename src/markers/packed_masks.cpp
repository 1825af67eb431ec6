// Marker masks, masking of a packed matrix, called-genotype counts and
// weighted sums over the called markers of packed rows.
#include <algorithm>
#include <cmath>

#include "markers/bitwise_markers_core.h"
#include "markers/packed_detail.h"

namespace tallix::markers {

namespace {

// Each column's words are ANDed with the mask words of the same index, in place. Status is 0 on
// success, -1 for an orientation other than 'T' or 't', and -3 when the mask has fewer words than
// a column has word rows. On a refusal the matrix is left untouched.
template <packed_word W>
void mask_packed_columns(dense::matrix_ref<W> genotypes, char orientation, std::span<const W> mask,
                         std::int32_t& status) {
    // Status is cleared first, so a call that reaches the loop always reports 0.
    status = 0;
    if (orientation != 'T' && orientation != 't') {
        status = -1;
        return;
    }
    // The mask needs one word for every word row. For example, 3 word rows need at least 3 mask
    // words; any mask words beyond that are ignored.
    if (static_cast<std::int64_t>(mask.size()) < genotypes.rows()) {
        status = -3;
        return;
    }
    for (std::int64_t c = 0; c < genotypes.cols(); ++c) {
        const std::span<W> col = detail::packed_column(genotypes, c);
        for (std::size_t k = 0; k < col.size(); ++k) col[k] &= mask[k];
    }
}

// Builds one count per column by summing, over the column's words, the number of bits that
// present_low leaves set. The orientation is judged by packed_orientation_status. Status is -3
// when counts holds fewer entries than there are columns.
template <packed_word W>
TALLIX_MARKERS_KERNEL void count_called_pairs(packed_matrix_view<W> genotypes, char orientation,
                                              std::span<std::int32_t> counts, std::int32_t& status) {
    status = detail::packed_orientation_status(orientation);
    if (status != 0) return;
    if (static_cast<std::int64_t>(counts.size()) < genotypes.cols()) {
        status = -3;
        return;
    }
    for (std::int64_t c = 0; c < genotypes.cols(); ++c) {
        // The per-column count is 32-bit and restarts at zero for every column.
        std::int32_t called = 0;
        for (const W x : detail::packed_column(genotypes, c)) called += count_bits(present_low(x));
        counts[static_cast<std::size_t>(c)] = called;
    }
}

// Sum of values(k) x called(k) over the row in marker order: every pair of
// the full words, then markers per(nw-1)+1 .. n against the last word, those
// past its last pair counting as not called (their values still multiply 0).
template <packed_word W>
double weighted_sum_of(std::span<const W> row, std::span<const double> values) {
    constexpr std::int32_t per = genotypes_per_word<W>;
    const auto nw = static_cast<std::int64_t>(row.size());
    const auto n = static_cast<std::int64_t>(values.size());
    double sum = 0.0;
    // Adds values[w*per + j] for each of the first pairs genotypes of word w whose bit 2j is set
    // in present_low of that word. Pairs can exceed per only in the last word; the extra positions
    // multiply by 0.
    const auto add_word = [&](std::int64_t w, std::int64_t pairs) {
        const W called = present_low(row[static_cast<std::size_t>(w)]);
        for (std::int64_t j = 0; j < pairs; ++j) {
            // The shift 2*j reaches the low bit of genotype j. A j at or beyond per has no bit in
            // the word, so its factor is 0.
            const unsigned c = j < per ? static_cast<unsigned>(called >> (2 * j)) & 1U : 0U;
            sum += values[static_cast<std::size_t>(w * per + j)] * static_cast<double>(c);
        }
    };
    // Every word but the last contributes exactly per values. Callers pass at least per*(nw-1)
    // values, which weighted_sum_status enforces.
    for (std::int64_t w = 0; w + 1 < nw; ++w) add_word(w, per);
    // The last word covers the remaining n - per*(nw-1) values. For example, with nw = 3 and n =
    // 2*per + 5, words 0 and 1 add per values each and word 2 adds 5. An empty row returns 0.
    if (nw > 0 && n > per * (nw - 1)) add_word(nw - 1, n - per * (nw - 1));
    return sum;
}

// Letter and size checks of the weighted sums: values must reach into the
// last word of a row of nw words.
std::int32_t weighted_sum_status(char orientation, std::int64_t nw, std::int64_t values, std::int32_t per) {
    const std::int32_t letter = detail::packed_orientation_status(orientation);
    if (letter != 0) return letter;
    // The value count must be greater than per*(nw-1). With nw = 3 that means more than 2*per
    // values. With nw = 0 the bound is negative, so any count passes.
    return values > per * (nw - 1) ? 0 : -3;
}

template <packed_word W>
void weighted_row(std::span<const W> row, char orientation, std::span<const double> values, double& sum,
                  std::int32_t& status) {
    // genotypes_per_word<W> is the same per that weighted_sum_of uses, so the check and the
    // indexing agree.
    status = weighted_sum_status(orientation, static_cast<std::int64_t>(row.size()),
                                 static_cast<std::int64_t>(values.size()), genotypes_per_word<W>);
    if (status != 0) return;
    // On a refused call sum keeps whatever the caller had in it.
    sum = weighted_sum_of(row, values);
}

template <packed_word W>
void weighted_columns(packed_matrix_view<W> genotypes, char orientation, std::span<const double> values,
                      std::span<double> sums, std::int32_t& status) {
    // Sums are zeroed before any check, so every entry is 0 after a refusal.
    std::fill(sums.begin(), sums.end(), 0.0);
    // The matrix's word rows play the part of nw: every column is checked against the same value
    // count.
    status = weighted_sum_status(orientation, genotypes.rows(), static_cast<std::int64_t>(values.size()),
                                 genotypes_per_word<W>);
    // The output length is checked only after the letters and values pass. A bad letter therefore
    // reports its own status rather than -3.
    if (status == 0 && static_cast<std::int64_t>(sums.size()) < genotypes.cols()) status = -3;
    if (status != 0) return;
    for (std::int64_t c = 0; c < genotypes.cols(); ++c)
        sums[static_cast<std::size_t>(c)] = weighted_sum_of(detail::packed_column(genotypes, c), values);
}

}  // namespace

// Both widths pass false as the flag to the shared pack_flag_mask.
void pack_false_mask_32(std::int32_t n, std::span<const std::int32_t> drop, std::span<std::uint32_t> mask) {
    detail::pack_flag_mask(n, drop, false, mask);
}
void pack_false_mask_64(std::int32_t n, std::span<const std::int32_t> drop, std::span<std::uint64_t> mask) {
    detail::pack_flag_mask(n, drop, false, mask);
}

// The 32- and 64-bit entry points only pick the word type of the shared templates.
void mask_genotypes_32(dense::matrix_ref<std::uint32_t> genotypes, char orientation,
                       std::span<const std::uint32_t> mask, std::int32_t& status) {
    mask_packed_columns(genotypes, orientation, mask, status);
}
void mask_genotypes_64(dense::matrix_ref<std::uint64_t> genotypes, char orientation,
                       std::span<const std::uint64_t> mask, std::int32_t& status) {
    mask_packed_columns(genotypes, orientation, mask, status);
}

void count_called_genotypes_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                               std::span<std::int32_t> counts, std::int32_t& status) {
    count_called_pairs(genotypes, orientation, counts, status);
}
void count_called_genotypes_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                               std::span<std::int32_t> counts, std::int32_t& status) {
    count_called_pairs(genotypes, orientation, counts, status);
}

void weighted_call_sum_row_32(std::span<const std::uint32_t> row, char orientation, std::span<const double> values,
                              double& sum, std::int32_t& status) {
    weighted_row(row, orientation, values, sum, status);
}
void weighted_call_sum_row_64(std::span<const std::uint64_t> row, char orientation, std::span<const double> values,
                              double& sum, std::int32_t& status) {
    weighted_row(row, orientation, values, sum, status);
}
void weighted_call_sums_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                           std::span<const double> values, std::span<double> sums, std::int32_t& status) {
    weighted_columns(genotypes, orientation, values, sums, status);
}
void weighted_call_sums_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                           std::span<const double> values, std::span<double> sums, std::int32_t& status) {
    weighted_columns(genotypes, orientation, values, sums, status);
}

// Each entry is first raised to floor and then replaced by 1/sqrt of itself. For example, with
// floor 0.01, 0.0001 becomes 0.01 and then 10. A NaN entry fails the comparison and stays NaN.
void inverse_sqrt_with_floor(std::span<double> x, double floor) {
    for (double& v : x) {
        if (floor > v) v = floor;
        // An entry that is 0 after the floor gives infinity, and a negative one gives NaN.
        v = std::sqrt(1.0 / v);
    }
}

}  // namespace tallix::markers

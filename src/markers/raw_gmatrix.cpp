// Raw G products over packed genotypes by a table of pair codes, and the
// centred and scaled unpacking of a packed matrix.
//
// Pair code of a group of four markers for animals i and j: three bits per
// marker, (onehot_i OR onehot_j) AND called_i AND called_j, with the one-hot
// digit 1, 2, 4 for genotypes 0, 1, 2 and the called digit 7 for a present
// genotype, 0 for a missing one. The digit then names the two genotypes (1:
// 0 and 0, 2: 1 and 1, 3: 0 and 1, 4: 2 and 2, 5: 0 and 2, 6: 1 and 2, 0:
// one missing), and the group's table holds, for every code, the sum of the
// products ((a - 2p) w) (b - 2p) of its markers in marker order.
//
// Every G(j,i) receives its groups' values in marker order starting from
// 0.0 and is then scaled by s(j) s(i): the blocked products below keep that
// order for every element, so every routine gives the same bits.
#include <omp.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "markers/packed_detail.h"

namespace tallix::markers {

namespace {

// One-hot digits of the four pairs of a byte (bits 3d .. 3d+2 for pair d),
// and the called digits.
constexpr std::array<std::uint32_t, 256> pair_digit_table(bool called) {
    std::array<std::uint32_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned d = 0; d < 4; ++d) {
            const unsigned v = (b >> (2 * d)) & 3U;
            const unsigned digit = called ? (v != 0 ? 7U : 0U) : (v == 2 ? 1U : v == 3 ? 2U : v == 1 ? 4U : 0U);
            t[b] |= digit << (3 * d);
        }
    return t;
}
constexpr std::array<std::uint32_t, 256> byte_onehot = pair_digit_table(false);
constexpr std::array<std::uint32_t, 256> byte_called = pair_digit_table(true);
static_assert(byte_onehot[0x01] == 4 && byte_called[0x01] == 7);
static_assert(byte_onehot[0x78] == 2184 && byte_called[0x78] == 4088);
static_assert(byte_onehot[0xFF] == 1170 && byte_called[0xFF] == 4095);

// A byte's digits in one word: one-hot in bits 0..11, called in 16..27. The
// pair code of two bytes is then (a | b) & (b >> 16) & (a >> 16), the high
// bits of a | b falling away under the mask.
constexpr std::array<std::uint32_t, 256> byte_digits = [] {
    std::array<std::uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = byte_onehot[b] | byte_called[b] << 16;
    return t;
}();
[[gnu::always_inline]] inline std::uint32_t pair_code(std::uint32_t a, std::uint32_t b) {
    return (a | b) & (b >> 16) & (a >> 16);
}

// The products of one marker for the eight digits.
std::array<double, 8> marker_products(double p, double w) {
    const double t = 2.0 * p;
    const auto prod = [&](double a, double b) { return ((a - t) * w) * (b - t); };
    return {0.0, prod(0, 0), prod(1, 1), prod(0, 1), prod(2, 2), prod(0, 2), prod(1, 2), 0.0};
}

// Bytes of a packed column: group g is byte g (the words are little-endian).
template <packed_word W>
const std::uint8_t* packed_column_bytes(packed_matrix_view<W> m, std::int64_t j) {
    return reinterpret_cast<const std::uint8_t*>(m.data() + j * m.ld());
}

// Adds the panel's groups into the sums of one row j for its first
// `columns` columns (rounded up to eight): sums[c] += table_g(code of column
// c and row j), group by group in order. digits_i holds the columns' digits
// of each group (group g at digits_i + g * stride), digits_j the row's.
struct raw_g_panel_row {
    const double* tables;  // the panel's first group
    std::int64_t table_ld;
    const std::uint32_t* digits_i;
    std::int64_t stride;
    const std::uint32_t* digits_j;
    std::int64_t groups;
};
constexpr std::int64_t raw_g_lanes = 8;  // columns whose sums advance together

void add_panel_row(const raw_g_panel_row& r, std::int64_t columns, double* sums) {
    for (std::int64_t c0 = 0; c0 < columns; c0 += raw_g_lanes) {
        double acc[raw_g_lanes];
        for (std::int64_t l = 0; l < raw_g_lanes; ++l) acc[l] = sums[c0 + l];
        for (std::int64_t g = 0; g < r.groups; ++g) {
            const double* t = r.tables + g * r.table_ld;
            const std::uint32_t* di = r.digits_i + g * r.stride + c0;
            const std::uint32_t dj = r.digits_j[g];
            for (std::int64_t l = 0; l < raw_g_lanes; ++l) acc[l] += t[pair_code(di[l], dj)];
        }
        for (std::int64_t l = 0; l < raw_g_lanes; ++l) sums[c0 + l] = acc[l];
    }
}

#if defined(__x86_64__)
// The same with the eight sums in one vector and the table entries gathered:
// the same additions in the same order, so the same bits.
__attribute__((target("avx512f"))) void add_panel_row_avx512(const raw_g_panel_row& r, std::int64_t columns,
                                                             double* sums) {
    const double* tables = r.tables;
    const std::int64_t table_ld = r.table_ld, stride = r.stride, groups = r.groups;
    for (std::int64_t c0 = 0; c0 < columns; c0 += raw_g_lanes) {
        __m512d acc = _mm512_loadu_pd(sums + c0);
        const std::uint32_t* di_c0 = r.digits_i + c0;
        for (std::int64_t g = 0; g < groups; ++g) {
            const __m256i di = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(di_c0 + g * stride));
            const __m256i dj = _mm256_set1_epi32(static_cast<int>(r.digits_j[g]));
            const __m256i code = _mm256_and_si256(_mm256_and_si256(_mm256_or_si256(di, dj), _mm256_srli_epi32(dj, 16)),
                                                  _mm256_srli_epi32(di, 16));
            acc =
                _mm512_add_pd(acc, _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, code, tables + g * table_ld, 8));
        }
        _mm512_storeu_pd(sums + c0, acc);
    }
}
#endif

bool gather_lanes_available() {
#if defined(__x86_64__)
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512;
#else
    return false;
#endif
}

// Blocks of the products: at most 32 columns, tiles of 1,536 rows (1,536 x
// 32 sums of 8 bytes), panels of 16 groups (16 tables of 28 KB).
constexpr std::int64_t raw_g_block = 32;
constexpr std::int64_t raw_g_tile_rows = 1536;
constexpr std::int64_t raw_g_panel = 16;

// Work space of one block: the tile's sums, [j - j_first][i - i_first], and
// the block's digits of a panel, made before any parallel region.
struct raw_g_work {
    std::vector<double> sums = std::vector<double>(static_cast<std::size_t>(raw_g_tile_rows * raw_g_block));
    std::vector<std::uint32_t> digits_i =
        std::vector<std::uint32_t>(static_cast<std::size_t>(raw_g_panel * raw_g_block));
};

// Sets G(j,i) for the columns i in [i_first, i_last) (at most raw_g_block)
// and rows j in [i, n), i and j 0-based: the groups' values added in order
// from 0.0, then scaled by s(j) s(i). The columns are done together over a
// tile of rows, a panel of groups at a time, so that the panel's tables and
// the tile's sums stay in cache together while the rows pass.
template <packed_word W, class Store>
void raw_g_columns(std::int64_t i_first, std::int64_t i_last, packed_matrix_view<W> genotypes,
                   std::span<const double> s, dense::matrix_ref<const double> table, raw_g_work& work, Store store) {
    constexpr std::int64_t panel = raw_g_panel, tile_rows = raw_g_tile_rows;
    const auto n = static_cast<std::int64_t>(s.size());
    const std::int64_t groups = table.cols(), width = i_last - i_first;
    if (width <= 0 || i_first >= n) return;
    assert(width <= raw_g_block);
    const std::int64_t padded = (width + raw_g_lanes - 1) / raw_g_lanes * raw_g_lanes;
    std::vector<double>& sums = work.sums;
    std::vector<std::uint32_t>& digits_i = work.digits_i;
    std::fill(digits_i.begin(), digits_i.end(), 0);
    std::array<std::uint32_t, panel> digits_j{};
    const bool gather = gather_lanes_available();
    for (std::int64_t j_first = i_first; j_first < n; j_first += tile_rows) {
        const std::int64_t j_last = std::min(n, j_first + tile_rows);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::int64_t g0 = 0; g0 < groups; g0 += panel) {
            const std::int64_t in_panel = std::min(panel, groups - g0);
            for (std::int64_t c = 0; c < width; ++c) {
                const std::uint8_t* bytes = packed_column_bytes(genotypes, i_first + c);
                for (std::int64_t g = 0; g < in_panel; ++g) digits_i[g * padded + c] = byte_digits[bytes[g0 + g]];
            }
            for (std::int64_t j = j_first; j < j_last; ++j) {
                const std::uint8_t* bytes = packed_column_bytes(genotypes, j);
                for (std::int64_t g = 0; g < in_panel; ++g) digits_j[g] = byte_digits[bytes[g0 + g]];
                double* row = sums.data() + (j - j_first) * padded;
                // Columns i <= j (the sums of columns past j or past the
                // block are never read).
                const std::int64_t upto = std::min(width, j - i_first + 1);
                const raw_g_panel_row r{
                    table.data() + g0 * table.ld(), table.ld(), digits_i.data(), padded, digits_j.data(), in_panel};
#if defined(__x86_64__)
                if (gather) {
                    add_panel_row_avx512(r, upto, row);
                    continue;
                }
#endif
                add_panel_row(r, upto, row);
            }
        }
        for (std::int64_t c = 0; c < width; ++c) {
            const std::int64_t i = i_first + c;
            for (std::int64_t j = std::max(i, j_first); j < j_last; ++j)
                store(j, i, (s[j] * s[i]) * sums[(j - j_first) * padded + c]);
        }
    }
}

// The pair-code table of a matrix of nw words a column: one column per
// group, the groups past the markers all zero.
template <packed_word W>
pair_code_table build_pair_code_table(std::int64_t nw, std::span<const double> p, std::span<const double> w) {
    const std::int64_t groups = nw * static_cast<std::int64_t>(sizeof(W));
    const auto n_m = static_cast<std::int64_t>(p.size());
    pair_code_table table(pair_code_rows, groups, 0.0);
    for (std::int64_t g = 0; g < groups && 4 * g < n_m; ++g) {
        const auto first = static_cast<std::int32_t>(4 * g + 1);
        fill_pair_code_table(first, static_cast<std::int32_t>(std::min<std::int64_t>(first + 3, n_m)), p, w,
                             table.ref().column(g));
    }
    return table;
}

template <packed_word W>
void compute_raw_g(packed_matrix_view<W> genotypes, char orientation, std::span<const double> p,
                   std::span<const double> w, std::span<const double> s, dense::matrix_ref<double> G,
                   std::int32_t& status, bool parallel) {
    status = 0;
    if (orientation != 'T' && orientation != 't') {
        status = -1;
        return;
    }
    const auto n = static_cast<std::int64_t>(s.size());
    if (w.size() < p.size() || genotypes.cols() < n || G.rows() < n || G.cols() < n) {
        status = -2;
        return;
    }
    if (n == 0) return;
    const pair_code_table table = build_pair_code_table<W>(genotypes.rows(), p, w);
    const auto store = [&G](std::int64_t j, std::int64_t i, double v) { G(j, i) = v; };
    // Blocks of columns; the first ones carry the most rows, so the blocks
    // are handed out as threads come free.
    const std::int64_t blocks = (n + raw_g_block - 1) / raw_g_block;
    std::vector<raw_g_work> work(
        static_cast<std::size_t>(parallel ? detail::team_for(0.5 * static_cast<double>(n) * n * genotypes.rows()) : 1));
#pragma omp parallel for schedule(dynamic, 1) if (parallel) num_threads(static_cast <int>(work.size()))
    for (std::int64_t b = 0; b < blocks; ++b)
        raw_g_columns<W>(b * raw_g_block, std::min(n, (b + 1) * raw_g_block), genotypes, s, table,
                         work[static_cast<std::size_t>(omp_get_thread_num())], store);
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = i + 1; j < n; ++j) G(i, j) = G(j, i);
}

template <packed_word W>
void raw_g_kernel(std::int32_t i, packed_matrix_view<W> genotypes, std::span<const double> s,
                  dense::matrix_ref<const double> table, std::span<double> column) {
    if (i < 1 || i > static_cast<std::int64_t>(s.size())) return;
    raw_g_work work;
    raw_g_columns<W>(i - 1, i, genotypes, s, table, work,
                     [&column](std::int64_t j, std::int64_t, double v) { column[static_cast<std::size_t>(j)] = v; });
}

// Column i with a table of 4096 entries built for each group in turn.
template <packed_word W>
void raw_g_column(std::int32_t i, packed_matrix_view<W> genotypes, std::span<const double> p, std::span<const double> w,
                  std::span<const double> s, std::span<double> column) {
    const auto n = static_cast<std::int64_t>(s.size());
    const auto n_m = static_cast<std::int64_t>(p.size());
    const std::int64_t ii = i - 1;
    if (ii < 0 || ii >= n) return;
    std::fill(column.begin() + ii, column.begin() + n, 0.0);
    std::vector<double> local(4096);
    const std::int64_t groups = genotypes.rows() * static_cast<std::int64_t>(sizeof(W));
    for (std::int64_t g = 0; g < groups && 4 * g < n_m; ++g) {
        const auto first = static_cast<std::int32_t>(4 * g + 1);
        fill_pair_code_table(first, static_cast<std::int32_t>(std::min<std::int64_t>(first + 3, n_m)), p, w, local);
        const std::uint8_t b_i = packed_column_bytes(genotypes, ii)[g];
        for (std::int64_t j = ii; j < n; ++j) {
            const std::uint8_t b_j = packed_column_bytes(genotypes, j)[g];
            std::int64_t called_i = 0, code_i = 0, called_j = 0, code_j = 0;
            byte_pair_codes_64(b_i, 1, called_i, code_i);
            byte_pair_codes_64(b_j, 1, called_j, code_j);
            column[static_cast<std::size_t>(j)] +=
                local[static_cast<std::size_t>((code_i | code_j) & called_i & called_j)];
        }
    }
    for (std::int64_t j = ii; j < n; ++j) column[static_cast<std::size_t>(j)] *= s[j] * s[ii];
}

template <class T>
void byte_pair_digits(std::uint64_t word, std::int32_t k, std::int32_t bytes, T& called, T& code) {
    called = code = 0;
    if (k < 1 || k > bytes) return;
    unsigned c = 0, h = 0;
    const unsigned byte = static_cast<unsigned>(word >> (8 * (k - 1))) & 0xFFU;
    for (unsigned d = 0; d < 4; ++d) {
        const unsigned v = (byte >> (2 * d)) & 3U;
        c |= (v != 0 ? 7U : 0U) << (3 * d);
        h |= ((v ^ (v << 1) ^ 7U) & 7U) << (3 * d);
    }
    called = static_cast<T>(c);
    code = static_cast<T>(h & c);
}

template <packed_word W>
void centre_scale_columns(packed_matrix_view<W> genotypes, char orientation, std::span<const double> p,
                          std::span<const double> s, dense::matrix_ref<double> X, std::int32_t& status) {
    status = 0;
    if (orientation != 'T' && orientation != 't') {
        status = -1;
        return;
    }
    const auto n_m = static_cast<std::int32_t>(p.size());
    const auto n = static_cast<std::int64_t>(s.size());
    if (genotypes.rows() < words_for<W>(n_m) || genotypes.cols() < n || X.rows() < n_m || X.cols() < n) {
        status = -2;
        return;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        const std::span<const W> row = detail::packed_column(genotypes, i);
        for (std::int32_t m = 0; m < n_m; ++m) {
            const std::int8_t x = genotype_decode_table[genotype_code_at(row, m + 1)];
            X(m, i) = x == missing_genotype ? 0.0 : static_cast<double>(static_cast<float>(x - 2.0 * p[m])) * s[i];
        }
    }
}

}  // namespace

std::int32_t max_pair_code(std::int32_t n) {
    std::uint32_t code = 0;
    for (std::int32_t k = 0; k < n; ++k)
        if (3 * k < 32) code |= 6U << (3 * k);
    return static_cast<std::int32_t>(code);
}

void fill_pair_code_table(std::int32_t first, std::int32_t last, std::span<const double> p, std::span<const double> w,
                          std::span<double> table) {
    std::fill(table.begin(), table.end(), 0.0);
    if (last < first) return;
    const std::int32_t top = max_pair_code(last - first + 1);
    if (top < 0) return;
    for (std::int32_t m = first; m <= last; ++m) {
        const std::array<double, 8> prod = marker_products(p[m - 1], w[m - 1]);
        const int shift = 3 * (m - first);
        for (std::int32_t c = 0; c <= top; ++c) table[static_cast<std::size_t>(c)] += prod[(c >> shift) & 7];
    }
}

void byte_pair_codes_32(std::uint32_t word, std::int32_t k, std::int32_t& called, std::int32_t& code) {
    byte_pair_digits(word, k, 4, called, code);
}
void byte_pair_codes_64(std::uint64_t word, std::int32_t k, std::int64_t& called, std::int64_t& code) {
    byte_pair_digits(word, k, 8, called, code);
}

void COMPUTE_RAW_GMATRIX_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, std::span<const double> p,
                            std::span<const double> w, std::span<const double> s, dense::matrix_ref<double> G,
                            std::int32_t& status) {
    compute_raw_g(genotypes, orientation, p, w, s, G, status, true);
}
void COMPUTE_RAW_GMATRIX_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, std::span<const double> p,
                            std::span<const double> w, std::span<const double> s, dense::matrix_ref<double> G,
                            std::int32_t& status) {
    compute_raw_g(genotypes, orientation, p, w, s, G, status, false);
}

void raw_gmatrix_kernel_32(std::int32_t i, packed_matrix_view<std::uint32_t> genotypes, std::span<const double>,
                           std::span<const double>, std::span<const double> s, dense::matrix_ref<const double> table,
                           std::span<double> column) {
    raw_g_kernel(i, genotypes, s, table, column);
}
void raw_gmatrix_kernel_64(std::int32_t i, packed_matrix_view<std::uint64_t> genotypes, std::span<const double>,
                           std::span<const double>, std::span<const double> s, dense::matrix_ref<const double> table,
                           std::span<double> column) {
    raw_g_kernel(i, genotypes, s, table, column);
}
void raw_gmatrix_column_32(std::int32_t i, packed_matrix_view<std::uint32_t> genotypes, std::span<const double> p,
                           std::span<const double> w, std::span<const double> s, std::span<double> column) {
    raw_g_column(i, genotypes, p, w, s, column);
}
void raw_gmatrix_column_64(std::int32_t i, packed_matrix_view<std::uint64_t> genotypes, std::span<const double> p,
                           std::span<const double> w, std::span<const double> s, std::span<double> column) {
    raw_g_column(i, genotypes, p, w, s, column);
}

void centre_scale_genotypes_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, std::span<const double> p,
                               std::span<const double> s, dense::matrix_ref<double> X, std::int32_t& status) {
    centre_scale_columns(genotypes, orientation, p, s, X, status);
}
void centre_scale_genotypes_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, std::span<const double> p,
                               std::span<const double> s, dense::matrix_ref<double> X, std::int32_t& status) {
    centre_scale_columns(genotypes, orientation, p, s, X, status);
}

}  // namespace tallix::markers

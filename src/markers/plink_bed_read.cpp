// PLINK .bed readers: the header check, row readers, the converters from
// SNP-major rows to packed words, and the whole-file readers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "markers/packed_detail.h"
#include "markers/plink_files.h"
#include "markers/plink_transpose.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// Genotypes 0, 1, 2, 5 of the four PLINK pairs of a byte, lowest pair first.
constexpr std::array<std::array<std::int8_t, 4>, 256> bed_byte_genotypes = [] {
    constexpr std::array<std::int8_t, 4> decode = {0, 5, 1, 2};
    std::array<std::array<std::int8_t, 4>, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int p = 0; p < 4; ++p) t[b][p] = decode[(b >> (2 * p)) & 3];
    return t;
}();

// Opens a file for byte reading on a unit of its own; 0 when it cannot.
int open_bed_stream(std::string_view file) {
    return open_new_unit({.file = std::string(trim_right(file)),
                          .form = file_form::unformatted,
                          .access = file_access::stream,
                          .status = file_status::old,
                          .action = file_action::read});
}

bool read_bed_bytes(std::int32_t unit, std::span<std::uint8_t> bytes) {
    return stream_read(unit, std::as_writable_bytes(bytes)) == iostat_ok;
}

// Reads one row of n genotypes into `row` (its (n-1)/4+1 bytes); status -2
// for n <= 0, -1 when the read fails.
std::int32_t read_bed_row(std::int32_t unit, std::int32_t n, std::vector<std::uint8_t>& row) {
    if (n <= 0) return -2;
    row.resize(static_cast<std::size_t>(bed_bytes_per_row8(0, n, true)));
    return read_bed_bytes(unit, row) ? 0 : -1;
}

void decode_bed_row(std::span<const std::uint8_t> row, std::int32_t n, std::span<std::int8_t> genotypes) {
    for (std::int32_t k = 0; k < n; ++k)
        genotypes[static_cast<std::size_t>(k)] = bed_byte_genotypes[row[static_cast<std::size_t>(k / 4)]][k % 4];
}

// The matrix holds every word row of the markers and the column of every
// sample (map(s) with a map).
template <packed_word W>
bool converter_target_fits(std::int32_t samples, std::int32_t markers, dense::matrix_ref<W> m,
                           std::span<const std::int32_t> map) {
    if (m.rows() < words_for<W>(markers)) return false;
    if (map.empty()) return m.cols() >= samples;
    if (static_cast<std::int64_t>(map.size()) < samples) return false;
    return std::all_of(map.begin(), map.begin() + samples, [&](std::int32_t c) { return c >= 1 && c <= m.cols(); });
}

// SNP-major rows to packed words. Block g holds the rows of markers
// K(g-1)+1 .. min(Kg, markers). Blocks are read a batch at a time, in one
// transfer of at most a few megabytes, and transposed 256 samples at a
// time: eight groups of 32 samples side by side, so that the transposition
// runs on vectors; a sample's words of the whole batch (one cache line) are
// then copied to its column together.
constexpr std::int64_t bed_batch_bytes = std::int64_t{4} << 20;

// Transposes block b of the batch for the 256 samples of super-group sg into
// tile[s * tile_ld + b], s = 0..255.
template <packed_word W>
TALLIX_MARKERS_KERNEL void transpose_bed_block(const std::uint8_t* rows, std::int64_t bytes, int n_rows,
                                               std::int64_t sg, W* tile, std::int64_t tile_ld, std::int64_t b) {
    constexpr int K = genotypes_per_word<W>;
    constexpr int groups = 8;  // groups of 32 samples (8 bytes of a row)
    std::array<std::array<std::uint64_t, groups>, K> r;
    const std::int64_t at = 64 * sg;
    const std::int64_t take = std::min<std::int64_t>(64, bytes - at);
    for (int i = 0; i < K; ++i) {
        if (i < n_rows && take == 64) {
            std::memcpy(r[i].data(), rows + i * bytes + at, 64);
        } else {
            r[i] = {};
            if (i < n_rows) std::memcpy(r[i].data(), rows + i * bytes + at, static_cast<std::size_t>(take));
        }
        if (i < n_rows)
            for (int gg = 0; gg < groups; ++gg) r[i][gg] = bed_to_packed_code(r[i][gg]);
    }
    detail::transpose_pair_lanes<K, groups>(r);
    constexpr int lanes = 64 / (2 * K);
    for (int gg = 0; gg < groups; ++gg)
        for (int lane = 0; lane < lanes; ++lane)
            for (int j = 0; j < K; ++j)
                tile[(32 * gg + lane * K + j) * tile_ld + b] = static_cast<W>(r[j][gg] >> (2 * K * lane));
}

template <packed_word W>
void convert_bed_rows(std::int32_t unit, std::int32_t samples, std::int32_t markers, dense::matrix_ref<W> m,
                      std::int32_t& status, std::span<const std::int32_t> map) {
    constexpr int K = genotypes_per_word<W>;
    constexpr std::int64_t line_words = 64 / static_cast<std::int64_t>(sizeof(W));
    status = -2;
    if (samples <= 0 || markers <= 0) return;
    status = -4;
    if (!converter_target_fits(samples, markers, m, map)) return;
    const std::int64_t bytes = bed_bytes_per_row8(0, samples, true);
    const std::int64_t blocks = (static_cast<std::int64_t>(markers) + K - 1) / K;
    const std::int64_t batch = std::clamp<std::int64_t>(bed_batch_bytes / (K * bytes), 1, line_words);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(batch * K * bytes));
    std::vector<W> tile(static_cast<std::size_t>(256 * batch));
    std::vector<W*> columns(static_cast<std::size_t>(samples));
    for (std::int64_t s = 0; s < samples; ++s)
        columns[s] = m.data() + (map.empty() ? s : map[static_cast<std::size_t>(s)] - 1) * m.ld();
    const std::int64_t supers = (bytes + 63) / 64;
    status = -3;
    for (std::int64_t g0 = 0; g0 < blocks; g0 += batch) {
        const std::int64_t n_blocks = std::min(batch, blocks - g0);
        const std::int64_t n_rows = std::min<std::int64_t>(markers, (g0 + n_blocks) * K) - g0 * K;
        if (!read_bed_bytes(unit, std::span(rows).first(static_cast<std::size_t>(n_rows * bytes)))) return;
        for (std::int64_t sg = 0; sg < supers; ++sg) {
            for (std::int64_t b = 0; b < n_blocks; ++b)
                transpose_bed_block<W>(rows.data() + b * K * bytes, bytes,
                                       static_cast<int>(std::min<std::int64_t>(K, n_rows - b * K)), sg, tile.data(),
                                       batch, b);
            const std::int64_t first = 256 * sg, last = std::min<std::int64_t>(samples, first + 256);
            for (std::int64_t s = first; s < last; ++s) {
                const W* from = tile.data() + (s - first) * batch;
                if (n_blocks == line_words)
                    std::memcpy(columns[s] + g0, from, 64);
                else
                    std::copy_n(from, n_blocks, columns[s] + g0);
            }
        }
    }
    status = 0;
}

// Letters of the whole-file readers: orientation 'T' or 'N', code packed or
// decoded; false for anything else.
bool bed_reader_letters(char orientation, char code, bool& columns, bool& packed) {
    columns = orientation == 'T' || orientation == 't';
    if (!columns && orientation != 'N' && orientation != 'n') return false;
    packed = code == 'N' || code == 'n' || code == 'P' || code == 'p';
    return packed || code == 'X' || code == 'x';
}

// Header check and open for a whole-file reader: the unit with the header
// consumed and the file's size, or 0 with the status set.
std::int32_t open_checked_bed(std::string_view file, bool& snp_major, std::int64_t& size, std::int32_t& status) {
    check_bed_header(file, snp_major, size, status);
    if (status != 0) return 0;
    status = -1;
    const int unit = open_bed_stream(file);
    if (unit == 0) return 0;
    skip_bed_header(unit);
    return unit;
}

// The packed path of a whole-file reader on an open SNP-major file of `size`
// bytes: 6 when the matrix (or the map) does not fit, 8 when the file is
// shorter than the rows of the markers need (nothing is read) or the
// converter fails, else 0.
template <packed_word W>
std::int32_t read_bed_packed_rows(std::int32_t unit, std::int64_t size, std::int32_t markers, std::int32_t samples,
                                  dense::matrix_ref<W> matrix, std::span<const std::int32_t> map) {
    if (!converter_target_fits(samples, markers, matrix, map)) return 6;
    if (size < bed_file_size8(markers, samples, true)) return 8;
    std::int32_t converted = 0;
    convert_bed_rows(unit, samples, markers, matrix, converted, map);
    return converted == 0 ? 0 : 8;
}

template <packed_word W>
void read_bed_packed(std::string_view file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                     dense::matrix_ref<W> matrix, std::int32_t& status, std::span<const std::int32_t> map) {
    status = 0;
    bool columns = false, packed = false, snp_major = true;
    if (!bed_reader_letters(orientation, code, columns, packed)) {
        status = -1;
        return;
    }
    std::int64_t size = 0;
    const int unit = open_checked_bed(file, snp_major, size, status);
    if (unit == 0) return;
    status = !snp_major || !columns || !packed ? -2 : read_bed_packed_rows(unit, size, markers, samples, matrix, map);
    close_unit(unit);
}

}  // namespace

void check_bed_header(std::string_view file, bool& snp_major, std::int64_t& size, std::int32_t& status) {
    snp_major = true;
    size = 0;
    status = 2;
    const file_info info = inquire_file(file);
    if (!info.exists) return;
    size = info.size;
    if (size < 4) return;
    status = 3;
    const int unit = open_bed_stream(file);
    if (unit == 0) return;
    std::array<std::uint8_t, 3> head{};
    status = 4;
    if (read_bed_bytes(unit, head) && head[0] == bed_magic[0] && head[1] == bed_magic[1]) {
        status = head[2] <= 1 ? 0 : 5;
        snp_major = head[2] != 0;
    }
    close_unit(unit);
}

void read_bed_snp_row(std::int32_t unit, std::int32_t n, std::span<std::int8_t> genotypes, std::int32_t& status) {
    std::vector<std::uint8_t> row;
    status = read_bed_row(unit, n, row);
    if (status == 0) decode_bed_row(row, n, genotypes);
}

void read_bed_row_pack8(std::int32_t unit, std::int32_t n, std::span<std::uint8_t> row, std::int32_t& status) {
    std::vector<std::uint8_t> bytes;
    status = read_bed_row(unit, n, bytes);
    if (status != 0) return;
    for (std::size_t e = 0; e < bytes.size(); ++e) row[e] = bed_to_packed_code(bytes[e]);
}

void bed_rows_to_pack8(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                       dense::matrix_ref<std::uint8_t> matrix, std::int32_t& status) {
    convert_bed_rows(unit, samples, markers, matrix, status, {});
}
void bed_rows_to_pack8_mapped(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                              dense::matrix_ref<std::uint8_t> matrix, std::int32_t& status,
                              std::span<const std::int32_t> map) {
    convert_bed_rows(unit, samples, markers, matrix, status, map);
}
void bed_rows_to_pack32(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                        dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status) {
    convert_bed_rows(unit, samples, markers, matrix, status, {});
}
void bed_rows_to_pack32_mapped(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                               dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status,
                               std::span<const std::int32_t> map) {
    convert_bed_rows(unit, samples, markers, matrix, status, map);
}
void bed_rows_to_pack64(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                        dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status) {
    convert_bed_rows(unit, samples, markers, matrix, status, {});
}
void bed_rows_to_pack64_mapped(std::int32_t unit, std::int32_t samples, std::int32_t markers,
                               dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status,
                               std::span<const std::int32_t> map) {
    convert_bed_rows(unit, samples, markers, matrix, status, map);
}

void read_bed_pack32(std::string_view file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                     dense::matrix_ref<std::uint32_t> matrix, std::int32_t& status, std::span<const std::int32_t> map) {
    read_bed_packed(file, markers, samples, orientation, code, matrix, status, map);
}
void read_bed_pack64(std::string_view file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                     dense::matrix_ref<std::uint64_t> matrix, std::int32_t& status, std::span<const std::int32_t> map) {
    read_bed_packed(file, markers, samples, orientation, code, matrix, status, map);
}

void read_bed_int8(std::string_view file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                   dense::matrix_ref<std::int8_t> matrix, std::int32_t& status) {
    status = 0;
    bool columns = false, packed = false, snp_major = true;
    if (!bed_reader_letters(orientation, code, columns, packed)) {
        status = -1;
        return;
    }
    std::int64_t size = 0;
    const int unit = open_checked_bed(file, snp_major, size, status);
    if (unit == 0) return;
    if (!snp_major || (packed && !columns)) {
        status = -2;
    } else if (packed) {
        // Words of four markers held in the int8 matrix: the same bytes read
        // as unsigned.
        const dense::matrix_ref<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(matrix.data()), matrix.rows(),
                                                    matrix.cols(), matrix.ld());
        status = read_bed_packed_rows(unit, size, markers, samples, bytes, {});
    } else if ((columns && (matrix.rows() < markers || matrix.cols() < samples)) ||
               (!columns && (matrix.rows() < samples || matrix.cols() < markers))) {
        status = 6;
    } else {
        status = 0;
        std::vector<std::uint8_t> row;
        for (std::int32_t i = 0; i < markers; ++i) {
            if (read_bed_row(unit, samples, row) != 0) {
                status = 7;
                break;
            }
            if (!columns) {
                decode_bed_row(row, samples, matrix.column(i));
                continue;
            }
            for (std::int32_t s = 0; s < samples; ++s)
                matrix(i, s) = bed_byte_genotypes[row[static_cast<std::size_t>(s / 4)]][s % 4];
        }
    }
    close_unit(unit);
}

void transpose_bed_group8(dense::matrix_ref<const std::uint8_t> rows, std::int32_t n_rows, std::int32_t samples,
                          std::span<std::int8_t> out) {
    // The samples the rows' bytes hold, and at most the four rows a byte holds.
    const std::int64_t held = std::min<std::int64_t>(samples, 4 * rows.rows());
    const std::int64_t used = std::min<std::int64_t>({n_rows, 4, rows.cols()});
    for (std::int64_t s = 0; s < held; ++s) {
        unsigned value = 0;
        for (std::int64_t j = 0; j < used; ++j)
            value |= ((rows(s / 4, j) >> (2 * (s % 4))) & 3U) << (2 * j);
        out[static_cast<std::size_t>(s)] = static_cast<std::int8_t>(value);
    }
}

void transpose_bed_rows8(std::int32_t unit, std::int32_t markers, std::int32_t samples, bool snp_major,
                         dense::matrix_ref<std::int8_t> matrix, std::int32_t& status) {
    status = 0;
    const std::int64_t bytes = bed_bytes_per_row8(markers, samples, snp_major);
    std::array<std::uint8_t, 3> head{};
    if (stream_read(unit, std::as_writable_bytes(std::span(head)), 1) != iostat_ok) {
        status = -1;
        return;
    }
    if (!snp_major) return;
    dense::matrix<std::uint8_t> block(bytes, 4);
    std::vector<std::int8_t> out(static_cast<std::size_t>(std::max(samples, 0)));
    for (std::int64_t g = 0; g < (markers - 1) / 4 + 1; ++g) {
        if (!read_bed_bytes(unit, block.values())) {
            status = -1;
            return;
        }
        transpose_bed_group8(block, 4, samples, out);
        for (std::int64_t s = 0; s < samples; ++s) matrix(s, g) = out[static_cast<std::size_t>(s)];
    }
}

}  // namespace tallix::markers

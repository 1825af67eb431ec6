// The .bed writer, the placeholder .fam, .bim and .map files, and the
// free-unit search of the PLINK routines.
//
// A failed write is caught when it happens or, for what the unit still
// buffers, by the status of its close.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "markers/marker_files_detail.h"
#include "markers/plink_files.h"
#include "markers/plink_transpose.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// Writes `lines` text lines made by line_of(k), k = 1 .. lines, to a file
// written anew; stops when it cannot be opened or written.
void write_placeholder_lines(std::string_view routine, std::int32_t lines, std::string_view file,
                             const std::function<std::string(std::int32_t)>& line_of) {
    // The name loses its trailing blanks once, so the open and both stop messages show the same
    // name.
    const std::string name(trim_right(file));
    const int unit = open_new_unit({.file = name, .status = file_status::replace, .action = file_action::write});
    if (unit == 0) stop("ERROR: " + std::string(routine) + ": cannot open file " + name);
    bool written = true;
    // The loop ends at the first failed write, so no later line is attempted and `written` stays
    // false.
    for (std::int32_t k = 1; k <= lines && written; ++k) written = write_line(unit, line_of(k)) == iostat_ok;
    // The close runs even after a failed write, and its status is checked too, because lines the
    // unit still buffers can fail only there.
    const bool closed = close_unit(unit) == iostat_ok;
    if (!written || !closed) stop("ERROR: " + std::string(routine) + ": cannot write file " + name);
}

}  // namespace

// Works in groups of 32 samples: the two 16-sample lanes of each 64-bit word are filled from the
// samples' words, transposed, and each r[i] is then written as the 8 bytes of row i for those
// samples.
void pack32_words_to_bed_rows(std::int32_t samples, std::span<const std::uint32_t> words, std::int32_t n,
                              dense::matrix_ref<std::uint8_t> rows) {
    if (n <= 0) return;
    const std::int64_t bytes = bed_bytes_per_row8(0, samples, true);
    // With samples <= 0 one group still runs; keep is then 0, so each row gets one zero byte.
    for (std::int64_t grp = 0; 32 * grp < std::max<std::int64_t>(samples, 1); ++grp) {
        // r[j] holds the word of sample first+j in its low 32 bits and that of sample first+16+j
        // in its high 32 bits.
        std::array<std::array<std::uint64_t, 1>, 16> r{};
        const std::int64_t first = 32 * grp;
        for (int lane = 0; lane < 2; ++lane)
            for (int j = 0; j < 16; ++j) {
                const std::int64_t s = first + 16 * lane + j;
                if (s < samples)
                    r[j][0] |= static_cast<std::uint64_t>(words[static_cast<std::size_t>(s)]) << (32 * lane);
            }
        detail::transpose_pair_lanes<16, 1>(r);
        // PLINK code on the pairs of real samples, 00 after the last one.
        const std::int64_t valid = std::clamp<std::int64_t>(samples - first, 0, 32);
        // Absent samples have pair 00, which packed_to_bed_code turns into 01, so the mask forces
        // them back to 00; e.g. valid = 5 gives keep = 0x3FF, ten bits. valid >= 32 is split off
        // to avoid a 64-bit shift.
        const std::uint64_t keep = valid >= 32 ? ~0ULL : (1ULL << (2 * valid)) - 1;
        // The last group may hold fewer than 8 bytes: 37 samples give 10 bytes per row, so group 1
        // copies 2.
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(8, bytes - 8 * grp));
        // Rows n+1 .. 16 of the buffer are left untouched.
        for (std::int32_t i = 0; i < std::min(n, 16); ++i) {
            const std::uint64_t row = packed_to_bed_code(r[i][0]) & keep;
            std::memcpy(&rows(8 * grp, i), &row, take);
        }
    }
}

void write_bed_pack32(std::int32_t markers, std::int32_t samples, dense::matrix_ref<const std::uint32_t> matrix,
                      bool snp_major, std::string_view file, std::int32_t& status) {
    const std::string name(trim_right(file));
    // The status is set before each check, so an early return reports the stage that failed.
    status = 1;
    if (inquire_file(name).exists) return;
    status = 4;
    if (!snp_major) return;
    status = 5;
    // Each word row holds 16 markers: 33 markers need 3 word rows.
    if (matrix.rows() < words_for<std::uint32_t>(markers) || matrix.cols() < samples) return;

    status = 2;
    const std::int64_t bytes = bed_bytes_per_row8(markers, samples, true);
    const auto word_memory = detail::try_allocate<std::uint32_t>(static_cast<std::size_t>(std::max(samples, 0)));
    // One column of `bytes` bytes per marker of a word row, 16 columns.
    const auto row_memory = detail::try_allocate<std::uint8_t>(static_cast<std::size_t>(16 * bytes));
    if (!word_memory || !row_memory) return;
    const std::span<std::uint32_t> words(word_memory.get(), static_cast<std::size_t>(std::max(samples, 0)));
    const dense::matrix_ref<std::uint8_t> rows(row_memory.get(), bytes, 16);

    status = 3;
    const int unit = open_new_unit({.file = name,
                                    .form = file_form::unformatted,
                                    .access = file_access::stream,
                                    .status = file_status::fresh,
                                    .action = file_action::write});
    if (unit == 0) {
        // The name may have appeared since the check above; that case is reported as 1, not 3.
        if (inquire_file(name).exists) status = 1;
        return;
    }
    // Mode byte 1: SNP-major.
    const std::array<std::uint8_t, 3> head = {bed_magic[0], bed_magic[1], 1};
    bool written = stream_write(unit, std::as_bytes(std::span(head))) == iostat_ok;
    for (std::int64_t g = 0; written && 16 * g < markers; ++g) {
        // The last word row may be partial: 33 markers give g = 2 and n = 1.
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(markers - 16 * g, 16));
        for (std::int64_t s = 0; s < samples; ++s) words[static_cast<std::size_t>(s)] = matrix(g, s);
        pack32_words_to_bed_rows(samples, words, n, rows);
        // Only the first n columns are written; they are the first n * bytes bytes of the buffer.
        written = stream_write(unit, std::as_bytes(std::span(row_memory.get(), static_cast<std::size_t>(n * bytes)))) ==
                  iostat_ok;
    }
    const bool closed = close_unit(unit, written) == iostat_ok;
    // A failed write leaves status 3.
    if (!written) return;
    if (!closed) {
        // A failed close means buffered rows may be lost, so the file is removed and status stays
        // 3.
        remove_file(name);
        return;
    }
    status = 0;
}

void write_placeholder_fam(std::int32_t lines, std::string_view file) {
    write_placeholder_lines("write_placeholder_fam", lines, file,
                            [](std::int32_t k) { return "1 " + i0(k) + " 0 0 0 0 "; });
}
void write_placeholder_bim(std::int32_t lines, std::string_view file) {
    write_placeholder_lines("write_placeholder_bim", lines, file,
                            [](std::int32_t k) { return "0 snp" + i0(k) + " 0 " + i0(k) + " C A"; });
}
void write_placeholder_map(std::int32_t lines, std::string_view file) {
    write_placeholder_lines("write_placeholder_map", lines, file,
                            [](std::int32_t k) { return "0 snp" + i0(k) + " 0 " + i0(k); });
}

std::int32_t plink_free_unit(std::optional<std::int32_t> start, std::optional<std::int32_t> second_start) {
    // second_start wins over start; with neither, the search begins at unit 7.
    const std::int32_t from = second_start.value_or(start.value_or(7));
    return first_free_unit(from, 1000).value_or(-1);
}

}  // namespace tallix::markers

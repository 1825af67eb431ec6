// Line counting, header skipping on formatted and byte-stream units, and the
// packing of genotype characters 16 to a word.
#include <array>
#include <cstring>

#include "markers/compressed_files.h"
#include "qc/detail.h"
#include "qc/input_files.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_genomic {

using namespace tallix::qc;

namespace {

// Prints the heading, then the file name, and starts the timer that report_count reads back, so
// each count must call this before report_count.
void announce_count(std::string_view heading, std::string_view file, std::int32_t screen_level,
                    std::int32_t log_unit) {
    qc_message(heading, screen_level, log_unit, 1);
    qc_message("   file = " + detail::name_of(file), screen_level, log_unit);
    qc_timer("start");
}

void report_count(std::int32_t lines, std::int32_t screen_level, std::int32_t log_unit) {
    qc_message("   number of lines = " + i0(lines), screen_level, log_unit);
    report_elapsed(screen_level, log_unit, "   elapsed time = ");
}

}  // namespace

// Lines is zeroed before the open. A file that cannot be opened therefore leaves 0 lines, the
// open's iostat in status and no report. unit_closer closes the unit on every later path.
void qc_count_lines(std::string_view file, std::int32_t& lines, std::int32_t screen_level, std::int32_t& status,
                    std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    announce_count("* Counting lines of a file", file, screen_level, log);
    lines = 0;
    const std::int32_t unit = open_old_file(file, status);
    if (unit < 0) return;
    const unit_closer guard(unit);
    // Counts each line read with iostat_ok and stops at the end or at the first failed read,
    // keeping the lines counted so far.
    for (std::string line; read_line(unit, line) == iostat_ok;) ++lines;
    report_count(lines, screen_level, log);
}

void qc_count_gzip_lines(std::string_view file, std::int32_t& lines, std::int32_t screen_level,
                         std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    announce_count("* Counting lines of a (gzipped) text file", file, screen_level, log);
    lines = markers::count_stream_lines(detail::name_of(file));
    // A count of zero or less, an empty file included, gives status -1.
    status = lines <= 0 ? -1 : 0;
    report_count(lines, screen_level, log);
}

// Status is 1 when the unit is not open for formatted reading, 2 when a read fails before n lines
// are passed, and 0 after n lines. With n <= 0 nothing is read and status is 0.
void qc_skip_lines_formatted(int unit, std::int32_t n, std::int32_t& status) {
    status = 1;
    const unit_info info = inquire_unit(unit);
    if (!info.opened || info.form != file_form::formatted) return;
    status = 2;
    std::string line;
    for (std::int32_t k = 0; k < n; ++k) {
        if (read_line(unit, line) != iostat_ok) return;
    }
    status = 0;
}

// Uses the same status rules as the formatted skip, but reads byte by byte and counts LF bytes.
// The unit therefore stops just past the n-th LF, and a CR is an ordinary byte.
void qc_skip_records_unformatted(int unit, std::int32_t n, std::int32_t& status) {
    status = 1;
    const unit_info info = inquire_unit(unit);
    if (!info.opened || info.form != file_form::unformatted || info.access != file_access::stream) return;
    status = 2;
    for (std::int32_t passed = 0; passed < n;) {
        std::byte b{};
        if (stream_read(unit, std::span<std::byte>(&b, 1)) != iostat_ok) return;
        if (b == std::byte{'\n'}) ++passed;
    }
    status = 0;
}

// Per byte, '0' (0x30) gives code 2, '1' gives 3 and '2' gives 1, and any other low-three-bit
// pattern gives 0. Only those bits are tested, so '8' (0x38) packs as '0'. mask gets 0x03 in the
// byte of each genotype, left in byte places rather than gathered.
std::uint64_t qc_pack_eight_genotypes(std::uint64_t chars, std::uint64_t& mask) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t b0 = chars & ones, b1 = (chars >> 1) & ones, b2 = (chars >> 2) & ones;
    // A byte is a genotype when its low three bits are 000, 001 or 010.
    const std::uint64_t valid = ~b2 & ~(b0 & b1) & ones;
    mask = valid * 3;
    // Per byte: high bit of the code for 000 and 001, low bit for 001 and 010.
    std::uint64_t codes = ((valid & ~b1) << 1) | (valid & (b0 | b1));
    // Gather the eight 2-bit codes, byte k's to bits 2k and 2k+1.
    codes = (codes | (codes >> 6)) & 0x000F000F000F000FULL;
    codes = (codes | (codes >> 12)) & 0x000000FF000000FFULL;
    return (codes | (codes >> 24)) & 0xFFFFULL;
}

// Words needs n/16 rounded up elements. For n = 20, word 1 packs characters 1 to 16, and word 2
// packs characters 17 to 20 plus twelve pad bytes whose codes are 0. In each word the first eight
// characters fill the low 16 bits.
void qc_pack_text_genotypes(std::int32_t n, std::string_view genotypes, std::span<std::uint32_t> words) {
    std::uint64_t mask = 0;
    const auto pack16 = [&](const char* group) {
        std::uint64_t low = 0, high = 0;
        std::memcpy(&low, group, 8);
        std::memcpy(&high, group + 8, 8);
        return static_cast<std::uint32_t>(qc_pack_eight_genotypes(low, mask) |
                                          (qc_pack_eight_genotypes(high, mask) << 16));
    };
    const std::int32_t full = n / 16;
    for (std::int32_t w = 0; w < full; ++w) words[static_cast<std::size_t>(w)] = pack16(genotypes.data() + 16 * w);
    if (const std::int32_t rest = n % 16; rest > 0) {
        std::array<char, 16> group;
        // Byte 5 has bit 2 set, so each padding place packs as code 0.
        group.fill(5);
        std::memcpy(group.data(), genotypes.data() + 16 * full, static_cast<std::size_t>(rest));
        words[static_cast<std::size_t>(full)] = pack16(group.data());
    }
}

}  // namespace tallix::qc_genomic

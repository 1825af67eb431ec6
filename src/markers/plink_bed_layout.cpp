// The .bed header and the size arithmetic of .bed files.
#include "markers/plink_files.h"
#include "platform/units.h"

namespace tallix::markers {

// The three header bytes are read and discarded so the stream sits at the first row.
void skip_bed_header(std::int32_t unit) {
    std::array<std::byte, 3> head{};
    stream_read(unit, head);
}

void write_bed_header(std::int32_t unit, bool snp_major) {
    // Two magic bytes are followed by 1 for SNP-major or 0 for the other order.
    const std::array<std::uint8_t, 3> head = {bed_magic[0], bed_magic[1], static_cast<std::uint8_t>(snp_major ? 1 : 0)};
    stream_write(unit, std::as_bytes(std::span(head)), 1);
}

std::int64_t bed_bytes_per_row8(std::int64_t markers, std::int64_t samples, bool snp_major) {
    // In SNP-major order a row holds the samples, otherwise the markers, at four a byte. For
    // example, 10 samples in SNP-major order gives 3 bytes.
    return ((snp_major ? samples : markers) - 1) / 4 + 1;
}
std::int32_t bed_bytes_per_row(std::int32_t markers, std::int32_t samples, bool snp_major) {
    return static_cast<std::int32_t>(bed_bytes_per_row8(markers, samples, snp_major));
}

std::int64_t bed_file_size8(std::int64_t markers, std::int64_t samples, bool snp_major) {
    // The total is the bytes a row times the row count plus the 3 header bytes. For example, 5
    // markers and 10 samples in SNP-major order give 3*5+3 = 18.
    return bed_bytes_per_row8(markers, samples, snp_major) * (snp_major ? markers : samples) + 3;
}
// 32-bit arithmetic that wraps around, as the 64-bit form narrowed.
std::int32_t bed_file_size(std::int32_t markers, std::int32_t samples, bool snp_major) {
    // Unsigned multiplication wraps modulo 2^32 instead of overflowing a signed value, and the
    // result is narrowed at the end.
    const auto rows = static_cast<std::uint32_t>(snp_major ? markers : samples);
    const auto bytes = static_cast<std::uint32_t>(bed_bytes_per_row(markers, samples, snp_major));
    return static_cast<std::int32_t>(bytes * rows + 3U);
}

}  // namespace tallix::markers

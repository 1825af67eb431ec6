// Conversion of a text marker file of digit genotypes into a PLINK .bed
// file, and its placeholder .fam and .bim files.
#include "markers/genotype_file_format.h"

#include "markers/marker_files_detail.h"
#include "markers/marker_text_files.h"
#include "markers/packed_genotypes.h"
#include "markers/plink_files.h"
#include "markers/text_data_files.h"

namespace tallix::markers {

namespace {

// Markers and lines of a text file of digit genotypes; false when it is no
// such file (real values included).
bool digit_genotype_file(std::string_view text_file, std::int32_t& before, std::int32_t& markers,
                         std::int32_t* lines) {
    std::int32_t width = 0, decimals = 0;
    scan_text_genotype_file(text_file, before, width, decimals, markers, lines);
    return markers > 0 && (!lines || *lines > 0) && width <= 1;
}

}  // namespace

void convert_text_to_bed(std::string_view text_file, std::string_view bed_file, std::int32_t& status) {
    status = 1;
    std::int32_t before = 0, markers = 0, lines = 0;
    if (!digit_genotype_file(text_file, before, markers, &lines)) return;

    status = 2;
    const std::int64_t words = words_for<std::uint32_t>(markers);
    const auto storage = detail::try_allocate<std::uint32_t>(static_cast<std::size_t>(words * lines));
    if (!storage) return;
    const dense::matrix_ref<std::uint32_t> packed(storage.get(), words, lines);

    status = 3;
    std::int32_t read_status = 0;
    gzip_read_genotypes_pack32(text_file, 'T', 'N', before, markers, lines, packed, read_status);
    if (read_status != 0) return;

    status = 4;
    std::int32_t write_status = 0;
    write_bed_pack32(markers, lines, packed, true, bed_file, write_status);
    if (write_status != 0) return;
    status = 0;
}

void write_fam_for_text(std::string_view text_file, std::string_view fam_file, std::int32_t& status) {
    status = 1;
    std::int32_t before = 0, markers = 0, lines = 0;
    if (!digit_genotype_file(text_file, before, markers, &lines)) return;
    write_placeholder_fam(lines, fam_file);
    status = 0;
}

void write_bim_for_text(std::string_view text_file, std::string_view bim_file, std::int32_t& status) {
    status = 1;
    std::int32_t before = 0, markers = 0;
    if (!digit_genotype_file(text_file, before, markers, nullptr)) return;
    write_placeholder_bim(markers, bim_file);
    status = 0;
}

}  // namespace tallix::markers

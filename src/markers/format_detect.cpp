// Genotype file format detection: a PLINK .bed file or a text marker file,
// with their counts.
#include "markers/genotype_file_format.h"

#include "markers/marker_text_files.h"
#include "markers/plink_files.h"
#include "markers/text_data_files.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

void progress(std::string_view line) { write_line(stdout_unit, line); }

// The lines of the companion file of a .bed file ("bim" or "fam" in place
// of the name's "bed"), with the progress lines of a missing or undefined
// companion.
std::int32_t companion_lines(std::string_view bed_file, std::string_view extension, std::int32_t verbosity) {
    const std::string_view name = trim_right(bed_file);
    // " bim file undefined", " fam file not found" ...
    const auto report = [&](std::string_view what) {
        if (verbosity >= 1) progress(std::string(" ").append(extension).append(" file ").append(what));
    };
    if (name.size() < 4) {
        report("undefined");
        return 0;
    }
    if (to_lower(name.substr(name.size() - 3)) != "bed") {
        report(std::string("undefined: the name ").append(name).append(" does not end in bed"));
        return 0;
    }
    const std::string companion = std::string(name.substr(0, name.size() - 3)).append(extension);
    if (!inquire_file(companion).exists) {
        report("not found");
        return 0;
    }
    return count_text_file_lines(companion);
}

}  // namespace

std::string detect_genotype_file_format(std::string_view file) {
    bool snp_major = true;
    std::int64_t size = 0;
    std::int32_t status = 0;
    check_bed_header(file, snp_major, size, status);
    if (status == 0) return fit("bed", 7);
    std::int32_t id_chars = 0, leading = 0, markers = 0, points = 0;
    gzip_scan_first_line(file, id_chars, leading, markers, points);
    return fit(leading > 0 ? "text" : "unknown", 7);
}

void detect_genotype_file_counts(std::string_view file, std::int32_t& real_values, std::int32_t& markers,
                                 std::int32_t* animals, std::int32_t verbosity) {
    real_values = 0;
    markers = 0;
    if (animals) *animals = 0;
    const std::string format = detect_genotype_file_format(file);
    if (format.starts_with("bed")) {
        if (verbosity >= 1) {
            progress(" file format: PLINK bed");
            progress(" number of snps estimated from .bim");
        }
        markers = companion_lines(file, "bim", verbosity);
        if (animals) {
            if (verbosity >= 1) progress(" number of genotypes estimated from .fam");
            *animals = companion_lines(file, "fam", verbosity);
        }
    } else if (format.starts_with("tex")) {
        progress(" file format: text snp file");
        std::int32_t before = 0, width = 0, decimals = 0;
        scan_text_genotype_file(file, before, width, decimals, markers, animals);
        if (width > 1) real_values = -1;
    }
}

}  // namespace tallix::markers

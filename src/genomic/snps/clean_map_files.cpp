// The "_clean" copies of the map file, of the chromosome-information file
// and of the extra-information file: line i of the input describes marker i
// (or genotyped animal i) and is copied only when that marker (animal) is
// kept. Inputs are read whole line by line, read-only; a missing input reads
// as empty.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Opens an input read-only; false when it cannot be opened (missing).
bool open_input(int unit, const std::string& file) {
    return open_unit(unit, {.file = file, .status = file_status::old, .action = file_action::read}) == iostat_ok;
}

// The words of the next map line that is not a comment: the line left-
// adjusted, lines starting with '#' passed over, the text from a '#' on
// dropped, split at blanks. False at the end of the file.
bool next_map_words(int unit, std::vector<std::string_view>& words, std::string& line) {
    do {
        if (read_line(unit, line) != iostat_ok) return false;
    } while (trim_left(line).starts_with('#'));
    std::string_view rest = std::string_view(line).substr(0, line.find('#'));
    words.clear();
    for (;;) {
        rest = trim_left(rest);
        if (rest.empty()) return true;
        const std::size_t end = rest.find(' ');
        words.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) return true;
        rest.remove_prefix(end);
    }
}

// Each word preceded by one blank.
std::string joined(std::span<const std::string_view> words) {
    std::string out;
    for (std::string_view w : words) out.append(" ").append(w);
    return out;
}

template <class Write>
void copy_kept_map_lines(std::span<const std::int8_t> snp_exclusion, bool header, Write&& write) {
    const genomic_options& o = genomic_opts();
    const std::string file(trim_right(o.map_file));
    open_report(clean_map_unit, file + "_clean");
    std::vector<std::string_view> words;
    std::string line;
    if (open_input(clean_map_source_unit, file)) {
        if (header) write_line(clean_map_unit, next_map_words(clean_map_source_unit, words, line) ? joined(words) : "");
        for (std::size_t i = 0; next_map_words(clean_map_source_unit, words, line); ++i)
            if (i < snp_exclusion.size() && snp_exclusion[i] == 0) write_line(clean_map_unit, write(i, words));
        close_unit(clean_map_source_unit);
    } else if (header) {
        write_line(clean_map_unit, "");
    }
    close_report(clean_map_unit);
}

}  // namespace

void write_clean_map_file(std::span<const std::int8_t> snp_exclusion) {
    copy_kept_map_lines(snp_exclusion, true, [](std::size_t, std::span<const std::string_view> words) {
        return joined(words);
    });
}

void write_clean_chrinfo_file(std::span<const std::int8_t> snp_exclusion) {
    // The kept markers numbered 1, 2, ... in their map order: the rank the
    // map reader left in column 1 of the map (chromosome, position and name
    // with "sort_chrinfo", else the file's own marker numbers). Markers of
    // one rank (a number the file repeats) keep their file order. The
    // quality-control program's clean map (src/qc_program/clean_map_files.cpp)
    // ranks differently on purpose: it sorts chromosome and position itself
    // and leaves equal keys where its quicksorts put them.
    const genomic_genotypes& geno = genomic_geno();
    std::vector<std::int32_t> order(snp_exclusion.size()), number(snp_exclusion.size(), 0);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return geno.map(a + 1, 1) < geno.map(b + 1, 1); });
    std::int32_t next = 0;
    for (std::int32_t j : order)
        if (snp_exclusion[static_cast<std::size_t>(j)] == 0) number[static_cast<std::size_t>(j)] = ++next;
    copy_kept_map_lines(snp_exclusion, false, [&](std::size_t i, std::span<const std::string_view> words) {
        return i0(number[i]) + joined(words.empty() ? words : words.subspan(1));
    });
}

void write_clean_extra_info_pca(std::span<const std::int32_t> animal_exclusion) {
    const std::string file(trim_right(genomic_opts().extra_info_pca_file));
    open_report(clean_extra_info_unit, file + "_clean");
    if (open_input(clean_extra_info_source_unit, file)) {
        std::string line;
        for (std::size_t b = 0; read_line(clean_extra_info_source_unit, line) == iostat_ok; ++b)
            if (b < animal_exclusion.size() && animal_exclusion[b] == 0)
                write_line(clean_extra_info_unit, trim_right(line));
        close_unit(clean_extra_info_source_unit);
    }
    close_report(clean_extra_info_unit);
}

}  // namespace tallix::genomic

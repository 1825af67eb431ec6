// The side files of a marker file: XrefID, map and MAF files, and the
// markers of the sex chromosomes.
#include <algorithm>
#include <array>
#include <string>

#include "platform/listread.h"
#include "qc/detail.h"
#include "qc/input_files.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_genomic {

using namespace tallix::qc;

namespace {

// Longest first word of an XrefID line read as an identifier.
constexpr std::size_t xrefid_word_length = 10;

// An empty word fails before any parse; otherwise the word is read list-directed and counts only
// when the read status is iostat_ok.
bool read_integer_word(std::string_view word, std::int32_t& value) {
    return !word.empty() && read_list_text(word, {&value}) == iostat_ok;
}

bool read_real_word(std::string_view word, double& value) {
    return !word.empty() && read_list_text(word, {&value}) == iostat_ok;
}

// Opens a side file after its heading; -1 (and the message) when it cannot
// be opened.
std::int32_t open_side_file(std::string_view file, std::string_view heading, std::int32_t screen_level,
                            std::int32_t log_unit) {
    // The heading is preceded by one empty line.
    qc_message(heading, screen_level, log_unit, 1);
    return qc::detail::open_old_reported(file, screen_level, log_unit);
}

void report_side_lines(std::int32_t lines, std::int32_t screen_level, std::int32_t log_unit) {
    qc_message("   number of lines             = " + i0(lines), screen_level, log_unit);
}

}  // namespace

// status ends as -1 when the file cannot be opened, 0 when every line reads, or the 1-based number
// of the first bad line. A file with fewer lines than entries is accepted, and the entries past
// its last line keep their old values.
void qc_genomic_read_xrefid(std::string_view file, std::span<std::int32_t> xrefid, std::int32_t screen_level,
                            std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    status = -1;
    const std::int32_t unit = open_side_file(file, "* Reading XrefID file", screen_level, log);
    if (unit < 0) return;
    // The guard closes the unit on the early exits; the explicit close below runs before the line
    // count is reported.
    unit_closer guard(unit);
    status = 0;
    const auto n = static_cast<std::int32_t>(xrefid.size());
    std::int32_t i = 0;
    std::array<std::string, 2> words;
    for (std::string record; read_line(unit, record) == iostat_ok;) {
        ++i;
        // A line beyond the array is an error: with 3 entries, a fourth line gives status 4.
        if (i > n) {
            qc_message("   [Error]   Illegal XrefID file; More lines than marker files = " + i0(i), screen_level, log);
            status = i;
            break;
        }
        // Only the first word of each line is used; any further words are ignored.
        qc::split_whole_words(record, words);
        const std::string_view first = qc::word_at(words, 1);
        std::int32_t value = 0;
        // A longer word is no identifier of this file, not its first digits.
        if (first.size() > xrefid_word_length || !read_integer_word(first, value)) {
            qc_message("   [Error]   Illegal XrefID file; wrong format; line = " + i0(i), screen_level, log);
            status = i;
            break;
        }
        xrefid[static_cast<std::size_t>(i - 1)] = value;
    }
    guard.close();
    // i still counts a rejected line, so after an error the reported number includes it.
    report_side_lines(i, screen_level, log);
}

// lines counts the data lines, so a header is not included. Each column output is written only
// when its header word is found; otherwise the caller's value stays.
void qc_genomic_check_map(std::string_view file, std::int32_t& lines, bool& header_found, std::int32_t& chr_column,
                          std::int32_t& pos_column, std::int32_t& name_column, std::int32_t screen_level,
                          std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    status = -1;
    lines = 0;
    header_found = false;
    const std::int32_t unit = open_side_file(file, "* Quick check for map file", screen_level, log);
    if (unit < 0) return;
    unit_closer guard(unit);
    std::string record;
    bool named[3] = {false, false, false};  // chromosome, position, name
    const bool first_read = read_line(unit, record) == iostat_ok;
    if (first_read) {
        // The header line is split into a four-element word array, and each word it returns is
        // matched against the known names.
        std::array<std::string, 4> words;
        const std::int32_t count = qc::split_whole_words(record, words);
        for (std::int32_t j = 1; j <= count; ++j) {
            // Matching is case-insensitive through to_upper, so "chr" or "Pos" match too.
            const std::string word = to_upper(qc::word_at(words, j));
            if (word == "SNP_ID" || word == "SNPID" || word == "NAME") {
                name_column = j;
                named[2] = true;
            } else if (word == "POS" || word == "BPPOS" || word == "LOCATION") {
                pos_column = j;
                named[1] = true;
            } else if (word == "CHR") {
                chr_column = j;
                named[0] = true;
            }
        }
        // A single recognised name is enough to treat the first line as a header.
        header_found = named[0] || named[1] || named[2];
    }
    if (header_found) {
        qc_message("   Header found (map_info): " + std::string(trim_right(record)), screen_level, log);
        qc_message("      Chromosome position: " + i0(chr_column), screen_level, log);
        qc_message("      Location   position: " + i0(pos_column), screen_level, log);
        qc_message("      SNP Name   position: " + i0(name_column), screen_level, log);
    } else {
        qc_message("   No header found (chrinfo).", screen_level, log);
        // Without a header, the first line is data and is counted.
        lines = first_read ? 1 : 0;
    }
    // The remaining lines are only counted.
    if (first_read) {
        while (read_line(unit, record) == iostat_ok) ++lines;
    }
    guard.close();
    // status is 1 when no data line exists, which covers both an empty file and a lone header. It
    // is 0 when there is no header or the header names all three columns, and -2 for a partial
    // header; for example, "CHR POS" gives -2.
    if (lines == 0)
        status = 1;
    else
        status = !header_found || (named[0] && named[1] && named[2]) ? 0 : -2;
    report_side_lines(lines, screen_level, log);
}

// Two trial reads first confirm that the header, if any, and one data line exist. On failure
// status is n and chromosomes and has_names are left untouched. Only then are the outputs cleared
// and the file read again from the start.
void qc_genomic_read_map(std::string_view file, bool header, std::span<std::int32_t> chromosomes, bool& has_names,
                         std::int32_t chr_column, std::int32_t pos_column, std::int32_t screen_level,
                         std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    status = -1;
    const std::int32_t unit = open_side_file(file, "* Reading map file", screen_level, log);
    if (unit < 0) return;
    unit_closer guard(unit);
    const auto n = static_cast<std::int32_t>(chromosomes.size());
    std::string record;
    if (header && read_line(unit, record) != iostat_ok) {
        qc_message("   [Error]   Illegal map file - reading error in header.", screen_level, log);
        status = n;
        return;
    }
    if (read_line(unit, record) != iostat_ok) {
        qc_message("   [Error]   Illegal map file - reading error in the first map information", screen_level, log);
        status = n;
        return;
    }
    std::fill(chromosomes.begin(), chromosomes.end(), 0);
    has_names = false;
    status = 0;
    // Rewinding restarts at the top so the header, if present, is skipped again and the trial-read
    // data line is parsed in the loop.
    rewind_unit(unit);
    if (header) {
        qc_message("   Skip the first line as header.", screen_level, log);
        read_line(unit, record);
    }
    std::int32_t i = 0;
    std::array<std::string, 4> words;
    while (read_line(unit, record) == iostat_ok) {
        const std::int32_t count = qc::split_whole_words(record, words);
        // The three-word check and the marker-ID check below apply only to files without a header.
        // status i + 1 is the number of the data line, since i has not yet been advanced for it.
        if (!header && count < 3) {
            qc_message("   [Error]   Illegal map file - A line must have at least 3 integer numbers. line = " +
                           i0(i + 1),
                       screen_level, log);
            status = i + 1;
            break;
        }
        ++i;
        if (i > n) {
            qc_message("   [Error]   Illegal map file - More lines than the number of markers. line = " + i0(i),
                       screen_level, log);
            status = i;
            break;
        }
        std::int32_t value = 0;
        if (!header && !read_integer_word(qc::word_at(words, 1), value)) {
            qc_message("   [Error]   Illegal map file - The 1st column (marker ID) should be integer. line = " + i0(i),
                       screen_level, log);
            status = i;
            break;
        }
        std::int32_t chromosome = 0;
        // The chromosome is taken from chr_column; zero is accepted and negative values are
        // rejected.
        if (!read_integer_word(qc::word_at(words, chr_column), chromosome) || chromosome < 0) {
            qc_message(
                "   [Error]   Illegal map file - The 2nd column (chromosome ID) should be positive integer. line = " +
                    i0(i),
                screen_level, log);
            status = i;
            break;
        }
        // The position is never parsed; only a decimal point in its word is rejected.
        if (qc::word_at(words, pos_column).find('.') != std::string_view::npos) {
            qc_message(
                "   [Error]   Illegal map file - The 3rd column (physical location) must be integer. line = " + i0(i),
                screen_level, log);
            status = i;
            break;
        }
        // has_names becomes true as soon as any line splits into exactly four words.
        if (count == 4) has_names = true;
        chromosomes[static_cast<std::size_t>(i - 1)] = chromosome;
    }
    guard.close();
    if (i < n) {
        qc_message("   [Error]   Illegal map file - Fewer lines than the number of markers.", screen_level, log);
        status = n;
    }
    report_side_lines(i, screen_level, log);
}

// status follows the map reader's rules: -1 when the file cannot be opened, n when the first line
// cannot be read or any error occurs before line n, n + 1 for an extra line, and 0 otherwise.
void qc_genomic_read_maf(std::string_view file, std::span<double> frequencies, std::int32_t screen_level,
                         std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    status = -1;
    const std::int32_t unit = open_side_file(file, "* Reading maf file", screen_level, log);
    if (unit < 0) return;
    unit_closer guard(unit);
    const auto n = static_cast<std::int32_t>(frequencies.size());
    std::string record;
    if (read_line(unit, record) != iostat_ok) {
        qc_message("   [Error]   Illegal maf file - reading error. line = 0", screen_level, log);
        status = n;
        return;
    }
    status = 0;
    // There is no header here; the trial line is read again as the first data line.
    rewind_unit(unit);
    std::int32_t i = 0;
    std::array<std::string, 2> words;
    while (read_line(unit, record) == iostat_ok) {
        if (qc::split_whole_words(record, words) < 2) {
            qc_message("   [Error]   Illegal maf file - A line must have at least 2 numbers. line = " + i0(i + 1),
                       screen_level, log);
            status = i + 1;
            break;
        }
        ++i;
        if (i > n) {
            qc_message("   [Error]   Illegal maf file - More lines than the number of markers. line = " + i0(i),
                       screen_level, log);
            status = i;
            break;
        }
        std::int32_t marker = 0;
        if (!read_integer_word(qc::word_at(words, 1), marker)) {
            qc_message("   [Error]   Illegal maf file - The 1st column (marker ID) should be integer. line = " + i0(i),
                       screen_level, log);
            status = i;
            break;
        }
        double frequency = 0.0;
        // The negated test rejects NaN as well as negative values; a frequency of 0 is accepted.
        if (!read_real_word(qc::word_at(words, 2), frequency) || !(frequency >= 0.0)) {
            qc_message("   [Error]   Illegal maf file - The 2nd column (MAF) should be positive real number. line = " +
                           i0(i),
                       screen_level, log);
            status = i;
            break;
        }
        frequencies[static_cast<std::size_t>(i - 1)] = frequency;
    }
    guard.close();
    if (i < n) {
        qc_message("   [Error]   Illegal maf file - Fewer lines than the number of markers.", screen_level, log);
        status = n;
    }
    report_side_lines(i, screen_level, log);
}

// For each code s, every marker on chromosome s is negated in place and counted. A code with no
// markers sets status to its 1-based position in sex, and a later missing code overwrites an
// earlier one. A repeated nonzero code finds its markers already negated and is reported as
// missing.
void qc_genomic_check_sex_chromosome(std::span<std::int32_t> chromosomes, std::span<const std::int32_t> sex,
                                     std::int32_t screen_level, std::int32_t& status,
                                     std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Check chromosomes", screen_level, log, 1);
    status = 0;
    std::int64_t sex_markers = 0;
    for (std::size_t k = 0; k < sex.size(); ++k) {
        const std::int32_t s = sex[k];
        const auto on_s = std::count(chromosomes.begin(), chromosomes.end(), s);
        if (on_s > 0) {
            std::replace(chromosomes.begin(), chromosomes.end(), s, -s);
            sex_markers += on_s;
        } else {
            qc_message("   [Error]   No such sex chromosome = " + i0(s), screen_level, log);
            status = static_cast<std::int32_t>(k + 1);
        }
    }
    const auto markers = static_cast<std::int64_t>(chromosomes.size());
    // The autosomal figure is every marker minus those negated here, so markers carrying any other
    // value are counted in it.
    qc_message("   markers on autosomal chr.   = " + i0(markers - sex_markers), screen_level, log);
    qc_message("   markers on sex chr.         = " + i0(sex_markers), screen_level, log);
}

}  // namespace tallix::qc_genomic
